// SPDX-License-Identifier: GPL-3.0-or-later
#include "Walk.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "Manifest.h"
#include "MirrorPlan.h"
#include "SyncText.h"

namespace {

// What the worker's step builds for every file, kept per thread so that their buffers are
// reused from one file to the next instead of allocated for each.
struct DecideScratch {
    std::string strSourcePath;
    std::string strDestPath;
    CFileStatus sourceStatus;
    CFileStatus destStatus;
};
thread_local DecideScratch t_scratch;

}  // namespace

CWalk::CWalk(const CRunDirection& direction, RunContext& context, IReadFileTree& read,
             CDestinationDevices& devices, CCopyPlan& plan, CFolderPath& path)
    : m_direction(direction),
      m_context(context),
      m_read(read),
      m_devices(devices),
      m_plan(plan),
      m_path(path) {}

// The source folder, then the destination folder, so that a source that cannot be read
// leaves no new folder behind.
bool CWalk::OpenTop(CStepOutcome& step, bool& bRefused) {
    auto top = std::make_unique<CWalkLevel>();
    top->handles = std::make_shared<CFolderHandles>();
    CFolderHandles& handles = *top->handles;
    handles.strSource = m_direction.strSource;
    handles.strDestination = m_direction.strDestination;
    handles.bDestinationPartTop = true;
    const bool bOpened = OpenSourceFolder(*top, AT_FDCWD, step) && !Cancelled() &&
                         OpenTopDestination(handles, step, bRefused);
    if (!bOpened) {
        return false;
    }
    m_devices.Know(top->handles, nullptr, step);
    if (handles.bDestinationAbsent) {
        m_devices.KnowAbsent(handles, step);
    }
    m_destination = handles.destinationIdentity;
    ReadRotten(handles, step);
    PlanFolder(*top, kNoFolder, true, step);
    ReadSourceFolder(*top, step);
    handles.CountIn(m_path.OpenFolders());
    m_path.Push(std::move(top));
    return true;
}

// A destination folder that is missing after an earlier run filled it is not made again: its
// disk is most likely not mounted, and the copy would fill another one. One that may be made
// is noted in the plan, and made when the plan is carried out.
bool CWalk::OpenTopDestination(CFolderHandles& top, CStepOutcome& step, bool& bRefused) {
    const CPathAt at = CPathAt::Whole(m_direction.strDestination);
    std::error_code error = m_read.OpenFolder(at, true, top.destination);
    if (error.value() == ENOENT) {
        if (!m_direction.bMayCreateDestination) {
            step.Error("ERROR: Destination folder not found (is its disk mounted?):" +
                       m_direction.strDestination);
            bRefused = true;
            return false;
        }
        top.bDestinationAbsent = true;
        return true;
    }
    if (error.value() == ENOTDIR) {
        step.Error("ERROR: Destination is not a folder:" + m_direction.strDestination);
        return false;
    }
    if (error) {
        top.nDestinationError = error.value();
        return true;
    }
    // A destination made empty for a new backup: its files need not be asked for one by one.
    bool bEmpty = false;
    top.bDestinationEmpty = !m_read.IsFolderEmpty(top.destination.Get(), bEmpty) && bEmpty;
    if (!m_direction.bFoundFilesBefore || !top.bDestinationEmpty || MayFillEmptyDestination(step)) {
        return true;
    }
    bRefused = true;
    return false;
}

// What checks of the destination found rotten, from its manifest (only read: a dry run
// changes nothing); none where there is no manifest. Where the last run ended before it
// recorded its copies, a run keeps the manifest open to find the files it does not know.
void CWalk::ReadRotten(const CFolderHandles& top, CStepOutcome& step) {
    if (!top.destination.Valid() || top.bDestinationEmpty) {
        return;
    }
    std::string strError;
    auto pManifest =
        CManifest::Open(m_read, top.destination.Get(), CManifest::Mode::Read, strError);
    std::vector<std::string> paths;
    if (pManifest && pManifest->RotPaths(paths, strError)) {
        m_rotten.insert(paths.begin(), paths.end());
    }
    if (pManifest && !m_context.options.bDryRun && top.pDevice != nullptr &&
        pManifest->RunWasInterrupted()) {
        step.Line(
            "Note: the last run here ended before it recorded its copies; files the manifest "
            "does not know are read on both sides to record them, or copied again where they "
            "differ:" +
            top.strDestination);
        m_pRecorded = std::move(pManifest);
        m_pRecordedDevice = top.pDevice;
    }
}

// A file that is the same by size and time but that the manifest does not know as it is now,
// after a run that ended before it recorded its copies (which may have replaced files the
// manifest knew): recorded where both sides hold the same bytes. False where they differ:
// it is then copied again, the copy there kept as a version.
bool CWalk::RecordIfEqual(const CFolderHandles& folder, const std::string& strName,
                          std::string_view relative, const CFileStatus& source,
                          const CFileStatus& dest) const {
    const std::string strBelow(relative.substr(1));
    {
        std::lock_guard lock(m_recordedMutex);
        CManifestEntry entry;
        if (m_pRecorded->Find(strBelow, entry) &&
            MatchesEntry(dest, entry, folder.Traits().nTimeStepNs)) {
            return true;
        }
    }
    const std::string strSourcePath = folder.strSource + "/" + strName;
    const std::string strDestPath = folder.strDestination + "/" + strName;
    CFileStatus read;
    CContentHash sourceHash;
    CContentHash destHash;
    if (m_read.HashFile({folder.source.Get(), strName.c_str(), strSourcePath}, false, read,
                        sourceHash) ||
        read.m_size64 != source.m_size64 ||
        m_read.HashFile({folder.destination.Get(), strName.c_str(), strDestPath}, false, read,
                        destHash) ||
        read.m_size64 != dest.m_size64) {
        return true;  // not to be told now (a link, or a file that changes): left as it is
    }
    if (sourceHash != destHash) {
        return false;
    }
    CDestinationDevices::NoteRecorded(folder, strName, dest.m_size64,
                                      dest.m_mtime * 1'000'000'000 + dest.m_mtimeNs, sourceHash,
                                      m_context.system.Now());
    return true;
}

// An empty destination after an earlier run filled it is most likely a mount point whose
// disk is not mounted: copying everything again would fill the disk it lies on. The user is
// asked first, unless the run may fill it anyway.
bool CWalk::MayFillEmptyDestination(CStepOutcome& step) {
    if (m_context.options.bAllowEmptyDestination ||
        m_context.observer.AskEmptyDestination(m_direction.strDestination)) {
        return true;
    }
    step.Error(
        "ERROR: Destination folder is empty, although an earlier run copied files there (is its "
        "disk mounted?):" +
        m_direction.strDestination);
    return false;
}

// Shows the folder and opens it. False, with an error line, when it cannot be opened.
bool CWalk::OpenSourceFolder(CWalkLevel& folder, int fdParent, CStepOutcome& step) {
    CFolderHandles& handles = *folder.handles;
    m_context.observer.OnFolder(handles.strSource, handles.strDestination);
    const bool bTop = fdParent == AT_FDCWD;
    const CPathAt at{fdParent, bTop ? handles.strSource.c_str() : folder.strName.c_str(),
                     handles.strSource};
    CFileStatus status;
    std::error_code error = m_read.OpenFolder(at, bTop || folder.bReachedByLink, handles.source);
    if (!error) {
        error = m_read.Status({handles.source.Get(), "", handles.strSource}, true, status);
    }
    if (error) {
        step.Error(WithReason("ERROR: Couldn't read folder:" + handles.strSource, error.value()));
        return false;
    }
    folder.identity = {status.m_nDevice, status.m_nInode};
    return true;
}

// Notes in the plan a folder the walk met, and the making of its destination folder where
// there is none yet: before anything is copied into it, in walk order.
void CWalk::PlanFolder(const CWalkLevel& folder, uint32_t nParent, bool bSourceRead,
                       CStepOutcome& step) {
    CFolderHandles& handles = *folder.handles;
    CPlannedFolder planned;
    planned.nParent = nParent;
    planned.strName = folder.strName;
    planned.bReachedByLink = folder.bReachedByLink;
    planned.bSourceRead = bSourceRead;
    planned.source = folder.identity;
    planned.destination = handles.destinationIdentity;
    planned.bDestinationAbsent = handles.bDestinationAbsent;
    planned.nDestinationError = handles.nDestinationError;
    planned.pDevice = handles.pDevice;
    handles.nPlanFolder = static_cast<uint32_t>(m_plan.folders.size());
    m_plan.folders.push_back(std::move(planned));
    if (handles.bDestinationAbsent) {
        step.nMakeFolder = handles.nPlanFolder;
        step.nRoomTaken += handles.Traits().nBlockSize;
        step.pRoomDevice = handles.pDevice;
    }
}

// Reads the entries of an open folder; a reading that fails part-way keeps what it read and
// is an error.
void CWalk::ReadSourceFolder(CWalkLevel& folder, CStepOutcome& step) {
    const CFolderHandles& handles = *folder.handles;
    const std::error_code error =
        m_read.ReadFolder(handles.source.Get(), handles.strSource, folder.entries);
    if (error) {
        step.Error(WithReason("ERROR: Couldn't read folder:" + handles.strSource, error.value()));
    }
    if (handles.Traits().bIgnoresCase) {
        ReadDestinationNames(folder);
        FindCaseClashes(folder);
    }
    folder.bReadWhole = !error;
    if (m_pMirror != nullptr) {
        // Nothing is removed below a folder that could not be read to its end.
        bool bWhole = folder.bReadWhole;
        for (size_t n = 0; n < m_path.Depth() && bWhole; ++n) {
            bWhole = static_cast<const CWalkLevel&>(m_path.At(n)).bReadWhole;
        }
        m_pMirror->AtFolder(handles, folder.entries, bWhole, step);
    }
}

// The names the destination folder holds, as it holds them, by their folded form: what a
// source name lands on where letter case is ignored.
void CWalk::ReadDestinationNames(CWalkLevel& folder) {
    const CFolderHandles& handles = *folder.handles;
    if (!handles.destination.Valid() || handles.bDestinationIsNew) {
        return;
    }
    std::vector<CDirEntry> entries;
    CFolder reading;
    if (!m_read.OpenFolder({handles.destination.Get(), ".", handles.strDestination}, false,
                           reading)) {
        m_read.ReadFolder(reading.Get(), handles.strDestination, entries);
    }
    for (CDirEntry& entry : entries) {
        std::string strFolded = entry.m_strName;
        FoldCase(strFolded);
        folder.destinationNames.emplace(std::move(strFolded), std::move(entry.m_strName));
    }
}

// Where the destination holds a source name in other letter case only, the plan gives it the
// source's case first, so that the destination follows the source.
void CWalk::PlanCaseRename(const CWalkLevel& folder, const std::string& strName, bool bFolder,
                           CStepOutcome& step) const {
    if (folder.destinationNames.empty()) {
        return;
    }
    std::string strFolded = strName;
    FoldCase(strFolded);
    const auto found = folder.destinationNames.find(strFolded);
    if (found == folder.destinationNames.end() || found->second == strName) {
        return;
    }
    const CFolderHandles& handles = *folder.handles;
    if (bFolder && !handles.Traits().bRenamesFolders) {
        step.Line(
            "Letter case not changed (the destination's file system loses what a renamed "
            "folder holds):" +
            handles.strDestination + "/" + found->second);
        return;
    }
    step.renamed =
        CPlannedRename{handles.nPlanFolder, handles.strDestination, found->second, strName};
}

// Where the destination ignores letter case, names that differ only in case would land on one
// file. Of each such group one name is copied: the one the destination already holds as it
// is written, else the first the walk meets; the others are errors. Excluded names take no
// part.
void CWalk::FindCaseClashes(CWalkLevel& folder) const {
    std::unordered_map<std::string, std::vector<const std::string*>> groups;
    for (const CDirEntry& entry : folder.entries) {
        std::string strFolded = entry.m_strName;
        FoldCase(strFolded);
        groups[std::move(strFolded)].push_back(&entry.m_strName);
    }
    const CFolderHandles& handles = *folder.handles;
    for (auto& group : groups) {
        // A named key, not a structured binding: clang 14 cannot capture bindings in lambdas.
        const std::string& strFolded = group.first;
        std::vector<const std::string*>& names = group.second;
        if (names.size() < 2) {
            continue;
        }
        std::erase_if(names, [&](const std::string* pName) {
            std::string strRelative(
                RelativePart(handles.strSource + "/" + *pName, m_direction.strSource));
            FoldCase(strRelative);
            return IsExcluded(strRelative, m_direction.strExclude);
        });
        if (names.size() < 2) {
            continue;
        }
        const auto owner = std::find_if(names.begin(), names.end(), [&](const std::string* pName) {
            const auto held = folder.destinationNames.find(strFolded);
            return held != folder.destinationNames.end() && held->second == *pName;
        });
        const std::string* pOwner = owner != names.end() ? *owner : names.front();
        for (const std::string* pName : names) {
            if (pName != pOwner) {
                folder.caseClashes.insert(*pName);
            }
        }
    }
}

// The one decision's verdict on a name where it would land in the folder's destination.
FileVerdict CWalk::NameVerdict(const CWalkLevel& folder, const std::string& strName, bool bFolder,
                               const std::string& strSourcePath) const {
    std::string strFolded(RelativePart(strSourcePath, m_direction.strSource));
    FoldCase(strFolded);
    NameFacts facts;
    facts.name = strName;
    facts.relativeFolded = strFolded;
    facts.pTraits = &folder.handles->Traits();
    facts.bCaseClash = folder.caseClashes.count(strName) != 0;
    facts.bAtPartTop = folder.handles->bDestinationPartTop;
    facts.bFolder = bFolder;
    return DecideName(facts, m_direction.strExclude);
}

void CWalk::Run(CFilePipeline& pipeline) {
    m_pPipeline = &pipeline;
    const CFolderPath::Reopen reopen = [this](const CFolderHandles& above, CFolderLevel& level,
                                              CStepOutcome& step) {
        return Reopen(above, level, step);
    };
    while (!Cancelled()) {
        CWalkLevel& folder = Deepest();
        if (folder.Done()) {
            if (m_path.Depth() == 1) {
                return;
            }
            m_path.Pop();
            if (!Deepest().Held() && !Deepest().Done()) {
                CStepOutcome step;
                size_t nFailed = 0;
                if (!m_path.EnsureHeld(reopen, step, nFailed)) {
                    pipeline.AddDone(step);
                    for (size_t n = nFailed; n < m_path.Depth(); ++n) {
                        auto& level = static_cast<CWalkLevel&>(m_path.At(n));
                        level.nNext = level.entries.size();
                    }
                }
            }
            continue;
        }
        const CDirEntry& entry = folder.entries[folder.nNext++];
        if (IsPartTop() && IsOwnFolderName(entry.m_strName, false)) {
            // Folvex's own folders where a run the other way made them (the replaced versions,
            // the copies' temporary files) are never walked, nor counted; anywhere else such
            // a name is data.
            continue;
        }
        if (IsFolderEntry(folder, entry)) {
            if (m_direction.bSubFolders) {
                EnterSubFolder(folder, entry);
            }
        } else if (!IsCopyTempName(entry.m_strName)) {
            // The copy's own temporary files are never copied, nor counted.
            HandOnFile(folder, entry);
        }
    }
}

// Whether the walk is at the top of the source, or of a part of it on another device: where
// runs keep their replaced versions.
bool CWalk::IsPartTop() const {
    const size_t nDepth = m_path.Depth();
    return nDepth == 1 ||
           m_path.At(nDepth - 1).identity.nDevice != m_path.At(nDepth - 2).identity.nDevice;
}

// A folder, or a link that leads to one: both are walked like folders.
bool CWalk::IsFolderEntry(const CWalkLevel& folder, const CDirEntry& entry) const {
    if (!entry.m_bIsLink) {
        return entry.m_bIsDirectory;
    }
    const std::string strPath = folder.handles->strSource + "/" + entry.m_strName;
    CFileStatus status;
    return !m_read.Status({folder.handles->source.Get(), entry.m_strName.c_str(), strPath}, true,
                          status) &&
           status.m_kind == FileKind::Folder;
}

// Counts a file and hands it to the pipeline, unless its name decides about it alone.
void CWalk::HandOnFile(CWalkLevel& folder, const CDirEntry& entry) {
    CStepOutcome step;
    step.nFilesFound = 1;
    if (NamesMatter(folder)) {
        const std::string strSourcePath = folder.handles->strSource + "/" + entry.m_strName;
        const FileVerdict verdict = NameVerdict(folder, entry.m_strName, false, strSourcePath);
        if (verdict == FileVerdict::NeedsStatus) {
            PlanCaseRename(folder, entry.m_strName, false, step);
            m_pPipeline->AddFile(folder.handles, entry.m_strName, step);
            return;
        }
        const SkipLine line = SkipLineOf(verdict, strSourcePath);
        if (line.bError) {
            step.Error(line.strText);
        }
        CDecidedFile& decided = step.decided.emplace();
        decided.step.verdict = verdict;
        decided.step.strSource = strSourcePath;
        m_pPipeline->AddDone(step);
        return;
    }
    PlanCaseRename(folder, entry.m_strName, false, step);
    m_pPipeline->AddFile(folder.handles, entry.m_strName, step);
}

// Puts a sub-folder on the walk's path: unless it is a folder already on the path, or the
// destination, its destination sub-folder is found (or noted as missing) and its entries are
// read.
void CWalk::EnterSubFolder(CWalkLevel& parent, const CDirEntry& entry) {
    // Few enough folders in flight that their descriptors cannot run out.
    if (m_path.TooManyOpen()) {
        m_pPipeline->Finish();
    }
    const CFolderHandles& above = *parent.handles;
    const std::string& strName = entry.m_strName;
    auto child = std::make_unique<CWalkLevel>();
    child->handles = std::make_shared<CFolderHandles>();
    CFolderHandles& handles = *child->handles;
    child->strName = strName;
    child->bReachedByLink = entry.m_bIsLink;
    handles.strSource = above.strSource + "/" + strName;
    handles.strDestination = m_direction.strDestination +
                             std::string(RelativePart(handles.strSource, m_direction.strSource));

    // The source folder is opened first: its identity tells whether the walk may enter it.
    CStepOutcome step;
    const auto mayPlace = [&] {
        const FileVerdict verdict = NameVerdict(parent, strName, true, handles.strSource);
        if (verdict == FileVerdict::NeedsStatus) {
            return true;
        }
        step.Error(SkipLineOf(verdict, handles.strSource).strText);
        return false;
    };
    if (!OpenSourceFolder(*child, above.source.Get(), step)) {
        // Its destination folder is still made, as for a folder that can be read.
        step.nDirectories = 1;
        if (mayPlace() && FindDestinationSubFolder(above, strName, handles, step)) {
            handles.pDevice = above.pDevice;
            PlanFolder(*child, above.nPlanFolder, false, step);
        }
        m_pPipeline->AddDone(step);
        return;
    }
    if (LeadsIntoItself(parent, *child)) {
        step.Line("Skipped folder link loop:" + handles.strSource);
        m_pPipeline->AddDone(step);
        return;
    }
    step.nDirectories = 1;
    const bool bEntered = mayPlace() && FindDestinationSubFolder(above, strName, handles, step);
    if (bEntered) {
        PlanCaseRename(parent, strName, true, step);
        m_devices.Know(child->handles, &above, step);
        PlanFolder(*child, above.nPlanFolder, true, step);
        if (step.renamed) {
            step.renamed->nRenamedFolder = handles.nPlanFolder;
        }
        ReadSourceFolder(*child, step);
    }
    m_pPipeline->AddDone(step);
    if (!bEntered) {
        return;
    }
    handles.CountIn(m_path.OpenFolders());
    m_path.Push(std::move(child));
}

// A source folder the walk must not enter: one already on its path (a link round in a
// circle), or the destination folder or one inside it, reached through a link or a mount,
// whose copy would list itself again at every level.
bool CWalk::LeadsIntoItself(const CWalkLevel& parent, const CWalkLevel& child) const {
    const CFolderIdentity& identity = child.identity;
    if (identity == m_destination) {
        return true;
    }
    for (size_t n = 0; n < m_path.Depth(); ++n) {
        const CFolderLevel& level = m_path.At(n);
        if (level.identity == identity || level.handles->destinationIdentity == identity) {
            return true;
        }
    }
    // Only a link or a mount can lead from the source into the destination; ".." tells where
    // such a folder lies.
    return (child.bReachedByLink || identity.nDevice != parent.identity.nDevice) &&
           m_destination.nInode != 0 && m_read.IsWithin(child.handles->source.Get(), m_destination);
}

// The destination sub-folder, opened, never through a link, or noted as missing for the plan
// to make. An error line when something else than a folder stands in its place: nothing is
// written below it then.
bool CWalk::FindDestinationSubFolder(const CFolderHandles& parent, const std::string& strName,
                                     CFolderHandles& child, CStepOutcome& step) const {
    if (parent.nDestinationError != 0 || parent.bDestinationAbsent || parent.bDestinationEmpty) {
        child.nDestinationError = parent.nDestinationError;
        child.bDestinationAbsent = parent.bDestinationAbsent || parent.bDestinationEmpty;
        return true;
    }
    const std::error_code error =
        m_read.OpenFolder({parent.destination.Get(), strName.c_str(), child.strDestination}, false,
                          child.destination);
    if (!error) {
        return true;
    }
    if (error.value() == ELOOP || error.value() == ENOTDIR) {
        step.Error("ERROR: Destination is not a folder:" + child.strDestination);
        return false;
    }
    if (error.value() == ENOENT) {
        child.bDestinationAbsent = true;
    } else {
        child.nDestinationError = error.value();
    }
    return true;
}

// Whether a file's name can decide about it before its status: where something is excluded,
// or the destination is strict about names, or the folder is the top of a destination's part.
bool CWalk::NamesMatter(const CWalkLevel& folder) const {
    const CFileSystemTraits& traits = folder.handles->Traits();
    return !m_direction.strExclude.empty() || traits.names != NameRules::Posix ||
           traits.nNameMax < 255 || !folder.caseClashes.empty() ||
           folder.handles->bDestinationPartTop;
}

// A level of the walk's path opened again, the source by the way the walk reached it: it
// must be the folder it was, and so must its destination folder, or nothing more is written
// below that name.
bool CWalk::Reopen(const CFolderHandles& above, CFolderLevel& level, CStepOutcome& step) {
    auto handles = level.handles->WithoutDescriptors();
    const std::error_code error =
        m_read.OpenFolder({above.source.Get(), level.strName.c_str(), handles->strSource},
                          level.bReachedByLink, handles->source);
    if (error || IdentityOf(m_read, handles->source.Get(), handles->strSource) != level.identity) {
        step.Error(WithReason("ERROR: Couldn't read folder:" + handles->strSource,
                              error ? error.value() : ENOENT));
        return false;
    }
    if (handles->nDestinationError == 0 && !handles->bDestinationAbsent) {
        if (const std::error_code destError = m_read.OpenFolder(
                {above.destination.Get(), level.strName.c_str(), handles->strDestination}, false,
                handles->destination)) {
            handles->nDestinationError = destError.value();
        } else if (IdentityOf(m_read, handles->destination.Get(), handles->strDestination) !=
                   handles->destinationIdentity) {
            // Another folder stands where the run found this one: nothing more is written
            // below that name.
            handles->destination.Close();
            handles->nDestinationError = ENOENT;
        }
    }
    level.handles = std::move(handles);
    return true;
}

// The plan's part of a file: the status of both sides and the one decision.
void CWalk::Decide(const CFileTask& task, CStepOutcome& step) const {
    DecideScratch& scratch = t_scratch;
    const CFolderHandles& folder = *task.folder;
    const std::string& strName = task.strName;
    std::string& strSourcePath = scratch.strSourcePath;
    strSourcePath.assign(folder.strSource).append("/").append(strName);

    CFileStatus& source = scratch.sourceStatus;
    if (const std::error_code error =
            m_read.Status({folder.source.Get(), strName.c_str(), strSourcePath}, true, source)) {
        step.Error(
            WithReason("ERROR: Couldn't get status for source:" + strSourcePath, error.value()));
        return;
    }
    const std::string_view relative = RelativePart(strSourcePath, m_direction.strSource);
    if (m_direction.pAssumeCopies != nullptr && !m_direction.pAssumeCopies->files.empty()) {
        // The second direction of a dry run of "Both ways": this file as the first direction
        // would leave it (a real run's first direction leaves nothing to assume).
        const auto& copies = m_direction.pAssumeCopies->files;
        const auto found = copies.find(std::string(relative));
        if (found != copies.end()) {
            source = found->second;
        }
    }
    std::string& strDestPath = scratch.strDestPath;
    strDestPath.assign(m_direction.strDestination).append(relative);
    // A destination whose status cannot be read counts as absent; the copy decides.
    CFileStatus& dest = scratch.destStatus;
    const bool bDestFound =
        folder.nDestinationError == 0 && !folder.bDestinationAbsent && !folder.bDestinationEmpty &&
        !m_read.Status({folder.destination.Get(), strName.c_str(), strDestPath}, false, dest);
    // Times count as the same within the step that the destination's file system keeps.
    const CFileSystemTraits& traits = folder.Traits();
    CopyRules rules = m_direction.Rules();
    rules.nDestTimeStepNs = traits.nTimeStepNs;
    FileDecision decision = DecideFile(source, bDestFound ? &dest : nullptr, rules, traits);
    // A file whose bytes decayed on the destination's disk is copied again, though size and
    // time agree; the rotten copy is kept as a version.
    if (decision.verdict == FileVerdict::SameFile && !m_rotten.empty() && bDestFound &&
        m_rotten.count(std::string(relative.substr(1))) != 0) {
        decision.verdict = FileVerdict::CopyRotten;
    } else if (decision.verdict == FileVerdict::SameFile && m_pRecorded && bDestFound &&
               folder.pDevice == m_pRecordedDevice && dest.m_kind == FileKind::Regular &&
               !RecordIfEqual(folder, strName, relative, source, dest)) {
        decision.verdict = FileVerdict::CopyRotten;
    }
    CDecidedFile& decided = step.decided.emplace();
    decided.step.verdict = decision.verdict;
    decided.step.bClearAttributes = decision.bClearAttributes;
    decided.step.strSource = strSourcePath;
    decided.step.strDestination = strDestPath;
    decided.step.nSize = source.m_size64;
    decided.step.timeSource = source.m_mtime;
    decided.step.timeDestination = bDestFound ? dest.m_mtime : 0;
    if (!decision.Copies()) {
        const SkipLine line = SkipLineOf(decision.verdict, strSourcePath);
        if (line.bError) {
            step.Error(line.strText);
        } else if (line.bWarning) {
            step.Warning(line.strText);
        } else if (!line.strText.empty()) {
            step.Line(LineKind::Skipped, line.strText);
        }
        return;
    }
    step.nRoomTaken = RoomFor(source.m_size64, traits);
    step.pRoomDevice = folder.pDevice;
    // A replaced file that is kept frees nothing.
    const bool bReplacesFile = bDestFound && dest.m_kind == FileKind::Regular;
    const bool bKeeps = bReplacesFile && m_context.options.nKeepVersionDays > 0;
    step.nRoomFreed = bReplacesFile && !bKeeps ? RoomFor(dest.m_size64, traits) : 0;
    decided.step.bKeepsReplaced = bKeeps;
    decided.copy = CPlannedCopy{
        decision,
        bDestFound,
        dest.m_attribute,
        source.m_size64,
        folder.nPlanFolder,
        strName,
        {source.m_mtime, source.m_mtimeNs, source.m_nMode, source.m_nRoom < source.m_size64}};
    decided.nDestinationError = folder.nDestinationError;
    decided.nKeepProblem =
        bKeeps && folder.pDevice != nullptr ? folder.pDevice->nVersionsProblem : 0;
    decided.source = source;
    decided.strRelative = relative;
}
