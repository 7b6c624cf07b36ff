// SPDX-License-Identifier: GPL-3.0-or-later
// Folvex.conf and what the window does with it: reading it whole, damaged or not at all,
// writing it without losing a damaged file, the window place taken from where earlier
// versions kept it, the settings window, and the pair list's "Open replaced versions".
#include <gtest/gtest.h>

#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QUrl>

#include "AppTestSupport.h"
#include "DialogBuilder.h"
#include "DiskFiles.h"
#include "FolvexDlg.h"
#include "SettingsDlg.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

// Tests the program's settings file and the windows that use it. The file test feeds ReadSettings
// many file contents and checks the days it yields and any problem text. It then checks that
// WriteKeepVersionDays moves a damaged file to ".bak", that the window place falls back to the
// older QSettings store, and that the settings dialog writes days only on OK.
// ReplacedVersionsEntryTest builds a list of one group with one pair and opens the main window on
// it. It captures message boxes in m_prompts and opened URLs in m_urls, so no real box or browser
// appears.
class SettingsFileTest : public testing::Test {
protected:
    std::string Conf() const { return m_temp / "Folvex.conf"; }
    TempFolder m_temp;
};

TEST(SettingsPathTest, LivesBesideTheGroupList) {
    EXPECT_EQ(SettingsPathBeside("/home/u/.config/folvex/Synclist.dat"),
              "/home/u/.config/folvex/Folvex.conf");
    // A bare file name with no folder gets "./" before the settings name, so the result is never
    // just "Folvex.conf".
    EXPECT_EQ(SettingsPathBeside("Synclist.dat"), "./Folvex.conf");
}

// What a file holds, what is read of it, and that writing keeps a damaged file aside.
TEST_F(SettingsFileTest, ReadsWholeOrFallsBackAndWritingKeepsWhatWasDamaged) {
    // The table shows that the days are accepted from 0 to 3650 inclusive. Anything outside that,
    // not a number, or in a malformed file gives the default 30 and a problem text.
    const struct {
        const char* szName;
        const char* szContent;  // nullptr: no file
        uint32_t nDays;
        bool bDamaged;
    } cases[] = {
        {"missing", nullptr, 30, false},
        {"empty", "", 30, false},
        {"set", "[Versions]\nKeepDays=7\n", 7, false},
        {"none kept", "[Versions]\nKeepDays=0\n", 0, false},
        {"most", "[Versions]\nKeepDays=3650\n", 3650, false},
        {"too many", "[Versions]\nKeepDays=3651\n", 30, true},
        {"negative", "[Versions]\nKeepDays=-1\n", 30, true},
        {"no number", "[Versions]\nKeepDays=abc\n", 30, true},
        {"broken section", "[Versions\nKeepDays=12\n", 30, true},
        {"garbage", "\x01\x02\xff\xfe garbage\n=\n[[[\n", 30, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        // Each case starts with no file and no ".bak", so a backup left by an earlier damaged case
        // cannot make the Exists check pass for a later clean case.
        std::remove(Conf().c_str());
        std::remove((Conf() + ".bak").c_str());
        if (c.szContent != nullptr) {
            WriteFile(Conf(), c.szContent);
        }
        // For damaged cases, the problem text must name the file path, so the user learns which
        // file was ignored.
        const CSettings read = ReadSettings(Conf());
        EXPECT_EQ(read.nKeepVersionDays, c.nDays);
        EXPECT_EQ(read.strProblem.isEmpty(), !c.bDamaged) << read.strProblem.toStdString();
        if (c.bDamaged) {
            EXPECT_TRUE(read.strProblem.contains(QString::fromStdString(Conf())));
        }

        QString strError;
        // The write must succeed in every case. Only damaged input is moved aside: for "too many",
        // the ".bak" holds "KeepDays=3651" byte for byte, while the missing, empty and in-range
        // cases leave no ".bak".
        ASSERT_TRUE(WriteKeepVersionDays(Conf(), 9, strError)) << strError.toStdString();
        EXPECT_EQ(ReadSettings(Conf()).nKeepVersionDays, 9u);
        EXPECT_TRUE(ReadSettings(Conf()).strProblem.isEmpty());
        EXPECT_EQ(Exists(Conf() + ".bak"), c.bDamaged);
        if (c.bDamaged) {
            EXPECT_EQ(ReadFile(Conf() + ".bak"), c.szContent);
        }
    }
}

// A settings file that is a folder can be neither read nor written: defaults, and a reason.
TEST_F(SettingsFileTest, UnreadableFileGivesDefaultsAndWritesFailWithReason) {
    // A folder at the settings path can be neither opened for reading nor replaced by a file.
    MakeFolders(Conf());
    const CSettings read = ReadSettings(Conf());
    EXPECT_EQ(read.nKeepVersionDays, kDefaultKeepVersionDays);
    EXPECT_FALSE(read.strProblem.isEmpty());
    QString strError;
    // The write fails, and strError names the path so the user can find it.
    EXPECT_FALSE(WriteKeepVersionDays(Conf(), 5, strError));
    EXPECT_TRUE(strError.contains(QString::fromStdString(Conf()))) << strError.toStdString();
}

TEST_F(SettingsFileTest, WindowPlaceComesFromEarlierLocationUntilFolvexConfHasOne) {
    const QByteArray earlier("earlier place");
    // Writes the place to the QSettings("Folvex", "Folvex") store, the only place a value exists
    // before Folvex.conf holds one.
    QSettings old(QStringLiteral("Folvex"), QStringLiteral("Folvex"));
    old.setValue("MainWindow/Geometry", earlier);
    old.sync();
    EXPECT_EQ(ReadWindowGeometry(Conf(), "MainWindow/Geometry"), earlier);
    QString strError;
    // Once Folvex.conf has the key, reading takes it from there rather than from the older store.
    ASSERT_TRUE(WriteWindowGeometry(Conf(), "MainWindow/Geometry", "new place", strError));
    EXPECT_EQ(ReadWindowGeometry(Conf(), "MainWindow/Geometry"), QByteArray("new place"));
    // Emptying the older store shows that the later reads come from Folvex.conf alone.
    old.clear();
    // The days and the place live side by side.
    ASSERT_TRUE(WriteKeepVersionDays(Conf(), 3, strError));
    EXPECT_EQ(ReadWindowGeometry(Conf(), "MainWindow/Geometry"), QByteArray("new place"));
    EXPECT_EQ(ReadSettings(Conf()).nKeepVersionDays, 3u);
}

TEST_F(SettingsFileTest, SettingsWindowShowsWritesOrKeepsTheDays) {
    PromptAnswerer prompts;
    WriteFile(Conf(), "[Versions]\nKeepDays=12\n");
    {
        CSettingsDlg dlg(Conf());
        ShowActive(dlg);
        EXPECT_EQ(dlg.windowTitle(), "Settings");
        auto* pDays = Control<QSpinBox>(dlg, IDC_KEEP_DAYS);
        EXPECT_EQ(pDays->value(), 12);
        // The spin box's upper limit matches the highest value ReadSettings accepts.
        EXPECT_EQ(pDays->maximum(), 3650);
        pDays->setValue(5);
        // Cancel discards the 5, so the file still holds 12.
        ClickControl(dlg, IDCANCEL);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(ReadSettings(Conf()).nKeepVersionDays, 12u);
    {
        CSettingsDlg dlg(Conf());
        ShowActive(dlg);
        auto* pDays = Control<QSpinBox>(dlg, IDC_KEEP_DAYS);
        pDays->selectAll();
        // keyClicks leaves the edit unconfirmed; OK must still take the shown 0 rather than the
        // old 12.
        QTest::keyClicks(pDays, "0");  // typed, not confirmed: OK takes it as shown
        ClickControl(dlg, IDOK);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ReadSettings(Conf()).nKeepVersionDays, 0u);
    EXPECT_TRUE(prompts.m_messages.isEmpty());

    std::remove(Conf().c_str());
    // Either the read or the write of the folder may be reported, so both texts are accepted.
    MakeFolders(Conf());  // cannot be written: the user is told, the window stays
    CSettingsDlg dlg(Conf());
    ShowActive(dlg);
    ClickControl(dlg, IDOK);
    EXPECT_TRUE(dlg.isVisible());
    // Exactly one message over the whole test: the two earlier dialogs raised none.
    ASSERT_EQ(prompts.m_messages.size(), 1);
    EXPECT_TRUE(prompts.m_messages.front().contains("could not be written") ||
                prompts.m_messages.front().contains("cannot be read"));
}

class ReplacedVersionsEntryTest : public SettingsFileTest {
protected:
    // The src and dst folders are named but not created. m_dlg keeps the window alive for the
    // whole test, because PairMenu and the handlers use it after Open returns.
    CFolvexDlg& Open(bool bBothWays = false) {
        CSyncGroup* pGroup = CreateGroup(m_list);
        pGroup->m_strName = "G";
        CSyncPair* pPair = CreatePair(*pGroup);
        pPair->m_strSource = m_temp / "src";
        pPair->m_strDestination = m_temp / "dst";
        pPair->m_bBothWays = bBothWays ? 1 : 0;
        m_dlg = std::make_unique<CFolvexDlg>(m_list);
        ShowActive(*m_dlg);
        return *m_dlg;
    }
    // The entries of the pair list's context menu, "-" for a separator, "(off)" when disabled.
    QStringList PairMenu() const {
        QMenu menu;
        // true asks for the pair list's menu; false gives the window menu checked below.
        m_dlg->FillContextMenu(menu, true);
        QStringList entries;
        for (const QAction* pAction : menu.actions()) {
            entries << (pAction->isSeparator()
                            ? QStringLiteral("-")
                            : pAction->text() + (pAction->isEnabled() ? "" : " (off)"));
        }
        return entries;
    }

    CSyncGroupList m_list;
    PromptAnswerer m_prompts;
    DesktopUrlCatcher m_urls;
    std::unique_ptr<CFolvexDlg> m_dlg;
};

TEST_F(ReplacedVersionsEntryTest, PairListMenuOffersVersionsOptionsAndCheckOnlyWithAPairSelected) {
    CFolvexDlg& dlg = Open();
    // With a pair selected, every pair entry is enabled, including History, because the
    // destination is set.
    EXPECT_EQ(PairMenu(),
              QStringList({"Open replaced versions", "Pair options...", "Check backup...",
                           "History...", "-", "Preview", "Preview group", "-", "Settings...", "-",
                           "&Close", "-", "&About Folvex..."}));
    // History needs a backup to show.
    PairAtIndex(*GroupAtIndex(m_list, 0), 0)->m_strDestination.clear();
    EXPECT_EQ(PairMenu().at(3), "History... (off)");
    // With no pair selected, the first four entries are disabled, but the menu keeps its shape.
    dlg.m_lbPairs->clearSelection();
    EXPECT_EQ(PairMenu().mid(0, 4),
              QStringList({"Open replaced versions (off)", "Pair options... (off)",
                           "Check backup... (off)", "History... (off)"}));
    QMenu windowMenu;
    dlg.FillContextMenu(windowMenu, false);
    EXPECT_EQ(windowMenu.actions().front()->text(), "Settings...");
}

TEST_F(ReplacedVersionsEntryTest, HistoryOfAPairWhoseBackupIsMissingSaysWhy) {
    CFolvexDlg& dlg = Open();
    // The dst folder was never created, so reading the backup fails and the message begins with
    // its path.
    dlg.OnHistory();  // no window opens: nothing waits for a user here
    ASSERT_EQ(m_prompts.m_messages.size(), 1);
    EXPECT_TRUE(m_prompts.m_messages.front().startsWith("Couldn't read the backup in\n" +
                                                        QString::fromStdString(m_temp / "dst")));
}

TEST_F(ReplacedVersionsEntryTest, OpensTheVersionsFolderOrSaysThereIsNone) {
    CFolvexDlg& dlg = Open();
    dlg.OnOpenReplacedVersions();
    ASSERT_EQ(m_prompts.m_messages.size(), 1);
    EXPECT_TRUE(m_prompts.m_messages.front().startsWith("There are no replaced versions"));
    EXPECT_TRUE(m_urls.m_opened.isEmpty());

    // A subfolder whose name is not in the dated form does not count as a replaced version:
    // another message, and nothing opened.
    MakeFolders(m_temp / "dst/.folvex-versions/not a dated folder");
    dlg.OnOpenReplacedVersions();
    EXPECT_EQ(m_prompts.m_messages.size(), 2);
    EXPECT_TRUE(m_urls.m_opened.isEmpty());

    // A subfolder named in the dated form and holding a file counts: the versions folder is
    // opened, and no message is added.
    WriteFile(m_temp / "dst/.folvex-versions/2026-11-01 101500/a.txt", "old");
    dlg.OnOpenReplacedVersions();
    EXPECT_EQ(m_prompts.m_messages.size(), 2);
    EXPECT_EQ(m_urls.m_opened, QList<QUrl>({QUrl::fromLocalFile(
                                   QString::fromStdString(m_temp / "dst/.folvex-versions"))}));
}

// Both ways, the way back keeps its versions on the source side.
TEST_F(ReplacedVersionsEntryTest, BothWaysPairOpensTheSourceSideWhenOnlyItHasVersions) {
    // Versions exist only under src; the both-ways pair opens that side without saying there are
    // none.
    CFolvexDlg& dlg = Open(true);
    WriteFile(m_temp / "src/.folvex-versions/2026-11-01 101500/a.txt", "old");
    dlg.OnOpenReplacedVersions();
    EXPECT_TRUE(m_prompts.m_messages.isEmpty());
    EXPECT_EQ(m_urls.m_opened, QList<QUrl>({QUrl::fromLocalFile(
                                   QString::fromStdString(m_temp / "src/.folvex-versions"))}));
}

}  // namespace
