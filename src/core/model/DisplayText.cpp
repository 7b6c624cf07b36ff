// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes that start something to escape: ASCII controls, DEL, and the lead bytes of the
// two-byte (C1) and three-byte (U+2028, U+2029) sequences.
bool MayNeedEscape(unsigned char c) {
    // Only a first filter: 0xC2 and 0xE2 also begin ordinary characters, such as C2 A9 for © or E2
    // 82 AC for €, which the loop copies unchanged.
    return c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xE2;
}

void AppendEscapedByte(std::string& out, unsigned char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0F];
    }
}

void AppendCodePoint(std::string& out, uint32_t nCodePoint) {
    out += "\\u";
    for (int nShift = 12; nShift >= 0; nShift -= 4) {
        out += kHexDigits[(nCodePoint >> nShift) & 0x0F];
    }
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
    const auto first = std::find_if(text.begin(), text.end(), [](char c) {
        return MayNeedEscape(static_cast<unsigned char>(c));
    });
    // Nothing to escape: the text is returned as a copy.
    if (first == text.end()) {
        return std::string(text);
    }
    // Bytes before the first candidate are copied at once; eight spare bytes leave room for a few
    // escapes.
    std::string out(text.begin(), first);
    out.reserve(text.size() + 8);
    for (size_t i = static_cast<size_t>(first - text.begin()); i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = [&](size_t n) {
            // Past the end next gives 0, which matches no case, so a cut-off sequence at the end
            // is copied as it is.
            return i + n < text.size() ? static_cast<unsigned char>(text[i + n]) : 0;
        };
        if (c < 0x20 || c == 0x7F) {
            AppendEscapedByte(out, c);
        } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
            AppendCodePoint(out, next(1));
            i += 1;
        } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
            AppendCodePoint(out, 0x2000u + next(2) - 0x80u);
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view name) {
    for (size_t n = 0; n < name.size();) {
        const auto c = static_cast<unsigned char>(name[n]);
        // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or F8..FF gives 0 and fails.
        const size_t nLength = c < 0x80           ? 1
                               : (c >> 5) == 0x6  ? 2
                               : (c >> 4) == 0xE  ? 3
                               : (c >> 3) == 0x1E ? 4
                                                  : 0;
        if (nLength == 0 || n + nLength > name.size()) {
            return false;
        }
        // 0x7F >> nLength keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t nCode = nLength == 1 ? c : c & (0x7F >> nLength);
        for (size_t k = 1; k < nLength; ++k) {
            const auto next = static_cast<unsigned char>(name[n + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            nCode = (nCode << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
        constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, under 0x80, so it is rejected as overlong; ED A0 80 decodes to
        // 0xD800, a surrogate.
        if (nCode < kLeast[nLength] || (nCode >= 0xD800 && nCode <= 0xDFFF) || nCode > 0x10FFFF) {
            return false;
        }
        n += nLength;
    }
    return true;
}

std::string FormatCount(uint64_t nCount) {
    std::string strDigits = std::to_string(nCount);
    // 1234567 has 7 digits: a comma goes in at 4, "1234,567", then at 1, "1,234,567"; at 1 the
    // loop stops.
    for (size_t nPos = strDigits.size(); nPos > 3; nPos -= 3) {
        strDigits.insert(nPos - 3, 1, ',');
    }
    return strDigits;
}

std::string CountOf(uint64_t nCount, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular; 0 takes the plural.
    return FormatCount(nCount) + " " + std::string(nCount == 1 ? one : many);
}

std::string FormatBytes(double dBytes) {
    static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    size_t nUnit = 0;
    // 999.5 would print as "1000", so it moves up a unit already.
    while (dBytes >= 999.5 && nUnit + 1 < std::size(kUnits)) {
        dBytes /= 1000.0;
        ++nUnit;
    }
    char szText[32];
    // Under 9.95 one decimal is shown, "1.2 kB"; from 9.95 up %.1f would print "10.0", so whole
    // numbers are used. Bytes never show a decimal.
    if (nUnit > 0 && dBytes < 9.95) {
        std::snprintf(szText, sizeof szText, "%.1f %s", dBytes, kUnits[nUnit]);
    } else {
        std::snprintf(szText, sizeof szText, "%.0f %s", dBytes, kUnits[nUnit]);
    }
    return szText;
}
