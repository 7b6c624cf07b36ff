// SPDX-License-Identifier: GPL-3.0-or-later
#include "CarryOut.h"

#include <algorithm>
#include <cerrno>

#include "DisplayText.h"
#include "MirrorCarryOut.h"
#include "SyncText.h"

namespace {

// One copy's progress, as the observer hears it: the bytes it has written, and the run's
// bytes done. What a copy adds to the run's bytes is the most it had written, at most the
// planned size, so that a copy made again after a change of its source adds nothing twice.
class CCopyReport : public ICopyProgress {
public:
    CCopyReport(IRunObserver& observer, uint64_t nCopy, uint64_t nPlannedSize)
        : m_observer(observer), m_nCopy(nCopy), m_nPlannedSize(nPlannedSize) {}

    void CopyProgress(uint64_t nDone, uint64_t nTotal) override {
        AdvanceTo(nDone);
        m_observer.OnCopyProgress(m_nCopy, nDone, nTotal);
    }
    // Tells the observer the bytes done beyond what it was told, up to nBytes.
    void AdvanceTo(uint64_t nBytes) {
        nBytes = std::min(nBytes, m_nPlannedSize);
        if (nBytes > m_nBytesDone) {
            m_observer.OnBytesDone(nBytes - m_nBytesDone);
            m_nBytesDone = nBytes;
        }
    }

private:
    IRunObserver& m_observer;
    uint64_t m_nCopy;
    uint64_t m_nPlannedSize;
    uint64_t m_nBytesDone = 0;
};

// What the copy step builds for every file, kept per thread so that their buffers are reused
// from one file to the next instead of allocated for each.
struct CopyScratch {
    std::string strSourcePath;
    std::string strDestPath;
};
thread_local CopyScratch t_scratch;

}  // namespace

CCarryOut::CCarryOut(const std::string& strDestination, RunContext& context,
                     CDestinationDevices& devices, CVersionsPolicy& versions, CCopyPlan& plan,
                     CFolderPath& path)
    : m_strDestination(strDestination),
      m_context(context),
      m_tree(context.tree),
      m_devices(devices),
      m_versions(versions),
      m_plan(plan),
      m_path(path) {}

void CCarryOut::Run(CFilePipeline& pipeline) {
    // Only the walk's top level stays: every other is opened again as the plan is carried out.
    while (m_path.Depth() > 1) {
        m_path.Pop();
    }
    m_path.Top().nPlanFolder = 0;
    m_destination = m_path.Top().handles->destinationIdentity;
    for (const CPlannedAction& action : m_plan.actions) {
        if (Cancelled()) {
            break;
        }
        CStepOutcome step;
        if (m_path.TooManyOpen()) {
            pipeline.Finish();  // few enough folders in flight that descriptors cannot run out
        }
        const CFolderHandles* pFolder = EnterPlanned(action.nFolder, step);
        if (action.kind == CPlannedAction::Kind::RenameCase && pFolder != nullptr &&
            RenameCase(*pFolder, m_plan.OldNameOf(action), m_plan.NameOf(action), step) &&
            action.nRenamedFolder != kNoFolder) {
            // FUSE file systems may number a renamed folder anew: it is known by its new name.
            const std::string strNew(m_plan.NameOf(action));
            CFolder renamed;
            if (!m_tree.OpenFolder(
                    {pFolder->destination.Get(), strNew.c_str(), pFolder->strDestination}, false,
                    renamed)) {
                const CFolderIdentity renamedIdentity =
                    IdentityOf(m_tree, renamed.Get(), pFolder->strDestination + "/" + strNew);
                std::lock_guard lock(m_plan.identityMutex);
                m_plan.folders[action.nRenamedFolder].destination = renamedIdentity;
            }
        }
        if (action.kind != CPlannedAction::Kind::Copy || pFolder == nullptr) {
            pipeline.AddDone(step);
        } else {
            pipeline.AddFile(m_path.Deepest().handles, std::string(m_plan.NameOf(action)), step,
                             &action);
        }
    }
    // The levels go once every copy from them is done.
    pipeline.Finish();
    while (m_path.Depth() > 1) {
        m_path.Pop();
    }
}

// Opens the folders from the top down to a planned one, as far as they are not open yet,
// making its destination folder where the plan says so; the folder, or none when it cannot
// be had (the lines say why).
const CFolderHandles* CCarryOut::EnterPlanned(uint32_t nFolder, CStepOutcome& step) {
    std::vector<uint32_t> chain;  // the folder, then the ones above it
    for (uint32_t n = nFolder; n != kNoFolder; n = m_plan.folders[n].nParent) {
        chain.push_back(n);
    }
    std::reverse(chain.begin(), chain.end());
    size_t nSame = 0;
    while (nSame < chain.size() && nSame < m_path.Depth() &&
           m_path.At(nSame).nPlanFolder == chain[nSame]) {
        ++nSame;
    }
    while (m_path.Depth() > nSame) {
        m_path.Pop();
    }
    const CFolderPath::Reopen reopen = [this](const CFolderHandles& above, CFolderLevel& level,
                                              CStepOutcome& reopenStep) {
        return OpenPlanned(above, level, reopenStep);
    };
    for (size_t k = nSame; k <= chain.size(); ++k) {
        if (m_path.Deepest().bFailed) {
            return nullptr;
        }
        // A level above the deepest ones let its descriptors go: open it again first.
        size_t nFailed = 0;
        if (!m_path.Deepest().Held() && m_path.Deepest().bSourceRead &&
            !m_path.EnsureHeld(reopen, step, nFailed)) {
            while (m_path.Depth() > nFailed + 1) {
                m_path.Pop();
            }
            m_path.Deepest().bFailed = true;
            return nullptr;
        }
        if (k == chain.size()) {
            break;
        }
        const CPlannedFolder& planned = m_plan.folders[chain[k]];
        auto level = std::make_unique<CFolderLevel>();
        level->strName = planned.strName;
        level->bReachedByLink = planned.bReachedByLink;
        level->identity = planned.source;
        level->nPlanFolder = chain[k];
        level->bSourceRead = planned.bSourceRead;
        level->bFailed = !OpenPlanned(*m_path.Deepest().handles, *level, step);
        if (!level->bFailed) {
            level->handles->CountIn(m_path.OpenFolders());
        }
        m_path.Push(std::move(level));
    }
    if (nFolder == 0 && m_plan.folders[0].bDestinationAbsent && !m_bTopMade) {
        MakeTopDestination(step);
    }
    return m_path.Deepest().bFailed ? nullptr : m_path.Deepest().handles.get();
}

// One level below the deepest open one: its source folder opened again the way the walk
// reached it, and its destination folder opened, or made where the plan says so.
bool CCarryOut::OpenPlanned(const CFolderHandles& above, CFolderLevel& level, CStepOutcome& step) {
    CPlannedFolder& planned = m_plan.folders[level.nPlanFolder];
    auto handles = std::make_shared<CFolderHandles>();
    handles->strSource = above.strSource + "/" + planned.strName;
    handles->strDestination = above.strDestination + "/" + planned.strName;
    handles->nPlanFolder = level.nPlanFolder;
    handles->pDevice = planned.pDevice != nullptr ? planned.pDevice : above.pDevice;
    level.handles = handles;
    if (planned.bSourceRead) {
        const std::error_code error =
            m_tree.OpenFolder({above.source.Get(), planned.strName.c_str(), handles->strSource},
                              planned.bReachedByLink, handles->source);
        if (error ||
            IdentityOf(m_tree, handles->source.Get(), handles->strSource) != planned.source) {
            step.Error(WithReason("ERROR: Couldn't read folder:" + handles->strSource,
                                  error ? error.value() : ENOENT));
            return false;
        }
    }
    if (planned.nDestinationError != 0 || above.nDestinationError != 0) {
        handles->nDestinationError =
            planned.nDestinationError != 0 ? planned.nDestinationError : above.nDestinationError;
        return true;
    }
    return OpenDestinationSubFolder(above, planned, *handles, step);
}

// The destination folder of a planned level: made when the plan says it is missing (once),
// else opened, never through a link, and checked to be the folder the walk saw. False, with
// an error line, when something else than a folder stands in its place.
bool CCarryOut::OpenDestinationSubFolder(const CFolderHandles& above, CPlannedFolder& planned,
                                         CFolderHandles& child, CStepOutcome& step) {
    const CPathAt at{above.destination.Get(), planned.strName.c_str(), child.strDestination};
    if (!planned.bDestinationAbsent) {
        if (const std::error_code error = m_tree.OpenFolder(at, false, child.destination)) {
            child.nDestinationError = error.value();
        } else if (IdentityOf(m_tree, child.destination.Get(), child.strDestination) !=
                   planned.destination) {
            // Another folder stands where the walk saw this one: nothing is written below it.
            child.destination.Close();
            child.nDestinationError = ENOENT;
        }
        return true;
    }
    // A mirror's removed folder that holds just these files becomes this one.
    if (planned.nMovedFrom != UINT32_MAX && m_pMirror != nullptr &&
        m_pMirror->MoveFolder(child.nPlanFolder, above, child, step)) {
        return true;
    }
    planned.bDestinationAbsent = false;
    // Made first, as the plan found nothing there; what stands there by now is opened as it
    // would have been.
    const std::error_code made = m_tree.MakeFolder(at);
    if (!made) {
        child.bDestinationIsNew = true;
        CDestinationDevices::NoteWrite(above);
    }
    std::error_code error = m_tree.OpenFolder(at, false, child.destination);
    if (error && made && made.value() != EEXIST) {
        error = made;
    }
    if (error.value() == ELOOP || error.value() == ENOTDIR) {
        step.Error("ERROR: Destination is not a folder:" + child.strDestination);
        planned.nDestinationError = error.value();
        return false;
    }
    child.nDestinationError = error ? error.value() : 0;
    planned.destination = child.destination.Valid()
                              ? IdentityOf(m_tree, child.destination.Get(), child.strDestination)
                              : CFolderIdentity{};
    planned.nDestinationError = child.nDestinationError;
    return true;
}

// Makes the destination folder itself, which the plan found missing; its file system is
// then known for what it is.
void CCarryOut::MakeTopDestination(CStepOutcome& step) {
    m_bTopMade = true;
    CFolderHandles& top = *m_path.Top().handles;
    const CPathAt at = CPathAt::Whole(m_strDestination);
    // One level: a missing parent is not made, and every copy then fails.
    const std::error_code made = m_tree.MakeFolder(at);
    if (!made) {
        top.bDestinationIsNew = true;
    } else if (made.value() != EEXIST) {
        top.nDestinationError = made.value();
        return;
    }
    if (const std::error_code error = m_tree.OpenFolder(at, true, top.destination)) {
        top.nDestinationError = error.value();
        return;
    }
    top.bDestinationAbsent = false;
    const CDestinationDevice* pJudged = top.pDevice;
    top.pDevice = nullptr;
    m_devices.Know(m_path.Top().handles, nullptr, step);
    if (top.pDevice == nullptr) {
        top.pDevice = const_cast<CDestinationDevice*>(pJudged);
    } else if (m_context.options.bKeepManifest) {
        CDestinationDevices::MarkRunBegun(*top.pDevice, m_context.system.Now());
    }
    m_destination = top.destinationIdentity;
    CDestinationDevices::NoteWrite(top);
}

// Gives a destination entry the source's letter case. Some file systems (FAT through FUSE)
// refuse a rename to the same name in other case: there it goes through a passing name.
bool CCarryOut::RenameCase(const CFolderHandles& folder, std::string_view oldName,
                           std::string_view newName, CStepOutcome& step) {
    const std::string strOld(oldName);
    const std::string strNew(newName);
    const std::string strOldPath = folder.strDestination + "/" + strOld;
    const std::string strNewPath = folder.strDestination + "/" + strNew;
    const int fd = folder.destination.Get();
    const CPathAt oldAt{fd, strOld.c_str(), strOldPath};
    const CPathAt newAt{fd, strNew.c_str(), strNewPath};
    std::error_code error = folder.nDestinationError != 0 ? SystemError(folder.nDestinationError)
                                                          : m_tree.Rename(oldAt, newAt);
    if (error && folder.nDestinationError == 0) {
        const std::string strPassing = ".folvex-case-" + std::to_string(folder.nPlanFolder);
        const std::string strPassingPath = folder.strDestination + "/" + strPassing;
        const CPathAt passingAt{fd, strPassing.c_str(), strPassingPath};
        if (!m_tree.Rename(oldAt, passingAt)) {
            error = m_tree.Rename(passingAt, newAt);
            if (error) {
                m_tree.Rename(passingAt, oldAt);
            }
        }
    }
    if (error) {
        step.Error(WithReason("ERROR: Couldn't rename (letter case):" + strOldPath, error.value()));
        return false;
    }
    CDestinationDevices::NoteWrite(folder);
    CDestinationDevices::NoteRenamed(folder.pDevice, strOldPath, strNewPath);
    step.Line("Renamed (letter case): " + strOldPath + " -> " + strNewPath);
    return true;
}

// The copy's part of a file, as the plan says it: the attributes taken off where they would
// keep the file from being replaced, the copy, and its check.
void CCarryOut::Copy(const CFileTask& task, CStepOutcome& step) {
    const CPlannedAction& action = *task.pAction;
    const CFolderHandles& folder = *task.folder;
    const std::string& strName = task.strName;
    CopyScratch& scratch = t_scratch;
    std::string& strSourcePath = scratch.strSourcePath;
    strSourcePath.assign(folder.strSource).append("/").append(strName);
    std::string& strDestPath = scratch.strDestPath;
    strDestPath.assign(folder.strDestination).append("/").append(strName);
    const CPathAt sourceAt{folder.source.Get(), strName.c_str(), strSourcePath};
    const CPathAt destAt{folder.destination.Get(), strName.c_str(), strDestPath};

    // A removed file of a mirror that holds these very bytes only changes its name.
    if (action.nMove != UINT32_MAX && m_pMirror != nullptr &&
        (m_pMirror->MovedWithFolder(action) || m_pMirror->Move(action, folder, strName, step))) {
        m_context.observer.OnBytesDone(action.nSize);
        return;
    }
    int32_t nError = folder.nDestinationError;
    if (action.decision.bClearAttributes && nError == 0) {
        // A failure shows in the copy, which then cannot replace the file.
        if (!m_tree.SetAttributes(
                destAt, static_cast<uint8_t>(action.nDestinationAttribute & ~kRhsAttributes))) {
            CDestinationDevices::NoteWrite(folder);
        }
        step.Line("ATTRIB -RHS: " + strDestPath);
    }

    IRunObserver& observer = m_context.observer;
    const uint64_t nCopy = ++m_nCopies;
    observer.OnCopyStarted(nCopy, folder.strSource, folder.strDestination, strDestPath,
                           action.nSize);
    CCopyReport report(observer, nCopy, action.nSize);
    CContentHash hash;
    int64_t nMtimeNs = -1;
    if (nError == 0) {
        const CFileSystemTraits& traits = folder.Traits();
        CCopyRequest request;
        request.nFlags = (traits.bKeepsPermissions ? COPY_FILE_DEFAULT : COPY_FILE_NO_PERMISSIONS) |
                         (traits.bUnnamedFiles ? COPY_FILE_DEFAULT : COPY_FILE_NAMED_TEMP) |
                         (traits.bSparseFiles ? COPY_FILE_DEFAULT : COPY_FILE_NO_HOLES) |
                         (traits.strType.empty() ? COPY_FILE_HASH_MAPPED : COPY_FILE_DEFAULT);
        // A replacement, or a new file where no unnamed one can be made, goes through a named
        // temporary file.
        request.fdTempFolder = m_devices.StagingFolderFor(
            m_tree, folder, action.bDestinationFound || !traits.bUnnamedFiles);
        // The file it replaces is kept in the run's versions folder, made when first needed.
        CKeepReplaced keep;
        keep.openFolder = [&](CFolder& keepFolder) {
            return m_versions.OpenKeepFolder(m_tree, folder, keepFolder);
        };
        keep.szName = strName.c_str();
        keep.bHardLinks = traits.bHardLinks;
        request.pKeep = m_versions.Keeps() ? &keep : nullptr;
        request.pCancel = &m_context.cancel;
        request.pProgress = &report;
        // What the plan found: the copy asks neither for the source's status nor whether a
        // destination file is there, unless the source is not what it was.
        CFileStatus known;
        known.m_size64 = action.nSize;
        known.m_mtime = action.source.nMtime;
        known.m_mtimeNs = action.source.nMtimeNs;
        known.m_nMode = action.source.nMode;
        known.m_nRoom = action.source.bSparse ? 0 : (action.nSize + 511) / 512 * 512;
        request.pKnownSource = &known;
        if (m_context.options.bKeepManifest) {
            request.pHash = &hash;
            request.pMtimeNs = &nMtimeNs;
        }
        if (!action.bDestinationFound) {
            request.nFlags |= COPY_FILE_NEW;
        }
        if (const std::error_code error = m_tree.Copy(sourceAt, destAt, request)) {
            nError = error.value();
        }
        if (keep.bKept) {
            folder.pDevice->nKept.fetch_add(1);
        }
        if (keep.bFailed) {
            observer.OnCopyEnded(nCopy);
            step.nLastError = nError;
            step.Error(
                WithReason("ERROR: Couldn't keep the replaced version:" + strDestPath, nError));
            return;
        }
    }
    observer.OnCopyEnded(nCopy);
    if (nError != 0) {
        step.nLastError = nError;
        step.Error(nError == kErrorSourceChanged
                       ? "ERROR: Source changed while copying:" + strSourcePath
                       : WithReason("ERROR: Copying file: " + strDestPath, nError));
        return;
    }
    CDestinationDevices::NoteWrite(folder);
    if (nMtimeNs >= 0) {  // a tree that cannot hash gives no time either
        CDestinationDevices::NoteCopied(folder, strName, strSourcePath, action.nSize, nMtimeNs,
                                        hash, m_context.system.Now());
    }
    // A file that shrank since the plan counts as its planned size, as in the figures, so
    // that the run's bytes end at the plan's.
    report.AdvanceTo(action.nSize);
    step.Line(LineKind::Copied, "OK Copied: " + strDestPath);
    step.nFilesCopied = 1;
    step.nBytesCopied = action.nSize;
    const CFileSystemTraits& traits = folder.Traits();
    if (traits.bVerifyTimes && !TimeKept(sourceAt, destAt, traits)) {
        step.Error("ERROR: Destination did not keep the file's time:" + strDestPath);
    }
}

// Whether the copy kept its source's modification time, as far as the file system keeps
// times: a file system whose type cannot vouch for it is asked after each copy.
bool CCarryOut::TimeKept(const CPathAt& sourceAt, const CPathAt& destAt,
                         const CFileSystemTraits& traits) {
    CFileStatus source;
    CFileStatus kept;
    if (!traits.bKeepsTimes || m_tree.Status(sourceAt, true, source) ||
        m_tree.Status(destAt, false, kept)) {
        return false;
    }
    CopyRules rules;
    rules.bCheckDestDate = true;
    rules.nDestTimeStepNs = traits.nTimeStepNs;
    kept.m_size64 = source.m_size64;
    return DecideFile(source, &kept, rules).verdict == FileVerdict::SameFile;
}
