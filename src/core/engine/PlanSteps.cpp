// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanSteps.h"

#include "SyncText.h"

namespace {

// Why a file the plan does not copy is left alone, where no line of the walk says it already
// (a warning, an error, a special file).
bool NeedsReason(const CDecidedFile& decided) {
    return SkipLineOf(decided.step.verdict, decided.step.strSource).strText.empty();
}

}  // namespace

void CPlanKeeper::OnStep(CStepOutcome& step, CCopyPlan& plan) {
    if (step.renamed) {
        plan.AddRename(*step.renamed);
    }
    if (step.decided) {
        const CDecidedFile& decided = *step.decided;
        if (decided.copy.decision.Copies()) {
            plan.AddCopy(decided.copy);
        } else if (m_bTellSkips && NeedsReason(decided)) {
            step.Line(LineKind::Skipped, std::string("Skipped (") +
                                             VerdictReason(decided.step.verdict) +
                                             "): " + decided.step.strSource);
        }
    }
    if (step.nMakeFolder != kNoFolder) {
        plan.AddMakeFolder(step.nMakeFolder);
    }
}

void CPlanDescriber::OnStep(CStepOutcome& step, CCopyPlan& plan) {
    if (step.renamed) {
        const CPlannedRename& rename = *step.renamed;
        step.Line(LineKind::Planned, "Would rename (letter case): " + rename.strFolder + "/" +
                                         rename.strOld + " -> " + rename.strFolder + "/" +
                                         rename.strNew);
    }
    if (!step.decided) {
        return;
    }
    const CDecidedFile& decided = *step.decided;
    if (!decided.copy.decision.Copies()) {
        if (NeedsReason(decided)) {
            step.Line(LineKind::Skipped, std::string("Would skip (") +
                                             VerdictReason(decided.step.verdict) +
                                             "): " + decided.step.strSource);
        }
        return;
    }
    // What the run would meet: a destination folder it cannot write in, a replaced file it
    // cannot keep.
    if (decided.nDestinationError != 0) {
        step.nLastError = decided.nDestinationError;
        step.Error(WithReason("ERROR: Copying file: " + decided.step.strDestination,
                              decided.nDestinationError));
        return;
    }
    if (decided.nKeepProblem != 0) {
        step.nLastError = decided.nKeepProblem;
        step.Error(
            WithReason("ERROR: Couldn't keep the replaced version:" + decided.step.strDestination,
                       decided.nKeepProblem));
        return;
    }
    // A source file that this user may not read would fail its copy.
    if (const int nError = m_tree.CanRead(CPathAt::Whole(decided.step.strSource))) {
        step.nLastError = nError;
        step.Error(WithReason("ERROR: Copying file: " + decided.step.strDestination, nError));
        return;
    }
    if (m_pRecordCopies != nullptr) {
        std::lock_guard lock(m_pRecordCopies->mutex);
        m_pRecordCopies->files.emplace(decided.strRelative, decided.source);
    }
    step.Line(LineKind::Planned, WouldCopyLine(decided.copy.decision, decided.step.strDestination,
                                               decided.step.bKeepsReplaced));
    step.nFilesCopied = 1;
    step.nBytesCopied = decided.step.nSize;
    // Kept as the run keeps it, so that a mirror's moves are found as the run finds them.
    plan.AddCopy(decided.copy);
}
