// SPDX-License-Identifier: GPL-3.0-or-later
// A run is a call: RunPair(settings, figures, context) gives back an outcome. The context is
// what a run works with besides the pair: the file tree, the system, the observer that hears
// what happens, the cancel request, and the run's options.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "FileTree.h"
#include "PairSettings.h"
#include "RunObserver.h"
#include "SyncGroup.h"
#include "System.h"

struct RunOptions {
    // Files worked on at once; 0: the number of processors (at most 8) while the run plans,
    // one fewer (at least one) while it copies. With 1 the walk does every file itself, one
    // after the other.
    unsigned nThreads = 0;
    // Tell for every file what the run would do and why, and change nothing.
    bool bDryRun = false;
    // Days that the files a run replaces are kept; 0 keeps none.
    uint32_t nKeepVersionDays = kDefaultKeepVersionDays;
    // A line for each file the run leaves alone, with the reason.
    bool bTellSkips = false;
    // Copy into a destination folder that is empty although an earlier run filled it,
    // without asking.
    bool bAllowEmptyDestination = false;
    // A mirror run: remove even where the source folder is empty while its destination
    // holds files, or where the run would remove more than half of the destination's files.
    bool bAllowEmptySource = false;
    bool bAllowMassRemove = false;
    // A mirror run removes nothing when it would remove more than this many files, whatever
    // bAllowMassRemove says (0: no limit of its own).
    uint64_t nMaxRemove = 0;
    // Read every copy back after the flush, whatever the pair says (the runner's --verify).
    bool bVerify = false;
    // Hash every copy and record it in the destination's manifest. Off only to measure what
    // that costs.
    bool bKeepManifest = true;
};

// The cancel request: set by whoever may stop the run (a window's Cancel, a signal), read by
// the walk and by the copies between chunks.
using CancelToken = std::atomic<int32_t>;

struct RunContext {
    IFileTree& tree;
    ISystem& system;
    IRunObserver& observer;
    const CancelToken& cancel;
    RunOptions options;
};

// What a run gives back: the pair's figures, last-copy date and exclude text after it (the
// run folds the exclude text to one letter case, as the pair then keeps it).
struct RunOutcome {
    RunFigures figures;
    CTime32 timeLastCopy = 0;
    std::string strExclude;
    bool bCancelled = false;
};
