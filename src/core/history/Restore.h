// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing back what the backup of a pair holds: files, or folders whole, as the backup holds
// them now or as it held them at a time, into the source or into another folder. Each goes
// through the fail-safe copy with its own content. Into the source, a file that is replaced
// is kept first in <source>/.folvex-versions/<restore time>/..., and the restored file gets
// the restore's time (later than the backup's copy), so that the pair's next run takes it
// for the newest and brings the backup in step (keeping the backup's copy as a version).
// Into another folder nothing is replaced.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "FileTree.h"
#include "RunTypes.h"
#include "System.h"

struct CRestoreRequest {
    std::string strSource = {};  // the pair's folders
    std::string strDestination = {};
    // What to bring back, below the source ("Docs/a.txt", "Docs"; "" for everything), each
    // plain: no "." or ".." parts, no leading or doubled "/".
    std::vector<std::string> paths = {};
    std::string strAsOf = {};  // a time as a run folder's name ("2026-12-09 104512"); "": now
    std::string strTo = {};    // "": back into the source; else the folder that receives each
    bool bDryRun = false;
};

struct CRestoreFigures {
    uint64_t nRestored = 0;
    uint64_t nBytes = 0;
    uint64_t nUnchanged = 0;  // already as the copy that would be restored
    uint64_t nKept = 0;       // files replaced in the source, kept as versions
    uint64_t nErrors = 0;
};

// Lines go to out: "Restored: <from> -> <to>" for each file ("Would restore: " in a dry run),
// errors, then a summary.
CRestoreFigures Restore(const CRestoreRequest& request, IFileTree& tree, ISystem& system,
                        const CancelToken& cancel, std::ostream& out);
