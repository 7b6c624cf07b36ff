// SPDX-License-Identifier: GPL-3.0-or-later
// Start and StartAll on real temporary folders: the log lines in order, the separator
// lines, the error summary and the last-copy date.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <ctime>

#include "AppTestSupport.h"
#include "DateTransfer.h"
#include "DialogBuilder.h"
#include "DiskFiles.h"
#include "FolvexDlg.h"
#include "LogListBox.h"
#include "RunReport.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

// Twenty-seven asterisks: the line StartAll writes between pairs, compared verbatim at indices 0,
// 3 and 5 of the StartAll test.
const QString kSeparator(27, QLatin1Char('*'));
// The prompt a run with errors raises, compared verbatim, so its text must match the dialog's
// exactly as written here.
const QString kErrorSummary = "There where errors!\nCheck Logwindow";

// Each test gets its own temporary folder, group list and PromptAnswerer, whose m_messages gathers
// the prompts' texts. m_dlg is declared last, so it is destroyed before the list and folders it
// works on.
class RunCommandsTest : public testing::Test {
protected:
    // A pair copying folder name/src to name/dst that checks the destination's date; the
    // source holds the given files.
    CSyncPair* AddPair(CSyncGroup& group, const std::string& strName,
                       const std::vector<std::string>& files) {
        CSyncPair* pPair = CreatePair(group);
        // Dates are compared by default; the copy-everything test turns this off to get its hint.
        pPair->m_bCheckDestDate = 1;
        pPair->m_strSource = m_temp / (strName + "/src");
        pPair->m_strDestination = m_temp / (strName + "/dst");
        MakeFolders(pPair->m_strSource);
        for (const std::string& strFile : files) {
            // The content is "content of " plus the name, so "a.txt" gives 16 bytes; two such
            // files make the 32 B the backup check reports.
            WriteFile(pPair->m_strSource + "/" + strFile, "content of " + strFile);
        }
        return pPair;
    }

    // A pair that the engine refuses: source and destination are the same folder.
    CSyncPair* AddFailingPair(CSyncGroup& group) {
        CSyncPair* pPair = CreatePair(group);
        pPair->m_bCheckDestDate = 1;
        // One path for both sides makes the engine refuse the pair with "Source and destination
        // are the same folder".
        pPair->m_strSource = pPair->m_strDestination = m_temp / "same";
        MakeFolders(pPair->m_strSource);
        return pPair;
    }

    // Build groups and pairs before calling this; calling it again replaces the earlier dialog.
    CFolvexDlg& Open() {
        m_dlg = std::make_unique<CFolvexDlg>(m_list);
        ShowActive(*m_dlg);
        return *m_dlg;
    }

    // Reads m_dlg, so it is valid only after Open.
    QStringList Log() const { return LogLines(*m_dlg->m_lbLog); }

    static QString Copied(const CSyncPair& pair, const std::string& strFile) {
        return QString::fromStdString("OK Copied: " + pair.m_strDestination + "/" + strFile);
    }

    // Mirrors the engine's summary line word for word, so it is compared verbatim.
    static QString Success(const CSyncPair& pair, int nFiles) {
        return QString::fromStdString("Succes: Copied " + std::to_string(nFiles) + " files from " +
                                      pair.m_strSource + " to " + pair.m_strDestination);
    }

    TempFolder m_temp;
    CSyncGroupList m_list;
    PromptAnswerer m_prompts;
    std::unique_ptr<CFolvexDlg> m_dlg;
};

TEST_F(RunCommandsTest, StartCopiesCurrentPairAndMovesDateToToday) {
    CSyncGroup* pGroup = CreateGroup(m_list);
    CSyncPair* pPair = AddPair(*pGroup, "one", {"a.txt"});
    CFolvexDlg& dlg = Open();
    // This line is gone from the log checked below, so Start clears the log before running.
    dlg.m_lbLog->InsertString(-1, std::string("No selection!"));
    const QString strInfoBefore = Control<QLabel>(dlg, IDC_SYNC_INFO)->text();
    ClickControl(dlg, IDC_START);
    EXPECT_FALSE(Exists(SettingsFile()));  // a run writes no settings

    // The summary sits above the copied line: the log lists its latest lines first.
    EXPECT_EQ(Log(), QStringList({Success(*pPair, 1), Copied(*pPair, "a.txt")}));
    EXPECT_EQ(ReadFile(pPair->m_strDestination + "/a.txt"), "content of a.txt");
    EXPECT_TRUE(m_prompts.m_messages.isEmpty());
    EXPECT_EQ(Control<QDateEdit>(dlg, IDC_LAST_COPY)->date(),
              LocalDateOf(static_cast<CTime32>(std::time(nullptr))));
    EXPECT_EQ(dlg.m_settings.timeLastCopy, pPair->m_timeLastCopy);
    // The info text shows the new figures only when the pair is shown again.
    EXPECT_EQ(Control<QLabel>(dlg, IDC_SYNC_INFO)->text(), strInfoBefore);
    // Selecting the row again and calling the change handler is what refreshes the info text.
    dlg.m_lbPairs->setCurrentRow(0);
    dlg.OnSelchangePairs();
    EXPECT_TRUE(Control<QLabel>(dlg, IDC_SYNC_INFO)
                    ->text()
                    .startsWith("1 Files in 0 Directories  Copied:1"));
}

// A pair that compares no dates gets the hint that every run copies every file, once.
TEST_F(RunCommandsTest, APairThatCopiesEverythingIsToldSo) {
    CSyncPair* pPair = AddPair(*CreateGroup(m_list), "every", {"a.txt"});
    pPair->m_bCheckDestDate = 0;
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START);
    EXPECT_EQ(Log(), QStringList({Success(*pPair, 1), Copied(*pPair, "a.txt"),
                                  QString::fromLatin1(kCopiesEverythingHint)}));
}

TEST_F(RunCommandsTest, FileNameWithLineBreakShowsAsOneVisibleLine) {
    // A name holding a line break and a fake "OK Copied:" prefix must stay one log entry, with the
    // break shown as the two characters backslash and n.
    CSyncPair* pPair = AddPair(*CreateGroup(m_list), "names", {"a\nOK Copied: b"});
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START);
    EXPECT_EQ(Log(), QStringList({Success(*pPair, 1),
                                  QString::fromStdString("OK Copied: " + pPair->m_strDestination +
                                                         "/a\\nOK Copied: b")}));
}

// "Check backup..." reads the pair's destination back against the manifest its run made: all
// well, the summary line is said; a copy that rotted (same size and time, other bytes) is a
// "ROT:" line in the log and the error summary.
TEST_F(RunCommandsTest, CheckBackupFindsARottenCopy) {
    CSyncPair* pPair = AddPair(*CreateGroup(m_list), "check", {"a.txt", "b.txt"});
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START);
    dlg.m_lbPairs->setCurrentRow(0);
    dlg.OnCheckBackup();
    const std::string strSummary = "Checked 2 files (32 B) of " + pPair->m_strDestination +
                                   ": 0 rotten, 0 changed, 0 missing, ";
    ASSERT_EQ(m_prompts.m_messages.size(), 1);
    EXPECT_TRUE(m_prompts.m_messages[0].startsWith(QString::fromStdString(strSummary)))
        << m_prompts.m_messages[0].toStdString();
    EXPECT_TRUE(Log().front().startsWith(QString::fromStdString(strSummary)));

    const std::string strRotten = pPair->m_strDestination + "/b.txt";
    // The time is kept in nanoseconds and split into seconds and the rest, e.g.
    // 1'700'000'000'123'456'789 gives 1'700'000'000 s and 123'456'789 ns.
    const int64_t nMtimeNs = MtimeNs(strRotten);
    // Same 16-byte length as "content of b.txt", so with the time restored only the bytes differ
    // and the check counts rot, not a change.
    WriteFile(strRotten, "content of b.tx!");
    SetMtime(strRotten, nMtimeNs / 1'000'000'000, nMtimeNs % 1'000'000'000);
    // Cleared so only the second check's prompts are compared.
    m_prompts.m_messages.clear();
    dlg.OnCheckBackup();
    EXPECT_EQ(m_prompts.m_messages, QStringList({kErrorSummary}));
    EXPECT_TRUE(Log().contains(QString::fromStdString("ROT: " + strRotten)))
        << Log().join('\n').toStdString();
    EXPECT_TRUE(Log().front().contains("1 rotten"));
}

TEST_F(RunCommandsTest, StartWithErrorsShowsSummaryOnce) {
    AddFailingPair(*CreateGroup(m_list));
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START);
    EXPECT_EQ(m_prompts.m_messages, QStringList({kErrorSummary}));
    ASSERT_EQ(Log().size(), 1);
    EXPECT_TRUE(Log().front().startsWith("ERROR: Source and destination are the same folder"));
}

TEST_F(RunCommandsTest, StartWithoutPairLogsNoDataOnly) {
    CreateGroup(m_list);
    CFolvexDlg& dlg = Open();
    dlg.m_lbLog->InsertString(0, std::string("old line"));
    ClickControl(dlg, IDC_START);
    EXPECT_EQ(Log(), QStringList({"No data for this selection!"}));
    EXPECT_TRUE(m_prompts.m_messages.isEmpty());
}

TEST_F(RunCommandsTest, StartAllRunsPairsInOrderWithSeparatorsAndOneSummary) {
    CSyncGroup* pGroup = CreateGroup(m_list);
    CSyncPair* pFirst = AddPair(*pGroup, "first", {"f.txt"});
    AddFailingPair(*pGroup);
    CSyncPair* pThird = AddPair(*pGroup, "third", {"t.txt"});
    // An old time on the destination copy makes the source newer, so the run replaces it; with
    // keep days above zero the replaced file would be kept in the versions folder.
    WriteFile(pFirst->m_strDestination + "/f.txt", "old", 1000000000);
    QString strError;
    // Zero keep days, read by the run from the settings file, is what the versions-folder check
    // below relies on.
    ASSERT_TRUE(WriteKeepVersionDays(SettingsFile(), 0, strError));
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START_ALL);
    // The pairs ran with the days of the settings: none, so nothing replaced was kept.
    EXPECT_FALSE(Exists(pFirst->m_strDestination + "/.folvex-versions"));
    // Writes the default back after the run.
    ASSERT_TRUE(WriteKeepVersionDays(SettingsFile(), kDefaultKeepVersionDays, strError));

    const QStringList log = Log();
    // Latest lines come first, so reading from the end traces the run: first's lines, separator,
    // the error, separator, third's lines, separator. Each pair's output is followed by one
    // separator.
    ASSERT_EQ(log.size(), 8) << log.join("\n").toStdString();
    EXPECT_EQ(log[0], kSeparator);
    EXPECT_EQ(log[1], Success(*pThird, 1));
    EXPECT_EQ(log[2], Copied(*pThird, "t.txt"));
    EXPECT_EQ(log[3], kSeparator);
    EXPECT_TRUE(log[4].startsWith("ERROR: Source and destination are the same folder"));
    EXPECT_EQ(log[5], kSeparator);
    EXPECT_EQ(log[6], Success(*pFirst, 1));
    EXPECT_EQ(log[7], Copied(*pFirst, "f.txt"));
    // One summary for the whole StartAll, although only the middle pair failed.
    EXPECT_EQ(m_prompts.m_messages, QStringList({kErrorSummary}));
    // The current pair's new date reaches the date picker.
    EXPECT_EQ(dlg.m_settings.timeLastCopy, pFirst->m_timeLastCopy);
}

// A group with no pairs writes no line and raises no prompt.
TEST_F(RunCommandsTest, StartAllOnEmptyGroupDoesNothing) {
    CreateGroup(m_list);
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START_ALL);
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_TRUE(m_prompts.m_messages.isEmpty());
}

// With no group at all the run logs the invalid selection and also counts it as an error, hence
// the summary prompt.
TEST_F(RunCommandsTest, StartAllWithoutGroupLogsInvalidSelectionAndSummary) {
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START_ALL);
    EXPECT_EQ(Log(), QStringList({"Invalid group selection"}));
    EXPECT_EQ(m_prompts.m_messages, QStringList({kErrorSummary}));
}

TEST_F(RunCommandsTest, BothWaysPairCopiesBackAndKeepsFolders) {
    CSyncGroup* pGroup = CreateGroup(m_list);
    CSyncPair* pPair = AddPair(*pGroup, "both", {"forward.txt"});
    WriteFile(pPair->m_strDestination + "/back.txt", "back");
    pPair->m_bBothWays = 1;
    pPair->m_bCheckDestDate = 1;
    // Kept before the run to show that copying back does not swap the pair's source and
    // destination.
    const std::string strSource = pPair->m_strSource;
    CFolvexDlg& dlg = Open();
    ClickControl(dlg, IDC_START);
    // back.txt existed only in the destination, so finding it in the source shows the backward
    // direction ran.
    EXPECT_EQ(ReadFile(strSource + "/back.txt"), "back");
    EXPECT_TRUE(Exists(pPair->m_strDestination + "/forward.txt"));
    EXPECT_EQ(pPair->m_strSource, strSource);
    EXPECT_TRUE(m_prompts.m_messages.isEmpty());
}

}  // namespace
