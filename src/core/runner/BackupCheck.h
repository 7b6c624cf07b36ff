// SPDX-License-Identifier: GPL-3.0-or-later
// What `folvex --check` does for a pair: every file of its destination's manifest read from
// the disk (around the cache) and compared with what the manifest says Folvex put there.
// "ROT: <path>" where the bytes changed while size and time stayed (the disk decayed),
// "CHANGED: <path>" where size or time differ (something else wrote there), "MISSING:
// <path>", then a summary. What each file showed is recorded in the manifest: when it was
// last read back equal, and which files rotted (the pair's next run copies those again). A
// check reads one manifest page at a time, so its memory does not grow with the files.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "FileTree.h"
#include "RunTypes.h"
#include "System.h"

struct CBackupCheckFigures {
    uint64_t nFiles = 0;
    uint64_t nBytes = 0;
    uint64_t nRot = 0;
    uint64_t nChanged = 0;
    uint64_t nMissing = 0;
    uint64_t nSkipped = 0;  // checked fewer than nOlderThanDays ago
    uint64_t nUnknown = 0;  // files at the destination that the manifest does not know
    bool bProblem = false;  // the manifest or a folder could not be read
    bool Clean() const { return nRot == 0 && nChanged == 0 && nMissing == 0 && !bProblem; }
};

// How far a check has come: files looked at (checked or skipped) of those the manifest
// holds, and the bytes read.
using CheckProgress = std::function<void(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytes)>;

// Checks the backup in strDestination; nOlderThanDays: only files not read back equal in
// that many days (0: all). Lines go to out as they are found; progress (where given) hears
// after every file, on the calling thread. With bListUnknown, "UNKNOWN: <path>" for each
// file at the destination that the manifest does not know (no runs copied it, or a killed
// one did), Folvex's own folders aside.
CBackupCheckFigures CheckBackup(const std::string& strDestination, uint32_t nOlderThanDays,
                                IFileTree& tree, ISystem& system, const CancelToken& cancel,
                                std::ostream& out, const CheckProgress& progress = {},
                                bool bListUnknown = false);
