// SPDX-License-Identifier: GPL-3.0-or-later
#include "MirrorCarryOut.h"

#include <algorithm>
#include <cerrno>

#include "DestinationDevices.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// The parts of a path below a folder: "a/b.txt" is "a", "b.txt".
std::vector<std::string> PartsOf(const std::string& strBelow) {
    // Splits at every '/', including the text after the last one. For "a/b.txt": the first '/' is
    // at 1, giving "a" and nStart=2. No '/' follows, so nEnd=7, giving "b.txt" and nStart=8, which
    // ends the loop. An empty string gives one empty part, and "a/" gives "a" and "".
    std::vector<std::string> parts;
    size_t nStart = 0;
    while (nStart <= strBelow.size()) {
        const size_t nEnd = std::min(strBelow.find('/', nStart), strBelow.size());
        parts.push_back(strBelow.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return parts;
}

}  // namespace

// Builds the old path a planned move takes its file from: the removed entry's path in the
// destination, plus strBelow when the file lies inside that entry.
std::string CMirrorCarryOut::MoveFromPath(const CCopyPlan& plan, const std::string& strTop,
                                          const CMoveFrom& from) {
    const CPlannedRemoval& removal = plan.removals[from.nRemoval];
    std::string strPath = plan.DestinationPath(strTop, removal.nFolder) + "/" + removal.strName;
    if (!from.strBelow.empty()) {
        strPath += "/" + from.strBelow;
    }
    return strPath;
}

// A planned folder's destination folder, opened again from the top one name at a time: never
// through a link nor onto another mount, and it must be the folder the plan saw.
std::error_code CMirrorCarryOut::OpenPlanned(uint32_t nFolder, CFolder& folder,
                                             std::string& strPath) {
    // The top is reopened through "." so the walk starts from a descriptor of its own. Each name
    // below it is opened with OpenOnSameMount, and the first failure is returned as it stands.
    strPath = m_top.strDestination;
    if (const std::error_code error =
            m_tree.OpenFolder({m_top.destination.Get(), ".", strPath}, false, folder)) {
        return error;
    }
    for (const std::string_view name : m_plan.NamesBelowTop(nFolder)) {
        const std::string strName(name);
        strPath += "/" + strName;
        CFolder inner;
        if (const std::error_code error =
                OpenOnSameMount(m_tree, {folder.Get(), strName.c_str(), strPath}, inner)) {
            return error;
        }
        folder = std::move(inner);
    }
    CFolderIdentity planned;
    {
        // The identity is read under identityMutex because MoveFolder rewrites a planned folder's
        // identity while other workers may be opening it. An identity that is not Known skips the
        // check.
        std::lock_guard lock(m_plan.identityMutex);
        planned = m_plan.folders[nFolder].destination;
    }
    if (Known(planned) && IdentityOf(m_tree, folder.Get(), strPath) != planned) {
        return SystemError(ENOENT);  // another folder stands where the plan saw this one
    }
    return {};
}

bool CMirrorCarryOut::Move(const CPlannedAction& action, const CFolderHandles& folder,
                           const std::string& strName, CStepOutcome& step) {
    const CMoveFrom& from = m_plan.moves[action.nMove];
    const CPlannedRemoval& removal = m_plan.removals[from.nRemoval];
    // Nothing is tried when the destination folder could not be opened.
    if (folder.nDestinationError != 0) {
        return false;
    }
    CFolder holder;
    std::string strHolder;
    if (OpenPlanned(removal.nFolder, holder, strHolder)) {
        return false;
    }
    // The first part is the removed entry's own name and the rest come from strBelow. Every part
    // but the last is a folder, walked on the same mount. The last part is the file itself.
    std::vector<std::string> parts{removal.strName};
    if (!from.strBelow.empty()) {
        for (std::string& strPart : PartsOf(from.strBelow)) {
            parts.push_back(std::move(strPart));
        }
    }
    for (size_t n = 0; n + 1 < parts.size(); ++n) {
        strHolder += "/" + parts[n];
        CFolder inner;
        if (OpenOnSameMount(m_tree, {holder.Get(), parts[n].c_str(), strHolder}, inner)) {
            return false;
        }
        holder = std::move(inner);
    }
    const std::string& strOldName = parts.back();
    const std::string strOldPath = strHolder + "/" + strOldName;
    const std::string strNewPath = folder.strDestination + "/" + strName;
    const std::string strSourcePath = folder.strSource + "/" + strName;
    const CPathAt oldAt{holder.Get(), strOldName.c_str(), strOldPath};
    const CPathAt newAt{folder.destination.Get(), strName.c_str(), strNewPath};
    // Still the file the plan matched, and the very bytes of the source.
    CFileStatus old;
    // Any failed check leaves the file where it is and returns false. The checks are: status taken
    // without following a link, a regular file, size, seconds and nanoseconds equal to what the
    // plan recorded, and content equal to the source file of the same name. The rename runs only
    // after all of them pass.
    if (m_tree.Status(oldAt, false, old) || old.m_kind != FileKind::Regular ||
        old.m_size64 != from.nSize || old.m_mtime != from.nMtime ||
        old.m_mtimeNs != from.nMtimeNs ||
        !m_tree.SameContent({folder.source.Get(), strName.c_str(), strSourcePath}, oldAt) ||
        m_tree.RenameNew(oldAt, newAt)) {
        return false;
    }
    // Both the write in the new folder and the rename are recorded for the device.
    CDestinationDevices::NoteWrite(folder);
    CDestinationDevices::NoteRenamed(folder.pDevice, strOldPath, strNewPath);
    step.Line(LineKind::Copied, "Moved: " + strOldPath + " -> " + strNewPath);
    m_nMoved.fetch_add(1);
    return true;
}

// A file below a removed folder (fdOld) and its source below a new one (fdSource), at the
// same path: still the file the plan matched, and the very bytes of the source. Neither is
// reached through a link.
bool CMirrorCarryOut::SameAsSource(int fdOld, const std::string& strOld, int fdSource,
                                   const std::string& strSource, const CMoveFrom& from) {
    // Walks the old tree and the source tree in step, one level at a time. The old side stays on
    // its mount; the source side is opened without following links.
    std::vector<std::string> parts = PartsOf(from.strBelow);
    std::string strOldPath = strOld;
    std::string strSourcePath = strSource;
    CFolder oldFolder;
    CFolder sourceFolder;
    for (size_t n = 0; n + 1 < parts.size(); ++n) {
        strOldPath += "/" + parts[n];
        strSourcePath += "/" + parts[n];
        CFolder oldInner;
        CFolder sourceInner;
        if (OpenOnSameMount(m_tree, {fdOld, parts[n].c_str(), strOldPath}, oldInner) ||
            m_tree.OpenFolder({fdSource, parts[n].c_str(), strSourcePath}, false, sourceInner)) {
            return false;
        }
        // Each level's descriptor is held in oldFolder or sourceFolder, so fdOld and fdSource stay
        // open. Moving the inner folder in closes the level above it.
        oldFolder = std::move(oldInner);
        sourceFolder = std::move(sourceInner);
        fdOld = oldFolder.Get();
        fdSource = sourceFolder.Get();
    }
    const std::string& strName = parts.back();
    strOldPath += "/" + strName;
    strSourcePath += "/" + strName;
    const CPathAt oldAt{fdOld, strName.c_str(), strOldPath};
    CFileStatus old;
    return !m_tree.Status(oldAt, false, old) && old.m_kind == FileKind::Regular &&
           old.m_size64 == from.nSize && old.m_mtime == from.nMtime &&
           old.m_mtimeNs == from.nMtimeNs &&
           m_tree.SameContent({fdSource, strName.c_str(), strSourcePath}, oldAt);
}

// Renames a removed folder whole into the new place, but only if every planned move taken from
// that removal still matches its source below the new folder. Afterwards the child's destination
// is reopened and its identity stored, so OpenPlanned accepts folders below it. m_nMoved grows by
// the removal's file count.
bool CMirrorCarryOut::MoveFolder(uint32_t nFolder, const CFolderHandles& above,
                                 CFolderHandles& child, CStepOutcome& step) {
    CPlannedFolder& planned = m_plan.folders[nFolder];
    const uint32_t nRemoval = planned.nMovedFrom;
    const CPlannedRemoval& removal = m_plan.removals[nRemoval];
    CFolder holder;
    std::string strHolder;
    CFolder old;
    if (!child.source.Valid() || above.nDestinationError != 0 ||
        OpenPlanned(removal.nFolder, holder, strHolder)) {
        return false;
    }
    const std::string strOldPath = strHolder + "/" + removal.strName;
    const CPathAt oldAt{holder.Get(), removal.strName.c_str(), strOldPath};
    if (OpenOnSameMount(m_tree, oldAt, old)) {
        return false;
    }
    for (const CMoveFrom& from : m_plan.moves) {
        if (from.nRemoval == nRemoval &&
            !SameAsSource(old.Get(), strOldPath, child.source.Get(), child.strSource, from)) {
            return false;
        }
    }
    const CPathAt newAt{above.destination.Get(), planned.strName.c_str(), child.strDestination};
    if (m_tree.RenameNew(oldAt, newAt)) {
        return false;
    }
    CDestinationDevices::NoteWrite(above);
    // If the moved folder cannot be reopened, the child is marked with ENOENT so work below it
    // finds no destination. The rename itself stands.
    if (m_tree.OpenFolder(newAt, false, child.destination)) {
        child.nDestinationError = ENOENT;
    } else {
        planned.destination = IdentityOf(m_tree, child.destination.Get(), child.strDestination);
    }
    planned.bDestinationAbsent = false;
    planned.bMovedWhole = true;
    CDestinationDevices::NoteRenamed(above.pDevice, strOldPath, child.strDestination);
    step.Line(LineKind::Copied, "Moved: " + strOldPath + " -> " + child.strDestination);
    // Every file of the removed folder counts as moved, not just the matched ones.
    m_nMoved.fetch_add(removal.nFiles);
    return true;
}

void CMirrorCarryOut::RemoveAll(const CancelToken& cancel, CStepOutcome& step) {
    for (const CPlannedRemoval& removal : m_plan.removals) {
        // Cancellation is checked before each removal. A removal already started is finished.
        if (cancel.load() != 0) {
            return;
        }
        Remove(removal, step);
    }
}

void CMirrorCarryOut::Remove(const CPlannedRemoval& removal, CStepOutcome& step) {
    CFolder holder;
    std::string strHolder;
    // OpenPlanned also reports ENOENT when a different folder stands where the plan saw this one.
    // That case is skipped silently too.
    std::error_code error = OpenPlanned(removal.nFolder, holder, strHolder);
    const std::string strPath = strHolder + "/" + removal.strName;
    const CPathAt at{holder.Get(), removal.strName.c_str(), strPath};
    CFileStatus status;
    if (!error) {
        error = m_tree.Status(at, false, status);
    }
    if (error.value() == ENOENT) {
        return;  // gone already: moved to a new name, or removed by someone else
    }
    bool bFolder = !error && status.m_kind == FileKind::Folder;
    // A folder with another mount inside it gives EXDEV here and is left in place with a note, not
    // an error.
    if (!error && bFolder) {
        CFolder same;
        error = OpenOnSameMount(m_tree, at, same);
        if (error.value() == EXDEV) {
            step.Line("Not removed (another disk is mounted inside; it is left as it is):" +
                      strPath);
            return;
        }
    }
    // holderHandles carries only the path and the device. MoveInto and the notes below use nothing
    // else.
    CFolderHandles holderHandles;
    holderHandles.strDestination = strHolder;
    holderHandles.pDevice = m_plan.DeviceOf(removal.nFolder);
    std::string strKeptAt;
    if (!error) {
        error = MoveInto(at, bFolder, holderHandles, strKeptAt);
    }
    if (error) {
        step.nLastError = error.value();
        step.Error(WithReason("ERROR: Couldn't remove (not in source):" + strPath, error.value()));
        return;
    }
    CDestinationDevices::NoteWrite(holderHandles);
    CDestinationDevices::NoteRemoved(holderHandles.pDevice, strPath);
    step.Line("Removed (not in source): " + strPath);
    ++m_nRemoved;
}

// The entry into the run's versions folder, at its path below the top of the destination's
// part on its device; deleted where no versions are kept.
std::error_code CMirrorCarryOut::MoveInto(const CPathAt& at, bool bFolder,
                                          const CFolderHandles& holder, std::string& strKeptAt) {
    // Without kept versions the entry is deleted outright: RemoveFile for a file, RemoveTree for a
    // folder.
    if (!m_versions.Keeps()) {
        if (!bFolder) {
            return m_tree.RemoveFile(at);
        }
        CTreeSize removed;
        int32_t nError = 0;
        return RemoveTree(m_tree, at, removed, nError) ? std::error_code() : SystemError(nError);
    }
    CFolder keep;
    if (const std::error_code error = m_versions.OpenKeepFolder(m_tree, holder, keep)) {
        return error;
    }
    // The kept path is the run's versions path, plus the holder's path below the top of its
    // device's part, plus the name. For a part top "/d", a run versions path V, holder "/d/a/b"
    // and name "f", it is V + "/a/b/f".
    const std::string& strPartTop = holder.pDevice->root->strDestination;
    strKeptAt = holder.pDevice->strVersionsPath + holder.strDestination.substr(strPartTop.size()) +
                "/" + at.szName;
    const CPathAt keptAt{keep.Get(), at.szName, strKeptAt};
    // Some file systems (FAT through FUSE) lose what a renamed folder holds: there it goes
    // file by file.
    if (bFolder && !holder.pDevice->traits.bRenamesFolders) {
        return MoveTreeInto(at, keep.Get(), strKeptAt);
    }
    return m_tree.RenameNew(at, keptAt);
}

// Moves a folder's contents entry by entry into a folder of the same name under fdKeep. An EEXIST
// from MakeFolder is accepted, so a folder already there is reused. Subfolders are handled by
// recursion and files are renamed.
std::error_code CMirrorCarryOut::MoveTreeInto(const CPathAt& at, int fdKeep,
                                              const std::string& strKeepPath) {
    const CPathAt keptAt{fdKeep, at.szName, strKeepPath};
    CFolder from;
    CFolder into;
    std::vector<CDirEntry> entries;
    std::error_code error = m_tree.MakeFolder(keptAt);
    if (!error || error.value() == EEXIST) {
        error = m_tree.OpenFolder(keptAt, false, into);
    }
    if (!error) {
        error = OpenOnSameMount(m_tree, at, from);
    }
    if (!error) {
        error = m_tree.ReadFolder(from.Get(), at.strPath, entries);
    }
    // The first error stops the loop, leaving the remaining entries where they were.
    for (const CDirEntry& entry : entries) {
        if (error) {
            break;
        }
        const std::string strPath = at.strPath + "/" + entry.m_strName;
        const std::string strKept = strKeepPath + "/" + entry.m_strName;
        const CPathAt inner{from.Get(), entry.m_strName.c_str(), strPath};
        error = entry.m_bIsDirectory
                    ? MoveTreeInto(inner, into.Get(), strKept)
                    : m_tree.RenameNew(inner, {into.Get(), entry.m_strName.c_str(), strKept});
    }
    // The emptied source folder is removed only when every entry has moved; otherwise the error is
    // returned.
    return error ? error : m_tree.RemoveFolder(at);
}
