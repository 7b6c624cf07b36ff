// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanRows.h"

#include <string_view>

#include "CopyDecision.h"

namespace {

// What a step does, and why in a few words; a refusal's words are its log line's.
PlanAction ActionOf(const CPlanStep& step, std::string& strReason) {
    // Copy verdicts keep the verdict's own reason; the rest may replace it below with their log
    // line's words.
    strReason = VerdictReason(step.verdict);
    switch (step.verdict) {
        case FileVerdict::CopyNew:
            return PlanAction::CopyNew;
        case FileVerdict::CopySourceNewer:
        case FileVerdict::CopySizeDiffers:
        case FileVerdict::CopyUnchecked:
        case FileVerdict::CopyRotten:
            // Replace when the step keeps the replaced destination as a version; otherwise the
            // same verdicts count as CopyNewer.
            return step.bKeepsReplaced ? PlanAction::Replace : PlanAction::CopyNewer;
        default:
            break;
    }
    // Any other verdict is decided by its skip line: a line that is neither error nor warning
    // leaves a plain Skip.
    const SkipLine line = SkipLineOf(step.verdict, step.strSource);
    if (!line.bError && !line.bWarning) {
        return PlanAction::Skip;
    }
    // Takes the line to end with one separator and the source path: "ERROR: X /a/b" with source
    // "/a/b" gives 13 - 4 - 1 = 8 characters, "ERROR: X".
    strReason = line.strText.substr(0, line.strText.size() - step.strSource.size() - 1);
    return line.bError ? PlanAction::Error : PlanAction::Warning;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

const char* PlanActionName(PlanAction action) {
    static constexpr std::array<const char*, kPlanActions> kNames = {
        "Error", "Remove", "Warning", "Move", "Copy new", "Copy newer", "Replace, version kept",
        "Skip"};
    // Indexed by the enum's value, so the names must stay in the order of PlanAction's
    // enumerators.
    return kNames[static_cast<size_t>(action)];
}

// Rows added after this call carry nPair and are made relative to these two folders, so it must
// come before the pair's steps and lines.
void CPlanCollector::StartPair(uint16_t nPair, const std::string& strSource,
                               const std::string& strDestination) {
    m_nPair = nPair;
    m_strSource = strSource;
    m_strDestination = strDestination;
}

std::string CPlanCollector::Below(const std::string& strPath) const {
    // The destination is tried before the source. With top "/d", "/d/x/y" gives "x/y"; "/d", "/d/"
    // and "/dx/y" come back whole, as does any path outside both tops.
    for (const std::string* pTop : {&m_strDestination, &m_strSource}) {
        if (!pTop->empty() && strPath.size() > pTop->size() + 1 &&
            strPath.compare(0, pTop->size(), *pTop) == 0 && strPath[pTop->size()] == '/') {
            return strPath.substr(pTop->size() + 1);
        }
    }
    return strPath;
}

void CPlanCollector::Add(CPlanRow row) {
    const auto n = static_cast<size_t>(row.action);
    // Totals are kept per action in step with the rows; Retell and Rows adjust them whenever a row
    // changes action or goes.
    ++m_totals.files[n];
    m_totals.bytes[n] += row.nSize;
    row.nPair = m_nPair;
    m_rows.push_back(std::move(row));
}

void CPlanCollector::OnPlanStep(const CPlanStep& step) {
    CPlanRow row;
    row.action = ActionOf(step, row.strReason);
    row.nSize = step.nSize;
    row.timeSource = step.timeSource;
    row.timeDestination = step.timeDestination;
    row.strPath = Below(step.strSource);
    if (step.bClearAttributes) {
        row.strReason += ", ATTRIB -RHS";
    }
    // The step's own log line, if any, follows it: it names its source or destination.
    m_strStepSource = step.strSource;
    m_strStepDestination = step.strDestination;
    // A refused step already has its reason from its skip line, so the log line that follows it
    // changes nothing.
    m_bStepTold = row.action == PlanAction::Error || row.action == PlanAction::Warning;
    Add(std::move(row));
}

void CPlanCollector::Retell(CPlanRow& row, PlanAction action, std::string strReason) {
    const auto nOld = static_cast<size_t>(row.action);
    --m_totals.files[nOld];
    m_totals.bytes[nOld] -= row.nSize;
    row.action = action;
    row.strReason = std::move(strReason);
    ++m_totals.files[static_cast<size_t>(action)];
    m_totals.bytes[static_cast<size_t>(action)] += row.nSize;
}

void CPlanCollector::OnLine(LineKind kind, const std::string& strText) {
    // The steps of files come as plan steps; the lines add what only they tell.
    static constexpr std::string_view kMove = "Would move: ";
    static constexpr std::string_view kRemove = "Would remove (not in source): ";
    CPlanRow row;
    // "Would move: A -> B" is recorded by its destination path B; a line without " -> " is
    // dropped.
    if (kind == LineKind::Planned && StartsWith(strText, kMove)) {
        const std::string strMove = strText.substr(kMove.size());
        const size_t nArrow = strMove.find(" -> ");
        if (nArrow == std::string::npos) {
            return;
        }
        const std::string strFrom = Below(strMove.substr(0, nArrow));
        row.action = PlanAction::Move;
        row.strPath = Below(strMove.substr(nArrow + 4));
        row.strReason = "moved from " + strFrom;
        m_moves[row.strPath] = strFrom;
        row.bFolder = true;  // until a file of that path shows otherwise
    } else if (kind == LineKind::Planned && StartsWith(strText, kRemove)) {
        row.action = PlanAction::Remove;
        row.strPath = Below(strText.substr(kRemove.size()));
        row.strReason = "not in source";
    } else if (kind == LineKind::Error || kind == LineKind::Warning) {
        const PlanAction action = kind == LineKind::Error ? PlanAction::Error : PlanAction::Warning;
        // The line belongs to the last step when it names that step's source after ':' or its
        // destination after ':' or ': '.
        const bool bOfStep = !m_rows.empty() && !m_strStepSource.empty() &&
                             (strText.find(":" + m_strStepSource) != std::string::npos ||
                              strText.find(": " + m_strStepDestination) != std::string::npos ||
                              strText.find(":" + m_strStepDestination) != std::string::npos);
        if (bOfStep) {
            // The step's refusal, or what its copy would meet.
            if (!m_bStepTold) {
                // The line without the path: "ERROR: Copying file (Permission denied)".
                size_t nAt = strText.find(m_strStepDestination);
                const std::string& strNamed =
                    nAt == std::string::npos ? m_strStepSource : m_strStepDestination;
                nAt = nAt == std::string::npos ? strText.find(m_strStepSource) : nAt;
                size_t nCut = nAt;
                // Backs over the separator before the path: "ERROR: Copying file: /d/f (Permission
                // denied)" keeps "ERROR: Copying file" and appends " (Permission denied)".
                while (nCut > 0 && (strText[nCut - 1] == ':' || strText[nCut - 1] == ' ')) {
                    --nCut;
                }
                Retell(m_rows.back(), action,
                       strText.substr(0, nCut) + strText.substr(nAt + strNamed.size()));
                m_bStepTold = true;
            }
            return;
        }
        // Skipping the prefix lets the first colon after it split reason from path: "ERROR:
        // Reading folder:/s/sub" gives reason "ERROR: Reading folder" and path "sub" when the
        // source is "/s". Without a colon the whole line is the path and the reason is empty.
        const size_t nPrefix = StartsWith(strText, "ERROR: ")     ? 7
                               : StartsWith(strText, "WARNING! ") ? 9
                                                                  : 0;
        const size_t nColon = strText.find(':', nPrefix);
        row.action = action;
        row.strPath = nColon == std::string::npos ? strText : Below(strText.substr(nColon + 1));
        row.strReason = nColon == std::string::npos ? "" : strText.substr(0, nColon);
    } else {
        // Only notes about the destination file system are kept; every other line adds no row.
        if (kind == LineKind::Note && StartsWith(strText, "Destination file system")) {
            m_notes.push_back(strText);
        }
        return;
    }
    Add(std::move(row));
}

std::vector<CPlanRow>& CPlanCollector::Rows() {
    // A new file that a move provides is moved, not copied: a file of its own, or one in a
    // folder that moves whole. The plan's steps came before the moves were found.
    if (!m_moves.empty()) {
        std::map<std::string, bool> movedFiles;
        for (CPlanRow& row : m_rows) {
            if (row.action != PlanAction::CopyNew) {
                continue;
            }
            // Walks from the row's path up through its parents: for a move of "new" from "old",
            // the row "new/a.txt" stops at "new" and becomes "moved from old/a.txt".
            for (std::string strAt = row.strPath;;) {
                const auto found = m_moves.find(strAt);
                if (found != m_moves.end()) {
                    const bool bSelf = strAt == row.strPath;
                    const std::string strFrom =
                        bSelf ? found->second : found->second + row.strPath.substr(strAt.size());
                    Retell(row, PlanAction::Move, "moved from " + strFrom);
                    // Records per move path whether some row was that path itself, which makes the
                    // move one of a single file.
                    movedFiles[strAt] = movedFiles[strAt] || bSelf;
                    break;
                }
                const size_t nSlash = strAt.rfind('/');
                if (nSlash == std::string::npos) {
                    break;
                }
                strAt.resize(nSlash);
            }
        }
        // A move line of a single file is that file's row now: it goes.
        std::erase_if(m_rows, [&](const CPlanRow& row) {
            if (!row.bFolder || row.action != PlanAction::Move) {
                return false;
            }
            const auto found = movedFiles.find(row.strPath);
            if (found != movedFiles.end() && found->second) {
                --m_totals.files[static_cast<size_t>(PlanAction::Move)];
                return true;
            }
            return false;
        });
        // What stays of the move lines are folders that move whole: not files themselves.
        for (const CPlanRow& row : m_rows) {
            // Folder moves that stay are shown but not counted as files.
            if (row.bFolder && row.action == PlanAction::Move) {
                --m_totals.files[static_cast<size_t>(PlanAction::Move)];
            }
        }
        // With the moves cleared, a later call returns the rows as they are without redoing the
        // work.
        m_moves.clear();
    }
    return m_rows;
}
