// SPDX-License-Identifier: GPL-3.0-or-later
// The system a run lives in beside its files: clocks, the local time, processors, the
// descriptor limit, and threads.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>

class ISystem {
public:
    virtual ~ISystem() = default;
    // Milliseconds of a monotonic clock, 32 bits, wrapping.
    virtual uint32_t TickCount() = 0;
    // The current time, in seconds since 1970.
    virtual uint32_t Now() = 0;
    // A time in seconds since 1970 as the local date and time; false when it has none.
    virtual bool LocalTime(int64_t nTime, std::tm& local) = 0;
    // How many processors the process can use; the most descriptors it may hold at once.
    virtual unsigned ProcessorCount() = 0;
    virtual int64_t OpenFileLimit() = 0;
    // Starts a thread; throws std::system_error when the system refuses one.
    virtual std::thread StartThread(std::function<void()> run) = 0;
};
