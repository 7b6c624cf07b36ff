// SPDX-License-Identifier: GPL-3.0-or-later
// What the copies write is sent on to the disk while the run goes on, so that the flush at
// its end has little left to wait for: the kernel would otherwise hold up to a tenth of the
// memory before it begins. After every kStepBytes written (small files as they are done, a
// large one chunk by chunk), one background thread asks the file system that took the last
// of them to write out what it holds. That flush also reaches what lies below the file
// system (a disk's own cache, the image file behind a loop device), which a file's own
// writeback leaves for the flush at the end.
//
// The run's own flush still decides: the background flush works on a descriptor of its own,
// so an error it meets stays to be reported to the run's flush (each open file description
// sees every write-back error that happened after it was opened).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class WritebackPacer {
public:
    static constexpr uint64_t kStepBytes = 16ULL << 20;

    // flush: called on the background thread with a descriptor that the pacer closes after.
    explicit WritebackPacer(std::function<void(int)> flush = {});
    ~WritebackPacer();
    WritebackPacer(const WritebackPacer&) = delete;
    WritebackPacer& operator=(const WritebackPacer&) = delete;

    // nBytes were written into a file of the folder fdFolder (any descriptor of it).
    void Written(int fdFolder, uint64_t nBytes);

private:
    void Loop();

    std::function<void(int)> m_flush;
    std::atomic<uint64_t> m_nUnflushed{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_fdPending = -1;  // under the lock
    bool m_bBusy = false;  // under the lock: a flush is pending or running
    bool m_bStop = false;  // under the lock
    bool m_bNoThread = false;
    std::thread m_thread;
};
