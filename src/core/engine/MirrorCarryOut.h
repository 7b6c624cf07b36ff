// SPDX-License-Identifier: GPL-3.0-or-later
// A mirror's moves and removals carried out. A move renames a removed file to a new file's
// name, once its bytes prove to be the source's. A removal moves the entry into the run's
// versions folder (a folder whole, by one rename), so that it is undone by moving it back and
// goes with the run's other versions; where no versions are kept it is deleted. Folders are
// reached from the destination's top one name at a time, never through a link nor onto
// another mount, and must be the folders the plan saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "CopyPlan.h"
#include "FolderPath.h"
#include "RunTypes.h"
#include "VersionsPolicy.h"

class CMirrorCarryOut {
public:
    CMirrorCarryOut(IFileTree& tree, CVersionsPolicy& versions, CCopyPlan& plan,
                    const CFolderHandles& top)
        : m_tree(tree), m_versions(versions), m_plan(plan), m_top(top) {}

    // The plan's move for a new file, by the worker that would copy it: true when the
    // removed file now has the new name; false when it was not moved (the file is copied).
    bool Move(const CPlannedAction& action, const CFolderHandles& folder,
              const std::string& strName, CStepOutcome& step);
    // Whether a folder move of the plan already brought the file of a move.
    bool MovedWithFolder(const CPlannedAction& action) const {
        const uint32_t nWhole = m_plan.folders[action.nFolder].nWholeMove;
        return nWhole != UINT32_MAX && m_plan.folders[nWhole].bMovedWhole;
    }
    // The plan's move of a removed folder to the new folder nFolder, which the carry-out is
    // about to make below above: true, with child's destination open, when every file of it
    // proved to hold the source's bytes and the folder now has the new name.
    bool MoveFolder(uint32_t nFolder, const CFolderHandles& above, CFolderHandles& child,
                    CStepOutcome& step);
    // Every removal, in walk order, until a cancel request.
    void RemoveAll(const CancelToken& cancel, CStepOutcome& step);

    uint64_t Moved() const { return m_nMoved.load(); }
    uint64_t Removed() const { return m_nRemoved; }

    // "<destination>/a/old.txt": where a move takes its file from.
    static std::string MoveFromPath(const CCopyPlan& plan, const std::string& strTop,
                                    const CMoveFrom& from);

private:
    std::error_code OpenPlanned(uint32_t nFolder, CFolder& folder, std::string& strPath);
    bool SameAsSource(int fdOld, const std::string& strOld, int fdSource,
                      const std::string& strSource, const CMoveFrom& from);
    void Remove(const CPlannedRemoval& removal, CStepOutcome& step);
    std::error_code MoveInto(const CPathAt& at, bool bFolder, const CFolderHandles& holder,
                             std::string& strKeptAt);
    std::error_code MoveTreeInto(const CPathAt& at, int fdKeep, const std::string& strKeepPath);

    IFileTree& m_tree;
    CVersionsPolicy& m_versions;
    CCopyPlan& m_plan;
    const CFolderHandles& m_top;
    std::atomic<uint64_t> m_nMoved{0};
    uint64_t m_nRemoved = 0;
};
