// SPDX-License-Identifier: GPL-3.0-or-later
#include "PairHistory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>

#include "ReplacedVersions.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr size_t kStampLength = 17;  // "2026-12-09 104512"

// True only where nCount characters from nAt exist and all are decimal digits. The size check
// comes first, so a short text fails here instead of being read past its end.
bool Digits(std::string_view text, size_t nAt, size_t nCount) {
    if (text.size() < nAt + nCount) {
        return false;
    }
    for (size_t n = nAt; n < nAt + nCount; ++n) {
        if (std::isdigit(static_cast<unsigned char>(text[n])) == 0) {
            return false;
        }
    }
    return true;
}

// Whether an entry at the top of a destination is Folvex's own.
bool IsOwnEntry(const std::string& strName) {
    // rfind from position 0 can match only at the start, so this is a prefix test on the name.
    return strName.rfind(".folvex-", 0) == 0;
}

}  // namespace

// The text is accepted in two steps: its layout first, character by character, then its ranges.
// The day is only held to 1 to 31, whatever the month. The stamp keeps the first 11 characters
// (the date and the space), then the hour and the minute without their colon, then the seconds or
// "00". So a time of "10:45" ends as "104500".
std::optional<std::string> StampOfDateText(std::string_view text) {
    // "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS"
    const bool bSeconds = text.size() == 19;
    if ((text.size() != 16 && !bSeconds) || !Digits(text, 0, 4) || text[4] != '-' ||
        !Digits(text, 5, 2) || text[7] != '-' || !Digits(text, 8, 2) || text[10] != ' ' ||
        !Digits(text, 11, 2) || text[13] != ':' || !Digits(text, 14, 2) ||
        (bSeconds && (text[16] != ':' || !Digits(text, 17, 2)))) {
        return std::nullopt;
    }
    // Reads the two digits at nAt as a number. It is used only after the layout check has proven
    // that both are digits.
    const auto number = [text](size_t nAt) { return (text[nAt] - '0') * 10 + text[nAt + 1] - '0'; };
    if (number(5) < 1 || number(5) > 12 || number(8) < 1 || number(8) > 31 || number(11) > 23 ||
        number(14) > 59 || (bSeconds && number(17) > 59)) {
        return std::nullopt;
    }
    std::string strStamp(text.substr(0, 11));
    strStamp.append(text.substr(11, 2)).append(text.substr(14, 2));
    strStamp.append(bSeconds ? text.substr(17, 2) : "00");
    return strStamp;
}

// A text shorter than a stamp comes back unchanged. Otherwise colons go in after the hour and
// after the minute, and substr(15) carries the seconds together with any suffix. So "104512-2"
// becomes "10:45:12-2".
std::string DateTextOfStamp(std::string_view stamp) {
    if (stamp.size() < kStampLength) {
        return std::string(stamp);
    }
    std::string strText(stamp.substr(0, 11));
    strText.append(stamp.substr(11, 2)).append(":").append(stamp.substr(13, 2)).append(":");
    strText.append(stamp.substr(15));
    return strText;
}

CPairHistory::CPairHistory(IReadFileTree& tree, ISystem& system, std::string strDestination)
    : m_tree(tree), m_system(system), m_strDestination(std::move(strDestination)) {}

// The top is opened first because the versions folder is opened through it. A missing versions
// folder (ENOENT) is no failure: m_runs stays empty. If the manifest cannot be opened, m_pManifest
// stays empty and Open still succeeds.
std::error_code CPairHistory::Open() {
    if (const std::error_code error =
            m_tree.OpenFolder(CPathAt::Whole(m_strDestination), true, m_top)) {
        return error;
    }
    const std::string strVersions = m_strDestination + "/" + kVersionsFolderName;
    if (const std::error_code error =
            OpenOnSameMount(m_tree, {m_top.Get(), kVersionsFolderName, strVersions}, m_versions)) {
        if (error.value() != ENOENT) {
            return error;
        }
    } else if (!VersionFolderNames(m_tree, m_versions.Get(), strVersions, m_runs)) {
        return SystemError(EIO);
    }
    std::string strIgnored;  // a destination without a manifest has only what the disk shows
    m_pManifest = CManifest::Open(m_tree, m_top.Get(), CManifest::Mode::Read, strIgnored);
    return {};
}

std::optional<CHeldCopy> CPairHistory::Held(int fdTop, const std::string& strTop,
                                            const std::string& strRun,
                                            const std::string& strBelow) {
    CFolder folder;
    CFileStatus status;
    const std::string strPath = strTop + "/" + strBelow;
    // For a path without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // the name.
    const std::string strName = strBelow.substr(strBelow.rfind('/') + 1);
    if (OpenFolderOf(m_tree, fdTop, strTop, strBelow, folder) ||
        m_tree.Status({folder.Get(), strName.c_str(), strPath}, false, status) ||
        status.m_kind != FileKind::Regular) {
        return std::nullopt;
    }
    CHeldCopy copy;
    copy.strPath = strPath;
    copy.strRun = strRun;
    copy.nSize = status.m_size64;
    // The time in nanoseconds is the seconds times 10^9 plus the nanosecond part. For example, 12
    // s and 500 ns give 12000000500.
    copy.nMtimeNs = status.m_mtime * kSecondNs + status.m_mtimeNs;
    CManifestEntry entry;
    // The manifest describes only the destination's top, so it is asked only about the current
    // backup (strRun empty).
    if (strRun.empty() && m_pManifest && m_pManifest->Find(strBelow, entry)) {
        copy.strCopied = VersionFolderName(m_system, entry.nCopied);
        copy.nVerified = entry.nVerified;
    }
    return copy;
}

std::vector<CHeldCopy> CPairHistory::CopiesOf(const std::string& strBelow) {
    std::vector<CHeldCopy> copies;
    if (auto backup = Held(m_top.Get(), m_strDestination, "", strBelow)) {
        copies.push_back(std::move(*backup));
    }
    const std::string strVersions = m_strDestination + "/" + kVersionsFolderName;
    // m_runs is oldest first, so the reverse walk yields the versions newest first. A run folder
    // that cannot be opened is skipped, and so is one that holds no such file.
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run) {
        CFolder runFolder;
        const std::string strRunPath = strVersions + "/" + *run;
        if (!OpenOnSameMount(m_tree, {m_versions.Get(), run->c_str(), strRunPath}, runFolder)) {
            if (auto version = Held(runFolder.Get(), strRunPath, *run, strBelow)) {
                copies.push_back(std::move(*version));
            }
        }
    }
    return copies;
}

std::optional<CHeldCopy> CPairHistory::AsOf(const std::string& strBelow,
                                            const std::string& strStamp) {
    return AsOf(CopiesOf(strBelow), strStamp);
}

std::optional<CHeldCopy> CPairHistory::AsOf(const std::vector<CHeldCopy>& copies,
                                            const std::string& strStamp) {
    // Versions come newest first: the last one kept after the time is the first run's.
    std::optional<CHeldCopy> found;
    // The copies come newest first and each matching run overwrites found, so the match that is
    // left is the oldest run whose stamp sorts after strStamp. With runs C, B, A (newest first),
    // where B and A are both after the time, found ends as A.
    for (const CHeldCopy& copy : copies) {
        if (!copy.IsBackup() && copy.strRun.compare(0, kStampLength, strStamp) > 0) {
            found = copy;
        }
    }
    // Content modified only after the time was not in the backup then: the file came later.
    // A kept version's own time says so only where it is before its run's start: FAT through
    // FUSE gives a file the time it was moved into the versions folder.
    const auto laterContent = [&](const CHeldCopy& copy) {
        // The content's time is turned into a run folder's name from its whole seconds, so it
        // compares with the stamps as text.
        const std::string strModified = VersionFolderName(m_system, copy.nMtimeNs / kSecondNs);
        return strModified.compare(0, kStampLength, strStamp) > 0 &&
               (copy.IsBackup() ||
                strModified.compare(0, kStampLength, copy.strRun, 0, kStampLength) < 0);
    };
    // Suppose no run matched and the newest copy is not the backup. The file is then gone from the
    // destination, and no run after the time kept it, so the result is none. Only a file still in
    // the backup, with no later run, falls through to the backup.
    if (found || copies.empty() || !copies.front().IsBackup()) {
        return found && laterContent(*found) ? std::nullopt : found;
    }
    // No run since replaced or removed it: the backup held it then, as it is now, unless a
    // run copied it only afterwards.
    const CHeldCopy& backup = copies.front();
    // The manifest's copy time alone can refuse the backup. An empty strCopied means unknown and
    // never refuses it.
    if ((!backup.strCopied.empty() && backup.strCopied.compare(0, kStampLength, strStamp) > 0) ||
        laterContent(backup)) {
        return std::nullopt;
    }
    return backup;
}

bool CPairHistory::ReadFolderIn(int fdTop, const std::string& strTop, const std::string& strBelow,
                                std::vector<CEntry>& entries) {
    CFolder folder;
    const std::string strPath = strBelow.empty() ? strTop : strTop + "/" + strBelow;
    // The top itself is opened as "." below fdTop. A deeper folder is opened through its parent,
    // on the same mount.
    if (strBelow.empty()) {
        if (m_tree.OpenFolder({fdTop, ".", strTop}, false, folder)) {
            return false;
        }
    } else {
        CFolder above;
        const std::string strName = strBelow.substr(strBelow.rfind('/') + 1);
        if (OpenFolderOf(m_tree, fdTop, strTop, strBelow, above) ||
            OpenOnSameMount(m_tree, {above.Get(), strName.c_str(), strPath}, folder)) {
            return false;
        }
    }
    std::vector<CDirEntry> read;
    m_tree.ReadFolder(folder.Get(), strPath, read);
    for (const CDirEntry& entry : read) {
        // Entries with the own prefix are dropped only at a top, whether that is the destination's
        // or a run folder's. Deeper names with the same prefix are kept.
        if (!(strBelow.empty() && IsOwnEntry(entry.m_strName))) {
            entries.push_back({entry.m_strName, entry.m_bIsDirectory});
        }
    }
    return true;
}

bool CPairHistory::FolderEntries(const std::string& strBelow, std::vector<CEntry>& entries) {
    std::vector<CEntry> all;
    bool bFound = ReadFolderIn(m_top.Get(), m_strDestination, strBelow, all);
    const std::string strVersions = m_strDestination + "/" + kVersionsFolderName;
    for (const std::string& strRun : m_runs) {
        CFolder runFolder;
        const std::string strRunPath = strVersions + "/" + strRun;
        if (!OpenOnSameMount(m_tree, {m_versions.Get(), strRun.c_str(), strRunPath}, runFolder)) {
            // ReadFolderIn stands before the ||, so every run folder is read even once bFound is
            // already true.
            bFound = ReadFolderIn(runFolder.Get(), strRunPath, strBelow, all) || bFound;
        }
    }
    std::map<std::string, bool> names;  // a name that is a folder anywhere is one
    for (const CEntry& entry : all) {
        // std::map leaves each name once, sorted. A name that is a file in one copy and a folder
        // in another becomes a folder.
        names[entry.strName] = names[entry.strName] || entry.bFolder;
    }
    entries.clear();
    for (const auto& [strName, bFolder] : names) {
        entries.push_back({strName, bFolder});
    }
    return bFound;
}
