// SPDX-License-Identifier: GPL-3.0-or-later
// What changed in the list file while the window held the list: nothing worth a word (a
// runner's figures), the file alone (taken), both (the user chooses), or no list at all; and
// the window's own runs kept when it takes the file's list.
#include <gtest/gtest.h>

#include <functional>

#include "GroupListChange.h"
#include "GroupListFile.h"

namespace {

// Group "G" with the pairs /a -> /b and /c -> /d.
std::string Stored() {
    CSyncGroupList list;
    CSyncGroup* pGroup = CreateGroup(list);
    pGroup->m_strName = "G";
    for (const char* szFolders : {"ab", "cd"}) {
        CSyncPair* pPair = CreatePair(*pGroup);
        pPair->m_strSource = std::string("/") + szFolders[0];
        pPair->m_strDestination = std::string("/") + szFolders[1];
        pPair->m_timeLastCopy = 1000;
    }
    return StoreGroupList(list);
}

CSyncGroupList Read(const std::string& bytes) {
    CSyncGroupList list;
    LoadGroupListBytes(bytes, list, {});
    return list;
}

CSyncPair& Pair(const CSyncGroupList& list, int32_t nPair) {
    return *PairAtIndex(*GroupAtIndex(list, 0), nPair);
}

using Change = std::function<void(CSyncGroupList&)>;

void Ran(CSyncGroupList& list) {
    Pair(list, 1).m_timeLastCopy = 2000;
    Pair(list, 1).m_nFilesCopied = 3;
}
void Edited(CSyncGroupList& list) {
    Pair(list, 0).m_strExclude = ".tmp";
}
void Added(CSyncGroupList& list) {
    CreateGroup(list)->m_strName = "Imported";
}
void Unchanged(CSyncGroupList&) {}

TEST(CListBaseline, TellsWhoChangedTheList) {
    struct Case {
        const char* szName;
        Change window;
        Change file;
        ListChange expected;
    };
    const Case cases[] = {
        {"nobody", Unchanged, Unchanged, ListChange::None},
        {"the window edited", Edited, Unchanged, ListChange::None},
        {"a runner ran a pair", Unchanged, Ran, ListChange::None},
        {"a runner ran, the window edited", Edited, Ran, ListChange::None},
        {"an import, the window untouched", Unchanged, Added, ListChange::Theirs},
        {"an import, the window only ran", Ran, Added, ListChange::Theirs},
        {"an import, the window edited", Edited, Added, ListChange::Both},
        {"both edited the same way", Edited, Edited, ListChange::None},
        {"another window renamed the group", Edited,
         [](CSyncGroupList& list) { GroupAtIndex(list, 0)->m_strName = "H"; }, ListChange::Both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const CListBaseline baseline(Stored());
        CSyncGroupList held = Read(Stored());
        CSyncGroupList file = Read(Stored());
        c.window(held);
        c.file(file);
        CSyncGroupList theirs;
        EXPECT_EQ(baseline.Compare(held, StoreGroupList(file), theirs), c.expected);
        if (c.expected == ListChange::Theirs || c.expected == ListChange::Both) {
            EXPECT_EQ(StoreGroupList(theirs), StoreGroupList(file));
        }
    }
}

TEST(CListBaseline, FilesThatAreGoneDamagedOrNewAtStart) {
    CSyncGroupList theirs;
    const CSyncGroupList held = Read(Stored());
    const CListBaseline read(Stored());
    // Gone or unreadable: nothing to take.
    EXPECT_EQ(read.Compare(held, std::nullopt, theirs), ListChange::None);
    std::string damaged = Stored();
    damaged.resize(damaged.size() - 3);
    EXPECT_EQ(read.Compare(held, damaged, theirs), ListChange::Unreadable);
    EXPECT_TRUE(theirs.IsEmpty());

    // There was no file at start: an import made one.
    const CListBaseline none;
    EXPECT_EQ(none.Compare(CSyncGroupList(), Stored(), theirs), ListChange::Theirs);
    EXPECT_EQ(theirs.GetCount(), 1);
    CSyncGroupList made;
    CreateGroup(made);
    EXPECT_EQ(none.Compare(made, Stored(), theirs), ListChange::Both);

    // A damaged file at start, the window untouched: its readable part was what it showed.
    const CListBaseline damagedAtStart(damaged);
    EXPECT_EQ(damagedAtStart.List().GetCount(), 1);
    EXPECT_EQ(damagedAtStart.Compare(Read(damaged), Stored(), theirs), ListChange::None);
    CSyncGroupList file = Read(Stored());
    Added(file);
    EXPECT_EQ(damagedAtStart.Compare(Read(damaged), StoreGroupList(file), theirs),
              ListChange::Theirs);
}

TEST(KeepWindowRuns, TheWindowsRunsPassToTheTakenList) {
    struct Case {
        const char* szName;
        CTime32 windowRan;  // 0: not run in the window
        CTime32 fileRan;    // 0: the file's pair as read
        CTime32 expected;
    };
    const Case cases[] = {
        {"only the file's", 0, 0, 1000},
        {"the window ran", 3000, 0, 3000},
        {"both, the window later", 3000, 2000, 3000},
        {"both, the file later", 2000, 3000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const CListBaseline baseline(Stored());
        CSyncGroupList held = Read(Stored());
        CSyncGroupList theirs = Read(Stored());
        if (c.windowRan != 0) {
            Pair(held, 1).m_timeLastCopy = c.windowRan;
        }
        if (c.fileRan != 0) {
            Pair(theirs, 1).m_timeLastCopy = c.fileRan;
        }
        // The file's list has a pair more; the window never read it.
        CSyncPair* pNew = CreatePair(*GroupAtIndex(theirs, 0));
        pNew->m_strSource = "/new";
        KeepWindowRuns(theirs, held, baseline.List());
        EXPECT_EQ(Pair(theirs, 1).m_timeLastCopy, c.expected);
        EXPECT_EQ(Pair(theirs, 0).m_timeLastCopy, 1000u);
        EXPECT_EQ(Pair(theirs, 2).m_timeLastCopy, 0u);
    }
}

TEST(SetOriginsToPlaces, EachPairIsWhereItIs) {
    CSyncGroupList list = Read(Stored());
    CreatePair(*CreateGroup(list));
    SetOriginsToPlaces(list);
    EXPECT_EQ(Pair(list, 1).m_origin.nPair, 1);
    EXPECT_EQ(GroupAtIndex(list, 1)->m_listPairs.GetAt(0)->m_origin.nGroup, 1);
}

}  // namespace
