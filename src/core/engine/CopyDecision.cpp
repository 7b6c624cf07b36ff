// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyDecision.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "DisplayText.h"

namespace {

// An exclude entry that is not ended by ";" is cut to this many characters.
constexpr size_t kMaxExcludeEntry = 260;
// A destination at most this much newer than its source counts as the same age (file
// systems that keep times in 2-second steps, clocks slightly apart).
constexpr int64_t kNewerToleranceNs = int64_t{5} * 1'000'000'000;
constexpr int64_t kSecondNs = 1'000'000'000;

// How much later a's time is than b's, in nanoseconds. Worked out in 128 bits and held
// within +-INT64_MAX, so that times past the year 2262, or any a file system may report,
// cannot overflow.
int64_t LaterByNs(const CFileStatus& a, const CFileStatus& b) {
    constexpr __int128 kLimit = INT64_MAX;
    const __int128 nLater =
        (__int128{a.m_mtime} - b.m_mtime) * kSecondNs + (__int128{a.m_mtimeNs} - b.m_mtimeNs);
    return static_cast<int64_t>(std::clamp(nLater, -kLimit, kLimit));
}

// Whether text matches a pattern whole, where "*" stands for any run of characters but "/",
// and "?" for any one character but "/". Every other character stands for itself.
bool MatchesPattern(std::string_view text, std::string_view pattern) {
    size_t nText = 0;
    size_t nPattern = 0;
    size_t nStarPattern = std::string_view::npos;  // where the last "*" was, to widen it
    size_t nStarText = 0;
    while (nText < text.size()) {
        if (nPattern < pattern.size() && pattern[nPattern] == '*') {
            nStarPattern = nPattern++;
            nStarText = nText;
        } else if (nPattern < pattern.size() && text[nText] != '/' &&
                   (pattern[nPattern] == '?' || pattern[nPattern] == text[nText])) {
            ++nPattern;
            ++nText;
        } else if (nPattern < pattern.size() && pattern[nPattern] == '/' && text[nText] == '/') {
            ++nPattern;
            ++nText;
        } else if (nStarPattern != std::string_view::npos && text[nStarText] != '/') {
            nPattern = nStarPattern + 1;  // the "*" takes one character more
            nText = ++nStarText;
        } else {
            return false;
        }
    }
    while (nPattern < pattern.size() && pattern[nPattern] == '*') {
        ++nPattern;
    }
    return nPattern == pattern.size();
}

// An exclude entry with "*" or "?": without "/" it is matched against each name on the
// relative path; with "/" against the path below the source of the file and of each folder
// above it. The relative name starts with "/".
bool MatchesExcludePattern(std::string_view relative, std::string_view entry) {
    const bool bWholePath = entry.find('/') != std::string_view::npos;
    if (bWholePath && entry.front() == '/') {
        entry.remove_prefix(1);  // every path is below the source anyway
    }
    const std::string_view below = relative.substr(relative.empty() || relative[0] != '/' ? 0 : 1);
    for (size_t nStart = 0; nStart <= below.size();) {
        size_t nEnd = below.find('/', nStart);
        if (nEnd == std::string_view::npos) {
            nEnd = below.size();
        }
        const std::string_view tested =
            bWholePath ? below.substr(0, nEnd) : below.substr(nStart, nEnd - nStart);
        if (MatchesPattern(tested, entry)) {
            return true;
        }
        nStart = nEnd + 1;
    }
    return false;
}

}  // namespace

void FoldCase(std::string& strText) {
    for (char& c : strText) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

bool IsExcluded(std::string_view relative, std::string_view exclude) {
    size_t nPos = 0;
    while (nPos < exclude.size()) {
        const std::string_view rest = exclude.substr(nPos);
        size_t nCut = rest.find(';');
        if (nCut == std::string_view::npos) {
            nCut = kMaxExcludeEntry;
        }
        const std::string_view entry = rest.substr(0, nCut);
        // An empty entry (a leading, doubled or trailing ";") would match every name.
        const bool bPattern = entry.find_first_of("*?") != std::string_view::npos;
        if (!entry.empty() && (bPattern ? MatchesExcludePattern(relative, entry)
                                        : relative.find(entry) != std::string_view::npos)) {
            return true;
        }
        nPos += entry.size() + 1;
    }
    return false;
}

bool IsNameAllowed(std::string_view name, NameRules rules) {
    if (rules == NameRules::Posix) {
        return true;
    }
    constexpr std::string_view kForbidden = "\"*/:<>?\\|";
    if (name.empty() || name.back() == '.' || name.back() == ' ' ||
        std::any_of(name.begin(), name.end(),
                    [&](char c) {
                        return static_cast<unsigned char>(c) < 0x20 ||
                               kForbidden.find(c) != std::string_view::npos;
                    }) ||
        !IsValidUtf8(name)) {
        return false;
    }
    if (rules != NameRules::Fat) {
        return true;
    }
    std::string strBase(name.substr(0, name.find('.')));
    FoldCase(strBase);
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul"};
    if (std::find(std::begin(kDevices), std::end(kDevices), strBase) != std::end(kDevices)) {
        return false;
    }
    // COM1 to COM9 and LPT1 to LPT9.
    return !(strBase.size() == 4 &&
             (strBase.rfind("com", 0) == 0 || strBase.rfind("lpt", 0) == 0) && strBase[3] >= '1' &&
             strBase[3] <= '9');
}

bool IsOwnFolderName(std::string_view name, bool bIgnoresCase) {
    for (const std::string_view own :
         {kVersionsFolderName, kStagingFolderName, kManifestFileName, kManifestJournalName}) {
        if (name.size() == own.size() &&
            std::equal(name.begin(), name.end(), own.begin(), [&](char a, char b) {
                return a == b || (bIgnoresCase && std::tolower(static_cast<unsigned char>(a)) == b);
            })) {
            return true;
        }
    }
    return false;
}

FileVerdict DecideName(const NameFacts& facts, std::string_view exclude) {
    if (!facts.bFolder && IsExcluded(facts.relativeFolded, exclude)) {
        return FileVerdict::Excluded;
    }
    if (facts.pTraits == nullptr) {
        return FileVerdict::NeedsStatus;
    }
    const CFileSystemTraits& traits = *facts.pTraits;
    if (facts.bAtPartTop && IsOwnFolderName(facts.name, traits.bIgnoresCase)) {
        return FileVerdict::OwnFolderName;
    }
    if (!IsNameAllowed(facts.name, traits.names) || facts.name.size() > traits.nNameMax) {
        return FileVerdict::NameNotAllowed;
    }
    return facts.bCaseClash ? FileVerdict::NameClash : FileVerdict::NeedsStatus;
}

FileDecision DecideFile(const CFileStatus& source, const CFileStatus* pDestination,
                        const CopyRules& rules, const CFileSystemTraits& traits) {
    const FileDecision decision = DecideFile(source, pDestination, rules);
    if (!decision.Copies()) {
        return decision;
    }
    if (traits.nMaxFileSize != 0 && source.m_size64 > traits.nMaxFileSize) {
        return {FileVerdict::TooLarge};
    }
    if (source.m_mtime < traits.nEarliestTime || source.m_mtime > traits.nLatestTime) {
        return {FileVerdict::TimeNotKept};
    }
    return decision;
}

FileDecision DecideFile(const CFileStatus& source, const CFileStatus* pDestination,
                        const CopyRules& rules) {
    if (source.m_kind == FileKind::BrokenLink || source.m_kind == FileKind::Other) {
        return {FileVerdict::NotRegularFile};
    }
    if (rules.bOnlyNewer && source.m_mtime < rules.timeReference) {
        return {FileVerdict::OlderThanLastCopy};
    }
    if (pDestination == nullptr ||
        (pDestination->m_kind != FileKind::Regular && pDestination->m_kind != FileKind::Folder)) {
        return {FileVerdict::CopyNew};
    }
    const CFileStatus& dest = *pDestination;
    FileVerdict verdict = FileVerdict::CopyUnchecked;
    if (rules.bCheckDestDate) {
        // Times count as the same within the step that the destination keeps; a
        // destination time without a fraction is taken as one kept in whole seconds.
        int64_t nStep = rules.nDestTimeStepNs;
        if (dest.m_mtimeNs == 0 && nStep < kSecondNs) {
            nStep = kSecondNs;
        }
        const int64_t nNewerBy = LaterByNs(dest, source);
        if (std::llabs(nNewerBy) < nStep) {
            if (dest.m_size64 == source.m_size64) {
                return {FileVerdict::SameFile};
            }
            verdict = FileVerdict::CopySizeDiffers;
        } else if (nNewerBy > 0) {
            return {nNewerBy > kNewerToleranceNs ? FileVerdict::DestinationNewerWarning
                                                 : FileVerdict::DestinationNewer};
        } else {
            verdict = FileVerdict::CopySourceNewer;
        }
    }
    return {verdict, rules.bOverwriteRHS && (dest.m_attribute & kRhsAttributes) != 0};
}

const char* VerdictReason(FileVerdict verdict) {
    // In the order of FileVerdict.
    static constexpr const char* kReasons[] = {
        "excluded",
        "name not allowed",
        "name taken",
        "name taken",
        "",
        "not a regular file",
        "too large",
        "time not kept",
        "older than the last copy",
        "same time",
        "destination newer",
        "destination newer",
        "new",
        "source newer",
        "size differs",
        "date not checked",
        "rotten on the destination",
    };
    return kReasons[static_cast<int>(verdict)];
}

SkipLine SkipLineOf(FileVerdict verdict, const std::string& strSourcePath) {
    switch (verdict) {
        case FileVerdict::DestinationNewerWarning:
            return {"WARNING! Destination file is newer! Skipped:" + strSourcePath, false, true};
        case FileVerdict::NotRegularFile:
            return {"Skipped (not a regular file):" + strSourcePath};
        case FileVerdict::NameNotAllowed:
            return {"ERROR: Name not allowed on the destination's file system:" + strSourcePath,
                    true};
        case FileVerdict::NameClash:
            return {
                "ERROR: Name differs only in letter case from one already copied:" + strSourcePath,
                true};
        case FileVerdict::OwnFolderName:
            return {
                "ERROR: Name is taken by Folvex's own folder on the destination:" + strSourcePath,
                true};
        case FileVerdict::TooLarge:
            return {
                "ERROR: File too large for the destination's file system (FAT32 holds files "
                "below 4 GiB):" +
                    strSourcePath,
                true};
        case FileVerdict::TimeNotKept:
            return {"ERROR: Destination cannot keep the file's time:" + strSourcePath, true};
        default:
            return {};
    }
}

std::string WouldCopyLine(const FileDecision& decision, const std::string& strDestPath,
                          bool bKeepsReplaced) {
    return std::string("Would copy (") + VerdictReason(decision.verdict) +
           (decision.bClearAttributes ? ", ATTRIB -RHS" : "") +
           (bKeepsReplaced ? ", previous version kept" : "") + "): " + strDestPath;
}
