// SPDX-License-Identifier: GPL-3.0-or-later
// The plan carried out: what it needs checked before the first byte (the room on the
// destination), then its folders made and its files copied, in the order the walk met them,
// through the pipeline. Each folder is opened again the way the walk reached it, one name at
// a time, and must be the folder the walk saw.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "DisplayText.h"
#include "PairRun.h"
#include "SyncRun.h"
#include "SyncText.h"
#include "SyncWindows.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What a run leaves free on a file system besides what it needs: 1% of its size, at most
// 64 MiB, so that a full disk does not stop the run at its last files.
constexpr uint64_t kMostMargin = 64 * kMiB;

}  // namespace

void CCopyPlan::AddCopy(const CPlannedCopy& copy) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::Copy;
    action.bDestinationFound = copy.bDestinationFound;
    action.nDestinationAttribute = copy.nDestinationAttribute;
    action.decision = copy.decision;
    action.nFolder = copy.nFolder;
    action.nNameOffset = static_cast<uint32_t>(names.size());
    action.nNameLength = static_cast<uint32_t>(copy.strName.size());
    action.nSize = copy.nSize;
    names += copy.strName;
    actions.push_back(action);
    ++nFiles;
    nBytes += copy.nSize;
}

void CCopyPlan::AddRename(const CPlannedRename& rename) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::RenameCase;
    action.nFolder = rename.nFolder;
    action.nNameOffset = static_cast<uint32_t>(names.size());
    action.nNameLength = static_cast<uint32_t>(rename.strNew.size());
    action.nOldNameLength = static_cast<uint32_t>(rename.strOld.size());
    action.nRenamedFolder = rename.nRenamedFolder;
    names += rename.strNew;
    names += rename.strOld;
    actions.push_back(action);
}

void CCopyPlan::AddMakeFolder(uint32_t nFolder) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::MakeFolder;
    action.nFolder = nFolder;
    actions.push_back(action);
}

// Whether each device of the destination side has room for what the plan puts on it: what
// it copies there, less what replacing frees, and a margin. Where one has not, the oldest
// replaced versions on it make room first. False, with an error line for each device that
// still lacks room: nothing is copied then.
bool CPairRun::HasRoomFor(const CSyncRun& run, CStepOutcome& step) {
    bool bRoom = true;
    for (const auto& [nDevice, pDevice] : run.devices) {
        const CDestinationDevice& device = *pDevice;
        if (device.nRoomTaken <= device.nRoomFreed) {
            continue;
        }
        uint64_t nFree = 0;
        uint64_t nTotal = 0;
        // Unknown (some FUSE file systems tell nothing): the copies say it if it fills up.
        if (!FreeSpaceOn(run, device, nFree, nTotal) || nTotal == 0) {
            continue;
        }
        const uint64_t nNeeded =
            device.nRoomTaken - device.nRoomFreed + std::min(kMostMargin, nTotal / 100);
        if (nNeeded <= nFree || MakeRoomFromVersions(device, nNeeded, nFree, step)) {
            continue;
        }
        const bool bTop = &device == run.path.front()->handles->pDevice;
        step.Error("ERROR: Not enough free space on the destination: the run needs " +
                   FormatBytes(static_cast<double>(nNeeded)) + ", " +
                   FormatBytes(static_cast<double>(nFree)) + " is free:" +
                   (bTop || !device.root ? m_pair.m_strDestination : device.root->strDestination));
        bRoom = false;
    }
    return bRoom;
}

// The room on a device of the destination side; for the destination's own device, on its
// parent's where the run is still to make the destination.
bool CPairRun::FreeSpaceOn(const CSyncRun& run, const CDestinationDevice& device, uint64_t& nFree,
                           uint64_t& nTotal) {
    if (device.root && device.root->destination.Valid()) {
        return m_planning.FreeSpace(device.root->destination.Get(), nFree, nTotal);
    }
    if (&device != run.path.front()->handles->pDevice) {
        return false;
    }
    const std::string strParent = posix::FolderOf(m_pair.m_strDestination);
    const posix::FileDescriptor parent(m_planning.OpenFolder(CPathAt::Whole(strParent), true));
    return parent.Valid() && m_planning.FreeSpace(parent.Get(), nFree, nTotal);
}

// Makes the folders and copies the files of the plan, in its order. The walk's top folders
// serve again; every other folder is opened anew.
void CPairRun::CarryOut(CSyncRun& run) {
    const CCopyPlan& plan = run.copyPlan;
    m_carried.clear();
    m_carried.push_back({0, run.path.front()->handles, false});
    for (const CPlannedAction& action : plan.actions) {
        if (Cancelled()) {
            break;
        }
        CStepOutcome step;
        const CFolderHandles* pFolder = EnterPlanned(run, action.nFolder, step);
        if (action.kind == CPlannedAction::Kind::RenameCase && pFolder != nullptr &&
            RenameCase(*pFolder, plan.OldNameOf(action), plan.NameOf(action), step) &&
            action.nRenamedFolder != kNoFolder) {
            // FUSE file systems may number a renamed folder anew: it is known by its new name.
            const std::string strNew(plan.NameOf(action));
            const posix::FileDescriptor renamed(m_platform.OpenFolder(
                {pFolder->destination.Get(), strNew.c_str(), pFolder->strDestination}, false));
            if (renamed.Valid()) {
                run.copyPlan.folders[action.nRenamedFolder].destination =
                    IdentityOf(renamed.Get(), pFolder->strDestination + "/" + strNew);
            }
        }
        if (action.kind != CPlannedAction::Kind::Copy || pFolder == nullptr) {
            run.pipeline->AddDone(step);
        } else {
            run.pipeline->AddFile(m_carried.back().handles, std::string(plan.NameOf(action)), step,
                                  &action);
        }
    }
    m_carried.clear();
}

// Gives a destination entry the source's letter case. Some file systems (FAT through FUSE)
// refuse a rename to the same name in other case: there it goes through a passing name.
bool CPairRun::RenameCase(const CFolderHandles& folder, std::string_view oldName,
                          std::string_view newName, CStepOutcome& step) {
    const std::string strOld(oldName);
    const std::string strNew(newName);
    const std::string strOldPath = folder.strDestination + "/" + strOld;
    const std::string strNewPath = folder.strDestination + "/" + strNew;
    const int fd = folder.destination.Get();
    bool bRenamed =
        folder.nDestinationError == 0 &&
        m_platform.RenameAt({fd, strOld.c_str(), strOldPath}, {fd, strNew.c_str(), strNewPath});
    int32_t nError = bRenamed ? 0 : m_platform.GetLastError();
    if (!bRenamed && folder.nDestinationError == 0) {
        const std::string strPassing = ".folvex-case-" + std::to_string(folder.nPlanFolder);
        const std::string strPassingPath = folder.strDestination + "/" + strPassing;
        if (m_platform.RenameAt({fd, strOld.c_str(), strOldPath},
                                {fd, strPassing.c_str(), strPassingPath})) {
            bRenamed = m_platform.RenameAt({fd, strPassing.c_str(), strPassingPath},
                                           {fd, strNew.c_str(), strNewPath});
            if (!bRenamed) {
                nError = m_platform.GetLastError();
                m_platform.RenameAt({fd, strPassing.c_str(), strPassingPath},
                                    {fd, strOld.c_str(), strOldPath});
            }
        }
    }
    if (!bRenamed) {
        step.Error(WithReason("ERROR: Couldn't rename (letter case):" + strOldPath,
                              folder.nDestinationError != 0 ? folder.nDestinationError : nError));
        return false;
    }
    NoteWrite(folder);
    step.Line("Renamed (letter case): " + strOldPath + " -> " + strNewPath);
    return true;
}

// Opens the folders from the top down to a planned one, as far as they are not open yet,
// making its destination folder where the plan says so; the folder, or none when it cannot
// be had (the lines say why).
const CFolderHandles* CPairRun::EnterPlanned(CSyncRun& run, uint32_t nFolder, CStepOutcome& step) {
    const CCopyPlan& plan = run.copyPlan;
    std::vector<uint32_t> chain;  // the folder, then the ones above it
    for (uint32_t n = nFolder; n != kNoFolder; n = plan.folders[n].nParent) {
        chain.push_back(n);
    }
    std::reverse(chain.begin(), chain.end());
    size_t nSame = 0;
    while (nSame < chain.size() && nSame < m_carried.size() &&
           m_carried[nSame].nFolder == chain[nSame]) {
        ++nSame;
    }
    m_carried.resize(nSame);
    for (size_t k = nSame; k <= chain.size(); ++k) {
        if (m_carried.back().bFailed) {
            return nullptr;
        }
        // A level above the deepest ones let its descriptors go: open it again first.
        if (!m_carried.back().handles->source.Valid() &&
            plan.folders[m_carried.back().nFolder].bSourceRead) {
            Reacquire(run, step);
            if (m_carried.back().bFailed) {
                return nullptr;
            }
        }
        if (k == chain.size()) {
            break;
        }
        // Few enough folders in flight that their descriptors cannot run out.
        if (run.nOpenFolders.load() >= run.nMaxOpenFolders) {
            run.pipeline->Finish();
        }
        m_carried.push_back(OpenPlanned(run, chain[k], *m_carried.back().handles, step));
        // Only the deepest levels (and the top) keep their descriptors.
        const size_t nDepth = m_carried.size();
        if (nDepth > run.nHeldLevels + 1) {
            CarriedFolder& released = m_carried[nDepth - run.nHeldLevels - 1];
            released.handles = released.handles->WithoutDescriptors();
        }
    }
    if (nFolder == 0 && plan.folders[0].bDestinationAbsent && !m_bTopMade) {
        MakeTopDestination(run, step);
    }
    return m_carried.back().bFailed ? nullptr : m_carried.back().handles.get();
}

// One level below the deepest open one: its source folder opened again the way the walk
// reached it, and its destination folder opened, or made where the plan says so.
CPairRun::CarriedFolder CPairRun::OpenPlanned(CSyncRun& run, uint32_t nFolder,
                                              const CFolderHandles& above, CStepOutcome& step) {
    IPlatform& platform = m_platform;
    CPlannedFolder& planned = run.copyPlan.folders[nFolder];
    auto handles = std::make_shared<CFolderHandles>();
    handles->strSource = above.strSource + "/" + planned.strName;
    handles->strDestination = above.strDestination + "/" + planned.strName;
    handles->nPlanFolder = nFolder;
    handles->pDevice = planned.pDevice != nullptr ? planned.pDevice : above.pDevice;
    CarriedFolder carried{nFolder, handles, false};
    if (planned.bSourceRead) {
        handles->source.Reset(
            platform.OpenFolder({above.source.Get(), planned.strName.c_str(), handles->strSource},
                                planned.bReachedByLink));
        if (!handles->source.Valid() ||
            IdentityOf(handles->source.Get(), handles->strSource) != planned.source) {
            step.Error(WithReason("ERROR: Couldn't read folder:" + handles->strSource,
                                  handles->source.Valid() ? ENOENT : platform.GetLastError()));
            carried.bFailed = true;
            return carried;
        }
    }
    if (planned.nDestinationError != 0 || above.nDestinationError != 0) {
        handles->nDestinationError =
            planned.nDestinationError != 0 ? planned.nDestinationError : above.nDestinationError;
    } else if (!OpenDestinationSubFolderAgain(above, planned, *handles, step)) {
        carried.bFailed = true;
        return carried;
    }
    handles->CountIn(run.nOpenFolders);
    return carried;
}

// The destination folder of a planned level: made when the plan says it is missing (once),
// else opened, never through a link, and checked to be the folder the walk saw.
bool CPairRun::OpenDestinationSubFolderAgain(const CFolderHandles& above, CPlannedFolder& planned,
                                             CFolderHandles& child, CStepOutcome& step) {
    if (planned.bDestinationAbsent) {
        const bool bMade =
            OpenDestinationSubFolder(m_platform, above, planned.strName, child, step);
        planned.bDestinationAbsent = false;
        planned.destination = child.destination.Valid()
                                  ? IdentityOf(child.destination.Get(), child.strDestination)
                                  : CFolderIdentity{};
        planned.nDestinationError = child.nDestinationError;
        return bMade;
    }
    child.destination.Reset(m_platform.OpenFolder(
        {above.destination.Get(), planned.strName.c_str(), child.strDestination}, false));
    if (!child.destination.Valid()) {
        child.nDestinationError = m_platform.GetLastError();
    } else if (IdentityOf(child.destination.Get(), child.strDestination) != planned.destination) {
        // Another folder stands where the walk saw this one: nothing is written below it.
        child.destination.Close();
        child.nDestinationError = ENOENT;
    }
    return true;
}

// The level whose descriptors went opened again, and those between it and the nearest one
// that kept them, each through the one above it.
void CPairRun::Reacquire(CSyncRun& run, CStepOutcome& step) {
    size_t nHeld = m_carried.size() - 1;
    while (nHeld > 0 && !m_carried[nHeld].handles->source.Valid()) {
        --nHeld;  // the top keeps its descriptors
    }
    for (size_t k = nHeld + 1; k < m_carried.size(); ++k) {
        m_carried[k] = OpenPlanned(run, m_carried[k].nFolder, *m_carried[k - 1].handles, step);
        if (m_carried[k].bFailed) {
            m_carried.resize(k + 1);
            return;
        }
    }
}

// Makes the destination folder itself, which the plan found missing; its file system is
// then known for what it is.
void CPairRun::MakeTopDestination(CSyncRun& run, CStepOutcome& step) {
    m_bTopMade = true;
    CFolderHandles& top = *m_carried.front().handles;
    const CPathAt at = CPathAt::Whole(m_pair.m_strDestination);
    // One level: a missing parent is not made, and every copy then fails.
    if (m_platform.CreateDirectory(at)) {
        top.bDestinationIsNew = true;
    } else if (m_platform.GetLastError() != EEXIST) {
        top.nDestinationError = m_platform.GetLastError();
        return;
    }
    top.destination.Reset(m_platform.OpenFolder(at, true));
    if (!top.destination.Valid()) {
        top.nDestinationError = m_platform.GetLastError();
        return;
    }
    top.bDestinationAbsent = false;
    top.pDevice = nullptr;
    KnowDestinationFolder(run, m_carried.front().handles, nullptr, step);
    run.destination = top.destinationIdentity;
    NoteWrite(top);
}
