// SPDX-License-Identifier: GPL-3.0-or-later
// What a mirror run adds to its plan, nothing written: the destination entries that the
// source no longer has, found as the walk passes each folder, and the new files that such an
// entry can become by a rename. What could take too much away is held back: nothing is
// removed below a source folder that could not be read whole, where a source folder is
// empty while its destination holds files (an unmounted disk looks like that), nor anything
// at all where the run would remove most of the destination's files, unless the user says so.
#pragma once

#include <string>
#include <vector>

#include "CopyPlan.h"
#include "FolderPath.h"
#include "RunTypes.h"
#include "Walk.h"

class CMirrorPlanner {
public:
    CMirrorPlanner(const CRunDirection& direction, RunContext& context, IReadFileTree& read)
        : m_direction(direction), m_context(context), m_read(read) {}

    // A folder the walk read (bReadWhole: to its end): the entries of its destination folder
    // that none of the source's lands on become removals, in walk order.
    void AtFolder(const CFolderHandles& folder, const std::vector<CDirEntry>& sourceEntries,
                  bool bReadWhole, CStepOutcome& step);
    // Once the walk is done: the plan's new files that a removed file of the same size and
    // time may become (the run compares their bytes before it moves one), then the check of
    // how much the run would remove. The removals and moves go into the plan.
    void Finish(CCopyPlan& plan, CStepOutcome& step);

private:
    // A file that a removal takes away: a move may take it to a new name instead.
    struct CRemovedFile {
        uint32_t nRemoval = 0;
        std::string strBelow;
        CFileStatus status;
    };

    bool AddRemoval(const CFolderHandles& folder, const CDirEntry& entry, CStepOutcome& step);
    bool ListRemovedFolder(const CPathAt& at, const std::string& strRelative,
                           const std::string& strBelow, CPlannedRemoval& removal, int32_t& nError);
    bool Excluded(const std::string& strRelative) const;
    bool MayEmpty(const std::string& strSource, CStepOutcome& step);
    bool MayRemove(uint64_t nRemove, CStepOutcome& step);
    void FindMoves(CCopyPlan& plan);
    void FindFolderMoves(CCopyPlan& plan);

    const CRunDirection& m_direction;
    RunContext& m_context;
    IReadFileTree& m_read;
    std::vector<CPlannedRemoval> m_removals;
    std::vector<CRemovedFile> m_removedFiles;
    uint64_t m_nDestinationFiles = 0;  // files in the destination folders the walk passed
    int m_nEmptyAnswer = -1;           // the user's answer about empty source folders
};
