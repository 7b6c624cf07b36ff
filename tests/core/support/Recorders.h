// SPDX-License-Identifier: GPL-3.0-or-later
// A plain recorder of what a run tells: its lines (as the log window shows them, the newest
// first), the folders it walked, its copies and their progress, and its question. Safe to
// read from another thread while a run tells it things.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "RunObserver.h"

class RecordingObserver : public IRunObserver {
public:
    void OnLine(LineKind kind, const std::string& strText) override;
    void OnFolder(const std::string& strSource, const std::string& strDestination) override;
    void OnCopyStarted(uint64_t nCopy, const std::string& strSourceFolder,
                       const std::string& strDestinationFolder, const std::string& strDestination,
                       uint64_t nSize) override;
    void OnCopyProgress(uint64_t nCopy, uint64_t nDone, uint64_t nSize) override;
    void OnPlanStep(const CPlanStep& step) override;
    bool AskEmptyDestination(const std::string& strDestination) override;

    // The lines as the log window shows them: the newest first; and the kind of each.
    std::vector<std::string> Lines() const;
    std::vector<LineKind> Kinds() const;
    void Clear();
    // The source and destination folders the walk entered, in order.
    std::vector<std::string> Folders() const;
    std::vector<std::string> DestinationFolders() const;
    // Each copy as it started (its destination and size), and every report of how far one
    // has come (bytes done, of so many).
    std::vector<std::pair<std::string, uint64_t>> CopiesStarted() const;
    std::vector<std::pair<uint64_t, uint64_t>> CopyProgress() const;
    // The files the plan decided, in walk order.
    std::vector<CPlanStep> PlanSteps() const;

    // The answer to the question whether to copy into an empty destination, and the
    // destinations asked about.
    bool m_bConfirmEmptyDestination = false;
    std::vector<std::string> EmptyDestinationQuestions() const;

    // Called after each line, folder and report of a copy (on the telling thread), for
    // cancels at a set point.
    std::function<void(const std::string&)> m_onLine;
    std::function<void(const std::string&)> m_onFolder;
    std::function<void(uint64_t nDone, uint64_t nSize)> m_onCopyProgress;

private:
    mutable std::mutex m_mutex;
    std::deque<std::pair<LineKind, std::string>> m_lines;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_destinationFolders;
    std::vector<std::pair<std::string, uint64_t>> m_copies;
    std::vector<std::pair<uint64_t, uint64_t>> m_progress;
    std::vector<CPlanStep> m_planSteps;
    std::vector<std::string> m_emptyDestinationQuestions;
};
