// SPDX-License-Identifier: GPL-3.0-or-later
// Texts made safe to show one per line: file names may hold line breaks and other control
// characters, which must not make one line look like two or hide what a name holds. Also the
// counts and sizes as every line people read writes them, the engine's own lines included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Shows control characters visibly: bytes below 0x20 and 0x7F as \n, \r, \t or \xHH, the
// C1 controls U+0080..U+009F and the line and paragraph separators U+2028 and U+2029 as
// \uHHHH. Every other byte, including bytes that are not valid UTF-8, is kept as it is.
std::string EscapeControlCharacters(std::string_view text);

// Whether a text is well-formed UTF-8: no overlong forms, surrogates or code points beyond
// Unicode.
bool IsValidUtf8(std::string_view text);

// 1234567 as "1,234,567".
std::string FormatCount(uint64_t nCount);
// "1 file", "0 files", "1,204 files": the count and the noun, singular for one.
std::string CountOf(uint64_t nCount, std::string_view one, std::string_view many);
// Decimal units with three figures at most: "512 B", "1.2 kB", "310 MB", "12 GB".
std::string FormatBytes(double dBytes);
