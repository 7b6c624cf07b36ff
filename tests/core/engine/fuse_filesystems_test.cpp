// SPDX-License-Identifier: GPL-3.0-or-later
// The disks users back up to: exFAT, NTFS and FAT32 images mounted through FUSE, as a USB
// stick is on this kernel. What the run finds out about each, names that differ only in
// letter case, times kept in coarser steps, names Windows cannot hold, and replacing files.
// Where images cannot be mounted (no /dev/fuse, a missing package, not root) every case
// is skipped, and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "EngineFixture.h"
#include "FuseImage.h"
#include "PosixHandles.h"

namespace {

class FuseFileSystems : public EngineTest, public testing::WithParamInterface<FuseKind> {
protected:
    void SetUp() override {
        MakeFolders(m_temp / "disk");
        m_image = std::make_unique<FuseImage>(GetParam(), m_temp / "disk");
        if (!m_image->Problem().empty()) {
            GTEST_SKIP() << NameOf(GetParam()) << ": " << m_image->Problem();
        }
        m_pair.m_strDestination = Disk("dst");
        m_pair.m_bCheckDestDate = 1;
    }
    std::string Disk(const std::string& strRelative) const {
        return m_image->MountPoint() + "/" + strRelative;
    }
    bool IgnoresCase() const { return GetParam() != FuseKind::Ntfs; }
    std::vector<std::string> Lines() const { return m_log.Lines(); }
    bool Logged(const std::string& strLine) const {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), strLine) != lines.end();
    }

    // Unmounted before the temporary folder that holds it goes.
    std::unique_ptr<FuseImage> m_image;
};

TEST_P(FuseFileSystems, ProbeFindsWhatTheFileSystemKeeps) {
    posix::FileDescriptor folder(::open(m_image->MountPoint().c_str(), O_RDONLY | O_DIRECTORY));
    PosixFileTree tree;
    const CFileSystemTraits traits = tree.ProbeTraits(folder.Get());
    EXPECT_TRUE(traits.bProbed);
    EXPECT_TRUE(traits.bVerifyTimes);
    EXPECT_EQ(traits.bIgnoresCase, IgnoresCase());
    EXPECT_EQ(traits.bHardLinks, GetParam() == FuseKind::Ntfs);
    EXPECT_EQ(traits.bRenamesFolders, GetParam() != FuseKind::Fat);
    EXPECT_EQ(traits.names, GetParam() == FuseKind::Fat ? NameRules::Fat : NameRules::Windows)
        << traits.strType;
    const int64_t nStep = GetParam() == FuseKind::Ntfs  ? 100
                          : GetParam() == FuseKind::Fat ? 2'000'000'000
                                                        : 1'000'000'000;
    EXPECT_EQ(traits.nTimeStepNs, nStep);
    EXPECT_TRUE(ListTree(m_image->MountPoint()).empty());  // the probe leaves nothing
}

// Two names that differ only in letter case never share one file: the second is an error,
// and neither direction of "Both ways" copies one over the other.
TEST_P(FuseFileSystems, LetterCaseNeverLosesAFile) {
    BuildTree(Src(), {{"a.txt", "small a"},
                      {"A.TXT", "capital A"},
                      {"Photos/img1.jpg", "holiday"},
                      {"photos/img1.jpg", "party"}});
    const TreeSnapshot source = Snapshot(Src());
    EXPECT_EQ(DoSync(), IgnoresCase() ? 2 : 0);
    EXPECT_EQ(Logged("Succes: Copied 4 files from " + Src() + " to " + Disk("dst")),
              !IgnoresCase());
    // Every file at the destination holds the data of the source file of its name.
    for (const std::string& strRelative : ListTree(Disk("dst"))) {
        if (strRelative.back() != '/') {
            EXPECT_EQ(ReadFile(Disk("dst/" + strRelative)), ReadFile(Src(strRelative)))
                << strRelative;
        }
    }
    m_pair.m_bBothWays = 1;
    DoSyncPair();
    EXPECT_EQ(Snapshot(Src()), source);
}

// Times kept in 2-second, 1-second or 100-ns steps count as the same: a second run copies
// and warns of nothing, and "Both ways" leaves the source's dates alone.
TEST_P(FuseFileSystems, TimesAreKeptAndNothingIsCopiedTwice) {
    BuildTree(Src(), {{"a.txt", "a"}, {"sub/b.txt", "b"}, {"c.txt", "c"}});
    SetMtime(Src("a.txt"), 1600000001, 123456789);
    SetMtime(Src("sub/b.txt"), 1600000002, 999999999);
    SetMtime(Src("c.txt"), 1600000003, 0);
    EXPECT_EQ(DoSync(), 0) << Lines().front();
    EXPECT_EQ(m_pair.m_nFilesCopied, 3u);
    const TreeSnapshot source = Snapshot(Src());
    m_log.Clear();
    EXPECT_EQ(DoSync(), 0) << Lines().front();
    EXPECT_EQ(m_pair.m_nFilesCopied, 0u);
    m_pair.m_bBothWays = 1;
    EXPECT_EQ(DoSyncPair(), 0) << Lines().front();
    EXPECT_EQ(m_pair.m_nFilesCopied, 0u);
    EXPECT_EQ(Snapshot(Src()), source);
}

// A name the file system cannot hold is said to be so, and the rest is copied; a file that
// is replaced goes through the one folder for temporary files, which does not stay, and the
// old one is kept (renamed where there are no hard links) with its time.
TEST_P(FuseFileSystems, NamesAndReplacements) {
    BuildTree(Src(), {{"a:b.txt", "colon"}, {"ok.txt", "ok", 1600000100}});
    BuildTree(Disk("dst"), {{"ok.txt", "older", 1600000000}});
    m_pair.m_nFilesFound = 0;
    EXPECT_EQ(DoSync(), 1);
    EXPECT_TRUE(
        Logged("ERROR: Name not allowed on the destination's file system:" + Src("a:b.txt")));
    EXPECT_TRUE(Logged("OK Copied: " + Disk("dst/ok.txt")));
    EXPECT_EQ(ReadFile(Disk("dst/ok.txt")), "ok");
    std::vector<std::string> tree = ListTree(Disk("dst"));
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[3], "ok.txt");
    const std::string strKept = Disk("dst/" + tree[2]);
    EXPECT_EQ(ReadFile(strKept), "older");
    struct stat st {};
    ASSERT_EQ(::stat(strKept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
}

// What such a disk cannot take is said in the plan: a name that is not UTF-8, a time before
// 1980 (FAT, exFAT), a name it takes for Folvex's own folder; a sparse file is written out.
TEST_P(FuseFileSystems, WhatTheDiskCannotTakeIsSaidBeforeTheCopy) {
    BuildTree(Src(), {{"caf\xe9.txt", "latin-1"},
                      {"1970.txt", "old", 86400},
                      {".FOLVEX-VERSIONS/2001-01-01 000000/report.txt", "r"}});
    WriteSparseFile(Src("sparse.bin"), 3 << 20);
    const bool bFatLike = GetParam() != FuseKind::Ntfs;
    EXPECT_EQ(DoSync(), bFatLike ? 3 : 1) << testing::PrintToString(Lines());
    EXPECT_TRUE(
        Logged("ERROR: Name not allowed on the destination's file system:" + Src("caf\xe9.txt")));
    EXPECT_EQ(Logged("ERROR: Destination cannot keep the file's time:" + Src("1970.txt")),
              bFatLike);
    EXPECT_EQ(Logged("ERROR: Name is taken by Folvex's own folder on the destination:" +
                     Src(".FOLVEX-VERSIONS")),
              bFatLike);
    EXPECT_EQ(ReadFile(Disk("dst/sparse.bin")), std::string(3 << 20, '\0'));
}

// A name that differs from the source's only in letter case is given the source's case,
// folder and file, and the run goes on into it; the dry run says so first.
TEST_P(FuseFileSystems, LetterCaseFollowsTheSource) {
    BuildTree(Disk("dst"), {{"2024/winter/what.jpg", "old", 1600000000}, {"readme.TXT", "r"}});
    BuildTree(Src(), {{"2024/Winter/what.jpg", "new", 1600000100}, {"README.txt", "r"}});
    SetMtime(Src("README.txt"), 1600000000);
    SetMtime(Disk("dst/readme.TXT"), 1600000000);
    m_pair.m_nFilesFound = 0;
    DoSyncPair(true);
    const bool bRenames = IgnoresCase();
    // fusefat loses what a renamed folder holds: there only files follow the source's case.
    const bool bRenamesFolders = bRenames && GetParam() != FuseKind::Fat;
    EXPECT_EQ(Logged("Would rename (letter case): " + Disk("dst/2024/winter") + " -> " +
                     Disk("dst/2024/Winter")),
              bRenamesFolders);
    m_log.Clear();
    EXPECT_EQ(DoSync(), 0) << testing::PrintToString(Lines());
    EXPECT_EQ(Logged("Renamed (letter case): " + Disk("dst/2024/winter") + " -> " +
                     Disk("dst/2024/Winter")),
              bRenamesFolders);
    EXPECT_EQ(Logged("Renamed (letter case): " + Disk("dst/readme.TXT") + " -> " +
                     Disk("dst/README.txt")),
              bRenames);
    EXPECT_TRUE(Logged("OK Copied: " + Disk("dst/2024/Winter/what.jpg")));
    if (bRenames) {
        std::vector<std::string> tree = ListTree(Disk("dst"));
        std::erase_if(tree, [](const std::string& s) { return s.rfind(".folvex-", 0) == 0; });
        const std::string strFolder = bRenamesFolders ? "2024/Winter/" : "2024/winter/";
        EXPECT_EQ(tree, (std::vector<std::string>{"2024/", strFolder, strFolder + "what.jpg",
                                                  "README.txt"}));
    }
}

// A mirror onto the disk: deleted files and a renamed folder go into the versions folder or
// move, a rename of letter case only is a rename, and the disk ends as the source's image.
TEST_P(FuseFileSystems, MirrorMakesTheImage) {
    BuildTree(Src(), {{"Photos/a.jpg", std::string(3000, 'a'), 1600000000},
                      {"Photos/b.jpg", std::string(3000, 'b'), 1600000000},
                      {"notes.txt", "n", 1600000000},
                      {"Keep/c.txt", "c", 1600000000}});
    m_pair.m_nFilesFound = 0;
    ASSERT_EQ(DoSync(), 0) << testing::PrintToString(Lines());
    std::filesystem::rename(Src("Photos"), Src("Pictures"));
    std::filesystem::rename(Src("Keep/c.txt"), Src("Keep/C.txt"));
    std::filesystem::remove(Src("notes.txt"));
    m_pair.m_extras.bMirror = true;
    m_log.Clear();
    EXPECT_EQ(DoSync(), 0) << testing::PrintToString(Lines());
    std::vector<std::string> tree = ListTree(Disk("dst"));
    std::erase_if(tree, [](const std::string& s) { return s.rfind(".folvex-", 0) == 0; });
    EXPECT_EQ(tree, ListTree(Src()));
    // A renamed folder moves whole, but file by file where renaming a folder loses its files.
    EXPECT_TRUE(
        GetParam() == FuseKind::Fat
            ? Logged("Moved: " + Disk("dst/Photos/a.jpg") + " -> " + Disk("dst/Pictures/a.jpg"))
            : Logged("Moved: " + Disk("dst/Photos") + " -> " + Disk("dst/Pictures")));
    EXPECT_TRUE(Logged("Removed (not in source): " + Disk("dst/notes.txt")));
    EXPECT_TRUE(Logged(IgnoresCase()
                           ? "Renamed (letter case): " + Disk("dst/Keep/c.txt") + " -> " +
                                 Disk("dst/Keep/C.txt")
                           : "Moved: " + Disk("dst/Keep/c.txt") + " -> " + Disk("dst/Keep/C.txt")))
        << testing::PrintToString(Lines());
    std::vector<std::string> kept = ListTree(Disk("dst/.folvex-versions"));
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(),
                            [](const std::string& s) { return s.ends_with("/notes.txt"); }),
              1);
}

// A desktop user cannot read the disk's device, nor write during a dry run: what such a user
// finds out without writing judges names and letter case as root's probe does, and times in
// steps no finer than the disk keeps.
TEST_P(FuseFileSystems, AnUnprivilegedUserJudgesTheDiskAsRootDoes) {
    WriteFile(Disk("Known.txt"), "a name to look up in other letter case");
    ASSERT_EQ(::chmod(m_temp.Path().c_str(), 0711), 0);
    PosixFileTree tree;
    posix::FileDescriptor folder(::open(m_image->MountPoint().c_str(), O_RDONLY | O_DIRECTORY));
    const CFileSystemTraits probed = tree.ProbeTraits(folder.Get());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        CFileSystemTraits judged;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            posix::FileDescriptor mine(
                ::open(m_image->MountPoint().c_str(), O_RDONLY | O_DIRECTORY));
            judged = PosixFileTree().Traits(mine.Get());
        }
        const int64_t values[] = {static_cast<int64_t>(judged.names), judged.bIgnoresCase,
                                  judged.nTimeStepNs};
        ::_exit(::write(fds[1], values, sizeof values) == sizeof values ? 0 : 1);
    }
    ::close(fds[1]);
    int64_t values[3] = {};
    const bool bRead = ::read(fds[0], values, sizeof values) == sizeof values;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(bRead);
    EXPECT_NE(values[0], static_cast<int64_t>(NameRules::Posix));
    EXPECT_EQ(values[1] != 0, probed.bIgnoresCase);
    EXPECT_GE(values[2], probed.nTimeStepNs);
}

INSTANTIATE_TEST_SUITE_P(Disks, FuseFileSystems,
                         testing::Values(FuseKind::ExFat, FuseKind::Ntfs, FuseKind::Fat),
                         [](const testing::TestParamInfo<FuseKind>& info) {
                             return std::string(NameOf(info.param));
                         });

}  // namespace
