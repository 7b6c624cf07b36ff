// SPDX-License-Identifier: GPL-3.0-or-later
// Synclist.dat: its byte layout, the load's checks and messages, damaged files, and the
// atomic save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "Archive.h"
#include "DiskFiles.h"
#include "GroupListFile.h"
#include "GroupListLocation.h"
#include "LocalServices.h"
#include "PairOptionsFile.h"
#include "TempFolder.h"

namespace {

// The message every damaged case below expects, exactly once per load; it is compared as text, so
// it must match the loader's wording.
const char* const kDamaged = "Sync list damaged at end!";
// Expected once for each pair record whose version is not 2, as PairRecordVersions counts it.
const char* const kVersionChanged = "Versie is veranderd!\nControleer opties!";

// Turns small integers into raw bytes, each cast to char, so that byte layouts can be spelled out
// next to the text they frame.
std::string Hex(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

// The one-group example: one group "New Group" holding one new pair (127 bytes).
std::string ExampleFile() {
    // Header: one byte, the 22-character text, then nine bytes ending in list version 2 and the
    // group count 1, both as four little-endian bytes; 1 + 22 + 9 gives 32 bytes.
    std::string s = Hex({0x17}) + "Synchronize group list" + Hex({0x1a, 2, 0, 0, 0, 1, 0, 0, 0});
    // The group takes 1 + 9 + 4 = 14 bytes: a byte, its name, then its pair count 1.
    s += Hex({0x09}) + "New Group" + Hex({1, 0, 0, 0});
    s += Hex({2, 0, 0, 0, 0, 0, 0});  // version 2, three empty texts
    s += std::string(8, '\0');        // the date, twice
    s += Hex({1, 0, 0, 0});           // "Include sub folders"
    s += std::string(12 * 4, '\0');   // figures and the other options
    // The trailer is 14 bytes, one byte before the 13 characters. The pair above took 7 + 8 + 4 +
    // 48 = 67 bytes, so the whole file is 32 + 14 + 67 + 14 = 127.
    s += Hex({0x0d}) + "\nEnd of list.";
    return s;
}

// A pair record of a given version with recognisable values.
std::string PairRecord(int32_t nVersion, bool bWithBothWays) {
    // The record is built value by value, so that its version and whether it carries the last
    // field can vary from case to case.
    CArchive ar;
    ar << nVersion << std::string("src") << std::string("dst") << std::string("ex");
    // Two times: the first is read into m_timeLastCopy, and the test checks that the 2000 leaves
    // no trace.
    ar << uint32_t{1000} << uint32_t{2000};
    // The leading 0 is read as m_bSubFolders; of the figures after it, the test checks 11 as
    // m_nFilesFound and 17 as m_dwBytesCopied.
    ar << int32_t{0} << uint32_t{11} << uint32_t{12} << uint32_t{13} << uint32_t{14};
    ar << int32_t{15} << int32_t{16} << uint32_t{17} << uint32_t{0};
    // Three flags; the last of them is read as m_bOverwriteRHS.
    ar << int32_t{1} << int32_t{1} << int32_t{1};
    // Records of versions 0 and 1 are built without this field, and the five-record files still
    // load all five pairs, so the loader reads it only for versions that have it.
    if (bWithBothWays) {
        ar << int32_t{1};
    }
    return ar.Bytes();
}

// Wraps raw pair records in a header of the given list version and one group "G", whose pair count
// is the number of records, then the 14-byte trailer. The records go in as given, so their
// versions can differ from what StoreGroupList writes.
std::string FileWithPairs(int32_t nListVersion, const std::vector<std::string>& records) {
    CArchive ar;
    ar << std::string("Synchronize group list\x1a") << nListVersion << int32_t{1};
    ar << std::string("G") << static_cast<int32_t>(records.size());
    std::string s = ar.Bytes();
    for (const std::string& record : records) {
        s += record;
    }
    return s + Hex({0x0d}) + "\nEnd of list.";
}

// The result of one load: its outcome, every message passed to the callback in order, and the
// groups read before the load stopped.
struct LoadResult {
    LoadOutcome outcome;
    std::vector<std::string> messages;
    CSyncGroupList list;
};

// Loads through the callback form, so that messages are collected rather than shown.
void LoadInto(const std::string& bytes, LoadResult& result) {
    result.outcome = LoadGroupListBytes(
        bytes, result.list, [&](const std::string& m) { result.messages.push_back(m); });
}

// The list file in a fresh folder of its own.
class ListInFolder : public ::testing::Test {
protected:
    // Joins a name onto this test's own temporary folder; each test gets a fresh one, so file
    // counts start from empty.
    std::string Path(const std::string& name) const { return m_temp / name; }
    // Counts every entry ListTree reports, used to show that no temporary file is left behind.
    size_t FilesInFolder() const { return ListTree(m_temp.Path()).size(); }

    TempFolder m_temp;
};

// A new list with one default group and pair must store to exactly the 127 bytes of ExampleFile.
TEST(GroupListFile, ExampleIsStoredByteForByte) {
    CSyncGroupList list;
    CreatePair(*CreateGroup(list));
    const std::string stored = StoreGroupList(list);
    EXPECT_EQ(stored.size(), 127u);
    EXPECT_EQ(stored, ExampleFile());

    LoadResult result;
    LoadInto(stored, result);
    EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
    EXPECT_TRUE(result.messages.empty());
    // Storing the loaded list again gives the same bytes, so the load kept every field it read.
    EXPECT_EQ(StoreGroupList(result.list), stored);
}

// An empty list is just the 32-byte header and the 14-byte trailer, and it must load with zero
// groups, not as damaged.
TEST(GroupListFile, EmptyListIs46Bytes) {
    const std::string stored = StoreGroupList(CSyncGroupList());
    EXPECT_EQ(stored.size(), 46u);
    LoadResult result;
    LoadInto(stored, result);
    EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
    EXPECT_EQ(result.list.GetCount(), 0);
}

// Files that are whole but say something the load must react to.
TEST(GroupListFile, HeaderVersionsAndTrailer) {
    const std::string example = ExampleFile();
    std::string lowerCase = example;
    // Byte 1 is the first letter of the header text; changing only its case makes the file
    // Invalid, so the header match is case-sensitive.
    lowerCase[1] = 's';
    std::string version3 = example;
    // Byte 24 is the low byte of the list version, after 1 + 22 + 1 bytes; this turns version 2
    // into 3.
    version3[24] = 3;
    // A trailer that lacks its closing full stop must read as damaged, yet the group before it is
    // kept.
    std::string noFullStop = example.substr(0, example.size() - 15) + Hex({0x0c}) + "\nEnd of list";

    struct Case {
        const char* name;
        std::string bytes;
        LoadOutcome outcome;
        std::vector<std::string> messages;
        int32_t nGroups;
    };
    // List versions below 2, even -5, load silently, while 3 stops before any group. Bytes after a
    // complete trailer are ignored. A file too short to hold the header is damage, but a different
    // header text is Invalid.
    const Case cases[] = {
        {"header in other case", lowerCase, LoadOutcome::Invalid, {"Invalid Synclist!"}, 0},
        {"list version 3", version3, LoadOutcome::NewerVersion, {"Synclist for newer version!"}, 0},
        {"list version 0", FileWithPairs(0, {PairRecord(2, true)}), LoadOutcome::Loaded, {}, 1},
        {"list version 1", FileWithPairs(1, {PairRecord(2, true)}), LoadOutcome::Loaded, {}, 1},
        {"list version -5", FileWithPairs(-5, {}), LoadOutcome::Loaded, {}, 1},
        {"bytes after the trailer", example + "garbage", LoadOutcome::Loaded, {}, 1},
        {"trailer without full stop", noFullStop, LoadOutcome::Damaged, {kDamaged}, 1},
        {"empty file", "", LoadOutcome::Damaged, {kDamaged}, 0},
        {"shorter than its header", example.substr(0, 10), LoadOutcome::Damaged, {kDamaged}, 0},
        {"other text as header", Hex({3}) + "abc", LoadOutcome::Invalid, {"Invalid Synclist!"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadResult result;
        LoadInto(c.bytes, result);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(result.list.GetCount(), c.nGroups);
    }
}

// Older and newer pair records load after one message each; version 1 has no "Both ways".
TEST(GroupListFile, PairRecordVersions) {
    // nMessages counts kVersionChanged messages over five records: one per record whose version is
    // not 2.
    struct Case {
        int32_t nVersion;
        bool bRecordHasBothWays;
        int32_t nExpectedBothWays;
        size_t nMessages;
    };
    // Version 2 is silent; versions 0, 1 and 3 give one message per pair. Records of versions 0
    // and 1 lack Both ways and load it as 0, while version 3 records carry it.
    const Case cases[] = {{1, false, 0, 5}, {2, true, 1, 0}, {3, true, 1, 5}, {0, false, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        // Five identical records show that the message repeats for every pair rather than once per
        // file.
        std::vector<std::string> records(5, PairRecord(c.nVersion, c.bRecordHasBothWays));
        LoadResult result;
        LoadInto(FileWithPairs(2, records), result);
        EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
        EXPECT_EQ(result.messages, std::vector<std::string>(c.nMessages, kVersionChanged));
        const CSyncGroup* group = GroupAtIndex(result.list, 0);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->m_listPairs.GetCount(), 5);
        // The last pair is checked, so a misread length in any earlier record would have shifted
        // the fields seen here.
        const CSyncPair* pair = PairAtIndex(*group, 4);
        EXPECT_EQ(pair->m_bBothWays, c.nExpectedBothWays);
        EXPECT_EQ(pair->m_strSource, "src");
        EXPECT_EQ(pair->m_strExclude, "ex");
        EXPECT_EQ(pair->m_timeLastCopy, 1000u);  // the second copy plays no part
        EXPECT_EQ(pair->m_bSubFolders, 0);
        EXPECT_EQ(pair->m_nFilesFound, 11u);
        EXPECT_EQ(pair->m_dwBytesCopied, 17u);
        EXPECT_EQ(pair->m_bOverwriteRHS, 1);
    }
}

// Each of four groups holds one pair filled with extreme values of its field types, to show that
// every field keeps its full width and sign.
TEST(GroupListFile, EveryStoredFieldSurvivesARoundTrip) {
    const int32_t signedValues[] = {0, -1, INT32_MIN, INT32_MAX};
    const uint32_t unsignedValues[] = {0, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
    CSyncGroupList list;
    for (int i = 0; i < 4; ++i) {
        CSyncGroup* group = CreateGroup(list);
        // Names of 0, 300, 600 and 900 bytes, each repeating a single non-ASCII byte, so that
        // longer lengths and raw bytes both survive.
        group->m_strName = std::string(static_cast<size_t>(i) * 300, static_cast<char>(0xE9 + i));
        CSyncPair* p = CreatePair(*group);
        const int32_t s = signedValues[i];
        const uint32_t u = unsignedValues[i];
        // The explicit length keeps the leading NUL; source paths are carried as bytes, not as C
        // strings.
        p->m_strSource = std::string("\0/\xff\x80", 4) + std::to_string(i);
        // Destination lengths of 65534 to 65537 bytes run across 65535.
        p->m_strDestination = std::string(65534 + static_cast<size_t>(i), 'd');
        p->m_strExclude = ";\x01;";
        p->m_timeLastCopy = u;
        p->m_bSubFolders = s;
        p->m_nFilesFound = u;
        // The unsigned sums wrap at the maximum: for i = 1, 0xFFFFFFFF + 1 stores 0 and + 2 stores
        // 1.
        p->m_nDirectories = u + 1;
        p->m_nFilesCopied = u + 2;
        p->m_dwElapsedMs = u + 3;
        p->m_nErrors = s;
        p->m_nLastError = s;
        p->m_dwBytesCopied = u;
        p->m_dwReserved = u;
        p->m_bCheckDestDate = s;
        p->m_bOnlyNewer = s;
        p->m_bOverwriteRHS = s;
        p->m_bBothWays = s;
    }
    const std::string stored = StoreGroupList(list);
    LoadResult result;
    LoadInto(stored, result);
    ASSERT_EQ(result.outcome, LoadOutcome::Loaded);
    ASSERT_EQ(result.list.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const CSyncGroup& a = *GroupAtIndex(list, i);
        const CSyncGroup& b = *GroupAtIndex(result.list, i);
        EXPECT_EQ(a.m_strName, b.m_strName);
        const CSyncPair& p = *PairAtIndex(a, 0);
        const CSyncPair& q = *PairAtIndex(b, 0);
        EXPECT_EQ(p.m_strSource, q.m_strSource);
        EXPECT_EQ(p.m_strDestination, q.m_strDestination);
        EXPECT_EQ(p.m_strExclude, q.m_strExclude);
        EXPECT_EQ(p.m_timeLastCopy, q.m_timeLastCopy);
        EXPECT_EQ(p.m_bSubFolders, q.m_bSubFolders);
        EXPECT_EQ(p.m_nFilesFound, q.m_nFilesFound);
        EXPECT_EQ(p.m_nDirectories, q.m_nDirectories);
        EXPECT_EQ(p.m_nFilesCopied, q.m_nFilesCopied);
        EXPECT_EQ(p.m_dwElapsedMs, q.m_dwElapsedMs);
        EXPECT_EQ(p.m_nErrors, q.m_nErrors);
        EXPECT_EQ(p.m_nLastError, q.m_nLastError);
        EXPECT_EQ(p.m_dwBytesCopied, q.m_dwBytesCopied);
        EXPECT_EQ(p.m_dwReserved, q.m_dwReserved);
        EXPECT_EQ(p.m_bCheckDestDate, q.m_bCheckDestDate);
        EXPECT_EQ(p.m_bOnlyNewer, q.m_bOnlyNewer);
        EXPECT_EQ(p.m_bOverwriteRHS, q.m_bOverwriteRHS);
        EXPECT_EQ(p.m_bBothWays, q.m_bBothWays);
    }
    // Storing the loaded copy reproduces the first store byte for byte.
    EXPECT_EQ(StoreGroupList(result.list), stored);
}

// A valid file cut at every byte: never a crash, the damage message once, and exactly the
// groups whose records lie wholly before the cut.
TEST(GroupListFile, CutAtEveryOffsetKeepsTheCompleteGroups) {
    // Three groups with one, two and three pairs, sources of 0, 100 and 200 bytes, so that the
    // records vary in length.
    CSyncGroupList list;
    for (int g = 0; g < 3; ++g) {
        CSyncGroup* group = CreateGroup(list);
        group->m_strName = "group " + std::to_string(g);
        for (int p = 0; p < g + 1; ++p) {
            CreatePair(*group)->m_strSource = std::string(static_cast<size_t>(100 * p), 's');
        }
    }
    const std::string whole = StoreGroupList(list);
    // Where each group's record ends: the size of a file holding the groups before it,
    // without its trailer.
    std::vector<size_t> groupEnds;
    // Starts at the header size: an empty list minus its 14-byte trailer, 32 bytes.
    size_t nEnd = StoreGroupList(CSyncGroupList()).size() - 14;
    for (CSyncGroup& group : list) {
        CArchive ar;
        // A group serialized on its own gives the bytes it takes inside the file, so adding their
        // sizes locates where each group ends.
        group.Serialize(ar);
        nEnd += ar.Bytes().size();
        groupEnds.push_back(nEnd);
    }
    // Header, groups and trailer must add up to the whole file, or the offsets below would not
    // mark group ends.
    ASSERT_EQ(groupEnds.back() + 14, whole.size());

    // Every cut shorter than the whole file loses at least part of the trailer, so each must load
    // as Damaged with the message once.
    for (size_t nCut = 0; nCut < whole.size(); ++nCut) {
        LoadResult result;
        LoadInto(whole.substr(0, nCut), result);
        ASSERT_EQ(result.outcome, LoadOutcome::Damaged) << nCut;
        ASSERT_EQ(result.messages, std::vector<std::string>{kDamaged}) << nCut;
        int32_t nComplete = 0;
        for (size_t end : groupEnds) {
            // A group counts only if it ends at or before the cut; a cut exactly at a group's end
            // keeps that group.
            nComplete += end <= nCut ? 1 : 0;
        }
        ASSERT_EQ(result.list.GetCount(), nComplete) << nCut;
    }
}

// Counts and lengths that promise more than the file holds end the load quickly and small.
TEST(GroupListFile, LyingCountsEndTheLoad) {
    // A header of list version 2 with nothing after it; each case appends a count or a name length
    // that the remaining bytes cannot hold.
    CArchive head;
    head << std::string("Synchronize group list\x1a") << int32_t{2};
    const std::string header = head.Bytes();
    const std::string cases[] = {
        header + Hex({0xFF, 0xFF, 0xFF, 0x7F}),                                // 2^31-1 groups
        header + Hex({0xFF, 0xFF, 0xFF, 0xFF}),                                // -1 groups
        header + Hex({1, 0, 0, 0, 1, 'G', 0xFF, 0xFF, 0xFF, 0x7F}),            // 2^31-1 pairs
        header + Hex({1, 0, 0, 0, 1, 'G', 0x00, 0x00, 0x00, 0x80}),            // negative pairs
        header + Hex({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),  // 2 GiB name
        header + Hex({1, 0, 0, 0, 0xFF, 0xFE, 0xFF, 'G'}),                     // reserved prefix
    };
    // Every case must stop as Damaged with one message and no group kept, even those whose one
    // group had begun.
    for (const std::string& bytes : cases) {
        LoadResult result;
        LoadInto(bytes, result);
        EXPECT_EQ(result.outcome, LoadOutcome::Damaged);
        EXPECT_EQ(result.messages, std::vector<std::string>{kDamaged});
        EXPECT_EQ(result.list.GetCount(), 0);
    }
}

// A missing file gives NotFound and its message; a save afterwards must write exactly the
// ExampleFile bytes.
TEST_F(ListInFolder, LoadAndSaveThroughTheFile) {
    LoadResult missing;
    EXPECT_EQ(LoadGroupListFile(Path("Synclist.dat"), missing.list,
                                [&](const std::string& m) { missing.messages.push_back(m); }),
              LoadOutcome::NotFound);
    EXPECT_EQ(missing.messages, std::vector<std::string>{"Sync list not found!"});

    CSyncGroupList list;
    CreatePair(*CreateGroup(list));
    std::string strError;
    ASSERT_TRUE(SaveGroupList(Path("Synclist.dat"), list, strError));
    EXPECT_EQ(ReadFile(Path("Synclist.dat")), ExampleFile());
    EXPECT_EQ(FilesInFolder(), 2u);  // the list and its pairs' options, no temporary file

    CSyncGroupList loaded;
    // A null callback is accepted where no messages are wanted.
    EXPECT_EQ(LoadGroupListFile(Path("Synclist.dat"), loaded, nullptr), LoadOutcome::Loaded);
    EXPECT_EQ(loaded.GetCount(), 1);
}

// A failed save must keep the old bytes in place and name the path in its error.
TEST_F(ListInFolder, AFailedSaveKeepsTheOldFile) {
    const std::string path = Path("Synclist.dat");
    WriteFile(path, "the old list");

    // A folder that does not exist.
    std::string strError;
    // The error must carry the failing path, checked here by the folder name in it.
    EXPECT_FALSE(SaveGroupList(Path("missing/Synclist.dat"), CSyncGroupList(), strError));
    EXPECT_NE(strError.find("missing"), std::string::npos) << strError;

    // A disk that fills up mid-write (a file size limit stops root as well).
    CSyncGroupList big;
    CreateGroup(big)->m_strName = std::string(100000, 'n');
    // The current limit is saved so that it can be restored straight after the save, before any
    // assertion could leave the 4096-byte limit on for later tests.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process, so SaveGroupList sees the failure and can report it.
    const sighandler_t oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 4096 bytes is far below the 100000-byte group name, so the write fails part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    strError.clear();
    const bool bSaved = SaveGroupList(path, big, strError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(bSaved);
    EXPECT_NE(strError.find("Synclist.dat"), std::string::npos) << strError;
    // The old bytes survive because the new list never took the file's place.
    EXPECT_EQ(ReadFile(path), "the old list");
    EXPECT_EQ(FilesInFolder(), 2u);  // and the options, which no longer match a pair of it
}

// A list reached through links (a relative one to an absolute one) is saved into the file
// they lead to, from beside it: the links stay links, and the lock is the target folder's.
TEST_F(ListInFolder, SaveThroughALinkReplacesItsTarget) {
    // Synclist.dat links by a relative name to absolute, which links by its full path to
    // real/Synclist.dat.
    MakeFolders(Path("real"));
    WriteFile(Path("real/Synclist.dat"), "the old list");
    ASSERT_EQ(::symlink(Path("real/Synclist.dat").c_str(), Path("absolute").c_str()), 0);
    ASSERT_EQ(::symlink("absolute", Path("Synclist.dat").c_str()), 0);
    CSyncGroupList list;
    CreatePair(*CreateGroup(list));
    std::string strError;
    // The save lands in the final target, while the options file appears beside the name that was
    // saved, at the top of the folder, not inside real.
    ASSERT_TRUE(SaveGroupList(Path("Synclist.dat"), list, strError)) << strError;
    EXPECT_EQ(ReadFile(Path("real/Synclist.dat")), ExampleFile());
    EXPECT_EQ(ListTree(m_temp.Path()),
              (std::vector<std::string>{"Synclist.dat", "Synclist.options.json", "absolute",
                                        "real/", "real/Synclist.dat"}));
    struct stat st {};
    // lstat does not follow the link, so this shows that the name is still a link and was not
    // replaced by a file.
    ASSERT_EQ(::lstat(Path("Synclist.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // With the target locked, locking through the link with no wait must time out: both names lead
    // to the same lock.
    const CGroupListLock held(Path("real/Synclist.dat"));
    ASSERT_TRUE(held.Locked());
    const CGroupListLock throughLink(Path("Synclist.dat"), std::chrono::milliseconds(0));
    EXPECT_TRUE(throughLink.TimedOut());
    EXPECT_FALSE(throughLink.Locked());

    // A link that leads nowhere yet: the file is made where it leads.
    ASSERT_EQ(::symlink("real/new.dat", Path("dangling").c_str()), 0);
    // Saving to a dangling link creates the file at real/new.dat, where the link leads.
    ASSERT_TRUE(SaveGroupList(Path("dangling"), list, strError)) << strError;
    EXPECT_EQ(ReadFile(Path("real/new.dat")), ExampleFile());
}

// A save killed part-way leaves its temporary file; the next save of the list removes it and
// a killed save's of the .bak, and nothing else: a running save's, another file's and a
// user's file that only looks alike stay.
TEST_F(ListInFolder, ASaveRemovesWhatKilledSavesLeft) {
    // The child writes through the atomic writer under a 4096-byte size limit and is killed
    // mid-write, leaving its temporary file named with its process id.
    WriteFile(Path("Synclist.dat"), "the old list");
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed by SIGXFSZ in the middle of the write, as a SIGKILL would kill it.
        const struct rlimit small = {4096, 4096};
        // No core file, so the only new entry in the folder is the temporary file.
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        std::string strError;
        LocalUserFiles().WriteFileAtomically(Path("Synclist.dat"), std::string(100000, 'x'),
                                             strError);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int nStatus = 0;
    ASSERT_EQ(::waitpid(child, &nStatus, 0), child);
    // The child must have died by a signal rather than returned, so that its temporary file stays
    // behind.
    ASSERT_TRUE(WIFSIGNALED(nStatus));
    // Temporary names are the target's name, a fixed marker, the writer's process id and a further
    // part after the dash.
    const std::string strKilled = "Synclist.dat.folvex-save-" + std::to_string(child) + "-";
    std::vector<std::string> before = ListTree(m_temp.Path());
    ASSERT_EQ(before.size(), 2u);
    // ListTree sorts, so the list file comes first and the leftover second; rfind at 0 tests for
    // the prefix.
    EXPECT_EQ(before[1].rfind(strKilled, 0), 0u) << before[1];
    EXPECT_EQ(ReadFile(Path("Synclist.dat")), "the old list");
    // Named with this process's id, which is alive, so the cleanup must keep it.
    const std::string strRunning = "Synclist.dat.folvex-save-" + std::to_string(::getpid()) + "-9";
    // The same dead id, but under another file's name: not this list's leftover.
    const std::string strOther = "Other.dat.folvex-save-" + std::to_string(child) + "-1";
    // The dead child's .bak leftover must go; the two user files carry no process id and must
    // stay.
    BuildTree(m_temp.Path(), {{"Synclist.dat.bak.folvex-save-" + std::to_string(child) + "-2", ""},
                              {strRunning, ""},
                              {strOther, ""},
                              {"Synclist.dat.backup", "mine"},
                              {"Synclist.dat.folvex-save-notes", "mine"}});

    std::string strError;
    // Saving removes the dead child's two leftovers and keeps everything else, besides writing the
    // options file.
    ASSERT_TRUE(SaveGroupList(Path("Synclist.dat"), CSyncGroupList(), strError)) << strError;
    EXPECT_EQ(
        ListTree(m_temp.Path()),
        (std::vector<std::string>{strOther, "Synclist.dat", "Synclist.dat.backup", strRunning,
                                  "Synclist.dat.folvex-save-notes", "Synclist.options.json"}));
}

// What pairs have beyond the list file comes back with them, in any bytes; an entry whose
// pair changed meanwhile (another program saved the list) is dropped and said.
TEST_F(ListInFolder, PairOptionsBesideTheListFollowTheirPairs) {
    // Three pairs; writtenTo names each destination except for the third, where it is empty, and
    // the second destination holds a byte that is not valid UTF-8.
    CSyncGroupList list;
    CSyncGroup& group = *CreateGroup(list);
    const char* kFolders[][2] = {{"/a", "/b"}, {"/c", "/d\xff"}, {"/e", "/f"}};
    for (const auto& folders : kFolders) {
        CSyncPair& pair = *CreatePair(group);
        pair.m_strSource = folders[0];
        pair.m_strDestination = folders[1];
    }
    PairAtIndex(group, 0)->m_extras.writtenTo = "/b";
    PairAtIndex(group, 1)->m_extras.writtenTo = "/d\xff";
    PairAtIndex(group, 2)->m_extras.writtenTo = "";
    // Taken before the side-only extras are set, to show that those extras never reach
    // Synclist.dat.
    const std::string listBytes = StoreGroupList(list);
    // Mirrors, verifying pairs and their figures live beside the list alone.
    PairAtIndex(group, 0)->m_extras = {.writtenTo = "/b",
                                       .bMirror = true,
                                       .nRemoved = 3,
                                       .nMoved = 1,
                                       .bVerify = true,
                                       .nVerified = 9};
    PairAtIndex(group, 1)->m_extras.bMirror = true;
    PairAtIndex(group, 2)->m_extras.nVerified = 4;
    std::string strError;
    ASSERT_TRUE(SaveGroupList(Path("Synclist.dat"), list, strError)) << strError;
    // For Synclist.dat the side file is Synclist.options.json in the same folder.
    EXPECT_EQ(PairOptionsPathBeside(Path("Synclist.dat")), Path("Synclist.options.json"));
    // Equal to the earlier bytes: mirror, verify and their figures changed nothing in the list
    // file.
    EXPECT_EQ(ReadFile(Path("Synclist.dat")), listBytes);

    CSyncGroupList loaded;
    ASSERT_EQ(LoadGroupListFile(Path("Synclist.dat"), loaded, nullptr), LoadOutcome::Loaded);
    for (int32_t n = 0; n < 3; ++n) {
        const CPairExtras& saved = PairAtIndex(group, n)->m_extras;
        const CPairExtras& read = PairAtIndex(*GroupAtIndex(loaded, 0), n)->m_extras;
        // All six extras are compared for each pair, including the third pair's empty writtenTo.
        EXPECT_EQ(std::tie(read.writtenTo, read.bMirror, read.nRemoved, read.nMoved, read.bVerify,
                           read.nVerified),
                  std::tie(saved.writtenTo, saved.bMirror, saved.nRemoved, saved.nMoved,
                           saved.bVerify, saved.nVerified));
    }

    // Another program moved the second pair's destination and kept the side file.
    PairAtIndex(group, 1)->m_strDestination = "/g";
    // Writes only the list bytes and leaves the old side file, whose second entry now names a
    // destination the pair no longer has.
    ASSERT_TRUE(SaveGroupListBytes(Path("Synclist.dat"), StoreGroupList(list), strError));
    std::vector<std::string> messages;
    CSyncGroupList changed;
    ASSERT_EQ(LoadGroupListFile(Path("Synclist.dat"), changed,
                                [&](const std::string& m) { messages.push_back(m); }),
              LoadOutcome::Loaded);
    // The first pair still matches its entry and keeps its extras; the second loses all of its
    // own.
    EXPECT_EQ(PairAtIndex(*GroupAtIndex(changed, 0), 0)->m_extras.writtenTo, "/b");
    EXPECT_TRUE(PairAtIndex(*GroupAtIndex(changed, 0), 0)->m_extras.bMirror);
    EXPECT_TRUE(PairAtIndex(*GroupAtIndex(changed, 0), 0)->m_extras.bVerify);
    EXPECT_FALSE(PairAtIndex(*GroupAtIndex(changed, 0), 1)->m_extras.writtenTo);
    EXPECT_FALSE(PairAtIndex(*GroupAtIndex(changed, 0), 1)->m_extras.bMirror);
    ASSERT_EQ(messages.size(), 1u);
    // One message, beginning with the number of dropped entries and the side file's path.
    EXPECT_EQ(messages[0].rfind("1 entry of " + Path("Synclist.options.json"), 0), 0u);

    // A side file that is not JSON still lets the list load; the extras stay empty and one message
    // reports it.
    WriteFile(Path("Synclist.options.json"), "{ not json");
    messages.clear();
    CSyncGroupList damaged;
    ASSERT_EQ(LoadGroupListFile(Path("Synclist.dat"), damaged,
                                [&](const std::string& m) { messages.push_back(m); }),
              LoadOutcome::Loaded);
    EXPECT_FALSE(PairAtIndex(*GroupAtIndex(damaged, 0), 0)->m_extras.writtenTo);
    EXPECT_EQ(messages.size(), 1u);
}

// Mirror removes files: it is on only where the entry says true, and so is verify; a figure
// that is no count reads as none.
TEST(PairOptionsFile, OnlyATrueMirrorIsOnAndOnlyCountsAreFigures) {
    // Each case gives the members of one entry and the extras expected after applying it; verify
    // and verified default to off and 0 when not given.
    const struct {
        const char* szMembers;
        bool bMirror;
        uint64_t nRemoved;
        bool bVerify = false;
        uint64_t nVerified = 0;
    } kCases[] = {
        {R"("mirror": true, "removed": 7)", true, 7},
        {R"("mirror": false, "removed": 0)", false, 0},
        {R"("mirror": "yes", "removed": -1)", false, 0},
        {R"("mirror": 1, "removed": 1.5)", false, 0},
        {R"("mirror": null, "removed": "3")", false, 0},
        {R"("removed": 18446744073709551615)", false, 18446744073709551615u},
        {R"("verify": true, "verified": 5)", false, 0, true, 5},
        {R"("verify": "true", "verified": -5)", false, 0, false, 0},
        {R"("verify": 1, "verified": "5")", false, 0, false, 0},
    };
    // Only the JSON literal true turns mirror or verify on; strings, numbers and null do not.
    // Figures must be non-negative whole numbers: -1, 1.5 and "3" read as 0, while the largest
    // uint64_t value is kept.
    for (const auto& c : kCases) {
        CSyncGroupList list;
        CSyncPair& pair = *CreatePair(*CreateGroup(list));
        pair.m_strSource = "/a";
        pair.m_strDestination = "/b";
        // The entry names group 0, pair 0 and the pair's own source and destination, so it matches
        // the one pair built here.
        const std::string text =
            R"({"format": "folvex pair options", "version": 1, "pairs": [{"group": 0, "pair": 0,
                "source": "/a", "destination": "/b", )" +
            std::string(c.szMembers) + "}]}";
        // Bad member values fall back to defaults, and the result stays 0 in every case.
        EXPECT_EQ(ApplyPairOptions(text, list), 0) << c.szMembers;
        EXPECT_EQ(pair.m_extras.bMirror, c.bMirror) << c.szMembers;
        EXPECT_EQ(pair.m_extras.nRemoved, c.nRemoved) << c.szMembers;
        // No entry gives a moved figure, so it must stay 0.
        EXPECT_EQ(pair.m_extras.nMoved, 0u) << c.szMembers;
        EXPECT_EQ(pair.m_extras.bVerify, c.bVerify) << c.szMembers;
        EXPECT_EQ(pair.m_extras.nVerified, c.nVerified) << c.szMembers;
    }
}

// Each loaded pair knows where it was read, so that a saver finds it again.
TEST(GroupListFile, LoadedPairsKnowTheirPlace) {
    // An empty first group comes before the second, so group indices count empty groups too.
    CSyncGroupList list;
    CreateGroup(list);
    CSyncGroup* pSecond = CreateGroup(list);
    CreatePair(*pSecond);
    CreatePair(*pSecond);
    // A pair made in memory has no origin until it is loaded.
    EXPECT_FALSE(PairAtIndex(*pSecond, 1)->m_origin.Known());
    LoadResult result;
    LoadInto(StoreGroupList(list), result);
    // The second group's second pair reports group 1 and pair 1.
    const CPairOrigin origin = PairAtIndex(*GroupAtIndex(result.list, 1), 1)->m_origin;
    EXPECT_EQ(origin.nGroup, 1);
    EXPECT_EQ(origin.nPair, 1);
}

// The list path is the executable's folder joined with Synclist.dat; a bare name has no folder and
// gives the bare file name.
TEST(GroupListFile, PathBesideTheExecutable) {
    EXPECT_EQ(GroupListPathBeside("/opt/folvex/bin/folvex"), "/opt/folvex/bin/Synclist.dat");
    EXPECT_EQ(GroupListPathBeside("folvex"), "Synclist.dat");
}

}  // namespace
