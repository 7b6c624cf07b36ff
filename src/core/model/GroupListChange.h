// SPDX-License-Identifier: GPL-3.0-or-later
// What changed in the group list file while the window held the list: an import, another
// program, a runner. The window keeps the file as it last read or wrote it (the baseline)
// and compares both the file and its own list with it. Last-copy dates and run figures are
// no change here: runs of either side are merged (see GroupListMerge.h).
#pragma once

#include <optional>
#include <string>

#include "SyncGroup.h"

// Whether two lists hold the same groups and pairs with the same names, folders, exclude
// texts and options; last-copy dates and run figures aside.
bool SameApartFromRuns(const CSyncGroupList& a, const CSyncGroupList& b);

enum class ListChange {
    None,        // the file holds the baseline's list (runs aside), or holds no list at all
    Theirs,      // only the file's list changed: the window takes it
    Both,        // the file's list and the window's changed: the user chooses
    Unreadable,  // the file changed into something that cannot be read as a list
};

// The file as the window last read or wrote it.
class CListBaseline {
public:
    // bytes: the file's content; nullopt when there was no file to read.
    explicit CListBaseline(std::optional<std::string> bytes = std::nullopt);

    const std::optional<std::string>& Bytes() const { return m_bytes; }
    // What could be read of it, each pair with its place there (m_origin).
    const CSyncGroupList& List() const { return m_list; }

    // Compares the file's content now (nullopt: not there, or not readable) and the window's
    // list with the baseline. When the file holds a readable list, theirs receives it.
    ListChange Compare(const CSyncGroupList& held, const std::optional<std::string>& now,
                       CSyncGroupList& theirs) const;

private:
    std::optional<std::string> m_bytes;
    CSyncGroupList m_list;
};

// Gives each pair its own place as its origin, for a list that has just been written.
void SetOriginsToPlaces(CSyncGroupList& list);

// The window takes the file's list (theirs) in place of its own (held) and keeps its own runs:
// each pair that the window ran since the baseline is found in theirs (by its place there and
// its folders) and passes its last-copy date and figures on, unless the file's pair has a
// later run of its own.
void KeepWindowRuns(CSyncGroupList& theirs, const CSyncGroupList& held,
                    const CSyncGroupList& baseline);
