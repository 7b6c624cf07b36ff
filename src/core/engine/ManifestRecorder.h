// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest's changes written by a thread of their own, so that a copy does not wait for
// the database: the copying threads hand each change on and go on, and the recorder writes
// the changes in the order they were handed on. Where the system gives no thread, each
// change is written at once by the thread that hands it on.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Manifest.h"

struct CDestinationDevice;

class CManifestRecorder {
public:
    using Write = std::function<void(CDestinationDevice&, const CManifestChange&)>;
    using StartThread = std::function<std::thread(std::function<void()>)>;

    // The thread is started at the first change.
    CManifestRecorder(Write write, StartThread startThread)
        : m_write(std::move(write)), m_startThread(std::move(startThread)) {}
    ~CManifestRecorder() { Stop(); }
    CManifestRecorder(const CManifestRecorder&) = delete;
    CManifestRecorder& operator=(const CManifestRecorder&) = delete;

    void Add(CDestinationDevice& device, CManifestChange change);
    // Writes every change handed on, and ends the thread; later changes are written at once.
    void Stop();

private:
    void Loop();

    // The recorder wakes for this many changes; the copies wait only when this many more
    // are still to write.
    static constexpr size_t kBatch = 256;
    static constexpr size_t kMostPending = size_t{1} << 16;

    Write m_write;
    StartThread m_startThread;
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::condition_variable m_taken;
    std::vector<std::pair<CDestinationDevice*, CManifestChange>> m_pending;
    bool m_bTried = false;  // the thread was asked for
    bool m_bRunning = false;
    bool m_bStop = false;
    std::thread m_thread;
};
