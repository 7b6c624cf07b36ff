// SPDX-License-Identifier: GPL-3.0-or-later
// The history window over a small backup on disk: the tree of what the backup and its
// versions hold, every copy of a file in order, the backup as of a time, the search, and
// restoring a kept version into the source or into another folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <mutex>
#include <ostream>

#include "AppTestSupport.h"
#include "DiskFiles.h"
#include "HistoryDlg.h"
#include "HistoryTimes.h"
#include "LineStream.h"
#include "LocalServices.h"
#include "TempFolder.h"

namespace {

constexpr const char* kOlderRun = "2026-12-01 100000";
constexpr const char* kNewerRun = "2026-12-05 080000";

// Spins Qt's event loop in 5 ms steps until bDone holds, so that work the dialog runs off the GUI
// thread can finish and post its results. There is no timeout: a condition that never turns true
// hangs the test.
void WaitUntil(const std::function<bool()>& bDone) {
    while (!bDone()) {
        QTest::qWait(5);
    }
}

// Collects the column-0 texts of the direct children of folder, in the tree's order, so a test can
// compare the whole order at once.
QStringList Names(const QTreeWidgetItem& folder) {
    QStringList names;
    for (int i = 0; i < folder.childCount(); ++i) {
        names << folder.child(i)->text(0);
    }
    return names;
}

// Looks one level down only and returns the first child whose column-0 text equals strName, or
// nullptr when none does.
QTreeWidgetItem* Child(QTreeWidgetItem& folder, const QString& strName) {
    for (int i = 0; i < folder.childCount(); ++i) {
        if (folder.child(i)->text(0) == strName) {
            return folder.child(i);
        }
    }
    return nullptr;
}

// Builds a source folder and a backup folder with its versions folder under a temporary folder,
// then opens the history window over them before each test.
class HistoryWindowTest : public testing::Test {
protected:
    // Docs/a.txt was "old" before the older run, "mid" before the newer one, and is "new";
    // gone.txt only the older run kept; Docs/b.txt only the backup holds. Each with the time
    // it was changed at, before the run that kept it.
    void SetUp() override {
        constexpr int64_t kNovember1 = 1793491200;  // 2026-11-01 00:00 UTC
        constexpr int64_t kDecember2 = 1796169600;  // 2026-12-02 00:00 UTC
        constexpr int64_t kDecember6 = 1796515200;  // 2026-12-06 00:00 UTC
        // The source and the backup both hold "new", so the backup's own copy is the first row of
        // a.txt's copy table.
        WriteFile(m_temp / "src/Docs/a.txt", "new", kDecember6);
        WriteFile(m_temp / "dst/Docs/a.txt", "new", kDecember6);
        WriteFile(m_temp / "dst/Docs/b.txt", "b", kDecember6);
        // The kept copies sit in a folder named after the run that kept them, under the same
        // relative path as in the backup.
        WriteFile(m_temp / "dst/.folvex-versions/" + kOlderRun + "/Docs/a.txt", "old", kNovember1);
        WriteFile(m_temp / "dst/.folvex-versions/" + kOlderRun + "/gone.txt", "gone", kNovember1);
        // "mid!" is 4 bytes against 3 for "old" and "new", so the size column tells the newer
        // run's copy apart.
        WriteFile(m_temp / "dst/.folvex-versions/" + kNewerRun + "/Docs/a.txt", "mid!", kDecember2);
        CHistoryLog log;
        // Every append here and every read in LogLines takes m_mutex, so lines that arrive while a
        // restore is still running can be read from the test thread.
        log.line = [this](const std::string& strLine) {
            const std::lock_guard lock(m_mutex);
            m_log << QString::fromStdString(strLine);
        };
        // The dialog gets the source and the backup folder, the local file tree and system
        // services, and the log sink; ShowActive shows it so that selection and visibility checks
        // hold.
        m_dlg = std::make_unique<CHistoryDlg>(m_temp / "src", m_temp / "dst", LocalFileTree(),
                                              LocalSystem(), std::move(log));
        ShowActive(*m_dlg);
    }

    // The only top-level item stands for the source folder. This assumes the backup opened; over a
    // missing backup there is no top-level item.
    QTreeWidgetItem& Top() const { return *m_dlg->m_tree->topLevelItem(0); }

    // a.txt is looked up only after Docs is expanded, and making it current fills the copy table
    // with that file's copies. A failed ASSERT_NE returns from this helper only, not from the test
    // that called it.
    void SelectFileA() {
        QTreeWidgetItem* pDocs = Child(Top(), "Docs");
        ASSERT_NE(pDocs, nullptr);
        pDocs->setExpanded(true);
        QTreeWidgetItem* pA = Child(*pDocs, "a.txt");
        ASSERT_NE(pA, nullptr);
        m_dlg->m_tree->setCurrentItem(pA);
    }

    // Texts of one column of the copy table, top row first; column 0 says where a copy is and
    // column 1 gives its size.
    QStringList CopyColumn(int nColumn) const {
        QStringList texts;
        for (int nRow = 0; nRow < m_dlg->m_tblCopies->rowCount(); ++nRow) {
            texts << m_dlg->m_tblCopies->item(nRow, nColumn)->text();
        }
        return texts;
    }

    // Returns a copy taken under the lock, so the caller keeps a stable list while the dialog may
    // still add lines.
    QStringList LogLines() {
        const std::lock_guard lock(m_mutex);
        return m_log;
    }

    // Members are destroyed in reverse order, so the dialog goes before the log, its mutex and the
    // temporary folder.
    TempFolder m_temp;
    // Stands in for the user at message boxes and folder choosers: it takes answers from m_answers
    // and a folder from m_strChosenFolder, and records each message text in m_messages.
    PromptAnswerer m_prompts;
    std::mutex m_mutex;
    QStringList m_log;
    std::unique_ptr<CHistoryDlg> m_dlg;
};

TEST_F(HistoryWindowTest, TreeShowsTheNamesAndAFileItsCopiesNewestFirst) {
    ASSERT_EQ(m_dlg->OpenError(), 0);
    EXPECT_EQ(Top().text(0), QString::fromStdString(m_temp / "src"));
    EXPECT_EQ(Names(Top()), QStringList({"Docs", "gone.txt"}));  // Folvex's own aside
    SelectFileA();
    // The rows run newest first: the backup's current copy, then the newer run's copy, then the
    // older run's. The sizes below are 3, 4 and 3 bytes for "new", "mid!" and "old".
    EXPECT_EQ(CopyColumn(0), QStringList({"Backup", "Kept by the run of 2026-12-05 08:00:00",
                                          "Kept by the run of 2026-12-01 10:00:00"}));
    EXPECT_EQ(CopyColumn(1), QStringList({"3 bytes", "4 bytes", "3 bytes"}));
    // The first row is current, and Restore is usable as soon as a file is picked.
    EXPECT_EQ(m_dlg->m_tblCopies->currentRow(), 0);
    EXPECT_TRUE(m_dlg->m_btnRestore->isEnabled());
}

TEST_F(HistoryWindowTest, RestoringAKeptVersionKeepsTheReplacedFileInTheSource) {
    SelectFileA();
    m_dlg->m_tblCopies->selectRow(2);  // what the older run kept
    // The first question is answered No, so OnRestore returns without starting anything and the
    // source keeps "new". Its message is then cleared so that the count below covers only the
    // second round.
    m_prompts.m_answers = {QMessageBox::No};
    m_dlg->OnRestore();  // declined: nothing starts
    EXPECT_FALSE(m_dlg->RestoreRunning());
    EXPECT_EQ(ReadFile(m_temp / "src/Docs/a.txt"), "new");
    m_prompts.m_messages.clear();

    // No answer is queued for this question, and the restore still goes ahead, as the checks below
    // show.
    m_dlg->OnRestore();
    WaitUntil([this] { return !m_dlg->RestoreRunning(); });

    EXPECT_EQ(ReadFile(m_temp / "src/Docs/a.txt"), "old");
    std::vector<std::string> kept;
    // The replaced "new" is moved into a run-named folder under src/.folvex-versions whose name is
    // not fixed, so the tree is searched for paths ending in the 10 characters "Docs/a.txt";
    // exactly one must exist.
    for (const std::string& strPath : ListTree(m_temp / "src/.folvex-versions")) {
        if (strPath.size() > 10 && strPath.substr(strPath.size() - 10) == "Docs/a.txt") {
            kept.push_back(strPath);
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadFile(m_temp / "src/.folvex-versions/" + kept.front()), "new");
    // The first message is the question, which names the chosen run and the folder that gets the
    // replaced file; the second message sums up the restore.
    ASSERT_EQ(m_prompts.m_messages.size(), 2);
    EXPECT_TRUE(m_prompts.m_messages[0].contains("kept by the run of 2026-12-01 10:00:00"));
    EXPECT_TRUE(
        m_prompts.m_messages[0].contains(QString::fromStdString(m_temp / "src/.folvex-versions")));
    EXPECT_TRUE(m_prompts.m_messages[1].startsWith("Restored 1 file"));
    EXPECT_TRUE(LogLines().front().startsWith("Restored: "));

    // The newer run's copy, picked the same way (into another folder: two restores into the
    // source within a second would keep their replaced files in the same folder).
    MakeFolders(m_temp / "out");
    // A single file restored into another folder lands directly in it, as out/a.txt, without its
    // Docs folder.
    m_prompts.m_strChosenFolder = QString::fromStdString(m_temp / "out");
    m_dlg->m_tblCopies->selectRow(1);
    m_dlg->OnRestoreTo();
    WaitUntil([this] { return !m_dlg->RestoreRunning(); });
    EXPECT_EQ(ReadFile(m_temp / "out/a.txt"), "mid!");
}

TEST_F(HistoryWindowTest, RestoreToAnotherFolderNeverReplacesAndSaysSo) {
    // A file that is already in the target is left as it is, while the other files of the chosen
    // folder are still restored; the source itself is not touched.
    WriteFile(m_temp / "out/Docs/a.txt", "mine");
    // The chosen path ends in a slash, and Docs still lands at out/Docs.
    m_prompts.m_strChosenFolder = QString::fromStdString(m_temp / "out/");
    m_dlg->m_tree->setCurrentItem(Child(Top(), "Docs"));
    m_dlg->OnRestoreTo();
    WaitUntil([this] { return !m_dlg->RestoreRunning(); });

    EXPECT_EQ(ReadFile(m_temp / "out/Docs/a.txt"), "mine");
    EXPECT_EQ(ReadFile(m_temp / "out/Docs/b.txt"), "b");
    EXPECT_EQ(ReadFile(m_temp / "src/Docs/a.txt"), "new");
    ASSERT_EQ(m_prompts.m_messages.size(), 1);
    // A skipped file yields a single message that points to the log, and exactly one error line in
    // the log.
    EXPECT_EQ(m_prompts.m_messages[0], "There where errors!\nCheck Logwindow");
    EXPECT_TRUE(LogLines().filter("ERROR: Not restored, a file is there already:").size() == 1);
}

TEST_F(HistoryWindowTest, RestoreToRefusesAFolderInsideTheBackup) {
    // Both the backup itself and its versions folder are refused before anything starts. takeLast
    // removes each refusal, so every round checks its own message.
    for (const char* pFolder : {"dst", "dst/.folvex-versions"}) {
        m_prompts.m_strChosenFolder = QString::fromStdString(m_temp / pFolder);
        m_dlg->m_tree->setCurrentItem(Child(Top(), "Docs"));
        m_dlg->OnRestoreTo();
        EXPECT_FALSE(m_dlg->RestoreRunning());
        ASSERT_FALSE(m_prompts.m_messages.isEmpty());
        EXPECT_TRUE(m_prompts.m_messages.takeLast().startsWith("Choose a folder outside"));
    }
    // Nothing was written into the versions folder by the refused attempts.
    EXPECT_FALSE(Exists(m_temp / "dst/.folvex-versions/Docs"));
}

TEST_F(HistoryWindowTest, AsOfShowsOnlyWhatTheBackupHeldThen) {
    struct Case {
        QDateTime when;
        QStringList top;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 11, 30), QTime(12, 0)), {"Docs", "gone.txt"}},
        {QDateTime::currentDateTime().addDays(400), {"Docs"}},  // after every run
    };
    m_dlg->m_chkAsOf->setChecked(true);
    for (const Case& c : cases) {
        m_dlg->m_dtAsOf->setDateTime(c.when);
        m_dlg->ApplyAsOf();
        EXPECT_EQ(Names(Top()), c.top) << c.when.toString().toStdString();
    }
    // The folder's restore goes by the time shown; a file's table picks the copy held then.
    m_dlg->m_dtAsOf->setDateTime(QDateTime(QDate(2026, 12, 3), QTime(0, 0)));
    m_dlg->ApplyAsOf();
    SelectFileA();
    EXPECT_EQ(m_dlg->m_tblCopies->currentRow(), 1);
    // Another time keeps the file selected and picks the copy held then.
    m_dlg->m_dtAsOf->setDateTime(QDateTime(QDate(2026, 11, 3), QTime(0, 0)));
    m_dlg->ApplyAsOf();
    EXPECT_EQ(m_dlg->m_tblCopies->currentRow(), 2);
    // With As-of off, the tree again shows every name, gone.txt included.
    m_dlg->m_chkAsOf->setChecked(false);
    EXPECT_EQ(Names(Top()), QStringList({"Docs", "gone.txt"}));
}

TEST_F(HistoryWindowTest, SearchListsThePathsWhoseNameHoldsTheText) {
    const struct {
        QString strText;
        QStringList found;
    } cases[] = {
        {"A.T", {"Docs/a.txt"}},
        {".txt", {"gone.txt", "Docs/a.txt", "Docs/b.txt"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        m_dlg->m_edSearch->setText(c.strText);
        m_dlg->OnSearch();
        // The search runs in the background and must be finished before the list is read.
        WaitUntil([this] { return !m_dlg->SearchRunning(); });
        QStringList found;
        for (int i = 0; i < m_dlg->m_lbFound->count(); ++i) {
            found << m_dlg->m_lbFound->item(i)->text();
        }
        EXPECT_EQ(found, c.found) << c.strText.toStdString();
    }
    m_dlg->m_edSearch->setText("a.txt");
    m_dlg->OnSearch();
    WaitUntil([this] { return !m_dlg->SearchRunning(); });
    // Picking a found file fills the copy table with its three copies; clearing the search shows
    // the tree again.
    m_dlg->m_lbFound->setCurrentRow(0);
    EXPECT_EQ(m_dlg->m_tblCopies->rowCount(), 3);
    m_dlg->OnClearSearch();
    EXPECT_TRUE(m_dlg->m_tree->isVisible());
}

TEST(HistoryWindowOverNoBackupTest, SaysWhyAndOffersNothing) {
    TempFolder temp;
    PromptAnswerer prompts;
    // The backup folder does not exist, and no log sink is given.
    CHistoryDlg dlg(temp / "src", temp / "no such folder", LocalFileTree(), LocalSystem(), {});
    EXPECT_NE(dlg.OpenError(), 0);
    EXPECT_EQ(dlg.m_tree->topLevelItemCount(), 0);
    // Over a backup that failed to open, neither restore call shows a message, and the Restore
    // button stays disabled.
    dlg.OnRestore();
    dlg.OnRestoreTo();
    EXPECT_TRUE(prompts.m_messages.isEmpty());
    EXPECT_FALSE(dlg.m_btnRestore->isEnabled());
}

// StampBeforeRun gives the stamp one second before a run's name, carried across minute, day, year
// and leap-day borders. A "-2" suffix for a second run in the same second is dropped. The result
// is plain calendar arithmetic, with no shift at a daylight saving gap. A month out of range or
// text that is not a run name gives nullopt.
TEST(HistoryTimesTest, TheStampBeforeARunCrossesEveryBorder) {
    const struct {
        std::string strRun;
        std::optional<std::string> before;
    } cases[] = {
        {"2026-12-01 100000", "2026-12-01 095959"},
        {"2027-01-01 000000", "2026-12-31 235959"},
        {"2028-03-01 000000", "2028-02-29 235959"},
        {"2026-12-01 100000-2", "2026-12-01 095959"},  // a second run of the same second
        {"2026-03-29 030000", "2026-03-29 025959"},    // a daylight saving gap's border
        {"2026-13-01 100000", std::nullopt},
        {"not a run", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StampBeforeRun(c.strRun), c.before) << c.strRun;
    }
}

TEST(LineStreamTest, HandsOnEveryLineAndALastOneWithoutItsEnd) {
    QStringList lines;
    {
        // The buffer hands the callback each line that ends in a newline, without the newline and
        // including empty lines. Values streamed with << (the 7) join the current line. The
        // unfinished last line is handed on when the buffer is destroyed at the end of the block.
        CLineStreamBuf buffer(
            [&lines](const std::string& strLine) { lines << QString::fromStdString(strLine); });
        std::ostream out(&buffer);
        out << "Restored: a -> b\n" << '\n' << "ERROR: x" << 7 << "\nlast";
    }
    EXPECT_EQ(lines, QStringList({"Restored: a -> b", "", "ERROR: x7", "last"}));
}

}  // namespace
