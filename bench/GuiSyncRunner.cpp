// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window run as the main window's Start command runs it: the log goes to the
// program's log window, which stays visible; the window starts the worker and closes at
// the end of the run. Qt draws offscreen, so no display is needed.
#include "GuiSyncRunner.h"

#include <QApplication>
#include <QByteArray>
#include <QScrollBar>
#include <QTableView>
#include <fstream>

#include "FlushTiming.h"
#include "LogListBox.h"
#include "PlanRows.h"
#include "PlanTableModel.h"
#include "PreviewDlg.h"
#include "SyncGroup.h"
#include "Sync_ProgressDlg.h"
#include "Timing.h"

namespace {

class ProgressWindowRunner : public IGuiSyncRunner {
public:
    ProgressWindowRunner(int& argc, char** argv) {
        // The platform is set before QApplication is built, because Qt reads it at that point.
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        m_pApplication = std::make_unique<QApplication>(argc, argv);
        m_pLogList = std::make_unique<CLogListBox>();
        // The log window is created and shown once, then reused by every Run.
        m_pLogList->resize(640, 320);
        m_pLogList->show();
    }

    SyncOutcome Run(const std::string& strSource, const std::string& strDestination) override {
        // Start empties the log window before every run.
        m_pLogList->ResetContent();
        CSyncPair pair;
        ConfigureBenchPair(pair, strSource, strDestination);
        // The dialog flushes through the flush-timed tree, like engine-only runs. Run returns only
        // when exec returns, once the dialog has closed, and the pair's figures are read after
        // that.
        CSyncProgressDlg dialog(nullptr, FlushTimedTree());
        dialog.m_pPair = &pair;
        dialog.m_pLog = m_pLogList.get();
        dialog.exec();
        return OutcomeOf(pair, m_pLogList->GetText(0).toStdString());
    }

    void MeasurePreview(size_t nRows, ResultTable& table) override {
        // Memory is read before the plan is built, so the growth reported later counts both the
        // rows and the window.
        const uint64_t nRssBefore = ResidentKiB();
        CPlanCollector plan;
        plan.StartPair(1, "/source", "/destination");
        const Stopwatch planning;
        CPlanStep step;
        step.strDestination = "/destination/x";
        for (size_t n = 0; n < nRows; ++n) {
            // Every tenth row, with n at 0, 10, 20 and so on, is a copy, and the rest are
            // same-file rows. Paths put 1000 files in each folder: n 12345 gives
            // /source/folder12/file345.jpg.
            step.verdict = n % 10 == 0 ? FileVerdict::CopySourceNewer : FileVerdict::SameFile;
            step.strSource = "/source/folder" + std::to_string(n / 1000) + "/file" +
                             std::to_string(n % 1000) + ".jpg";
            step.nSize = n;
            // Size and time both differ per row, so no two rows are alike.
            step.timeSource = 1700000000 + static_cast<int64_t>(n);
            plan.OnPlanStep(step);
        }
        const double dCollected = planning.Seconds();
        const Stopwatch opening;
        CPreviewDlg dialog(nullptr, QStringLiteral("/source -> /destination"), plan.Notes(),
                           std::move(plan.Rows()), plan.Totals(), false);
        dialog.show();
        // Processing events and then repainting forces the first paint before the opening clock
        // stops.
        QApplication::processEvents();
        dialog.repaint();
        const double dOpened = opening.Seconds();
        const Stopwatch scrolling;
        QScrollBar* pBar = dialog.Table().verticalScrollBar();
        for (int n = 1; n <= 20; ++n) {
            // Each step moves by a twentieth of the range, using integer division. With a maximum
            // of 1000 the steps are 50 apiece and reach 1000; with 1019 they are also 50 apiece
            // and stop at 1000.
            pBar->setValue(pBar->maximum() / 20 * n);
            dialog.Table().viewport()->repaint();
        }
        const double dScrolled = scrolling.Seconds();
        const Stopwatch sorting;
        dialog.Model().sort(CPlanTableModel::PathColumn, Qt::AscendingOrder);
        dialog.Table().viewport()->repaint();
        const double dSorted = sorting.Seconds();
        // nRss minus min(nRss, nRssBefore) gives 0 when memory shrank, instead of wrapping around.
        // Dividing the KiB by 1024 gives the MB figure.
        const uint64_t nRss = ResidentKiB();
        const std::string strRows = std::to_string(nRows) + " rows";
        const auto row = [&](const std::string& strWhat, double dSeconds, std::string strRate) {
            table.AddRow({"preview, " + strRows + ": " + strWhat, 1, dSeconds, dSeconds, dSeconds,
                          0.0, 0.0, std::move(strRate)});
        };
        row("plan events", dCollected, "");
        row("open to first paint", dOpened,
            "+" + std::to_string((nRss - std::min(nRss, nRssBefore)) / 1024) + " MB");
        row("20 scroll steps", dScrolled, "");
        row("sort by path", dSorted, "");
        // The reported value is opening seconds per million rows. For example, 0.5 s for 250,000
        // rows gives 2.0, which is the target passed here.
        table.AddRatio(
            {"preview_open_seconds_1e6", dOpened * 1e6 / static_cast<double>(nRows), 2.0, 0.0});
    }

private:
    // The process's resident memory, in KiB (0 where it cannot be read).
    static uint64_t ResidentKiB() {
        // Reads the VmRSS line. stoull skips the spaces after "VmRSS:" and stops at " kB", so the
        // value comes out in KiB.
        std::ifstream status("/proc/self/status");
        std::string strLine;
        while (std::getline(status, strLine)) {
            if (strLine.rfind("VmRSS:", 0) == 0) {
                return std::stoull(strLine.substr(6));
            }
        }
        return 0;
    }

    // Declared first so that it is destroyed last, after every widget.
    std::unique_ptr<QApplication> m_pApplication;
    std::unique_ptr<CLogListBox> m_pLogList;
};

}  // namespace

// This always returns a runner.
std::unique_ptr<IGuiSyncRunner> MakeGuiSyncRunner(int& argc, char** argv) {
    return std::make_unique<ProgressWindowRunner>(argc, argv);
}
