// SPDX-License-Identifier: GPL-3.0-or-later
// A preview's rows from a dry run's events: each step's action, a refusal or a failure the
// copy would meet told on the step's own row, moves found at the plan's end taking over the
// copies of what they provide; the table sorts and filters without losing rows.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "PlanRows.h"
#include "PlanTableModel.h"
#include "PreviewDlg.h"

namespace {

CPlanStep Step(FileVerdict verdict, const std::string& strBelow, uint64_t nSize,
               bool bKeeps = false) {
    CPlanStep step;
    step.verdict = verdict;
    step.bKeepsReplaced = bKeeps;
    step.strSource = "/s/" + strBelow;
    step.strDestination = "/d/" + strBelow;
    step.nSize = nSize;
    step.timeSource = 1700000000;
    return step;
}

}  // namespace

TEST(PreviewRows, EachStepAndLineLandsOnItsRowWithTheRightTotals) {
    CPlanCollector plan;
    plan.StartPair(1, "/s", "/d");
    plan.OnPlanStep(Step(FileVerdict::CopyNew, "new/a.jpg", 100));
    plan.OnPlanStep(Step(FileVerdict::CopyNew, "new/b.jpg", 200));
    plan.OnPlanStep(Step(FileVerdict::CopyNew, "locked.txt", 5));
    plan.OnLine(LineKind::Error, "ERROR: Copying file: /d/locked.txt (Permission denied)");
    plan.OnPlanStep(Step(FileVerdict::CopySourceNewer, "doc.txt", 7, true));
    plan.OnPlanStep(Step(FileVerdict::DestinationNewerWarning, "old.txt", 3));
    plan.OnLine(LineKind::Warning, "WARNING! Destination file is newer! Skipped:/s/old.txt");
    plan.OnPlanStep(Step(FileVerdict::SameFile, "same.txt", 9));
    plan.OnLine(LineKind::Error, "ERROR: Couldn't read folder:/s/secret (Permission denied)");
    plan.OnLine(LineKind::Planned, "Would move: /d/photos -> /d/new");
    plan.OnLine(LineKind::Planned, "Would remove (not in source): /d/gone.txt");
    plan.OnLine(LineKind::Planned, "Would copy (new): /d/new/a.jpg");  // said by the steps
    const std::vector<CPlanRow>& rows = plan.Rows();
    const CPlanTotals& totals = plan.Totals();
    const auto files = [&totals](PlanAction action) {
        return totals.files[static_cast<size_t>(action)];
    };
    EXPECT_EQ(files(PlanAction::Move), 2u);  // both files of the folder that moves whole
    EXPECT_EQ(totals.bytes[static_cast<size_t>(PlanAction::Move)], 300u);
    EXPECT_EQ(files(PlanAction::CopyNew), 0u);
    EXPECT_EQ(files(PlanAction::Error), 2u);
    EXPECT_EQ(files(PlanAction::Warning), 1u);
    EXPECT_EQ(files(PlanAction::Replace), 1u);
    EXPECT_EQ(files(PlanAction::Skip), 1u);
    EXPECT_EQ(files(PlanAction::Remove), 1u);
    ASSERT_EQ(rows.size(), 9u);  // the folder's move line stays, as no file
    EXPECT_EQ(rows[0].strReason, "moved from photos/a.jpg");
    EXPECT_EQ(rows[2].strPath, "locked.txt");
    EXPECT_EQ(rows[2].strReason, "ERROR: Copying file (Permission denied)");
    EXPECT_EQ(rows[6].strPath, "secret (Permission denied)");
    EXPECT_EQ(rows[7].strPath, "new");
    EXPECT_TRUE(rows[7].bFolder);
}

TEST(PreviewRows, TheTableSortsAndFiltersByIndex) {
    std::vector<CPlanRow> rows(3);
    rows[0] = {PlanAction::Skip, 1, 30, 0, 0, "b/Keep.txt", "same time"};
    rows[1] = {PlanAction::Remove, 1, 0, 0, 0, "a/gone.txt", "not in source"};
    rows[2] = {PlanAction::CopyNew, 1, 10, 0, 0, "c/new.TXT", "new"};
    CPlanTableModel model(std::move(rows), false);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.RowAt(0).action, PlanAction::Remove);  // what removes comes first
    model.sort(CPlanTableModel::SizeColumn, Qt::DescendingOrder);
    EXPECT_EQ(model.RowAt(0).strPath, "b/Keep.txt");
    model.SetFilter(nullptr, QStringLiteral("txt"));
    EXPECT_EQ(model.rowCount(), 3);  // letter case aside
    const PlanAction copy = PlanAction::CopyNew;
    model.SetFilter(&copy, QString());
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, CPlanTableModel::ActionColumn), Qt::DisplayRole).toString(),
              QStringLiteral("Copy new"));
}

// Enter in the filter field filters the rows; it neither closes the window nor starts a run.
TEST(PreviewWindow, EnterInTheFilterFiltersAndStartsNothing) {
    CPlanCollector plan;
    plan.StartPair(1, "/s", "/d");
    plan.OnPlanStep(Step(FileVerdict::CopyNew, "a.txt", 1));
    plan.OnPlanStep(Step(FileVerdict::SameFile, "b.txt", 1));
    QWidget owner;
    CPreviewDlg dialog(&owner, QStringLiteral("/s -> /d"), {}, std::move(plan.Rows()),
                       plan.Totals(), false);
    dialog.show();
    auto* pFilter = dialog.findChild<QLineEdit*>();
    ASSERT_NE(pFilter, nullptr);
    pFilter->setFocus();
    QTest::keyClicks(pFilter, QStringLiteral("b.t"));
    QTest::keyClick(pFilter, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), CPreviewDlg::Closed);
    EXPECT_EQ(dialog.Model().rowCount(), 1);
}
