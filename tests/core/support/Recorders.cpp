// SPDX-License-Identifier: GPL-3.0-or-later
#include "Recorders.h"

void RecordingObserver::OnLine(LineKind kind, const std::string& strText) {
    {
        // The lock is scoped to this block so that m_onLine runs after it is released; a callback
        // that reads Lines() would otherwise deadlock on the non-recursive mutex.
        std::lock_guard lock(m_mutex);
        // Pushing to the front keeps the newest line at index 0. After lines "a" then "b", Lines()
        // gives {"b", "a"}.
        m_lines.emplace_front(kind, strText);
    }
    if (m_onLine) {
        m_onLine(strText);
    }
}

void RecordingObserver::OnFolder(const std::string& strSource, const std::string& strDestination) {
    {
        // Both vectors grow under one lock, so index i of Folders() and DestinationFolders()
        // always describe the same folder entry.
        std::lock_guard lock(m_mutex);
        m_folders.push_back(strSource);
        m_destinationFolders.push_back(strDestination);
    }
    if (m_onFolder) {
        m_onFolder(strSource);
    }
}

void RecordingObserver::OnCopyStarted(uint64_t /*nCopy*/, const std::string& /*strSourceFolder*/,
                                      const std::string& /*strDestinationFolder*/,
                                      const std::string& strDestination, uint64_t nSize) {
    std::lock_guard lock(m_mutex);
    // Only the destination and size are kept, and no callback runs here.
    m_copies.emplace_back(strDestination, nSize);
}

void RecordingObserver::OnCopyProgress(uint64_t /*nCopy*/, uint64_t nDone, uint64_t nSize) {
    {
        std::lock_guard lock(m_mutex);
        m_progress.emplace_back(nDone, nSize);
    }
    if (m_onCopyProgress) {
        m_onCopyProgress(nDone, nSize);
    }
}

void RecordingObserver::OnPlanStep(const CPlanStep& step) {
    std::lock_guard lock(m_mutex);
    m_planSteps.push_back(step);
}

// The destination is recorded before the set answer is returned, so the question is counted even
// when the answer is false.
bool RecordingObserver::AskEmptyDestination(const std::string& strDestination) {
    std::lock_guard lock(m_mutex);
    m_emptyDestinationQuestions.push_back(strDestination);
    return m_bConfirmEmptyDestination;
}

std::vector<std::string> RecordingObserver::Lines() const {
    // Lines() and Kinds() walk the deque in the same order, so element i of each belongs to the
    // same line.
    std::lock_guard lock(m_mutex);
    std::vector<std::string> lines;
    for (const auto& [kind, strText] : m_lines) {
        lines.push_back(strText);
    }
    return lines;
}

std::vector<LineKind> RecordingObserver::Kinds() const {
    std::lock_guard lock(m_mutex);
    std::vector<LineKind> kinds;
    for (const auto& [kind, strText] : m_lines) {
        kinds.push_back(kind);
    }
    return kinds;
}

void RecordingObserver::Clear() {
    std::lock_guard lock(m_mutex);
    // Only the lines are dropped; folders, copies, progress, plan steps and questions stay.
    m_lines.clear();
}

std::vector<std::string> RecordingObserver::Folders() const {
    // Each getter returns a copy taken under the lock, so the caller gets a snapshot that later
    // reports do not change.
    std::lock_guard lock(m_mutex);
    return m_folders;
}

std::vector<std::string> RecordingObserver::DestinationFolders() const {
    std::lock_guard lock(m_mutex);
    return m_destinationFolders;
}

std::vector<std::pair<std::string, uint64_t>> RecordingObserver::CopiesStarted() const {
    std::lock_guard lock(m_mutex);
    return m_copies;
}

std::vector<std::pair<uint64_t, uint64_t>> RecordingObserver::CopyProgress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::vector<CPlanStep> RecordingObserver::PlanSteps() const {
    std::lock_guard lock(m_mutex);
    return m_planSteps;
}

std::vector<std::string> RecordingObserver::EmptyDestinationQuestions() const {
    std::lock_guard lock(m_mutex);
    return m_emptyDestinationQuestions;
}
