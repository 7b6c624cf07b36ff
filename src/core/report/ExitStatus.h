// SPDX-License-Identifier: GPL-3.0-or-later
// The exit statuses of the program without a window, which schedulers read: those of a run,
// and of the listings, --export and --import.
#pragma once

enum RunnerExitStatus : int {
    kExitClean = 0,         // every pair ran clean
    kExitErrors = 1,        // a pair had an error, the figures were not saved, no whole log
    kExitUsage = 2,         // bad command line, unknown group or pair, unreadable list
    kExitWarnings = 3,      // no error, but warnings (a destination newer than its source)
    kExitInterrupted = 130  // SIGINT or SIGTERM stopped the run
};
