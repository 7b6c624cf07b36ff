// SPDX-License-Identifier: GPL-3.0-or-later
// What a source cannot make a run do to the destination: land in Folvex's own folders under
// another letter case, be pruned through a mount, overfill a disk mounted inside, or leave
// the dry run saying less than the run refuses.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "EngineFixture.h"
#include "ReplacedVersions.h"

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& strLine) {
    return std::find(lines.begin(), lines.end(), strLine) != lines.end();
}

// A folder mounted for the test's lifetime; skipped where mounting is not allowed.
class ScopedMount {
public:
    ScopedMount(const std::string& strSource, const std::string& strTarget, const char* szType,
                unsigned long nFlags, const char* szData)
        : m_strTarget(strTarget) {
        MakeFolders(strTarget);
        m_bMounted = ::mount(strSource.c_str(), strTarget.c_str(), szType, nFlags, szData) == 0;
        m_strProblem = m_bMounted ? "" : std::strerror(errno);
    }
    ~ScopedMount() {
        if (m_bMounted) {
            ::umount(m_strTarget.c_str());
        }
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    const std::string& Problem() const { return m_strProblem; }

private:
    std::string m_strTarget;
    std::string m_strProblem;
    bool m_bMounted = false;
};

}  // namespace

// At the top of the destination, a name that the destination takes for one of Folvex's own
// folders is an error, never a copy into the history; anywhere else such a name is data.
TEST_F(EngineTest, OwnFolderNamesAreRefusedOnlyWhereTheyWouldLand) {
    BuildTree(Src(), {{".FOLVEX-VERSIONS/2001-01-01 000000/sub/report.txt", "r"},
                      {".Folvex-Tmp/x.txt", "x"},
                      {"sub/.folvex-versions/y.txt", "y"},
                      {"sub/.folvex-tmp/z.txt", "z"}});
    m_options.nKeepVersionDays = 1;
    m_pair.m_bCheckDestDate = 1;
    CFileSystemTraits ignoresCase;
    ignoresCase.bIgnoresCase = true;
    m_tree.m_traits = ignoresCase;
    for (int nRun = 0; nRun < 2; ++nRun) {
        m_log.Clear();
        EXPECT_EQ(RunChecked(), 2);
        const std::vector<std::string> lines = m_log.Lines();
        for (const char* szName : {"/.FOLVEX-VERSIONS", "/.Folvex-Tmp"}) {
            EXPECT_TRUE(HasLine(lines,
                                "ERROR: Name is taken by Folvex's own folder on the "
                                "destination:" +
                                    Src() + szName));
        }
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                                 [](const std::string& s) { return s.rfind("Removed", 0) == 0; }));
    }
    EXPECT_EQ(ListTree(Dst()),
              (std::vector<std::string>{"sub/", "sub/.folvex-tmp/", "sub/.folvex-tmp/z.txt",
                                        "sub/.folvex-versions/", "sub/.folvex-versions/y.txt"}));

    m_tree.m_traits.reset();  // a destination that keeps letter case holds them as data
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(ReadFile(Dst(".FOLVEX-VERSIONS/2001-01-01 000000/sub/report.txt")), "r");
}

// A time the destination cannot hold is said in the plan, for the one file.
TEST_F(EngineTest, TimesTheDestinationCannotHold) {
    BuildTree(Src(), {{"old.txt", "o", 86400}, {"new.txt", "n", 4400000000}, {"ok.txt", "k"}});
    CFileSystemTraits fat;
    fat.nEarliestTime = 315619200;
    fat.nLatestTime = 4354732799;
    m_tree.m_traits = fat;
    EXPECT_EQ(RunChecked(), 2);
    EXPECT_EQ(DoSyncPair(true), 2);
    const std::vector<std::string> lines = m_log.Lines();
    EXPECT_TRUE(HasLine(lines, "ERROR: Destination cannot keep the file's time:" + Src("old.txt")));
    EXPECT_TRUE(HasLine(lines, "ERROR: Destination cannot keep the file's time:" + Src("new.txt")));
    EXPECT_EQ(ListTree(Dst()), std::vector<std::string>{"ok.txt"});
}

// The dry run says what the run refuses: a replaced file that cannot be kept, and the old
// versions that pruning by age removes.
TEST_F(EngineTest, DryRunSaysWhatTheRunRefusesAndPrunes) {
    BuildTree(Src(), {{"a.txt", "new", 1600000100}});
    BuildTree(Dst(), {{"a.txt", "old", 1600000000}, {".folvex-versions", "a file"}});
    const std::string strRefusal =
        "ERROR: Couldn't keep the replaced version:" + Dst("a.txt") + " (Not a directory)";
    EXPECT_EQ(DoSyncPair(true), 1);
    EXPECT_TRUE(HasLine(m_log.Lines(), strRefusal));
    m_log.Clear();
    EXPECT_EQ(RunChecked(), 1);
    EXPECT_TRUE(HasLine(m_log.Lines(), strRefusal));

    std::filesystem::remove(Dst(".folvex-versions"));
    WriteFile(Dst(".folvex-versions/2001-01-01 000000/v.txt"), "12345");
    m_options.nKeepVersionDays = 1;
    m_log.Clear();
    EXPECT_EQ(DoSyncPair(true), 0);
    EXPECT_TRUE(HasLine(m_log.Lines(), "Would remove 1 old version (5 B):" +
                                           Dst(".folvex-versions/2001-01-01 000000")));
    EXPECT_TRUE(Exists(Dst(".folvex-versions/2001-01-01 000000/v.txt")));
}

// A disk mounted inside the destination: what lands on it is checked against its own free
// room, and it is the top of its part, where Folvex's own names are taken.
TEST_F(EngineTest, ADiskMountedInsideTheDestinationIsADestinationOfItsOwn) {
    const ScopedMount mount("tmpfs", Dst("mnt"), "tmpfs", 0, "size=256k");
    if (!mount.Problem().empty()) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.Problem();
    }
    BuildTree(Src(), {{"a.txt", "a"}, {"mnt/.folvex-versions/r.txt", "r"}});
    WriteFile(Src("mnt/big.bin"), std::string(512 * 1024, 'b'));
    EXPECT_EQ(RunChecked(), 2);
    const std::vector<std::string> lines = m_log.Lines();
    EXPECT_TRUE(HasLine(lines, "ERROR: Name is taken by Folvex's own folder on the destination:" +
                                   Src("mnt/.folvex-versions")));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& s) {
        return s.rfind("ERROR: Not enough free space on the destination:", 0) == 0 &&
               s.size() > Dst("mnt").size() &&
               s.compare(s.size() - Dst("mnt").size() - 1, std::string::npos, ":" + Dst("mnt")) ==
                   0;
    })) << testing::PrintToString(lines);
    EXPECT_FALSE(Exists(Dst("a.txt")));  // refused before the first byte
}

// Pruning never enters another mount: a folder bound inside an old run folder keeps what it
// holds, and the run says why that run folder stays.
TEST_F(EngineTest, PruningNeverCrossesAMount) {
    WriteFile(m_temp.Path() + "/elsewhere/precious.txt", "keep me");
    const std::string strOld = Dst(".folvex-versions/2001-01-01 000000");
    WriteFile(strOld + "/gone.txt", "old");
    const ScopedMount mount(m_temp.Path() + "/elsewhere", strOld + "/bound", nullptr, MS_BIND,
                            nullptr);
    if (!mount.Problem().empty()) {
        GTEST_SKIP() << "cannot bind-mount here: " << mount.Problem();
    }
    BuildTree(Src(), {{"a.txt", "a"}});
    m_options.nKeepVersionDays = 1;
    EXPECT_EQ(RunChecked(), 1);
    EXPECT_TRUE(HasLine(m_log.Lines(), "ERROR: Couldn't remove old versions:" + strOld +
                                           " (another disk is mounted inside; it is left as "
                                           "it is)"));
    EXPECT_EQ(ReadFile(m_temp.Path() + "/elsewhere/precious.txt"), "keep me");
}
