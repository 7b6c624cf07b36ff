// SPDX-License-Identifier: GPL-3.0-or-later
// What Folvex holds of a pair's files, file first: the current backup at the destination and
// each version its runs kept in the destination's versions folder
// (<destination>/.folvex-versions/<run start>/<path>), with what the manifest says of them.
// Times of runs are their folders' names ("2026-12-09 104512", local time), which sort as
// the times they stand for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileTree.h"
#include "Manifest.h"
#include "System.h"

// One copy Folvex holds of a file.
struct CHeldCopy {
    std::string strPath;  // where the copy is
    std::string strRun;   // the run folder that kept it; "" for the current backup
    uint64_t nSize = 0;
    int64_t nMtimeNs = 0;
    // The current backup, from the manifest: when a run copied it (local time, as a run
    // folder's name; "" where unknown), and when it last read back equal (0: never).
    std::string strCopied;
    int64_t nVerified = 0;
    bool IsBackup() const { return strRun.empty(); }
};

// "2026-12-09 10:45" or "2026-12-09 10:45:12" as a run folder's name ("2026-12-09 104512");
// none where the text is no such date and time.
std::optional<std::string> StampOfDateText(std::string_view text);
// "2026-12-09 104512" (and any suffix after it) as "2026-12-09 10:45:12".
std::string DateTextOfStamp(std::string_view stamp);

class CPairHistory {
public:
    CPairHistory(IReadFileTree& tree, ISystem& system, std::string strDestination);

    // Reads the names of the run folders and opens the manifest where there is one; the
    // reason where the destination cannot be read.
    std::error_code Open();
    // The run folders, oldest first.
    const std::vector<std::string>& Runs() const { return m_runs; }

    // Every copy of the file strBelow ("a/b.txt", below the destination): the current backup
    // first, then the versions, newest first.
    std::vector<CHeldCopy> CopiesOf(const std::string& strBelow);
    // The copy the backup held at a time (a run folder's name): the version kept by the
    // first run that started after it, else the current backup copy, unless the manifest
    // tells that a run copied that only after the time. None where it held none then, also
    // where that copy's content was modified only after the time.
    std::optional<CHeldCopy> AsOf(const std::string& strBelow, const std::string& strStamp);
    // The same, of a file's copies as CopiesOf gave them.
    std::optional<CHeldCopy> AsOf(const std::vector<CHeldCopy>& copies,
                                  const std::string& strStamp);

    struct CEntry {
        std::string strName;
        bool bFolder = false;
    };
    // The entries of a folder below the destination ("" the destination itself) in the
    // backup and in every version, sorted by name; Folvex's own aside. False where the
    // folder is nowhere.
    bool FolderEntries(const std::string& strBelow, std::vector<CEntry>& entries);

private:
    std::optional<CHeldCopy> Held(int fdTop, const std::string& strTop, const std::string& strRun,
                                  const std::string& strBelow);
    bool ReadFolderIn(int fdTop, const std::string& strTop, const std::string& strBelow,
                      std::vector<CEntry>& entries);

    IReadFileTree& m_tree;
    ISystem& m_system;
    std::string m_strDestination;
    CFolder m_top;
    CFolder m_versions;
    std::vector<std::string> m_runs;
    std::unique_ptr<CManifest> m_pManifest;
};
