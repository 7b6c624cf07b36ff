// SPDX-License-Identifier: GPL-3.0-or-later
#include "PairOptionsFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

#include "DisplayText.h"

namespace {

using nlohmann::json;

// ApplyPairOptions rejects the whole file when "format" differs. The version is written but is not
// checked on read.
constexpr const char* kFormat = "folvex pair options";
constexpr int kVersion = 1;

// A folder's path as JSON: the text where it is UTF-8, else {"hex": "..."} of its bytes.
json PathToJson(const std::string& strPath) {
    // Paths that are not valid UTF-8 are stored as two lowercase hex digits per byte. For example,
    // bytes 0x2f 0xff give {"hex": "2fff"}.
    if (IsValidUtf8(strPath)) {
        return strPath;
    }
    std::string strHex;
    for (const unsigned char c : strPath) {
        char sz[3];
        // Formatting an unsigned char keeps bytes above 0x7f to two digits. sz holds the two
        // digits and the terminating null.
        std::snprintf(sz, sizeof sz, "%02x", c);
        strHex += sz;
    }
    return json{{"hex", strHex}};
}

bool PathFromJson(const json& value, std::string& strPath) {
    // A JSON string is taken as the path as it stands. Anything else must be an object whose "hex"
    // member is a string of even length.
    if (const auto* pText = value.get_ptr<const std::string*>()) {
        strPath = *pText;
        return true;
    }
    const auto found = value.is_object() ? value.find("hex") : value.end();
    const auto* pHex = found != value.end() ? found->get_ptr<const std::string*>() : nullptr;
    if (pHex == nullptr || pHex->size() % 2 != 0) {
        return false;
    }
    strPath.clear();
    for (size_t n = 0; n < pHex->size(); n += 2) {
        unsigned nByte = 0;
        // "%2x" reads at most the two characters at n; a pair that does not start with a hex digit
        // fails the whole path.
        if (std::sscanf(pHex->c_str() + n, "%2x", &nByte) != 1) {
            return false;
        }
        strPath += static_cast<char>(nByte);
    }
    return true;
}

// The value of a member of an object, or nullptr.
const json* Member(const json& object, const char* szName) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(szName);
    return found != object.end() ? &*found : nullptr;
}

// A figure: a non-negative whole number, else 0.
uint64_t CountFromJson(const json* pValue) {
    // Non-negative integers parse as unsigned in nlohmann::json. So 5 gives 5, while -1, 2.5, "5"
    // or a missing member give 0.
    return pValue != nullptr && pValue->is_number_unsigned() ? pValue->get<uint64_t>() : 0;
}

}  // namespace

std::string PairOptionsPathBeside(const std::string& strListPath) {
    constexpr std::string_view kDat = ".dat";
    // For example, "/a/Synclist.dat" gives "/a/Synclist.options.json" and "list" gives
    // "list.options.json". A path that is exactly ".dat" is not cut, because its size must exceed
    // four.
    const bool bDat =
        strListPath.size() > kDat.size() &&
        std::string_view(strListPath).substr(strListPath.size() - kDat.size()) == kDat;
    return (bDat ? strListPath.substr(0, strListPath.size() - kDat.size()) : strListPath) +
           ".options.json";
}

std::string StorePairOptions(const CSyncGroupList& list) {
    json pairs = json::array();
    int32_t nGroup = 0;
    for (const CSyncGroup& group : list) {
        int32_t nPair = 0;
        for (const CSyncPair& pair : group.m_listPairs) {
            // The indices are positions in the list being stored. They equal the origins
            // LoadGroupListBytes gives when that list is later read alone from a file written with
            // it.
            json entry{{"group", nGroup},
                       {"pair", nPair++},
                       {"source", PathToJson(pair.m_strSource)},
                       {"destination", PathToJson(pair.m_strDestination)}};
            if (pair.m_extras.writtenTo) {
                entry["writtenTo"] = PathToJson(*pair.m_extras.writtenTo);
            }
            // Only where on, so that a side file without the option reads as it was meant.
            if (pair.m_extras.bMirror) {
                entry["mirror"] = true;
            }
            // Zero counts are left out; CountFromJson reads a missing member as 0, so they read
            // back unchanged.
            if (pair.m_extras.nRemoved != 0) {
                entry["removed"] = pair.m_extras.nRemoved;
            }
            if (pair.m_extras.nMoved != 0) {
                entry["moved"] = pair.m_extras.nMoved;
            }
            if (pair.m_extras.bVerify) {
                entry["verify"] = true;
            }
            if (pair.m_extras.nVerified != 0) {
                entry["verified"] = pair.m_extras.nVerified;
            }
            pairs.push_back(std::move(entry));
        }
        ++nGroup;
    }
    const json document{{"format", kFormat}, {"version", kVersion}, {"pairs", pairs}};
    return document.dump(1) + "\n";
}

int ApplyPairOptions(std::string_view text, CSyncGroupList& list) {
    // With exceptions off, bad JSON yields a discarded value. It is not an object, so Member
    // returns nullptr for it.
    const json document = json::parse(text, nullptr, false);
    const json* pFormat = Member(document, "format");
    const json* pPairs = Member(document, "pairs");
    if (document.is_discarded() || pFormat == nullptr || *pFormat != kFormat || pPairs == nullptr ||
        !pPairs->is_array()) {
        return -1;
    }
    int nDropped = 0;
    for (const json& entry : *pPairs) {
        const json* pGroup = Member(entry, "group");
        const json* pPair = Member(entry, "pair");
        const json* pSource = Member(entry, "source");
        const json* pDestination = Member(entry, "destination");
        std::string strSource;
        std::string strDestination;
        CSyncGroup* pFoundGroup = nullptr;
        CSyncPair* pFound = nullptr;
        // An entry applies only when its group and pair indices lead to a pair whose source and
        // destination both still equal the entry's paths. For example, an entry for {0, 2} whose
        // pair was renamed is counted as dropped.
        if (pGroup != nullptr && pGroup->is_number_integer() && pPair != nullptr &&
            pPair->is_number_integer() && pSource != nullptr && pDestination != nullptr &&
            PathFromJson(*pSource, strSource) && PathFromJson(*pDestination, strDestination) &&
            (pFoundGroup = GroupAtIndex(list, pGroup->get<int32_t>())) != nullptr) {
            pFound = PairAtIndex(*pFoundGroup, pPair->get<int32_t>());
        }
        if (pFound == nullptr || pFound->m_strSource != strSource ||
            pFound->m_strDestination != strDestination) {
            ++nDropped;
            continue;
        }
        CPairExtras extras;
        std::string strWritten;
        if (const json* pWritten = Member(entry, "writtenTo");
            pWritten != nullptr && PathFromJson(*pWritten, strWritten)) {
            extras.writtenTo = strWritten;
        }
        // An option that removes files is on only where the entry positively says so.
        const json* pMirror = Member(entry, "mirror");
        extras.bMirror = pMirror != nullptr && pMirror->is_boolean() && pMirror->get<bool>();
        extras.nRemoved = CountFromJson(Member(entry, "removed"));
        extras.nMoved = CountFromJson(Member(entry, "moved"));
        // As the mirror: on only where the entry says true.
        const json* pVerify = Member(entry, "verify");
        extras.bVerify = pVerify != nullptr && pVerify->is_boolean() && pVerify->get<bool>();
        extras.nVerified = CountFromJson(Member(entry, "verified"));
        // Extras are replaced whole, so anything the entry lacks takes CPairExtras' defaults. When
        // two entries match one pair, the later one wins, and pairs with no entry keep what they
        // had.
        pFound->m_extras = extras;
    }
    return nDropped;
}
