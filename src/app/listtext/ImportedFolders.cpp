// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImportedFolders.h"

#include "DisplayText.h"
#include "PathOverlap.h"

namespace {

// ASCII controls and DEL, and the C1 controls (U+0080 to U+009F) as UTF-8 writes them.
bool HasControlCharacter(const std::string& strText) {
    // The scan is over bytes, not characters. A C1 control is the two-byte UTF-8 sequence C2 80 to
    // C2 9F, so a C2 byte is checked together with the byte after it. At the end of the text next
    // is 0, which never matches.
    for (size_t i = 0; i < strText.size(); ++i) {
        const auto c = static_cast<unsigned char>(strText[i]);
        const auto next = i + 1 < strText.size() ? static_cast<unsigned char>(strText[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            return true;
        }
    }
    return false;
}

// What is wrong with one folder text, or nothing.
std::string FolderProblem(const std::string& strFolder) {
    // Controls are checked first, so the message below, which shows the folder unescaped, is only
    // built for text without controls.
    if (HasControlCharacter(strFolder)) {
        return "the folder \"" + EscapeControlCharacters(strFolder) +
               "\" holds a control character";
    }
    // An empty folder passes, as a new pair's does. For example "data/in" fails here and
    // "/data/in" passes.
    if (!strFolder.empty() && strFolder.front() != '/') {
        return "the folder \"" + strFolder + "\" is not an absolute path (one that starts with /)";
    }
    return {};
}

// A null return means CheckImportedFolders lets the pair through.
const char* OverlapText(FolderOverlap overlap) {
    switch (overlap) {
        case FolderOverlap::SameFolder:
            return "the source and destination are the same folder";
        case FolderOverlap::DestinationInsideSource:
            return "the destination folder lies inside the source folder";
        case FolderOverlap::SourceInsideDestination:
            return "the source folder lies inside the destination folder";
        default:
            return nullptr;  // none, or what a run refuses itself
    }
}

}  // namespace

// Stops at the first problem, so strError names one pair only. Both folders of a pair are checked
// as text before their overlap, which is looked up through tree.
bool CheckImportedFolders(const CSyncGroupList& list, std::string& strError, IReadFileTree& tree) {
    int nGroup = 0;
    for (const CSyncGroup& group : list) {
        int nPair = 0;
        for (const CSyncPair& pair : group.m_listPairs) {
            // strPlace counts from 0 like the JSON paths GroupListFromJson reports, while strNamed
            // counts pairs from 1 for people. The third pair of the first group "Photos" reads
            // groups[0].pairs[2] (group "Photos", pair 3): ...
            const std::string strPlace =
                "groups[" + std::to_string(nGroup) + "].pairs[" + std::to_string(nPair) + "]";
            const std::string strNamed = " (group \"" + EscapeControlCharacters(group.m_strName) +
                                         "\", pair " + std::to_string(nPair + 1) + "): ";
            for (const auto& [szSide, strFolder] :
                 {std::pair<const char*, const std::string&>{"source", pair.m_strSource},
                  {"destination", pair.m_strDestination}}) {
                const std::string strProblem = FolderProblem(strFolder);
                if (!strProblem.empty()) {
                    strError = strPlace + "." + szSide + strNamed + strProblem;
                    return false;
                }
            }
            // Source and destination are compared only after both passed the text checks, so the
            // lookup never sees a control character or a relative path.
            if (const char* szOverlap = OverlapText(
                    CheckFolderOverlap(pair.m_strSource, pair.m_strDestination, tree))) {
                strError = strPlace + strNamed + szOverlap + ": " + pair.m_strSource + " -> " +
                           pair.m_strDestination;
                return false;
            }
            ++nPair;
        }
        ++nGroup;
    }
    return true;
}
