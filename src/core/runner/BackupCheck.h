// SPDX-License-Identifier: GPL-3.0-or-later
// What `folvex --check` does for a pair: every file of its destination's manifest read from
// the disk (around the cache) and compared with what the manifest says Folvex put there.
// "ROT: <path>" where the bytes changed while size and time stayed (the disk decayed),
// "CHANGED: <path>" where size or time differ (something else wrote there), "MISSING:
// <path>", then a summary. Against the source, each file is also compared with the source's
// current content. What each file showed is recorded in the manifest: when it was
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
    // Against the source: files whose source has the backup's size and time but other
    // content (the next run would not copy them), has other size or time, or is gone.
    uint64_t nSourceDiffers = 0;
    uint64_t nSourceChanged = 0;
    uint64_t nSourceMissing = 0;
    bool bProblem = false;  // the manifest or a folder could not be read
    bool Clean() const {
        return nRot == 0 && nChanged == 0 && nMissing == 0 && nSourceDiffers == 0 && !bProblem;
    }
};

// How far a check has come: files looked at (checked or skipped) of those the manifest
// holds, and the bytes read.
using CheckProgress = std::function<void(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytes)>;

struct CBackupCheckRequest {
    std::string strDestination;
    // Where set, each file is also compared with the one at the same path below it:
    // "SOURCE DIFFERS: <path>" where size and time are the backup's but the content is not
    // (the next run would take it for the same file), "SOURCE CHANGED: <path>" where size or
    // time differ (the next run copies it), "SOURCE MISSING: <path>".
    std::string strSource = {};
    uint32_t nOlderThanDays = 0;  // only files not read back equal in that many days (0: all)
    // "UNKNOWN: <path>" for each file at the destination that the manifest does not know (no
    // run copied it, or a killed one did), Folvex's own folders aside.
    bool bListUnknown = false;
};

// Checks a backup. Lines go to out as they are found; progress (where given) hears after
// every file, on the calling thread.
CBackupCheckFigures CheckBackup(const CBackupCheckRequest& request, IFileTree& tree,
                                ISystem& system, const CancelToken& cancel, std::ostream& out,
                                const CheckProgress& progress = {});
