// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlushTiming.h"

#include <atomic>
#include <memory>

#include "ExternalCommand.h"
#include "PosixServices.h"
#include "Timing.h"

namespace {

// Flush time in whole microseconds, summed over every engine flush since the last take. It is
// atomic, so concurrent Flush calls add to it without losing updates.
std::atomic<int64_t> g_nFlushMicroseconds{0};

class FlushTimingTree : public PosixFileTree {
public:
    std::error_code Flush(int fdFolder) override {
        const Stopwatch stopwatch;
        const std::error_code error = PosixFileTree::Flush(fdFolder);
        // The flush is timed whether it succeeds or fails, and the time is truncated to whole
        // microseconds.
        g_nFlushMicroseconds += static_cast<int64_t>(stopwatch.Seconds() * 1e6);
        return error;
    }
};

}  // namespace

IFileTree& FlushTimedTree() {
    static FlushTimingTree tree;
    return tree;
}

double TakeEngineFlushSeconds() {
    // exchange reads the total and clears it in one step, so no flush is counted twice or lost
    // between the two.
    return static_cast<double>(g_nFlushMicroseconds.exchange(0)) / 1e6;
}

double RunCommandThenFlush(const std::vector<std::string>& argv, const std::string& strWritten) {
    // Only the sync below is timed, not the command itself.
    RunCommand(argv);
    const Stopwatch stopwatch;
    RunCommand({"sync", "-f", strWritten});
    return stopwatch.Seconds();
}
