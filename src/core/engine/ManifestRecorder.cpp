// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManifestRecorder.h"

#include <system_error>

// Starts the writing thread on the first change. If starting it throws std::system_error, it is
// never tried again and every change is written on the spot. While the thread runs, a caller
// blocks whenever kMostPending changes are waiting. Once m_bStop is set, the caller writes the
// change itself. The recorder is woken exactly when the queue reaches kBatch.
void CManifestRecorder::Add(CDestinationDevice& device, CManifestChange change) {
    std::unique_lock lock(m_mutex);
    if (!m_bTried && m_startThread) {
        m_bTried = true;
        try {
            m_thread = m_startThread([this] { Loop(); });
            m_bRunning = true;
        } catch (const std::system_error&) {
            // A process limit: the changes are written as they come.
        }
    }
    if (m_bRunning) {
        m_taken.wait(lock, [this] { return m_pending.size() < kMostPending || m_bStop; });
    }
    if (!m_bRunning || m_bStop) {
        lock.unlock();
        m_write(device, change);
        return;
    }
    m_pending.emplace_back(&device, std::move(change));
    if (m_pending.size() == kBatch) {
        m_added.notify_one();
    }
}

// Waking m_taken frees callers blocked in Add, which then write their own change. m_bRunning is
// cleared only after the join, so Loop has written everything queued before Add goes back to
// writing changes directly.
void CManifestRecorder::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_bRunning) {
            return;
        }
        m_bStop = true;
    }
    m_added.notify_one();
    m_taken.notify_all();
    m_thread.join();
    std::lock_guard lock(m_mutex);
    m_bRunning = false;
}

// The whole queue is swapped out under the lock, then written with the lock released, so Add can
// keep queueing meanwhile. Once stopped, the wait is satisfied at once, so the loop repeats until
// the queue is empty.
void CManifestRecorder::Loop() {
    std::vector<std::pair<CDestinationDevice*, CManifestChange>> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_added.wait(lock, [this] { return m_pending.size() >= kBatch || m_bStop; });
        if (m_pending.empty()) {
            return;  // stopped, and every change written
        }
        batch.swap(m_pending);
        m_taken.notify_all();
        lock.unlock();
        for (auto& [pDevice, change] : batch) {
            m_write(*pDevice, change);
        }
        batch.clear();
        lock.lock();
    }
}
