// SPDX-License-Identifier: GPL-3.0-or-later
#include "MirrorPlan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "DestinationDevices.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// Below this many files a run may remove them all; above it, at most half of the
// destination's files unless the user says so.
constexpr uint64_t kFewFiles = 20;
constexpr int64_t kSecondNs = 1'000'000'000;

// Folvex's own entries, and those of its copies and renames under way, are never removed.
bool IsOwnEntry(const std::string& strName, bool bPartTop, bool bIgnoresCase) {
    return IsCopyTempName(strName) || strName.starts_with(".folvex-case-") ||
           (bPartTop &&
            (IsOwnFolderName(strName, bIgnoresCase) || strName.starts_with(".folvex-manifest")));
}

// Whether two modification times are the same as far as the destination keeps them.
bool SameTime(const CFileStatus& a, const CFileStatus& b, int64_t nStepNs) {
    if ((a.m_mtimeNs == 0 || b.m_mtimeNs == 0) && nStepNs < kSecondNs) {
        nStepNs = kSecondNs;
    }
    const int64_t nApart = (a.m_mtime - b.m_mtime) * kSecondNs + (a.m_mtimeNs - b.m_mtimeNs);
    return std::llabs(nApart) < std::max<int64_t>(nStepNs, 1);
}

bool SameFolded(std::string_view a, std::string_view b) {
    std::string strA(a);
    std::string strB(b);
    FoldCase(strA);
    FoldCase(strB);
    return strA == strB;
}

}  // namespace

void CMirrorPlanner::AtFolder(const CFolderHandles& folder,
                              const std::vector<CDirEntry>& sourceEntries, bool bReadWhole,
                              CStepOutcome& step) {
    if (!bReadWhole || folder.nDestinationError != 0 || folder.bDestinationAbsent ||
        folder.bDestinationEmpty || folder.bDestinationIsNew || !folder.destination.Valid()) {
        return;
    }
    std::vector<CDirEntry> entries;
    CFolder reading;
    std::error_code error =
        m_read.OpenFolder({folder.destination.Get(), ".", folder.strDestination}, false, reading);
    if (!error) {
        error = m_read.ReadFolder(reading.Get(), folder.strDestination, entries);
    }
    if (error) {
        step.Error(
            WithReason("ERROR: Couldn't read folder:" + folder.strDestination, error.value()) +
            "; nothing removed there");
        return;
    }
    const bool bIgnoresCase = folder.Traits().bIgnoresCase;
    const auto folded = [bIgnoresCase](std::string strName) {
        if (bIgnoresCase) {
            FoldCase(strName);
        }
        return strName;
    };
    std::unordered_set<std::string> sourceNames;
    for (const CDirEntry& entry : sourceEntries) {
        sourceNames.insert(folded(entry.m_strName));
    }
    std::vector<const CDirEntry*> missing;
    for (const CDirEntry& entry : entries) {
        if (IsOwnEntry(entry.m_strName, folder.bDestinationPartTop, bIgnoresCase)) {
            continue;  // neither removed nor counted
        }
        if (!entry.m_bIsDirectory) {
            ++m_nDestinationFiles;
        }
        if (sourceNames.count(folded(entry.m_strName)) != 0 ||
            (entry.m_bIsDirectory && !m_direction.bSubFolders)) {
            continue;
        }
        // An exclude added after a run is no removal: what it names stays.
        const std::string strRelative(
            RelativePart(folder.strSource + "/" + entry.m_strName, m_direction.strSource));
        if (!entry.m_bIsDirectory && Excluded(strRelative)) {
            continue;
        }
        missing.push_back(&entry);
    }
    if (missing.empty() || (sourceEntries.empty() && !MayEmpty(folder.strSource, step))) {
        return;
    }
    for (const CDirEntry* pEntry : missing) {
        AddRemoval(folder, *pEntry, step);
    }
}

bool CMirrorPlanner::Excluded(const std::string& strRelative) const {
    if (m_direction.strExclude.empty()) {
        return false;
    }
    std::string strFolded = strRelative;
    FoldCase(strFolded);
    return IsExcluded(strFolded, m_direction.strExclude);
}

// An empty source folder whose destination holds files is most likely an unmounted disk's
// mount point, or a folder emptied by mistake: its files are removed only where the user
// says so (once for the run).
bool CMirrorPlanner::MayEmpty(const std::string& strSource, CStepOutcome& step) {
    if (m_context.options.bAllowEmptySource) {
        return true;
    }
    if (m_nEmptyAnswer < 0) {
        m_nEmptyAnswer =
            !m_context.options.bDryRun && m_context.observer.AskEmptySource(m_direction.strSource);
    }
    if (m_nEmptyAnswer == 0) {
        step.Error("ERROR: Source folder is empty; nothing removed (is its disk mounted?):" +
                   strSource);
    }
    return m_nEmptyAnswer != 0;
}

// A destination entry becomes a removal: a file, or a folder whole, which must lie on the
// destination's mount and hold nothing that the exclude names.
bool CMirrorPlanner::AddRemoval(const CFolderHandles& folder, const CDirEntry& entry,
                                CStepOutcome& step) {
    CPlannedRemoval removal;
    removal.nFolder = folder.nPlanFolder;
    removal.strName = entry.m_strName;
    removal.bFolder = entry.m_bIsDirectory;
    const std::string strPath = folder.strDestination + "/" + entry.m_strName;
    const CPathAt at{folder.destination.Get(), entry.m_strName.c_str(), strPath};
    const auto nRemoval = static_cast<uint32_t>(m_removals.size());
    const size_t nFilesBefore = m_removedFiles.size();
    if (removal.bFolder) {
        const std::string strRelative(
            RelativePart(folder.strSource + "/" + entry.m_strName, m_direction.strSource));
        int32_t nError = 0;
        if (!ListRemovedFolder(at, strRelative, "", removal, nError)) {
            m_removedFiles.resize(nFilesBefore);
            if (nError == EXDEV) {
                step.Line("Not removed (another disk is mounted inside; it is left as it is):" +
                          strPath);
            } else if (nError == 0) {
                step.Line("Not removed (it holds excluded files):" + strPath);
            } else {
                step.Error(WithReason("ERROR: Couldn't read folder:" + strPath, nError) +
                           "; nothing removed there");
            }
            return false;
        }
    } else {
        CFileStatus status;
        removal.nFiles = 1;
        if (!m_read.Status(at, false, status)) {
            removal.nBytes = status.m_size64;
            if (status.m_kind == FileKind::Regular) {
                m_removedFiles.push_back({nRemoval, "", status});
                removal.nRegularFiles = 1;
            }
        }
    }
    m_nDestinationFiles += removal.bFolder ? removal.nFiles : 0;
    m_removals.push_back(std::move(removal));
    return true;
}

// What a removed folder holds, on its own mount only. False where it cannot be read whole,
// lies partly on another mount (nError EXDEV), or holds an excluded file (nError 0).
bool CMirrorPlanner::ListRemovedFolder(const CPathAt& at, const std::string& strRelative,
                                       const std::string& strBelow, CPlannedRemoval& removal,
                                       int32_t& nError) {
    CFolder folder;
    std::vector<CDirEntry> entries;
    std::error_code error = OpenOnSameMount(m_read, at, folder);
    if (!error) {
        error = m_read.ReadFolder(folder.Get(), at.strPath, entries);
    }
    if (error) {
        nError = error.value();
        return false;
    }
    const auto nRemoval = static_cast<uint32_t>(m_removals.size());
    for (const CDirEntry& entry : entries) {
        const std::string strPath = at.strPath + "/" + entry.m_strName;
        const std::string strInnerRelative = strRelative + "/" + entry.m_strName;
        const std::string strInnerBelow =
            strBelow.empty() ? entry.m_strName : strBelow + "/" + entry.m_strName;
        const CPathAt inner{folder.Get(), entry.m_strName.c_str(), strPath};
        if (entry.m_bIsDirectory) {
            removal.subfolders.push_back(strInnerBelow);
            if (!ListRemovedFolder(inner, strInnerRelative, strInnerBelow, removal, nError)) {
                return false;
            }
            continue;
        }
        if (Excluded(strInnerRelative)) {
            nError = 0;
            return false;
        }
        ++removal.nFiles;
        CFileStatus status;
        if (!m_read.Status(inner, false, status)) {
            removal.nBytes += status.m_size64;
            if (status.m_kind == FileKind::Regular) {
                m_removedFiles.push_back({nRemoval, strInnerBelow, status});
                ++removal.nRegularFiles;
            }
        }
    }
    return true;
}

void CMirrorPlanner::Finish(CCopyPlan& plan, CStepOutcome& step) {
    FindMoves(plan);
    FindFolderMoves(plan);
    uint64_t nRemove = 0;
    for (const CPlannedRemoval& removal : m_removals) {
        nRemove += removal.nFiles;
    }
    nRemove -= std::min<uint64_t>(nRemove, plan.moves.size());
    if (nRemove != 0 && !MayRemove(nRemove, step)) {
        m_removals.clear();
        plan.moves.clear();
        for (CPlannedAction& action : plan.actions) {
            action.nMove = UINT32_MAX;
        }
        for (CPlannedFolder& folder : plan.folders) {
            folder.nMovedFrom = folder.nWholeMove = UINT32_MAX;
        }
    }
    plan.removals = std::move(m_removals);
    m_removedFiles.clear();
}

// A new file of the plan and a removed file of the same size and time, on the same device,
// are most likely one file that was renamed or moved: the copy moves it where their bytes
// prove equal.
void CMirrorPlanner::FindMoves(CCopyPlan& plan) {
    std::unordered_multimap<uint64_t, size_t> bySize;
    for (size_t n = 0; n < m_removedFiles.size(); ++n) {
        if (m_removedFiles[n].status.m_size64 != 0) {
            bySize.emplace(m_removedFiles[n].status.m_size64, n);
        }
    }
    if (bySize.empty()) {
        return;
    }
    for (CPlannedAction& action : plan.actions) {
        if (action.kind != CPlannedAction::Kind::Copy || action.bDestinationFound) {
            continue;
        }
        const CDestinationDevice* pDevice = plan.DeviceOf(action.nFolder);
        CFileStatus source;
        source.m_mtime = action.source.nMtime;
        source.m_mtimeNs = action.source.nMtimeNs;
        // Of the removed files of that size and time, the one of the same name if there is
        // one (a renamed or moved folder keeps its files' names).
        const std::string_view name = plan.NameOf(action);
        const auto [first, last] = bySize.equal_range(action.nSize);
        auto chosen = last;
        int nChosenRank = -1;
        for (auto found = first; found != last; ++found) {
            const CRemovedFile& removed = m_removedFiles[found->second];
            const uint32_t nRemovalFolder = m_removals[removed.nRemoval].nFolder;
            if (pDevice == nullptr || plan.DeviceOf(nRemovalFolder) != pDevice ||
                !SameTime(source, removed.status, pDevice->traits.nTimeStepNs)) {
                continue;
            }
            const std::string_view removedName =
                removed.strBelow.empty()
                    ? std::string_view(m_removals[removed.nRemoval].strName)
                    : std::string_view(removed.strBelow).substr(removed.strBelow.rfind('/') + 1);
            // The same name first, then the same name in other letter case, then any.
            const int nRank = removedName == name ? 2 : SameFolded(removedName, name) ? 1 : 0;
            if (chosen == last || nRank > nChosenRank) {
                chosen = found;
                nChosenRank = nRank;
            }
            if (nRank == 2) {
                break;
            }
        }
        if (chosen != last) {
            const CRemovedFile& removed = m_removedFiles[chosen->second];
            action.nMove = static_cast<uint32_t>(plan.moves.size());
            plan.moves.push_back({removed.nRemoval, removed.strBelow, removed.status.m_size64,
                                  removed.status.m_mtime, removed.status.m_mtimeNs});
            bySize.erase(chosen);
        }
    }
}

// Whether the run may remove so many files: at most half of the destination's (or more
// where there are only a few) unless the user allows more, and never more than a limit the
// user set; else only where the user says so.
bool CMirrorPlanner::MayRemove(uint64_t nRemove, CStepOutcome& step) {
    const RunOptions& options = m_context.options;
    const bool bOverLimit = options.nMaxRemove != 0 && nRemove > options.nMaxRemove;
    const bool bMost =
        !options.bAllowMassRemove && nRemove > kFewFiles && nRemove * 2 > m_nDestinationFiles;
    if ((!bOverLimit && !bMost) ||
        (!options.bDryRun && m_context.observer.AskMassRemoval(m_direction.strDestination, nRemove,
                                                               m_nDestinationFiles))) {
        return true;
    }
    step.Error("ERROR: The run would remove " + std::to_string(nRemove) + " of " +
               std::to_string(m_nDestinationFiles) +
               " files from the destination; nothing removed:" + m_direction.strDestination);
    return false;
}

// A removed folder whose every file moves to the same path below one new folder, which then
// holds nothing else and the same folders, becomes that folder by one rename.
void CMirrorPlanner::FindFolderMoves(CCopyPlan& plan) {
    if (plan.moves.empty()) {
        return;
    }
    // Per removed folder: the new folder its moves all land in (kNoFolder: none yet;
    // kAmbiguous: not one), and how many of its files move.
    constexpr uint32_t kAmbiguous = kNoFolder - 1;
    std::vector<uint32_t> target(m_removals.size(), kNoFolder);
    std::vector<uint64_t> moved(m_removals.size(), 0);
    for (const CPlannedAction& action : plan.actions) {
        if (action.nMove == UINT32_MAX) {
            continue;
        }
        const CMoveFrom& from = plan.moves[action.nMove];
        uint32_t& nTarget = target[from.nRemoval];
        if (!m_removals[from.nRemoval].bFolder || nTarget == kAmbiguous) {
            continue;
        }
        // Up from the new file's folder, one level for each folder of the old path, names
        // equal all the way: that is where the removed folder would land.
        std::string_view below = from.strBelow;
        uint32_t nFolder = action.nFolder;
        bool bSame = plan.NameOf(action) == below.substr(below.rfind('/') + 1);
        for (size_t nSlash = below.rfind('/'); bSame && nSlash != std::string_view::npos;
             nSlash = below.rfind('/')) {
            below = below.substr(0, nSlash);
            bSame = plan.folders[nFolder].strName == below.substr(below.rfind('/') + 1) &&
                    plan.folders[nFolder].nParent != kNoFolder;
            nFolder = plan.folders[nFolder].nParent;
        }
        if (!bSame || (nTarget != kNoFolder && nTarget != nFolder)) {
            nTarget = kAmbiguous;
            continue;
        }
        nTarget = nFolder;
        ++moved[from.nRemoval];
    }
    for (uint32_t nRemoval = 0; nRemoval < m_removals.size(); ++nRemoval) {
        const CPlannedRemoval& removal = m_removals[nRemoval];
        const uint32_t nTarget = target[nRemoval];
        if (nTarget >= kAmbiguous || moved[nRemoval] != removal.nFiles ||
            removal.nRegularFiles != removal.nFiles || !plan.folders[nTarget].bDestinationAbsent ||
            plan.folders[nTarget].nParent == kNoFolder ||
            plan.folders[nTarget].nWholeMove != UINT32_MAX ||
            !plan.DeviceOf(nTarget)->traits.bRenamesFolders) {
            // (Some file systems, FAT through FUSE, lose what a renamed folder holds.)
            continue;
        }
        // The new folder's own folders, by their paths below it; and its files.
        std::vector<std::string> below(plan.folders.size());
        std::vector<bool> inside(plan.folders.size(), false);
        inside[nTarget] = true;
        std::vector<std::string> subfolders;
        for (uint32_t n = nTarget + 1; n < plan.folders.size(); ++n) {
            const uint32_t nParent = plan.folders[n].nParent;
            if (nParent != kNoFolder && inside[nParent]) {
                inside[n] = true;
                below[n] = nParent == nTarget ? plan.folders[n].strName
                                              : below[nParent] + "/" + plan.folders[n].strName;
                subfolders.push_back(below[n]);
            }
        }
        uint64_t nFiles = 0;
        bool bOnlyMoves = true;
        for (const CPlannedAction& action : plan.actions) {
            if (action.kind == CPlannedAction::Kind::Copy && inside[action.nFolder]) {
                ++nFiles;
                bOnlyMoves = bOnlyMoves && action.nMove != UINT32_MAX &&
                             plan.moves[action.nMove].nRemoval == nRemoval;
            }
        }
        std::vector<std::string> removedFolders = removal.subfolders;
        std::sort(removedFolders.begin(), removedFolders.end());
        std::sort(subfolders.begin(), subfolders.end());
        if (!bOnlyMoves || nFiles != removal.nFiles || subfolders != removedFolders) {
            continue;
        }
        plan.folders[nTarget].nMovedFrom = nRemoval;
        for (uint32_t n = nTarget; n < plan.folders.size(); ++n) {
            if (inside[n]) {
                plan.folders[n].nWholeMove = nTarget;
            }
        }
    }
}
