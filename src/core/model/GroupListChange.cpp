// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupListChange.h"

#include <tuple>
#include <vector>

#include "GroupListFile.h"
#include "GroupListMerge.h"

namespace {

auto Settings(const CSyncPair& pair) {
    // std::tie holds references, so comparing two of these compares all eight settings; run
    // figures are not among them.
    return std::tie(pair.m_strSource, pair.m_strDestination, pair.m_strExclude, pair.m_bSubFolders,
                    pair.m_bCheckDestDate, pair.m_bOnlyNewer, pair.m_bOverwriteRHS,
                    pair.m_bBothWays);
}

bool SameGroup(const CSyncGroup& a, const CSyncGroup& b) {
    // Pairs are compared by position, so the same pairs in another order make the groups differ.
    if (a.m_strName != b.m_strName || a.m_listPairs.GetCount() != b.m_listPairs.GetCount()) {
        return false;
    }
    for (int32_t i = 0; i < a.m_listPairs.GetCount(); ++i) {
        if (Settings(*a.m_listPairs.GetAt(i)) != Settings(*b.m_listPairs.GetAt(i))) {
            return false;
        }
    }
    return true;
}

const CSyncPair* PairAtOrigin(const CSyncGroupList& list, CPairOrigin origin) {
    // Null when no group is found at the origin's group index; else what PairAtIndex gives for its
    // pair index.
    const CSyncGroup* pGroup = GroupAtIndex(list, origin.nGroup);
    return pGroup != nullptr ? PairAtIndex(*pGroup, origin.nPair) : nullptr;
}

}  // namespace

bool SameApartFromRuns(const CSyncGroupList& a, const CSyncGroupList& b) {
    if (a.GetCount() != b.GetCount()) {
        return false;
    }
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        if (!SameGroup(*a.GetAt(i), *b.GetAt(i))) {
            return false;
        }
    }
    return true;
}

CListBaseline::CListBaseline(std::optional<std::string> bytes) : m_bytes(std::move(bytes)) {
    // m_bytes is kept for the byte comparison in Compare and m_list for the comparisons by
    // settings; without bytes m_list stays empty.
    if (m_bytes) {
        // A damaged file gives the groups read before the damage, as the window showed them.
        LoadGroupListBytes(*m_bytes, m_list, {});
    }
}

ListChange CListBaseline::Compare(const CSyncGroupList& held, const std::optional<std::string>& now,
                                  CSyncGroupList& theirs) const {
    // A list that has gone, or that cannot be opened, offers nothing to take: the save
    // writes the window's list as before.
    if (!now || now == m_bytes) {
        // Identical bytes, or no file now, count as no change.
        return ListChange::None;
    }
    theirs = CSyncGroupList();
    if (LoadGroupListBytes(*now, theirs, {}) != LoadOutcome::Loaded) {
        // Cleared again so a failed load hands the caller no half-read list.
        theirs = CSyncGroupList();
        return ListChange::Unreadable;
    }
    // A runner's figures, or the same edit made on both sides: the save merges the runs.
    if (SameApartFromRuns(theirs, m_list) || SameApartFromRuns(theirs, held)) {
        return ListChange::None;
    }
    // Only the file changed since the baseline gives Theirs; the window's list changed too gives
    // Both.
    return SameApartFromRuns(held, m_list) ? ListChange::Theirs : ListChange::Both;
}

void SetOriginsToPlaces(CSyncGroupList& list) {
    int32_t nGroup = 0;
    for (CSyncGroup& group : list) {
        int32_t nPair = 0;
        for (CSyncPair& pair : group.m_listPairs) {
            // Each pair gets its present place: the second pair of the third group becomes {2, 1}.
            pair.m_origin = {nGroup, nPair++};
        }
        ++nGroup;
    }
}

void KeepWindowRuns(CSyncGroupList& theirs, const CSyncGroupList& held,
                    const CSyncGroupList& baseline) {
    // Pairs of theirs already matched, so no two window pairs take the same one.
    std::vector<const CSyncPair*> taken;
    for (const CSyncGroup& group : held) {
        for (const CSyncPair& pair : group.m_listPairs) {
            const CSyncPair* pRead = PairAtOrigin(baseline, pair.m_origin);
            if (pRead == nullptr || SameRunFigures(pair, *pRead)) {
                continue;  // made in the window, or not run there
            }
            CSyncPair* pTheirs = FindPairAgain(theirs, pair.m_origin, pRead->m_strSource,
                                               pRead->m_strDestination, taken);
            if (pTheirs == nullptr) {
                continue;
            }
            taken.push_back(pTheirs);
            const bool bTheyRan = !SameRunFigures(*pTheirs, *pRead);
            // The window's figures win when theirs did not run since the baseline, or when the
            // window's last copy is as new or newer; else their figures stay.
            if (!bTheyRan || pair.m_timeLastCopy >= pTheirs->m_timeLastCopy) {
                CopyRunFigures(pair, *pTheirs);
            }
        }
    }
}
