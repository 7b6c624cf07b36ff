// SPDX-License-Identifier: GPL-3.0-or-later
// Runs fill the destination's manifest with every copy and its hash, follow a mirror's moves
// and removals, and a check reads the destination back against it: rotten, changed and
// missing files are found, and the next run copies the rotten one again.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "BackupCheck.h"
#include "EngineFixture.h"
#include "Manifest.h"

namespace {

constexpr int64_t kTime = 1600000000;

class BackupCheckTest : public EngineTest {
protected:
    BackupCheckTest() { m_pair.m_bCheckDestDate = 1; }
    CBackupCheckFigures Check(uint32_t nOlderThanDays = 0, bool bListUnknown = false,
                              bool bAgainstSource = false) {
        m_checkOut.str("");
        return CheckBackup({.strDestination = Dst(),
                            .strSource = bAgainstSource ? Src() : "",
                            .nOlderThanDays = nOlderThanDays,
                            .bListUnknown = bListUnknown},
                           m_tree, m_system, m_cancel, m_checkOut);
    }
    bool Said(const std::string& strLine) const {
        return m_checkOut.str().find(strLine + "\n") != std::string::npos;
    }
    std::ostringstream m_checkOut;
};

}  // namespace

TEST_F(BackupCheckTest, FindsRotChangesAndMissingFilesAndTheNextRunRepairs) {
    BuildTree(Src(), {{"a.txt", "aaaa", kTime},
                      {"sub/b.txt", std::string(300000, 'b'), kTime},
                      {"c.txt", "cccc", kTime},
                      {"d.txt", "dddd", kTime}});
    ASSERT_EQ(DoSync(), 0);
    CBackupCheckFigures figures = Check();
    EXPECT_TRUE(figures.Clean()) << m_checkOut.str();
    EXPECT_EQ(figures.nFiles, 4u);
    EXPECT_EQ(figures.nBytes, 300012u);
    EXPECT_EQ(Check(30).nSkipped, 4u);  // each was read back equal just now
    WriteFile(Dst("sub/stray.txt"), "not copied by a run");
    figures = Check(30, true);
    EXPECT_TRUE(figures.Clean());
    EXPECT_EQ(figures.nUnknown, 1u);
    EXPECT_TRUE(Said("UNKNOWN: " + Dst("sub/stray.txt")));

    WriteFile(Dst("a.txt"), "AAAA", kTime);  // same size and time: the disk decayed
    WriteFile(Dst("c.txt"), "cc", kTime);
    std::filesystem::remove(Dst("d.txt"));
    figures = Check();
    EXPECT_EQ(figures.nRot, 1u);
    EXPECT_EQ(figures.nChanged, 1u);
    EXPECT_EQ(figures.nMissing, 1u);
    EXPECT_TRUE(Said("ROT: " + Dst("a.txt")));
    EXPECT_TRUE(Said("CHANGED: " + Dst("c.txt")));
    EXPECT_TRUE(Said("MISSING: " + Dst("d.txt")));

    m_log.Clear();
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(ReadFile(Dst("a.txt")), "aaaa");
    EXPECT_EQ(ReadFile(Dst("d.txt")), "dddd");
    EXPECT_TRUE(Check().Clean()) << m_checkOut.str();
}

TEST_F(BackupCheckTest, ManifestFollowsAMirrorsMovesAndRemovals) {
    BuildTree(Src(), {{"old/a.jpg", std::string(5000, 'a'), kTime},
                      {"old/b.jpg", std::string(5000, 'b'), kTime},
                      {"gone.txt", "g", kTime}});
    ASSERT_EQ(DoSync(), 0);
    std::filesystem::rename(Src("old"), Src("new"));
    std::filesystem::remove(Src("gone.txt"));
    m_pair.m_extras.bMirror = true;
    ASSERT_EQ(DoSync(), 0);
    const CBackupCheckFigures figures = Check();
    EXPECT_TRUE(figures.Clean()) << m_checkOut.str();
    EXPECT_EQ(figures.nFiles, 2u);
}

TEST_F(BackupCheckTest, AgainstTheSourceTellsWhatTheNextRunWouldNotSee) {
    BuildTree(Src(), {{"same.txt", "ssss", kTime},
                      {"silent.txt", "tttt", kTime},
                      {"edited.txt", "eeee", kTime},
                      {"gone.txt", "gggg", kTime}});
    ASSERT_EQ(DoSync(), 0);
    EXPECT_TRUE(Check(0, false, true).Clean()) << m_checkOut.str();
    WriteFile(Src("silent.txt"), "TTTT", kTime);  // size and time stay: a run skips it
    WriteFile(Src("edited.txt"), "eeee, more", kTime + 60);
    std::filesystem::remove(Src("gone.txt"));
    const CBackupCheckFigures figures = Check(0, false, true);
    EXPECT_FALSE(figures.Clean());
    EXPECT_EQ(figures.nRot + figures.nChanged + figures.nMissing, 0u);
    EXPECT_EQ(figures.nSourceDiffers, 1u);
    EXPECT_EQ(figures.nSourceChanged, 1u);
    EXPECT_EQ(figures.nSourceMissing, 1u);
    EXPECT_TRUE(Said("SOURCE DIFFERS: " + Src("silent.txt")));
    EXPECT_TRUE(Said("SOURCE CHANGED: " + Src("edited.txt")));
    EXPECT_TRUE(Said("SOURCE MISSING: " + Src("gone.txt")));
    EXPECT_TRUE(Check().Clean());  // without the source, the backup itself is sound
}

// A run that ended before it recorded its copies (killed, cancelled) left files the manifest
// does not know, or knows as they were before: the next run records those equal to their
// source and copies the others again, keeping what was there as a version; a run that
// records leaves no mark behind.
TEST_F(BackupCheckTest, TheRunAfterAnInterruptedOneRecordsWhatItLeft) {
    BuildTree(Src(), {{"known.txt", "kkkk", kTime}});
    ASSERT_EQ(DoSync(), 0);
    const auto marked = [this] {
        CFolder top;
        std::string strError;
        EXPECT_FALSE(m_tree.OpenFolder(CPathAt::Whole(Dst()), true, top));
        auto pManifest = CManifest::Open(m_tree, top.Get(), CManifest::Mode::Write, strError);
        EXPECT_TRUE(pManifest) << strError;
        return pManifest;
    };
    EXPECT_FALSE(marked()->RunWasInterrupted());
    // What a killed run leaves: copies at the destination, one of which never got its bytes,
    // and one that replaced a recorded file.
    BuildTree(Src(), {{"landed.txt", "llll", kTime},
                      {"lost.txt", "oooo", kTime},
                      {"known.txt", "k2k2k2", kTime + 100}});
    WriteFile(Dst("landed.txt"), "llll", kTime);
    WriteFile(Dst("known.txt"), "k2k2k2", kTime + 100);
    WriteFile(Dst("lost.txt"), std::string(4, '\0'), kTime);
    ASSERT_TRUE(marked()->MarkRunBegun(kTime));
    EXPECT_EQ(Check(0, true).nUnknown, 2u);

    m_log.Clear();
    ASSERT_EQ(RunChecked(), 0);
    EXPECT_EQ(ReadFile(Dst("lost.txt")), "oooo");
    EXPECT_EQ(m_pair.m_nFilesCopied, 1u);
    EXPECT_EQ(m_pair.m_nKeptVersions, 1u);
    const CBackupCheckFigures figures = Check(0, true);
    EXPECT_TRUE(figures.Clean()) << m_checkOut.str();
    EXPECT_EQ(figures.nFiles, 3u);
    EXPECT_EQ(figures.nUnknown, 0u);
    EXPECT_FALSE(marked()->RunWasInterrupted());
}

// A check read on several threads, batch by batch: every file is looked at once and its
// lines come in path order; a cancelled check records what it read, so that one with
// --older-than goes on where it stopped.
TEST_F(BackupCheckTest, ACancelledCheckGoesOnWhereItStopped) {
    std::vector<TreeEntry> files;
    for (int n = 0; n < 700; ++n) {
        files.push_back({"f" + std::to_string(1000 + n) + ".txt", std::to_string(n), kTime});
    }
    BuildTree(Src(), files);
    ASSERT_EQ(DoSync(), 0);
    WriteFile(Dst("f1500.txt"), "XXX", kTime);
    WriteFile(Dst("f1100.txt"), "YYY", kTime);
    CBackupCheckFigures figures = Check();
    EXPECT_EQ(figures.nFiles, 700u);
    EXPECT_EQ(figures.nRot, 2u);
    EXPECT_LT(m_checkOut.str().find("f1100"), m_checkOut.str().find("f1500"));

    m_system.m_nCurrentTime = m_system.Now() + 40 * 86400;  // that check was long ago
    m_checkOut.str("");
    figures = CheckBackup({.strDestination = Dst()}, m_tree, m_system, m_cancel, m_checkOut,
                          [this](uint64_t nDone, uint64_t, uint64_t) {
                              if (nDone >= 300) {
                                  m_cancel.store(1);
                              }
                          });
    m_cancel.store(0);
    EXPECT_GE(figures.nFiles, 300u);
    EXPECT_LT(figures.nFiles, 700u);
    const CBackupCheckFigures rest = Check(30);
    EXPECT_EQ(rest.nFiles + rest.nSkipped, 700u);
    EXPECT_EQ(rest.nSkipped, figures.nFiles - figures.nRot);
    EXPECT_EQ(rest.nRot, 2u);  // rotten files are read again until a run repairs them
}
