// SPDX-License-Identifier: GPL-3.0-or-later
// What a preview shows: every step of a run's plan as one row (what it does, the path below
// the pair, size, both times, why), collected from the plan's events while a dry run plans
// (copies and skips as plan steps; moves, removals, warnings and errors as the dry run's
// lines), with the totals of each action.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RunObserver.h"

// In the order the totals show them: what removes or fails first.
enum class PlanAction : uint8_t {
    Error,
    Remove,
    Warning,
    Move,
    CopyNew,
    CopyNewer,
    Replace,  // copy over a file that is kept as a version first
    Skip,
};
inline constexpr size_t kPlanActions = 8;

const char* PlanActionName(PlanAction action);

struct CPlanRow {
    PlanAction action = PlanAction::Skip;
    uint16_t nPair = 0;  // the pair's number in a group's preview, from 1
    uint64_t nSize = 0;
    int64_t timeSource = 0;       // 0: none
    int64_t timeDestination = 0;  // 0: none
    std::string strPath;          // below the pair's folders; a message where there is none
    std::string strReason;
    bool bFolder = false;  // a folder that moves whole
};

struct CPlanTotals {
    std::array<uint64_t, kPlanActions> files{};
    std::array<uint64_t, kPlanActions> bytes{};
};

// Hears a dry run (on its thread, one event at a time) and keeps its rows; read once the
// run has ended. nPair and the pair's folders are set before each pair's run.
class CPlanCollector : public IRunObserver {
public:
    void StartPair(uint16_t nPair, const std::string& strSource, const std::string& strDestination);
    void OnPlanStep(const CPlanStep& step) override;
    void OnLine(LineKind kind, const std::string& strText) override;

    // The rows, complete once the run has ended (moves found at its end then taken in).
    std::vector<CPlanRow>& Rows();
    const CPlanTotals& Totals() const { return m_totals; }
    // The notes that describe a pair's destination ("Destination file system ...").
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    void Add(CPlanRow row);
    // A row's action told anew, its totals with it.
    void Retell(CPlanRow& row, PlanAction action, std::string strReason);
    std::string Below(const std::string& strPath) const;

    uint16_t m_nPair = 0;
    std::string m_strSource;
    std::string m_strDestination;
    std::vector<CPlanRow> m_rows;
    CPlanTotals m_totals;
    std::vector<std::string> m_notes;
    // The last step's paths, and whether its row already says why it fails.
    std::string m_strStepSource;
    std::string m_strStepDestination;
    bool m_bStepTold = false;
    std::map<std::string, std::string> m_moves;  // new path -> old path, below the pair
};
