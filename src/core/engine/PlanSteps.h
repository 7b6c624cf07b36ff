// SPDX-License-Identifier: GPL-3.0-or-later
// What becomes of the plan's steps, as they are applied in walk order: a run keeps them to
// carry out; a dry run says what the run would do instead, and keeps nothing. The two are
// the only difference between a run and a dry run, chosen once, at the run's start.
#pragma once

#include <memory>

#include "CopyPlan.h"
#include "FilePipeline.h"
#include "Walk.h"

class IPlanSteps {
public:
    virtual ~IPlanSteps() = default;
    // A step of the plan, before its lines are told and its figures counted.
    virtual void OnStep(CStepOutcome& step, CCopyPlan& plan) = 0;
};

// The run's: what is to be done goes into the plan; with bTellSkips, each file left alone
// says why ("Skipped (same time): <source>").
class CPlanKeeper : public IPlanSteps {
public:
    explicit CPlanKeeper(bool bTellSkips) : m_bTellSkips(bTellSkips) {}
    void OnStep(CStepOutcome& step, CCopyPlan& plan) override;

private:
    bool m_bTellSkips;
};

// The dry run's: every step says what the run would do and why ("Would copy (new): ...",
// "Would skip (same time): ...", "Would rename (letter case): ..."), with the refusals the run
// would meet, and counts as copied what the run would copy. With pRecordCopies (the first
// direction of "Both ways"), what it would copy is noted for the second direction.
class CPlanDescriber : public IPlanSteps {
public:
    CPlanDescriber(IReadFileTree& tree, CPlanOverlay* pRecordCopies)
        : m_tree(tree), m_pRecordCopies(pRecordCopies) {}
    void OnStep(CStepOutcome& step, CCopyPlan& plan) override;

private:
    IReadFileTree& m_tree;
    CPlanOverlay* m_pRecordCopies;
};
