// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window on its own, as the benchmark uses it, and with the main window: the
// result, Cancel by button, Escape and the window manager during a large copy, a worker
// that cannot be started, and one window object reused for several pairs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "AppTestSupport.h"
#include "DialogBuilder.h"
#include "DiskFiles.h"
#include "FolvexDlg.h"
#include "LogListBox.h"
#include "PercentBar.h"
#include "PosixServices.h"
#include "Sync_ProgressDlg.h"
#include "TempFolder.h"

namespace {

class ProgressWindowTest : public testing::Test {
protected:
    void SetUpPair(const std::vector<std::string>& files) {
        m_pair.m_strSource = m_temp / "src";
        m_pair.m_strDestination = m_temp / "dst";
        MakeFolders(m_pair.m_strSource);
        for (const std::string& strFile : files) {
            WriteFile(m_pair.m_strSource + "/" + strFile, strFile);
        }
    }
    // A window that runs m_pair into m_log.
    void Prepare(CSyncProgressDlg& dlg) {
        dlg.m_pPair = &m_pair;
        dlg.m_pLog = &m_log;
    }

    TempFolder m_temp;
    CLogListBox m_log;
    CSyncPair m_pair;
};

TEST_F(ProgressWindowTest, RunsPairAndEndsWithOneOnSuccess) {
    SetUpPair({"a", "b", "c"});
    CSyncProgressDlg dlg;
    Prepare(dlg);
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(m_pair.m_nFilesCopied, 3u);
    EXPECT_EQ(m_log.GetCount(), 4);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_FOLDER).toStdString(), m_pair.m_strSource);
    EXPECT_EQ(Control<QLabel>(dlg, IDC_PROGRESS_SPARE)->text(), "3 of 3 files, 3 B of 3 B");
    EXPECT_EQ(Control<CPercentBar>(dlg, IDC_PROGRESS_PERCENT)->text(), "100%");
    EXPECT_EQ(Control<CPercentBar>(dlg, IDC_PROGRESS_PERCENT)->value(), 100);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ProgressWindowTest, TotalsCountOnlyFilesCopiedWholeAndCoverBothDirections) {
    SetUpPair({});
    WriteFile(m_pair.m_strSource + "/big.bin", std::string(1'500'000, 'x'));
    WriteFile(m_pair.m_strSource + "/small.txt", std::string(500, 'y'));
    WriteFile(m_pair.m_strDestination + "/back.txt", std::string(1'000, 'z'));
    m_pair.m_bBothWays = 1;
    m_pair.m_bCheckDestDate = 1;
    CSyncProgressDlg dlg;
    Prepare(dlg);
    EXPECT_EQ(dlg.DoModal(), 1);
    // Both directions' plans: 1,500,000 + 500 + 1,000 bytes in three copies.
    EXPECT_EQ(Control<QLabel>(dlg, IDC_PROGRESS_SPARE)->text(), "3 of 3 files, 1.5 MB of 1.5 MB");
}

TEST_F(ProgressWindowTest, EndsWithZeroWhenRunCountsErrors) {
    SetUpPair({});
    m_pair.m_strDestination = m_pair.m_strSource;
    CSyncProgressDlg dlg;
    Prepare(dlg);
    EXPECT_EQ(dlg.DoModal(), 0);
}

TEST_F(ProgressWindowTest, OneWindowServesSeveralPairsWithFreshFields) {
    SetUpPair({"a"});
    CSyncPair second;
    second.m_strSource = m_temp / "src2";
    second.m_strDestination = m_temp / "dst2";
    // Nothing to copy or create: no file fields are written.
    MakeFolders(second.m_strSource);
    MakeFolders(second.m_strDestination);
    CSyncProgressDlg dlg;
    Prepare(dlg);
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_FALSE(dlg.GetDlgItemText(IDC_PROGRESS_FILE).isEmpty());
    dlg.m_pPair = &second;
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_PROGRESS_FILE).isEmpty());
    EXPECT_TRUE(Control<QLabel>(dlg, IDC_PROGRESS_FILE)->text().isEmpty());
    EXPECT_EQ(dlg.GetDlgItemText(IDC_PROGRESS_FOLDER).toStdString(), second.m_strSource);
    EXPECT_TRUE(Exists(m_pair.m_strDestination + "/a"));
}

class UnstartableProgressDlg : public CSyncProgressDlg {
protected:
    bool StartWorker(std::string& strError) override {
        strError = "Resource temporarily unavailable";
        return false;
    }
};

TEST_F(ProgressWindowTest, WorkerThatCannotStartEndsWithZeroAndLogsWhy) {
    SetUpPair({"a"});
    UnstartableProgressDlg dlg;
    Prepare(dlg);
    EXPECT_EQ(dlg.DoModal(), 0);
    ASSERT_EQ(m_log.GetCount(), 1);
    EXPECT_EQ(m_log.GetText(0),
              "ERROR: Could not start the synchronization: "
              "Resource temporarily unavailable");
    EXPECT_FALSE(Exists(m_pair.m_strDestination + "/a"));
}

// A cancel that arrives as the worker starts stops the run; one left over from an earlier
// pair does not stop the next.
class CancelAtStartProgressDlg : public CSyncProgressDlg {
protected:
    bool StartWorker(std::string& strError) override {
        OnCancel();
        return CSyncProgressDlg::StartWorker(strError);
    }
};

TEST_F(ProgressWindowTest, CancelBeforeTheFirstFileStopsOnlyThatPair) {
    SetUpPair({"a"});
    CancelAtStartProgressDlg cancelled;
    Prepare(cancelled);
    EXPECT_EQ(cancelled.DoModal(), 0);
    EXPECT_EQ(m_log.GetText(0), "User cancelled operation!");
    EXPECT_FALSE(Exists(m_pair.m_strDestination + "/a"));

    CSyncProgressDlg next;
    Prepare(next);
    EXPECT_EQ(next.DoModal(), 1);
    EXPECT_TRUE(Exists(m_pair.m_strDestination + "/a"));
}

// A backup check runs in the same window: Cancel stops it before it reads a file, and the
// same window checks the whole destination the next time.
TEST_F(ProgressWindowTest, BackupCheckStopsAtCancelAndRunsWholeAgain) {
    SetUpPair({"a", "b"});
    CSyncProgressDlg run;
    Prepare(run);
    ASSERT_EQ(run.DoModal(), 1);
    CancelAtStartProgressDlg dlg;
    dlg.m_pLog = &m_log;
    dlg.m_strCheckDestination = m_pair.m_strDestination;
    m_log.ResetContent();
    EXPECT_EQ(dlg.DoModal(), 0);
    EXPECT_TRUE(dlg.CheckCancelled());
    EXPECT_EQ(dlg.CheckFigures().nFiles, 0u);
    EXPECT_EQ(m_log.GetText(0), "User cancelled operation!");

    CSyncProgressDlg again;
    again.m_pLog = &m_log;
    again.m_strCheckDestination = m_pair.m_strDestination;
    EXPECT_EQ(again.DoModal(), 1);
    EXPECT_EQ(again.CheckFigures().nFiles, 2u);
    EXPECT_EQ(again.GetDlgItemText(IDC_PROGRESS_FILE), "Checking backup... 2 of 2 files");
    EXPECT_EQ(Control<CPercentBar>(again, IDC_PROGRESS_PERCENT)->value(), 100);
}

// The real copy, held after its first chunk until the cancel comes, so that a cancel always
// meets a copy under way however fast the disk is.
class CopyHeldUntilCancel : public PosixFileTree {
public:
    std::error_code Copy(const CPathAt& from, const CPathAt& to,
                         const CCopyRequest& request) override {
        Held held(*request.pProgress, *request.pCancel);
        CCopyRequest heldRequest = request;
        heldRequest.pProgress = &held;
        return PosixFileTree::Copy(from, to, heldRequest);
    }

private:
    class Held : public ICopyProgress {
    public:
        Held(ICopyProgress& progress, const std::atomic<int32_t>& cancel)
            : m_progress(progress), m_cancel(cancel) {}
        void CopyProgress(uint64_t nDone, uint64_t nTotal) override {
            m_progress.CopyProgress(nDone, nTotal);
            for (int i = 0; nDone > 0 && m_cancel.load() == 0 && i < 10000; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }

    private:
        ICopyProgress& m_progress;
        const std::atomic<int32_t>& m_cancel;
    };
};

// Every way of asking the window to close is the cancel action during a run.
enum class CancelWay { Button, Escape, WindowManager };

struct CancelCase {
    const char* szName;
    CancelWay way;
};

class CancelTest : public ProgressWindowTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CancelDuringLargeCopyStopsItAndWindowWaitsForEndOfRun) {
    SetUpPair({"small.txt"});
    WriteFile(m_pair.m_strSource + "/large.bin", std::string(size_t{9} << 20, 'L'));
    CopyHeldUntilCancel held;
    CSyncGroupList list;
    CSyncGroup* pGroup = CreateGroup(list);
    CSyncPair* pPair = CreatePair(*pGroup);
    pPair->m_strSource = m_pair.m_strSource;
    pPair->m_strDestination = m_pair.m_strDestination;
    PromptAnswerer prompts;
    CFolvexDlg main(list, nullptr, {held, LocalSystem(), LocalUserFiles(), LocalTerminal()});
    ShowActive(main);

    bool bAskedToClose = false;
    bool bStillOpenAfterAsking = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* pProgress = qobject_cast<CSyncProgressDlg*>(QApplication::activeModalWidget());
        if (pProgress == nullptr || bAskedToClose ||
            !pProgress->GetDlgItemText(IDC_PROGRESS_FILE).endsWith("large.bin") ||
            pProgress->GetDlgItemText(IDC_PROGRESS_PERCENT).isEmpty()) {
            return;
        }
        bAskedToClose = true;
        switch (GetParam().way) {
            case CancelWay::Button:
                ClickControl(*pProgress, IDC_PROGRESS_CANCEL);
                break;
            case CancelWay::Escape:
                QTest::keyClick(pProgress, Qt::Key_Escape);
                break;
            case CancelWay::WindowManager:
                pProgress->close();
                break;
        }
        bStillOpenAfterAsking = pProgress->isVisible();
    });
    poll.start(1);
    ClickControl(main, IDC_START);

    EXPECT_TRUE(bAskedToClose);
    EXPECT_TRUE(bStillOpenAfterAsking);
    EXPECT_EQ(prompts.m_messages, QStringList({"There where errors!\nCheck Logwindow"}));
    const QStringList log = LogLines(*main.m_lbLog);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.front(), "User cancelled operation!");
    EXPECT_TRUE(log.contains(QString::fromStdString(
        "ERROR: Copying file: " + pPair->m_strDestination + "/large.bin (Operation canceled)")))
        << log.join("\n").toStdString();
    // A cancelled copy leaves nothing half-written behind.
    EXPECT_FALSE(Exists(pPair->m_strDestination + "/large.bin"));
    EXPECT_EQ(pPair->m_timeLastCopy, 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelTest,
                         testing::Values(CancelCase{"Button", CancelWay::Button},
                                         CancelCase{"Escape", CancelWay::Escape},
                                         CancelCase{"WindowManager", CancelWay::WindowManager}),
                         [](const auto& info) { return std::string(info.param.szName); });

// An empty destination after an earlier run found files: the window asks, and No ends the
// pair with an error line and nothing copied.
TEST_F(ProgressWindowTest, EmptyDestinationAfterAnEarlierRunIsAskedAbout) {
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SetUpPair({"a"});
        MakeFolders(m_pair.m_strDestination);
        m_pair.m_nFilesFound = 1;
        m_log.ResetContent();
        PromptAnswerer prompts;
        prompts.m_answers = {answer};
        CSyncProgressDlg dlg;
        Prepare(dlg);
        EXPECT_EQ(dlg.DoModal(), answer == QMessageBox::Yes ? 1 : 0);
        ASSERT_EQ(prompts.m_messages.size(), 1);
        EXPECT_TRUE(prompts.m_messages[0].startsWith(
            "The destination folder is empty, although an earlier run copied files there. Is "
            "its disk mounted? Copy everything again?"));
        EXPECT_EQ(Exists(m_pair.m_strDestination + "/a"), answer == QMessageBox::Yes);
        if (answer == QMessageBox::No) {
            EXPECT_EQ(LogLines(m_log).front().toStdString(),
                      "ERROR: Destination folder is empty, although an earlier run copied files "
                      "there (is its disk mounted?):" +
                          m_pair.m_strDestination);
        }
    }
}

// The run reads its copies back after the flush: told from the run's thread, shown on the
// window's, with the files counted and the bar over the bytes.
TEST_F(ProgressWindowTest, VerifyingIsShownFromTheRunsThread) {
    CSyncProgressDlg dlg;
    std::jthread([&dlg] {
        dlg.OnFlushing();
        dlg.OnVerifying(12, 40, 1000, 4000);
    }).join();
    QLabel* pFile = Control<QLabel>(dlg, IDC_PROGRESS_FILE);
    for (int n = 0; n < 100 && pFile->text().isEmpty(); ++n) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(pFile->text(), "Verifying copies... 12 of 40 files");
    EXPECT_EQ(Control<QLabel>(dlg, IDC_PROGRESS_BYTES)->text(), "1.0 kB of 4.0 kB read back");
    EXPECT_EQ(Control<CPercentBar>(dlg, IDC_PROGRESS_PERCENT)->value(), 25);
}

// A mirror's questions come from the run's thread and are asked on the window's, with the
// answer handed back; each names what it is about.
TEST_F(ProgressWindowTest, MirrorQuestionsAreAskedOnTheWindowsThread) {
    CSyncProgressDlg dlg;
    const struct {
        std::function<bool()> ask;
        const char* szText;
    } kQuestions[] = {
        {[&dlg] { return dlg.AskEmptySource("/media/photos"); },
         "The source folder /media/photos is empty, but its destination holds files. Is its disk "
         "mounted?\n\nRemove the destination's files anyway? (They are kept in the "
         "destination's versions folder.)"},
        {[&dlg] { return dlg.AskMassRemoval("/backup", 1500, 2000); },
         "This run would remove 1,500 of the 2,000 files in /backup (they are moved into the "
         "destination's versions folder).\n\nRemove them?"},
    };
    for (const auto& question : kQuestions) {
        for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
            PromptAnswerer prompts;
            prompts.m_answers = {answer};
            prompts.m_whileShown = [](const QString&) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            };
            std::optional<bool> asked;
            std::jthread worker([&] { asked = question.ask(); });
            while (prompts.m_messages.isEmpty()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            worker.join();
            EXPECT_EQ(asked, answer == QMessageBox::Yes);
            EXPECT_EQ(prompts.m_messages, QStringList{question.szText});
        }
    }
}

}  // namespace
