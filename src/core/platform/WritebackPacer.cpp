// SPDX-License-Identifier: GPL-3.0-or-later
#include "WritebackPacer.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

WritebackPacer::WritebackPacer(std::function<void(int)> flush)
    : m_flush(flush ? std::move(flush) : [](int fd) { ::syncfs(fd); }) {}

WritebackPacer::~WritebackPacer() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_fdPending >= 0) {
        ::close(m_fdPending);
    }
}

void WritebackPacer::Written(int fdFolder, uint64_t nBytes) {
    if (m_nUnflushed.fetch_add(nBytes, std::memory_order_relaxed) + nBytes < kStepBytes) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // One flush at a time: while one runs, what is written now joins the next.
    if (m_bBusy || m_bStop || m_bNoThread) {
        return;
    }
    m_nUnflushed.store(0, std::memory_order_relaxed);
    // A description of its own (not a duplicate), so that it takes no error from the run's.
    const int fd = ::openat(fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // Without a thread the flush at the end does it all, as it always could.
            m_bNoThread = true;
            ::close(fd);
            return;
        }
    }
    m_fdPending = fd;
    m_bBusy = true;
    m_wake.notify_one();
}

void WritebackPacer::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_fdPending >= 0; });
        if (m_bStop) {
            return;
        }
        const int fd = m_fdPending;
        m_fdPending = -1;
        lock.unlock();
        m_flush(fd);
        ::close(fd);
        lock.lock();
        m_bBusy = false;
    }
}
