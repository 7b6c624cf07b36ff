// SPDX-License-Identifier: GPL-3.0-or-later
// The list file changes on disk while the window is open: an import with no edits in the
// window is taken and shown; with edits the user chooses, noticed while open or at the save,
// and the list not kept is kept beside the file byte for byte; a runner's figures alone ask
// nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include "AppTestSupport.h"
#include "DialogBuilder.h"
#include "DiskFiles.h"
#include "Folvex.h"
#include "FolvexDlg.h"
#include "LogListBox.h"
#include "TempFolder.h"

namespace {

std::string ListBytes(const char* szGroup, CTime32 timeLastCopy = 1000) {
    CSyncGroupList list;
    CSyncGroup* pGroup = CreateGroup(list);
    pGroup->m_strName = szGroup;
    CSyncPair* pPair = CreatePair(*pGroup);
    pPair->m_strSource = "/src";
    pPair->m_strDestination = "/dst";
    pPair->m_timeLastCopy = timeLastCopy;
    return StoreGroupList(list);
}

QStringList ShownGroups(const CFolvexDlg& dlg) {
    QStringList groups;
    for (int i = 0; i < dlg.m_cbGroups->count(); ++i) {
        groups << dlg.m_cbGroups->itemText(i);
    }
    return groups;
}

class ListFileChangesTest : public testing::Test {
protected:
    std::string ListPath() const { return m_temp / "Synclist.dat"; }

    // Starts the program on the stored list; inside the window runs inWindow, then Exit.
    void RunProgram(const std::function<void(CFolvexApp&, CFolvexDlg&)>& inWindow) {
        WriteFile(ListPath(), ListBytes("Stored"));
        CFolvexApp app(ListPath());
        m_prompts.m_whileShown = [&](const QString& strText) {
            if (strText.startsWith("The group list file\n")) {
                m_strMineAtQuestion = StoreGroupList(app.m_listGroups);
            }
        };
        WhenEventLoopRuns([&] {
            inWindow(app, *app.m_pMainWnd);
            ClickControl(*app.m_pMainWnd, IDCANCEL);
        });
        app.InitInstance();
        EXPECT_EQ(app.ExitInstance(), 0);
    }

    static void EditExclude(CFolvexDlg& dlg) {
        TypeInto(*Control<QLineEdit>(dlg, IDC_EXCLUDE), ".tmp");
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 5000);
    }

    TempFolder m_temp;
    PromptAnswerer m_prompts;
    std::string m_strMineAtQuestion;
};

TEST_F(ListFileChangesTest, ImportWithoutEditsIsTakenAndShownAtOnce) {
    const std::string imported = ListBytes("Imported");
    RunProgram([&](CFolvexApp&, CFolvexDlg& dlg) {
        WriteFile(ListPath(), imported);
        EXPECT_TRUE(WaitFor([&] { return ShownGroups(dlg) == QStringList{"Imported"}; }));
        EXPECT_TRUE(LogLines(*dlg.m_lbLog).value(0).contains("changed by another program"));
    });
    EXPECT_TRUE(m_prompts.m_messages.isEmpty()) << m_prompts.m_messages.join("|").toStdString();
    EXPECT_EQ(ReadFile(ListPath()), imported);
}

struct ChoiceCase {
    const char* szName;
    bool bNoticedWhileOpen;  // else at the save
    bool bKeepMine;
};

class ListChoiceTest : public ListFileChangesTest,
                       public testing::WithParamInterface<ChoiceCase> {};

TEST_P(ListChoiceTest, BothChangedTheUserChoosesAndNothingIsLost) {
    const ChoiceCase& c = GetParam();
    const std::string imported = ListBytes("Imported");
    m_prompts.m_answers = {c.bKeepMine ? QMessageBox::Yes : QMessageBox::No, QMessageBox::Ok};
    QStringList shownAfter;
    RunProgram([&](CFolvexApp&, CFolvexDlg& dlg) {
        EditExclude(dlg);
        WriteFile(ListPath(), imported);
        if (c.bNoticedWhileOpen) {
            EXPECT_TRUE(WaitFor([&] { return m_prompts.m_messages.size() == 2; }));
            shownAfter = ShownGroups(dlg);
        }
    });
    ASSERT_EQ(m_prompts.m_messages.size(), 2) << m_prompts.m_messages.join("|").toStdString();
    EXPECT_TRUE(m_prompts.m_messages[0].contains(QString::fromStdString(ListPath() + ".theirs")));
    if (c.bKeepMine) {
        EXPECT_EQ(ReadFile(ListPath() + ".theirs"), imported);
        EXPECT_EQ(ReadFile(ListPath()), m_strMineAtQuestion);
        EXPECT_FALSE(Exists(ListPath() + ".mine"));
        EXPECT_TRUE(m_prompts.m_messages[1].contains(".theirs"));
    } else {
        EXPECT_EQ(ReadFile(ListPath() + ".mine"), m_strMineAtQuestion);
        EXPECT_EQ(ReadFile(ListPath()), imported);
        EXPECT_FALSE(Exists(ListPath() + ".theirs"));
        EXPECT_TRUE(m_prompts.m_messages[1].contains(".mine"));
    }
    CSyncGroupList mine;
    ASSERT_EQ(LoadGroupListBytes(m_strMineAtQuestion, mine, {}), LoadOutcome::Loaded);
    EXPECT_EQ(PairAtIndex(*GroupAtIndex(mine, 0), 0)->m_strExclude, ".tmp");
    if (c.bNoticedWhileOpen) {
        EXPECT_EQ(shownAfter, QStringList{c.bKeepMine ? "Stored" : "Imported"});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ListChoiceTest,
                         testing::Values(ChoiceCase{"WhileOpenKeepMine", true, true},
                                         ChoiceCase{"WhileOpenTakeTheFiles", true, false},
                                         ChoiceCase{"AtTheSaveKeepMine", false, true},
                                         ChoiceCase{"AtTheSaveTakeTheFiles", false, false}),
                         [](const auto& info) { return std::string(info.param.szName); });

// While a run or a question holds groups and pairs of the list, the list stays as it is;
// it is taken once the window waits for the user alone.
TEST_F(ListFileChangesTest, ListIsNotTakenWhileAnotherWindowIsUp) {
    RunProgram([&](CFolvexApp&, CFolvexDlg& dlg) {
        WriteFile(ListPath(), ListBytes("Imported"));
        QDialog busy(&dlg);
        WhenEventLoopRuns([&] {
            QTest::qWait(800);
            EXPECT_EQ(ShownGroups(dlg), QStringList{"Stored"});
            busy.accept();
        });
        busy.exec();
        EXPECT_TRUE(WaitFor([&] { return ShownGroups(dlg) == QStringList{"Imported"}; }));
    });
}

// A runner saved its figures while the window had an edit: nothing is asked, and both stay.
TEST_F(ListFileChangesTest, RunnersFiguresAloneAskNothing) {
    RunProgram([&](CFolvexApp&, CFolvexDlg& dlg) {
        EditExclude(dlg);
        WriteFile(ListPath(), ListBytes("Stored", 1700000000));
        QTest::qWait(800);  // the watch has looked
        EXPECT_EQ(Control<QLineEdit>(dlg, IDC_EXCLUDE)->text(), ".tmp");
    });
    EXPECT_TRUE(m_prompts.m_messages.isEmpty()) << m_prompts.m_messages.join("|").toStdString();
    CSyncGroupList saved;
    ASSERT_EQ(LoadGroupListFile(ListPath(), saved, {}), LoadOutcome::Loaded);
    EXPECT_EQ(PairAtIndex(*GroupAtIndex(saved, 0), 0)->m_timeLastCopy, 1700000000u);
    EXPECT_EQ(PairAtIndex(*GroupAtIndex(saved, 0), 0)->m_strExclude, ".tmp");
}

// Something that is no group list was left in the list's place: it is kept, and said.
TEST_F(ListFileChangesTest, FileThatIsNoListIsKeptBesideAtTheSave) {
    RunProgram([&](CFolvexApp&, CFolvexDlg&) { WriteFile(ListPath(), "not a list"); });
    EXPECT_EQ(ReadFile(ListPath() + ".theirs"), "not a list");
    ASSERT_EQ(m_prompts.m_messages.size(), 1);
    EXPECT_TRUE(m_prompts.m_messages[0].contains(".theirs"));
    CSyncGroupList saved;
    EXPECT_EQ(LoadGroupListFile(ListPath(), saved, {}), LoadOutcome::Loaded);
}

}  // namespace
