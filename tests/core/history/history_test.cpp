// SPDX-License-Identifier: GPL-3.0-or-later
// What the backup holds of a file, file first, and "as of" a time; a restore into the source
// keeps what it replaces and leaves the next run nothing to warn about; into another folder
// it replaces nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "EngineFixture.h"
#include "MemoryFileTree.h"
#include "PairHistory.h"
#include "ReplacedVersions.h"
#include "Restore.h"

namespace {

// Times in the tree are whole seconds while Described and nMtimeNs give nanoseconds, so expected
// values multiply by this.
constexpr int64_t kNs = 1'000'000'000;
constexpr int64_t kTime = 1767261600;  // 2026-01-01 10:00 UTC
// Run folder names are stamps in the versions folder's form; kJanuary names kTime itself, and
// kFebruary names kTime plus 31 days.
const std::string kJanuary = "2026-01-01 100000";
const std::string kFebruary = "2026-02-01 100000";

// Each test starts from one memory tree. The backup at /d holds a.txt at v3, a.txt kept by two
// runs (v1 and v2), gone.txt kept by the later run only, and sub/b.txt. The source /s holds its
// own a.txt, newer than all of them.
class HistoryTest : public testing::Test {
protected:
    HistoryTest() {
        // The run folders' names below are of UTC, as the times of the files.
        setenv("TZ", "UTC", 1);
        // Makes the library read the changed TZ now, so stamps and folder names below are made in
        // UTC.
        tzset();
        m_tree.AddFile("/d/a.txt", "v3", kTime + 300);
        // v1's time is an hour before its run folder's name: a kept copy is older than the run
        // that replaced it.
        m_tree.AddFile("/d/.folvex-versions/" + kJanuary + "/a.txt", "v1", kTime - 3600);
        m_tree.AddFile("/d/.folvex-versions/" + kFebruary + "/a.txt", "v2", kTime + 200);
        m_tree.AddFile("/d/.folvex-versions/" + kFebruary + "/gone.txt", "g", kTime);
        m_tree.AddFile("/d/sub/b.txt", "b", kTime);
        m_tree.AddFile("/s/a.txt", "mine", kTime + 400);
        // The clock stands sixty days after kTime, past both runs; restores into the source name
        // their kept folder and set the restored file's time from it.
        m_system.m_nCurrentTime = static_cast<uint32_t>(kTime + 86400 * 60);
    }
    // Open returning false is taken as success. An empty result of AsOf shows as "none", so the
    // cases can list it beside paths.
    std::string Held(const std::string& strBelow, const std::string& strStamp) {
        CPairHistory history(m_tree, m_system, "/d");
        EXPECT_FALSE(history.Open());
        const auto copy = history.AsOf(strBelow, strStamp);
        return copy ? copy->strPath : "none";
    }
    // Every restore here goes from /d to /s unless strTo is given. m_out is emptied so each call's
    // text holds only its own lines.
    CRestoreFigures Restore(CRestoreRequest request) {
        request.strSource = "/s";
        request.strDestination = "/d";
        m_out.str("");
        return ::Restore(request, m_tree, m_system, m_cancel, m_out);
    }
    // Cuts the description at " mode", leaving "file <content> at <ns>", e.g. "file v2 at
    // 1767261800000000000" for February's a.txt.
    std::string Described(const std::string& strRoot, const std::string& strPath) const {
        const auto described = m_tree.Describe(strRoot);
        const auto found = described.find(strPath);
        return found != described.end() ? found->second.substr(0, found->second.find(" mode"))
                                        : "none";
    }

    MemoryFileTree m_tree;
    FakeSystem m_system;
    CancelToken m_cancel{0};
    std::ostringstream m_out;
};

}  // namespace

TEST_F(HistoryTest, CopiesComeFileFirstAndAsOfTakesTheFirstRunAfterTheTime) {
    // FAT through FUSE gives a file moved into the versions the time of the move.
    m_tree.AddFile("/d/.folvex-versions/" + kFebruary + "/moved.txt", "m", kTime + 31 * 86400);
    CPairHistory history(m_tree, m_system, "/d");
    ASSERT_FALSE(history.Open());
    // The backup comes first, then kept copies by newest run: February's v2 before January's v1.
    const std::vector<CHeldCopy> copies = history.CopiesOf("a.txt");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(copies[0].IsBackup());
    EXPECT_EQ(copies[1].strRun, kFebruary);
    EXPECT_EQ(copies[2].strRun, kJanuary);
    EXPECT_EQ(copies[2].nMtimeNs, (kTime - 3600) * kNs);

    const struct {
        const char* szStamp;
        const char* szBelow;
        std::string strHeld;
    } kCases[] = {
        {"2026-01-01 090000", "a.txt", "/d/.folvex-versions/" + kJanuary + "/a.txt"},
        {"2025-12-31 000000", "a.txt", "none"},  // its first content is of 2026
        {"2026-01-15 000000", "a.txt", "/d/.folvex-versions/" + kFebruary + "/a.txt"},
        {"2026-03-01 000000", "a.txt", "/d/a.txt"},
        {"2026-01-15 000000", "gone.txt", "/d/.folvex-versions/" + kFebruary + "/gone.txt"},
        {"2026-03-01 000000", "gone.txt", "none"},  // a mirror removed it in February
        {"2026-03-01 000000", "sub/b.txt", "/d/sub/b.txt"},
        {"2026-01-15 000000", "moved.txt", "/d/.folvex-versions/" + kFebruary + "/moved.txt"},
    };
    // A kept copy holds what the backup had until its run, so as of a stamp the first run folder
    // after it answers. With no run after, the backup answers, and a file with no backup gives
    // none. For example, a mid-January stamp falls before February's run, so February's v2 is
    // chosen.
    for (const auto& c : kCases) {
        EXPECT_EQ(Held(c.szBelow, c.szStamp), c.strHeld) << c.szBelow << " as of " << c.szStamp;
    }
    // Seconds may be left out and are then zero; the stamp drops the colons.
    EXPECT_EQ(StampOfDateText("2026-01-15 09:30"), "2026-01-15 093000");
    EXPECT_EQ(StampOfDateText("2026-01-15 09:30:07"), "2026-01-15 093007");
    // A month past 12, or any other layout of the date, gives no stamp.
    EXPECT_FALSE(StampOfDateText("2026-13-15 09:30"));
    EXPECT_FALSE(StampOfDateText("15.1.2026"));
}

TEST_F(HistoryTest, ARestoreIntoTheSourceKeepsWhatItReplaces) {
    // A dry run counts what it would restore but leaves the source's a.txt as it was, still "mine"
    // with its time.
    CRestoreFigures figures =
        Restore({.paths = {"a.txt"}, .strAsOf = "2026-01-15 000000", .bDryRun = true});
    EXPECT_EQ(figures.nRestored, 1u);
    EXPECT_EQ(Described("/s", "a.txt"), "file mine at " + std::to_string((kTime + 400) * kNs));

    // As of mid-January the February copy v2 comes back, and the source's "mine" is kept in the
    // source's own versions folder.
    figures = Restore({.paths = {"a.txt"}, .strAsOf = "2026-01-15 000000"});
    EXPECT_EQ(figures.nErrors, 0u) << m_out.str();
    EXPECT_EQ(figures.nKept, 1u);
    // The restore's time: the next run takes it for the newest.
    EXPECT_EQ(Described("/s", "a.txt"),
              "file v2 at " + std::to_string(int64_t{*m_system.m_nCurrentTime} * kNs));
    // The kept folder is named by the clock's second, the same name the next restore would take,
    // hence "-2" below.
    const std::string strKept =
        ".folvex-versions/" + VersionFolderName(m_system, *m_system.m_nCurrentTime) + "/a.txt";
    EXPECT_EQ(Described("/s", strKept), "file mine at " + std::to_string((kTime + 400) * kNs));
    EXPECT_NE(
        m_out.str().find("Restored: /d/.folvex-versions/" + kFebruary + "/a.txt -> /s/a.txt\n"),
        std::string::npos);

    // Again in the same second: what it replaces goes into a folder of its own.
    figures = Restore({.paths = {"a.txt"}});
    EXPECT_EQ(figures.nErrors, 0u) << m_out.str();
    EXPECT_EQ(
        Described("/s", ".folvex-versions/" +
                            VersionFolderName(m_system, *m_system.m_nCurrentTime) + "-2/a.txt"),
        "file v2 at " + std::to_string(int64_t{*m_system.m_nCurrentTime} * kNs));

    // A path the backup never held is an error; so, without strAsOf, is a file that exists only as
    // a kept version.
    EXPECT_EQ(Restore({.paths = {"nothing.txt"}}).nErrors, 1u);
    EXPECT_EQ(Restore({.paths = {"gone.txt"}}).nErrors, 1u);  // only a kept version: --as-of
}

TEST_F(HistoryTest, AFolderAsOfATimeGoesIntoAnotherFolderAndReplacesNothing) {
    m_tree.AddFolder("/r");
    // An empty path stands for the whole pair: a.txt, gone.txt and sub/b.txt, three files, each
    // with the time it was kept with rather than the clock's.
    CRestoreFigures figures =
        Restore({.paths = {""}, .strAsOf = "2026-01-15 000000", .strTo = "/r"});
    EXPECT_EQ(figures.nErrors, 0u) << m_out.str();
    EXPECT_EQ(figures.nRestored, 3u);
    EXPECT_EQ(Described("/r", "a.txt"), "file v2 at " + std::to_string((kTime + 200) * kNs));
    EXPECT_EQ(Described("/r", "gone.txt"), "file g at " + std::to_string(kTime * kNs));
    EXPECT_EQ(Described("/r", "sub/b.txt"), "file b at " + std::to_string(kTime * kNs));
    EXPECT_EQ(Described("/r", ".folvex-versions/"), "none");

    m_tree.AddFolder("/r2");
    figures = Restore({.paths = {"sub"}, .strTo = "/r2"});
    EXPECT_EQ(figures.nErrors, 0u) << m_out.str();
    EXPECT_EQ(Described("/r2", "sub/b.txt"), "file b at " + std::to_string(kTime * kNs));
    // A second restore into the same folder refuses rather than replaces, and counts one error.
    figures = Restore({.paths = {"sub"}, .strTo = "/r2"});
    EXPECT_EQ(figures.nErrors, 1u);
    EXPECT_NE(m_out.str().find("ERROR: Not restored, a file is there already:/r2/sub/b.txt\n"),
              std::string::npos)
        << m_out.str();
    // Into a folder other than the source nothing is replaced: a.txt stays at v2 from the first
    // restore.
    figures = Restore({.paths = {"a.txt"}, .strTo = "/r"});
    EXPECT_EQ(figures.nErrors, 1u);
    EXPECT_EQ(Described("/r", "a.txt"), "file v2 at " + std::to_string((kTime + 200) * kNs));
}

// A file edited across three runs, its first version brought back into the source: the next
// run brings the backup in step without a warning, and the edited versions stay kept.
TEST_F(EngineTest, AFileRestoredIntoTheSourceIsCopiedOnByTheNextRun) {
    m_pair.m_bCheckDestDate = 1;
    const int64_t nStart = 1767261600;
    // Each run follows its edit by 500 seconds, at nStart+1500, +2500 and +3500; the second and
    // third keep edits 1 and 2 in folders named for their runs.
    for (int nEdit = 1; nEdit <= 3; ++nEdit) {
        WriteFile(Src("doc.txt"), "edit " + std::to_string(nEdit), nStart + nEdit * 1000);
        m_system.m_nCurrentTime = static_cast<uint32_t>(nStart + nEdit * 1000 + 500);
        ASSERT_EQ(DoSync(), 0);
    }
    m_system.m_nCurrentTime = static_cast<uint32_t>(nStart + 5000);
    std::ostringstream out;
    // The stamp goes through date text and back. At nStart+1600, the first run after is the one at
    // nStart+2500, whose folder holds edit 1.
    const CRestoreFigures figures = Restore(
        {.strSource = Src(),
         .strDestination = Dst(),
         .paths = {"doc.txt"},
         .strAsOf = *StampOfDateText(DateTextOfStamp(VersionFolderName(m_system, nStart + 1600)))},
        m_tree, m_system, m_cancel, out);
    ASSERT_EQ(figures.nErrors, 0u) << out.str();
    EXPECT_EQ(ReadFile(Src("doc.txt")), "edit 1");

    m_log.Clear();
    m_system.m_nCurrentTime = static_cast<uint32_t>(nStart + 6000);
    // The restored file's time, nStart+5000, is newer than the backup's edit 3 at nStart+3000, so
    // this run copies it without a warning and keeps edit 3.
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(ReadFile(Dst("doc.txt")), "edit 1");
    for (const std::string& strLine : m_log.Lines()) {
        EXPECT_EQ(strLine.find("WARNING"), std::string::npos) << strLine;
    }
    CPairHistory history(m_tree, m_system, Dst());
    ASSERT_FALSE(history.Open());
    EXPECT_EQ(history.CopiesOf("doc.txt").size(), 4u);  // the backup, edits 1, 2 and 3 kept
}
