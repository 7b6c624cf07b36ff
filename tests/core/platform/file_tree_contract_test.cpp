// SPDX-License-Identifier: GPL-3.0-or-later
// What every file tree promises the engine, checked with the same cases on the real file
// system and on the tree in memory that the engine's large tests run on: listing and
// opening, one folder level at a time, status, attributes that never follow a link, the
// fail-safe copy with its failures, the kept replaced file, renames and removals.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "DiskFiles.h"
#include "MemoryFileTree.h"
#include "PosixServices.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A tree under test with a folder of its own, and a way to fill and read it that does not go
// through the seam. Contents() describes every entry below the folder as MemoryFileTree does.
class TreeUnderTest {
public:
    // Each tree is owned through a unique_ptr to this base, made by a TreeKind factory, so the
    // virtual destructor is what destroys the derived tree and its members.
    virtual ~TreeUnderTest() = default;
    // The fixture binds a reference to this once in its constructor, so the returned tree must
    // live exactly as long as the TreeUnderTest that holds it.
    virtual IFileTree& Tree() = 0;
    // The absolute folder that every relative path is joined to, as "Root/relative".
    virtual std::string Root() const = 0;
    // The time is in whole seconds. The default mode of 0644 sits on this base declaration, and
    // calls made through a TreeUnderTest pointer use it even though the overrides declare no
    // default.
    virtual void File(const std::string& strRelative, const std::string& strData, int64_t nMtime,
                      unsigned nMode = 0644) = 0;
    virtual void Folder(const std::string& strRelative) = 0;
    virtual void Link(const std::string& strRelative, const std::string& strTarget) = 0;
    // Keys are paths relative to Root(), with folders ending in "/". Values read "folder", "link
    // to TARGET" or "file DATA at NANOSECONDS mode DECIMAL". Both trees must produce identical
    // strings, because the tests compare these texts exactly.
    virtual std::map<std::string, std::string> Contents() const = 0;
};

// The real file system, inside a temporary folder. It is filled and read with disk helpers rather
// than through PosixFileTree, so what it reports does not depend on the code under test.
class PosixTree : public TreeUnderTest {
public:
    IFileTree& Tree() override { return m_tree; }
    std::string Root() const override { return m_temp.Path(); }
    void File(const std::string& strRelative, const std::string& strData, int64_t nMtime,
              unsigned nMode) override {
        WriteFile(m_temp / strRelative, strData, nMtime);
        // The mode is set after the data is written, so a read-only mode such as 0444 cannot block
        // the write that fills the file.
        SetMode(m_temp / strRelative, nMode);
    }
    void Folder(const std::string& strRelative) override { MakeFolders(m_temp / strRelative); }
    void Link(const std::string& strRelative, const std::string& strTarget) override {
        // The target is stored exactly as given and is not resolved. A relative target like "sub"
        // therefore resolves against the link's own folder.
        fs::create_symlink(strTarget, m_temp / strRelative);
    }
    std::map<std::string, std::string> Contents() const override {
        std::map<std::string, std::string> contents;
        // The default iterator options do not descend through links to folders, so link-to-sub
        // appears once, as a link.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Root())) {
            const std::string strRelative = fs::relative(entry.path(), Root()).string();
            // The link test comes first because is_directory follows a link; otherwise a link to a
            // folder would be described as a folder.
            if (entry.is_symlink()) {
                contents[strRelative] = "link to " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                contents[strRelative + "/"] = "folder";
            } else {
                // The mode is printed in decimal and the time in nanoseconds. For example, 0644
                // gives "mode 420" and 1000000000 seconds gives "at 1000000000000000000".
                contents[strRelative] = "file " + ReadFile(entry.path()) + " at " +
                                        std::to_string(MtimeNs(entry.path())) + " mode " +
                                        std::to_string(Mode(entry.path()));
            }
        }
        return contents;
    }

private:
    TempFolder m_temp;
    PosixFileTree m_tree;
};

class MemoryTree : public TreeUnderTest {
public:
    // The root has to exist before any File, Folder or Link call places an entry under it.
    MemoryTree() { m_tree.AddFolder(Root()); }
    IFileTree& Tree() override { return m_tree; }
    std::string Root() const override { return "/root"; }
    void File(const std::string& strRelative, const std::string& strData, int64_t nMtime,
              unsigned nMode) override {
        m_tree.AddFile(Root() + "/" + strRelative, strData, nMtime, nMode);
    }
    void Folder(const std::string& strRelative) override {
        m_tree.AddFolder(Root() + "/" + strRelative);
    }
    void Link(const std::string& strRelative, const std::string& strTarget) override {
        m_tree.AddLink(Root() + "/" + strRelative, strTarget);
    }
    // Describe renders entries in the same format as PosixTree::Contents, so one set of expected
    // strings works for both trees.
    std::map<std::string, std::string> Contents() const override { return m_tree.Describe(Root()); }

private:
    MemoryFileTree m_tree;
};

// A display name plus a factory. The fixture calls the factory in its constructor, so every test
// starts with a fresh, empty tree.
struct TreeKind {
    const char* szName;
    std::function<std::unique_ptr<TreeUnderTest>()> make;
};

// gtest uses this to print the parameter by its name in test output.
void PrintTo(const TreeKind& kind, std::ostream* pOut) {
    *pOut << kind.szName;
}

// Collects a copy's progress and cancels after so many reports.
class Progress : public ICopyProgress {
public:
    // Records every (done, total) report. Once the number of reports reaches m_nCancelAfter, it
    // stores 1 into the cancel flag that the copy reads. The check runs after the append, so with
    // m_nCancelAfter set to 1 it fires on the very first report. A count of 0 never fires.
    void CopyProgress(uint64_t nDone, uint64_t nTotal) override {
        m_reports.emplace_back(nDone, nTotal);
        if (m_pCancel != nullptr && m_reports.size() == m_nCancelAfter) {
            m_pCancel->store(1);
        }
    }
    std::vector<std::pair<uint64_t, uint64_t>> m_reports;
    std::atomic<int32_t>* m_pCancel = nullptr;
    size_t m_nCancelAfter = 0;
};

class FileTreeContract : public testing::TestWithParam<TreeKind> {
protected:
    // m_under is declared before m_tree, so it is built first and the reference binds into it.
    // Reversing the two declarations would dereference an empty pointer.
    FileTreeContract() : m_under(GetParam().make()), m_tree(m_under->Tree()) {}

    std::string At(const std::string& strRelative) const {
        return m_under->Root() + "/" + strRelative;
    }
    // Takes paths relative to the root. A local sink is used when no progress object is given, so
    // the request never carries a null progress pointer.
    std::error_code Copy(const std::string& strFrom, const std::string& strTo,
                         CKeepReplaced* pKeep = nullptr, Progress* pProgress = nullptr) {
        Progress unused;
        CCopyRequest request;
        request.pKeep = pKeep;
        request.pCancel = &m_cancel;
        request.pProgress = pProgress != nullptr ? pProgress : &unused;
        const std::string strFromPath = At(strFrom);
        const std::string strToPath = At(strTo);
        return m_tree.Copy(CPathAt::Whole(strFromPath), CPathAt::Whole(strToPath), request);
    }
    // By default a final link is followed. Passing false reports the link itself.
    std::error_code Status(const std::string& strRelative, CFileStatus& status,
                           bool bFollowLink = true) {
        const std::string strPath = At(strRelative);
        return m_tree.Status(CPathAt::Whole(strPath), bFollowLink, status);
    }
    // Returns "" for an absent entry. An existing file always reads "file ...", so "" can only
    // mean the entry is missing.
    std::string Entry(const std::string& strRelative) const {
        const auto contents = m_under->Contents();
        const auto found = contents.find(strRelative);
        return found != contents.end() ? found->second : "";
    }

    std::unique_ptr<TreeUnderTest> m_under;
    IFileTree& m_tree;
    // Shared by every copy in a test. Once a cancelled copy has set it to 1, it stays 1 until it
    // is reset.
    std::atomic<int32_t> m_cancel{0};
};

std::error_code Errno(int nErrno) {
    return SystemError(nErrno);
}

TEST_P(FileTreeContract, ListsFoldersFilesAndLinksAndOpensOnlyFolders) {
    m_under->File("file.txt", "x", 1000000000);
    m_under->Folder("sub");
    m_under->Link("link-to-sub", "sub");
    CFolder folder;
    const std::string strRoot = m_under->Root();
    ASSERT_FALSE(m_tree.OpenFolder(CPathAt::Whole(strRoot), true, folder));
    std::vector<CDirEntry> listed;
    ASSERT_FALSE(m_tree.ReadFolder(folder.Get(), strRoot, listed));
    // A sorted map makes the check independent of the order in which ReadFolder returns entries.
    std::map<std::string, std::pair<bool, bool>> entries;  // name: folder, link
    for (const CDirEntry& entry : listed) {
        entries[entry.m_strName] = {entry.m_bIsDirectory, entry.m_bIsLink};
    }
    EXPECT_EQ(entries, (std::map<std::string, std::pair<bool, bool>>{{"file.txt", {false, false}},
                                                                     {"link-to-sub", {false, true}},
                                                                     {"sub", {true, false}}}));
    // Starting at true proves that IsFolderEmpty actually writes false for a folder with entries.
    bool bEmpty = true;
    EXPECT_FALSE(m_tree.IsFolderEmpty(folder.Get(), bEmpty));
    EXPECT_FALSE(bEmpty);

    CFolder other;
    const std::string strMissing = At("missing");
    const std::string strFile = At("file.txt");
    const std::string strLink = At("link-to-sub");
    EXPECT_EQ(m_tree.OpenFolder(CPathAt::Whole(strMissing), true, other), Errno(ENOENT));
    EXPECT_EQ(m_tree.OpenFolder(CPathAt::Whole(strFile), true, other), Errno(ENOTDIR));
    // With link following off, a link to a folder does not open. Following it at the next step
    // opens "sub", which is empty.
    EXPECT_TRUE(m_tree.OpenFolder(CPathAt::Whole(strLink), false, other));
    EXPECT_FALSE(m_tree.OpenFolder(CPathAt::Whole(strLink), true, other));
    EXPECT_FALSE(m_tree.IsFolderEmpty(other.Get(), bEmpty));
    EXPECT_TRUE(bEmpty);
}

TEST_P(FileTreeContract, MakesOneFolderLevel) {
    const std::string strOne = At("one");
    const std::string strTwo = At("missing/two");
    EXPECT_FALSE(m_tree.MakeFolder(CPathAt::Whole(strOne)));
    // A second attempt on the same name reports EEXIST. A missing parent gives ENOENT and is not
    // created, as the final contents show.
    EXPECT_EQ(m_tree.MakeFolder(CPathAt::Whole(strOne)), Errno(EEXIST));
    EXPECT_EQ(m_tree.MakeFolder(CPathAt::Whole(strTwo)), Errno(ENOENT));
    EXPECT_EQ(m_under->Contents(), (std::map<std::string, std::string>{{"one/", "folder"}}));
}

TEST_P(FileTreeContract, StatusTellsKindSizeTimeAndReadOnly) {
    m_under->File("file", "12345", 1000000000);
    m_under->File("read-only", "", 1000000000, 0444);
    m_under->Folder("sub");
    m_under->Link("dangling", "nowhere");
    m_under->Link("self", "self");
    m_under->Link("link", "file");
    CFileStatus status;
    ASSERT_FALSE(Status("file", status));
    EXPECT_EQ(status.m_mtime, 1000000000);
    EXPECT_EQ(status.m_kind, FileKind::Regular);
    EXPECT_EQ(status.m_size64, 5u);
    EXPECT_EQ(status.m_attribute, 0);
    ASSERT_FALSE(Status("read-only", status));
    EXPECT_EQ(status.m_attribute, ATTR_READONLY);
    ASSERT_FALSE(Status("sub", status));
    EXPECT_EQ(status.m_kind, FileKind::Folder);
    EXPECT_EQ(status.m_attribute, ATTR_DIRECTORY);
    // A link to nowhere and a link to itself both succeed as a status, reporting the BrokenLink
    // kind; neither returns an error.
    for (const auto& [szName, kind] :
         {std::pair{"dangling", FileKind::BrokenLink}, std::pair{"self", FileKind::BrokenLink},
          std::pair{"link", FileKind::Regular}}) {
        ASSERT_FALSE(Status(szName, status)) << szName;
        EXPECT_EQ(status.m_kind, kind) << szName;
    }
    ASSERT_FALSE(Status("link", status, false));
    EXPECT_EQ(status.m_kind, FileKind::Link);
    EXPECT_EQ(Status("missing", status), Errno(ENOENT));
}

// Clearing read-only keeps the time; through a link, nothing changes.
TEST_P(FileTreeContract, AttributesKeepTimesAndNeverFollowLinks) {
    m_under->File("file", "x", 1000000000, 0444);
    m_under->File("outside", "keep", 1000000000, 0444);
    m_under->Link("link", "outside");
    const std::string strFile = At("file");
    const std::string strLink = At("link");
    const std::string strMissing = At("missing");
    // Clearing read-only turns 0444 (292) into 0644 (420) and leaves the time at its original
    // 1000000000 seconds.
    EXPECT_FALSE(m_tree.SetAttributes(CPathAt::Whole(strFile), 0));
    EXPECT_EQ(Entry("file"), "file x at 1000000000000000000 mode 420");
    // Both a link and a missing path are refused. What the link leads to keeps mode 292, which is
    // 0444.
    EXPECT_TRUE(m_tree.SetAttributes(CPathAt::Whole(strLink), 0));
    EXPECT_TRUE(m_tree.SetAttributes(CPathAt::Whole(strMissing), 0));
    EXPECT_EQ(Entry("outside"), "file keep at 1000000000000000000 mode 292");
}

// The copy carries data, permission bits and time; a link at the destination is replaced
// itself, and what it led to stays as it was.
TEST_P(FileTreeContract, CopyCarriesDataModeAndTimeAndReplacesALink) {
    m_under->File("src", std::string(300000, 'q'), 1234567890, 0750);
    m_under->File("dst", "old and longer", 1000000000);
    m_under->File("outside", "keep", 1000000000, 0444);
    m_under->Link("link", "outside");
    Progress progress;
    ASSERT_FALSE(Copy("src", "dst", nullptr, &progress));
    // Copying onto a link replaces the link with a regular file. Its old target "outside" is left
    // untouched.
    ASSERT_FALSE(Copy("src", "link"));
    const std::string strCopied = Entry("src");
    // 0750 is 488 in decimal, and 1234567890 seconds appears as 1234567890000000000 nanoseconds.
    EXPECT_EQ(strCopied, "file " + std::string(300000, 'q') + " at 1234567890000000000 mode 488");
    EXPECT_EQ(Entry("dst"), strCopied);
    EXPECT_EQ(Entry("link"), strCopied);
    EXPECT_EQ(Entry("outside"), "file keep at 1000000000000000000 mode 292");
    // Exactly src, dst, link and outside remain.
    EXPECT_EQ(m_under->Contents().size(), 4u);  // no temporary file left
    ASSERT_FALSE(progress.m_reports.empty());
    EXPECT_EQ(progress.m_reports.front().first, 0u);
    EXPECT_EQ(progress.m_reports.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));
}

// Every failure leaves the destination as it was and nothing else behind.
TEST_P(FileTreeContract, FailedCopiesLeaveTheDestinationAsItWas) {
    m_under->File("src/small", "new", 1600000000);
    // 9 MiB, which is 9437184 bytes.
    m_under->File("src/big", std::string(size_t{9} << 20, 'b'), 1600000000);
    m_under->Folder("src/folder");
    m_under->File("dst/file", "old", 1000000000);
    m_under->File("dst/read-only", "old", 1000000000, 0444);
    m_under->Folder("dst/folder");
    const auto before = m_under->Contents();
    // A cancel count of 1 sets the flag at the first report, which comes at 0 bytes done.
    const struct {
        const char* szFrom;
        const char* szTo;
        int nErrno;
        size_t nCancelAfter;  // 0: no cancel
    } cases[] = {
        {"src/small", "dst/read-only", EACCES, 0}, {"src/missing", "dst/file", ENOENT, 0},
        {"src/small", "dst/none/file", ENOENT, 0}, {"src/folder", "dst/file", EISDIR, 0},
        {"src/small", "dst/folder", EISDIR, 0},    {"src/big", "dst/file", ECANCELED, 1},
        {"src/big", "dst/new", ECANCELED, 1},
    };
    for (const auto& c : cases) {
        // Each case resets the flag, because a cancelled case leaves it at 1.
        m_cancel.store(0);
        Progress progress;
        progress.m_pCancel = c.nCancelAfter != 0 ? &m_cancel : nullptr;
        progress.m_nCancelAfter = c.nCancelAfter;
        EXPECT_EQ(Copy(c.szFrom, c.szTo, nullptr, &progress), Errno(c.nErrno)) << c.szTo;
        // The whole tree is compared with the snapshot, so a leftover temporary file or a new
        // dst/new would also fail the test.
        EXPECT_TRUE(m_under->Contents() == before) << c.szFrom << " to " << c.szTo;
    }
}

// A replaced file is kept where it is asked for, by a link or (without hard links) by a
// rename, unless it holds what replaces it; where it cannot be kept, nothing is replaced.
TEST_P(FileTreeContract, ReplacedFileIsKeptOrNothingIsReplaced) {
    m_under->Folder("keep");
    const std::string strKeep = At("keep");
    // Builds a request to keep the replaced file under szName inside keep/. The callback opens
    // keep/, following links.
    const auto Keeper = [&](const char* szName, bool bHardLinks) {
        CKeepReplaced keep;
        // strKeep is captured by value, so the callback does not depend on the enclosing local
        // string.
        keep.openFolder = [this, strKeep](CFolder& folder) {
            return m_tree.OpenFolder(CPathAt::Whole(strKeep), true, folder);
        };
        keep.szName = szName;
        keep.bHardLinks = bHardLinks;
        return keep;
    };
    // Both keeping methods must end the same way: dst.txt holds the new data, and keep/<name>
    // holds the old data with its own time and mode.
    for (const bool bHardLinks : {true, false}) {
        m_under->File("src.txt", "new", 1600000100);
        m_under->File("dst.txt", "old", 1600000000);
        const char* szName = bHardLinks ? "linked.txt" : "renamed.txt";
        CKeepReplaced keep = Keeper(szName, bHardLinks);
        ASSERT_FALSE(Copy("src.txt", "dst.txt", &keep));
        EXPECT_TRUE(keep.bKept);
        EXPECT_EQ(Entry("dst.txt"), "file new at 1600000100000000000 mode 420");
        EXPECT_EQ(Entry(std::string("keep/") + szName), "file old at 1600000000000000000 mode 420");
    }
    // After the loop, dst.txt already equals src.txt, so nothing is kept and keep/same.txt never
    // appears.
    CKeepReplaced same = Keeper("same.txt", true);
    ASSERT_FALSE(Copy("src.txt", "dst.txt", &same));
    EXPECT_FALSE(same.bKept);
    EXPECT_EQ(Entry("keep/same.txt"), "");

    m_under->File("src.txt", "newer", 1600000200);
    CKeepReplaced taken = Keeper("linked.txt", true);
    EXPECT_EQ(Copy("src.txt", "dst.txt", &taken), Errno(EEXIST));
    EXPECT_TRUE(taken.bFailed);
    EXPECT_EQ(Entry("dst.txt"), "file new at 1600000100000000000 mode 420");
    // The kept files are keep/linked.txt and keep/renamed.txt.
    EXPECT_EQ(m_under->Contents().size(), 5u);  // dst.txt, keep/ and its two, src.txt
}

TEST_P(FileTreeContract, RenamesAndRemovesWithoutFollowingLinks) {
    m_under->File("a", "a", 1000000000);
    m_under->File("b", "b", 1000000000);
    m_under->File("full/inside", "i", 1000000000);
    m_under->Link("link", "full");
    const std::string strA = At("a"), strB = At("b"), strFull = At("full"), strLink = At("link");
    // Renaming onto b replaces it, so "b" ends up holding a's data.
    EXPECT_FALSE(m_tree.Rename(CPathAt::Whole(strA), CPathAt::Whole(strB)));
    EXPECT_EQ(m_tree.RemoveFile(CPathAt::Whole(strFull)), Errno(EISDIR));
    EXPECT_EQ(m_tree.RemoveFolder(CPathAt::Whole(strFull)), Errno(ENOTEMPTY));
    // Removing a link deletes only the link. The folder full and its inside file stay.
    EXPECT_FALSE(m_tree.RemoveFile(CPathAt::Whole(strLink)));
    EXPECT_EQ(m_under->Contents(), (std::map<std::string, std::string>{
                                       {"b", "file a at 1000000000000000000 mode 420"},
                                       {"full/", "folder"},
                                       {"full/inside", "file i at 1000000000000000000 mode 420"}}));
}

// The name generator appends Posix or Memory to each test name, so every contract test runs once
// on each tree.
INSTANTIATE_TEST_SUITE_P(
    Trees, FileTreeContract,
    testing::Values(TreeKind{"Posix", [] { return std::make_unique<PosixTree>(); }},
                    TreeKind{"Memory", [] { return std::make_unique<MemoryTree>(); }}),
    [](const auto& info) { return std::string(info.param.szName); });

}  // namespace
