// SPDX-License-Identifier: GPL-3.0-or-later
// A mirror makes the destination the image of the source and loses nothing: what the source
// no longer has goes into the run's versions folder (a folder whole), a renamed file is
// moved rather than copied, and each guard holds everything back where the source may not be
// what the user thinks it is.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "EngineFixture.h"

namespace {

constexpr int64_t kTime = 1600000000;

bool HasLine(const std::vector<std::string>& lines, const std::string& strLine) {
    return std::find(lines.begin(), lines.end(), strLine) != lines.end();
}

size_t CountStarting(const std::vector<std::string>& lines, const std::string& strStart) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(strStart); }));
}

// The tree below a folder without Folvex's versions folder.
std::vector<std::string> Image(const std::string& strRoot) {
    std::vector<std::string> tree = ListTree(strRoot);
    std::erase_if(tree, [](const std::string& s) { return s.starts_with(".folvex-versions"); });
    return tree;
}

// The run folder in the destination's versions (there is one).
std::string RunVersions(const std::string& strDestination) {
    for (const auto& entry :
         std::filesystem::directory_iterator(strDestination + "/.folvex-versions")) {
        return entry.path().string();
    }
    return {};
}

class MirrorTest : public EngineTest {
protected:
    MirrorTest() {
        m_pair.m_bCheckDestDate = 1;
        m_pair.m_extras.bMirror = true;
    }
    // A source and a destination that a first run made equal.
    void Synced(const std::vector<TreeEntry>& files) {
        BuildTree(Src(), files);
        BuildTree(Dst(), files);
    }
    std::vector<std::string> Lines() { return m_log.Lines(); }
};

}  // namespace

// Deleted files and a renamed folder: the destination becomes the source's image, the
// renamed folder's files move (nothing copied), and what went is in the versions folder.
TEST_F(MirrorTest, DestinationBecomesTheImageAndNothingIsLost) {
    Synced({{"keep.txt", "keep", kTime},
            {"gone.txt", "gone", kTime},
            {"old/big.bin", std::string(5000, 'b'), kTime},
            {"old/small.txt", "small", kTime},
            {"old/deep/x.txt", "x", kTime},
            {"emptied/", ""}});
    std::filesystem::rename(Src("old"), Src("new"));
    std::filesystem::remove(Src("gone.txt"));
    std::filesystem::remove(Src("emptied"));
    DoSyncPair(true);
    EXPECT_EQ(CountStarting(Lines(), "Would remove (not in source): "), 2u);  // not "old"
    EXPECT_FALSE(HasLine(Lines(), "Would remove (not in source): " + Dst("old")));
    EXPECT_TRUE(HasLine(Lines(), "Would move: " + Dst("old") + " -> " + Dst("new")));
    m_log.Clear();
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(Image(Dst()), Image(Src()));
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(HasLine(lines, "Moved: " + Dst("old") + " -> " + Dst("new")));
    EXPECT_EQ(CountStarting(lines, "Moved: "), 1u);
    EXPECT_EQ(CountStarting(lines, "OK Copied: "), 0u);
    EXPECT_TRUE(HasLine(lines, "Removed (not in source): " + Dst("gone.txt")));
    EXPECT_TRUE(HasLine(lines, "Removed (not in source): " + Dst("emptied")));
    const std::string strRun = RunVersions(Dst());
    EXPECT_EQ(ReadFile(strRun + "/gone.txt"), "gone");
    EXPECT_TRUE(std::filesystem::is_directory(strRun + "/emptied"));
    EXPECT_EQ(m_pair.m_extras.nRemoved, 2u);
    EXPECT_EQ(m_pair.m_extras.nMoved, 3u);

    // Nothing left to do: the next run removes and moves nothing.
    m_log.Clear();
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(CountStarting(Lines(), "Removed"), 0u);
    EXPECT_EQ(m_pair.m_extras.nRemoved, 0u);
}

// A file of the same size and time but other bytes is copied, and the old one kept.
TEST_F(MirrorTest, SameSizeAndTimeButOtherBytesIsCopied) {
    Synced({{"a.txt", "aaaa", kTime}});
    std::filesystem::remove(Src("a.txt"));
    WriteFile(Src("b.txt"), "bbbb", kTime);
    DoSyncPair(true);  // the dry run takes size and time for a move; the run reads the bytes
    EXPECT_TRUE(HasLine(Lines(), "Would move: " + Dst("a.txt") + " -> " + Dst("b.txt")));
    EXPECT_EQ(CountStarting(Lines(), "Would remove"), 0u);
    m_log.Clear();
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(CountStarting(Lines(), "Moved: "), 0u);
    EXPECT_EQ(ReadFile(Dst("b.txt")), "bbbb");
    EXPECT_EQ(ReadFile(RunVersions(Dst()) + "/a.txt"), "aaaa");
}

// Each guard removes nothing where it holds; the dry run says what the run would do.
TEST_F(MirrorTest, GuardsRemoveNothing) {
    struct Case {
        const char* szName;
        std::function<void()> arrange;
        const char* szErrorStart;  // "" where the run is clean
        bool bRemovesTop;
        bool bRemovesBelow;
    };
    const std::vector<Case> cases = {
        {"unreadable sub-folder", [this] { m_tree.m_unreadableFolders.insert(Src("sub")); },
         "ERROR: Couldn't read folder:", true, false},
        {"top read fails part-way", [this] { m_tree.m_folderReadsFailing.insert(Src()); },
         "ERROR: Couldn't read folder:", false, false},
        {"a copy fails",
         [this] {
             WriteFile(Src("new.txt"), "new", kTime);
             m_tree.m_failCopyPaths.insert(Src("new.txt"));
         },
         "ERROR: Copying file:", false, false},
        {"excluded name", [this] { m_pair.m_strExclude = "*.log"; }, "", false, false},
        {"dry run", [] {}, "", false, false},
        {"plain", [] {}, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        std::filesystem::remove_all(Src());
        std::filesystem::remove_all(Dst());
        Synced({{"a.txt", "a", kTime},
                {"sub/b.txt", "b", kTime},
                {"sub/gone.log", "g", kTime},
                {"gone.log", "g", kTime}});
        std::filesystem::remove(Src("sub/gone.log"));
        std::filesystem::remove(Src("gone.log"));
        m_tree.m_unreadableFolders.clear();
        m_tree.m_folderReadsFailing.clear();
        m_tree.m_failCopyPaths.clear();
        m_pair.m_strExclude.clear();
        m_log.Clear();
        c.arrange();
        const bool bDry = std::string(c.szName) == "dry run";
        const int32_t nErrors = DoSyncPair(bDry);
        EXPECT_EQ(nErrors != 0, c.szErrorStart[0] != '\0');
        if (c.szErrorStart[0] != '\0') {
            EXPECT_GE(CountStarting(Lines(), c.szErrorStart), 1u);
        }
        EXPECT_EQ(Exists(Dst("gone.log")), !c.bRemovesTop);
        EXPECT_EQ(Exists(Dst("sub/gone.log")), !c.bRemovesBelow);
        if (bDry) {
            EXPECT_TRUE(HasLine(Lines(), "Would remove (not in source): " + Dst("gone.log")));
        }
    }
}

// An empty source folder whose destination holds files (an unmounted disk looks like that),
// and a run that would remove most of the destination: nothing goes unless the user says so.
TEST_F(MirrorTest, EmptySourceAndMassRemovalNeedTheUsersWord) {
    std::vector<TreeEntry> files;
    for (int n = 0; n < 30; ++n) {
        files.push_back({"f" + std::to_string(n) + ".txt", "x", kTime});
    }
    Synced(files);
    std::filesystem::remove_all(Src());
    MakeFolders(Src());
    EXPECT_NE(DoSync(), 0);
    EXPECT_TRUE(HasLine(
        Lines(), "ERROR: Source folder is empty; nothing removed (is its disk mounted?):" + Src()));
    EXPECT_TRUE(Exists(Dst("f0.txt")));

    WriteFile(Src("f0.txt"), "x", kTime);
    EXPECT_NE(DoSync(), 0);
    EXPECT_TRUE(HasLine(Lines(),
                        "ERROR: The run would remove 29 of 30 files from the "
                        "destination; nothing removed:" +
                            Dst()));
    EXPECT_TRUE(Exists(Dst("f1.txt")));

    m_options.bAllowMassRemove = true;
    m_options.nMaxRemove = 10;  // a limit of the user's own still holds
    EXPECT_NE(DoSync(), 0);
    EXPECT_TRUE(Exists(Dst("f1.txt")));
    m_options.nMaxRemove = 29;
    EXPECT_EQ(DoSync(), 0);
    EXPECT_EQ(Image(Dst()), Image(Src()));
    EXPECT_EQ(m_pair.m_extras.nRemoved, 29u);
}

// Without kept versions a removal deletes; a file system that loses what a renamed folder
// holds gets the folder file by file; a link is removed itself, never what it leads to.
TEST_F(MirrorTest, DeletesWithoutVersionsAndKeepsFoldersWholeEverywhere) {
    Synced({{"a.txt", "a", kTime}, {"old/x.txt", "x", kTime}, {"old/in/y.txt", "y", kTime}});
    WriteFile(m_temp.Path() + "/outside/z.txt", "z", kTime);
    std::filesystem::create_directory_symlink(m_temp.Path() + "/outside", Dst("link"));
    std::filesystem::remove_all(Src("old"));
    CFileSystemTraits traits;
    traits.bRenamesFolders = false;
    m_tree.m_traits = traits;
    EXPECT_EQ(RunChecked(), 0);
    const std::string strRun = RunVersions(Dst());
    EXPECT_EQ(ReadFile(strRun + "/old/in/y.txt"), "y");
    EXPECT_TRUE(std::filesystem::is_symlink(strRun + "/link"));
    EXPECT_EQ(ReadFile(m_temp.Path() + "/outside/z.txt"), "z");
    EXPECT_EQ(Image(Dst()), Image(Src()));

    WriteFile(Dst("stray.txt"), "s", kTime);
    m_options.nKeepVersionDays = 0;
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_FALSE(Exists(Dst("stray.txt")));
}

// "Both ways" and mirror: the mirror is ignored, with a warning.
TEST_F(MirrorTest, BothWaysIgnoresTheMirror) {
    Synced({{"a.txt", "a", kTime}});
    WriteFile(Dst("only-here.txt"), "h", kTime);
    m_pair.m_bBothWays = 1;
    DoSyncPair();
    EXPECT_EQ(CountStarting(Lines(), "WARNING! Mirror is ignored"), 1u);
    EXPECT_EQ(ReadFile(Src("only-here.txt")), "h");
}

// A renamed folder of files that all have one size and time, with a new file besides: each
// moves to its own name, and the new one is copied.
TEST_F(MirrorTest, FilesOfOneSizeAndTimeMoveByName) {
    std::vector<TreeEntry> files;
    for (int n = 0; n < 5; ++n) {
        files.push_back(
            {"photos/p" + std::to_string(n) + ".jpg", std::string(4000, 'a' + n), kTime});
    }
    Synced(files);
    std::filesystem::rename(Src("photos"), Src("photos 2024"));
    WriteFile(Src("photos 2024/new.jpg"), "new", kTime);
    EXPECT_EQ(RunChecked(), 0);
    EXPECT_EQ(CountStarting(Lines(), "Moved: "), 5u);
    EXPECT_EQ(m_pair.m_nFilesCopied, 1u);
    EXPECT_EQ(Image(Dst()), Image(Src()));
}

// Generated trees and changes (files deleted, changed, added, renamed and moved, folders
// renamed, moved and deleted): one mirror run makes the destination the source's image,
// content and times included, with every old file kept (the invariants), and the next run
// has nothing left to do.
TEST_F(MirrorTest, GeneratedChangesGiveTheImage) {
    // CI runs a few seeds; FOLVEX_MIRROR_SEEDS=500 runs more by hand.
    const char* szSeeds = std::getenv("FOLVEX_MIRROR_SEEDS");
    const int nSeeds = szSeeds != nullptr ? std::atoi(szSeeds) : 12;
    m_options.bAllowEmptySource = true;  // a folder emptied by the changes is meant so here
    for (int nSeed = 1; nSeed <= nSeeds; ++nSeed) {
        SCOPED_TRACE("seed " + std::to_string(nSeed));
        std::mt19937_64 random(static_cast<uint64_t>(nSeed));
        const auto pick = [&random](int nCount) {
            return static_cast<int>(random() % static_cast<uint64_t>(nCount));
        };
        std::filesystem::remove_all(Src());
        std::filesystem::remove_all(Dst());
        std::vector<TreeEntry> files;
        for (int n = 0; n < 60; ++n) {
            const std::string strFolder =
                "d" + std::to_string(pick(4)) + "/e" + std::to_string(pick(3));
            files.push_back(
                {(pick(4) == 0 ? std::string() : strFolder + "/") + "f" + std::to_string(n) +
                     ".dat",
                 std::string(static_cast<size_t>(pick(3) * 100 + 1), char('a' + pick(26))),
                 kTime + pick(3)});
        }
        Synced(files);
        for (int nChange = 0; nChange < 12; ++nChange) {
            std::vector<std::filesystem::path> entries;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(Src())) {
                entries.push_back(entry.path());
            }
            if (entries.empty()) {
                break;
            }
            const std::filesystem::path chosen =
                entries[static_cast<size_t>(pick(static_cast<int>(entries.size())))];
            const std::filesystem::path other =
                entries[static_cast<size_t>(pick(static_cast<int>(entries.size())))];
            std::error_code error;
            switch (pick(5)) {
                case 0:
                    std::filesystem::remove_all(chosen, error);
                    break;
                case 1:  // renamed where it is
                    std::filesystem::rename(
                        chosen, chosen.parent_path() / ("r" + std::to_string(nChange)), error);
                    break;
                case 2:  // moved into another folder
                    if (std::filesystem::is_directory(other) &&
                        !other.string().starts_with(chosen.string())) {
                        std::filesystem::rename(chosen, other / ("m" + std::to_string(nChange)),
                                                error);
                    }
                    break;
                case 3:
                    if (std::filesystem::is_regular_file(chosen)) {
                        WriteFile(chosen.string(), "changed", kTime + 100);
                    }
                    break;
                default:
                    WriteFile(Src("new" + std::to_string(nChange) + ".dat"), "n", kTime);
                    break;
            }
        }
        m_log.Clear();
        EXPECT_EQ(RunChecked(), 0) << testing::PrintToString(Lines());
        TreeSnapshot image = Snapshot(Dst());
        std::erase_if(
            image, [](const auto& entry) { return entry.first.starts_with(".folvex-versions"); });
        TreeSnapshot source = Snapshot(Src());
        for (auto* pTree : {&image, &source}) {
            for (auto& [strPath, state] : *pTree) {
                state.nMode = 0;
                if (state.bFolder) {
                    state.nMtimeNs = 0;
                }
            }
        }
        EXPECT_EQ(image, source);
        m_log.Clear();
        EXPECT_EQ(RunChecked(), 0);
        EXPECT_EQ(CountStarting(Lines(), "Removed"), 0u);
        EXPECT_EQ(CountStarting(Lines(), "Moved"), 0u);
        EXPECT_EQ(CountStarting(Lines(), "OK Copied"), 0u);
    }
}

// A disk mounted inside the destination is neither removed nor emptied (root only: a bind
// mount stands in for the disk).
TEST_F(MirrorTest, AMountInsideTheDestinationIsLeftAsItIs) {
    Synced({{"a.txt", "a", kTime}});
    WriteFile(m_temp.Path() + "/disk/photo.jpg", "p", kTime);
    MakeFolders(Dst("mnt"));
    if (::geteuid() != 0 || ::mount((m_temp.Path() + "/disk").c_str(), Dst("mnt").c_str(), nullptr,
                                    MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "a bind mount needs root";
    }
    const int32_t nErrors = DoSync();
    ::umount2(Dst("mnt").c_str(), MNT_DETACH);
    EXPECT_EQ(nErrors, 0);
    EXPECT_TRUE(HasLine(Lines(),
                        "Not removed (another disk is mounted inside; it is left as it "
                        "is):" +
                            Dst("mnt")));
    EXPECT_EQ(ReadFile(m_temp.Path() + "/disk/photo.jpg"), "p");
}
