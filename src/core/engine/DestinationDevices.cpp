// SPDX-License-Identifier: GPL-3.0-or-later
#include "DestinationDevices.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// Units are whole and truncated: 2'000'000'000 gives "2 s", 1'500'000 gives "1 ms", and 100 gives
// "100 ns".
std::string StepText(int64_t nStepNs) {
    const auto n = static_cast<long long>(nStepNs);
    char szText[32];
    if (n >= 1'000'000'000) {
        std::snprintf(szText, sizeof szText, "%lld s", n / 1'000'000'000);
    } else if (n >= 1'000'000) {
        std::snprintf(szText, sizeof szText, "%lld ms", n / 1'000'000);
    } else {
        std::snprintf(szText, sizeof szText, "%lld ns", n);
    }
    return szText;
}

// Why a run could not keep replaced files on a device: something else than a folder holds
// the versions folder's name at the top of its part. 0 when nothing is in the way.
int32_t VersionsFolderProblem(IReadFileTree& read, const CFolderHandles& root) {
    CFileStatus status;
    if (read.Status({root.destination.Get(), kVersionsFolderName,
                     root.strDestination + "/" + kVersionsFolderName},
                    false, status)) {
        // A failed status query, as when nothing holds the name, counts as nothing in the way.
        return 0;
    }
    return status.m_kind == FileKind::Folder ? 0 : ENOTDIR;
}

}  // namespace

// Builds, for example, "Destination file system ext4: letter case kept, times to 1
// ns:/mnt/d/backup"; ", no hard links" is added only where they are lacking, and the folder
// follows the last colon.
std::string DescribeFileSystem(const CFileSystemTraits& traits, const std::string& strFolder) {
    std::string strText =
        "Destination file system " + traits.strType +
        (traits.bKindGuessed ? " (its kind cannot be told without writing; judged as a disk "
                               "made for Windows)"
                             : "") +
        ": letter case ";
    strText += traits.bIgnoresCase ? "ignored" : "kept";
    strText +=
        traits.bKeepsTimes ? ", times to " + StepText(traits.nTimeStepNs) : ", times not kept";
    if (!traits.bHardLinks) {
        strText += ", no hard links";
    }
    return strText + ":" + strFolder;
}

// A folder with no destination, or one whose status cannot be read, inherits the parent's device.
// A folder on the same device number as its parent shares the parent's device. Any other folder
// starts the run's part on a device: the device is found or created in m_devices by its number,
// and the first such folder becomes its root, whose traits and versions-folder problem are read
// there.
void CDestinationDevices::Know(const std::shared_ptr<CFolderHandles>& pFolder,
                               const CFolderHandles* pParent, CStepOutcome& step) {
    CFolderHandles& folder = *pFolder;
    CFileStatus status;
    if (!folder.destination.Valid() ||
        m_read.Status({folder.destination.Get(), "", folder.strDestination}, true, status)) {
        folder.pDevice = pParent != nullptr ? pParent->pDevice : nullptr;
        return;
    }
    folder.destinationIdentity = {status.m_nDevice, status.m_nInode};
    if (pParent != nullptr && pParent->pDevice != nullptr &&
        pParent->destinationIdentity.nDevice == status.m_nDevice) {
        folder.pDevice = pParent->pDevice;
        return;
    }
    // The root's destination path is what BelowTop measures manifest paths from.
    folder.bDestinationPartTop = true;
    std::unique_ptr<CDestinationDevice>& pDevice = m_devices[status.m_nDevice];
    if (!pDevice) {
        pDevice = std::make_unique<CDestinationDevice>();
        pDevice->pTree = &m_read;
        pDevice->pRecorder = m_pRecorder.get();
        pDevice->bVerify = m_bVerify;
    }
    // A device can already exist without a root when KnowAbsent created it from the parent of a
    // destination still to make.
    if (!pDevice->root) {
        // Met first (or only so far, through the folder above a destination still to make).
        const int fd = folder.destination.Get();
        // An empty type means KnowAbsent said nothing for this device, so strBefore stays empty
        // and any new line differs from it.
        const std::string strBefore =
            pDevice->traits.strType.empty()
                ? std::string()
                : DescribeFileSystem(pDevice->traits, folder.strDestination);
        // A probe, where one is set, is asked instead of the read tree.
        pDevice->traits = m_pProbe != nullptr ? m_pProbe->ProbeTraits(fd) : m_read.Traits(fd);
        pDevice->root = pFolder;
        pDevice->nVersionsProblem = VersionsFolderProblem(m_read, folder);
        const std::string strLine = DescribeFileSystem(pDevice->traits, folder.strDestination);
        // Said once: what the plan judged of a destination still to make is not said again.
        if (!pDevice->traits.strType.empty() && strLine != strBefore) {
            step.Line(strLine);
        }
    }
    folder.pDevice = pDevice.get();
}

// For a destination top that does not exist yet, the device is learned from its parent folder. If
// the parent cannot be opened or queried, top.pDevice is left as it was. The device created here
// has no root; Know sets it once the folder exists, and the description is written only when the
// device is new.
void CDestinationDevices::KnowAbsent(CFolderHandles& top, CStepOutcome& step) {
    const std::string strParent = FolderOf(top.strDestination);
    CFolder parent;
    CFileStatus status;
    if (m_read.OpenFolder(CPathAt::Whole(strParent), true, parent) ||
        m_read.Status({parent.Get(), "", strParent}, true, status)) {
        return;
    }
    std::unique_ptr<CDestinationDevice>& pDevice = m_devices[status.m_nDevice];
    if (!pDevice) {
        pDevice = std::make_unique<CDestinationDevice>();
        pDevice->pTree = &m_read;
        pDevice->pRecorder = m_pRecorder.get();
        pDevice->bVerify = m_bVerify;
        pDevice->traits = m_read.Traits(parent.Get());
        if (!pDevice->traits.strType.empty()) {
            step.Line(DescribeFileSystem(pDevice->traits, top.strDestination));
        }
    }
    top.pDevice = pDevice.get();
}

// Finish flushes, and verifies, only the devices this flag marks.
void CDestinationDevices::NoteWrite(const CFolderHandles& folder) {
    if (folder.pDevice != nullptr) {
        folder.pDevice->bWritten.store(true);
    }
}

// Returns -1 when the folder's device or its root is not known. The states let readers skip the
// lock: Open returns the stored descriptor at once, and Absent without bMake returns -1 at once.
// Under the lock, an existing staging folder is opened once and cleared of leftover temporary
// files; making is tried at most once per device, so a failed make is not repeated.
int CDestinationDevices::StagingFolderFor(IFileTree& tree, const CFolderHandles& folder,
                                          bool bMake) {
    CDestinationDevice* pDevice = folder.pDevice;
    if (pDevice == nullptr || !pDevice->root) {
        return -1;
    }
    // Once open, the descriptor no longer changes until the run ends.
    const int nState = pDevice->stagingState.load();
    if (nState == CDestinationDevice::Open) {
        return pDevice->staging.Get();
    }
    if (nState == CDestinationDevice::Absent && !bMake) {
        return -1;
    }
    std::lock_guard lock(pDevice->stagingMutex);
    const CFolderHandles& root = *pDevice->root;
    const std::string strPath = root.strDestination + "/" + kStagingFolderName;
    const CPathAt at{root.destination.Get(), kStagingFolderName, strPath};
    // Only the first visit looks for an existing folder; an Absent state with bMake goes straight
    // to making.
    if (pDevice->stagingState.load() == CDestinationDevice::NotLookedFor &&
        !tree.OpenFolder(at, false, pDevice->staging)) {
        tree.RemoveLeftoverTemps(pDevice->staging.Get(), strPath);
    }
    if (!pDevice->staging.Valid() && bMake && !pDevice->bStagingMadeOnce) {
        pDevice->bStagingMadeOnce = true;
        tree.MakeFolder(at);
        tree.OpenFolder(at, false, pDevice->staging);
    }
    // Open is stored only with a valid descriptor, which is what makes the lock-free return above
    // hold.
    pDevice->stagingState.store(pDevice->staging.Valid() ? CDestinationDevice::Open
                                                         : CDestinationDevice::Absent);
    return pDevice->staging.Get();
}

namespace {

void NoteChange(CDestinationDevice& device, const CManifestChange& change);

}  // namespace

// Staging folders are removed on every device, cancelled or not. After a cancel the manifests are
// dropped without a commit. Otherwise each device with a root is flushed if written (the observer
// hears OnFlushing once), verified if asked, given its deferred changes and committed; a failed
// flush skips the rest for that device. Manifest errors are reported last, one per device.
void CDestinationDevices::Finish(IFileTree& tree, const CancelToken& cancel, IRunObserver& observer,
                                 CStepOutcome& step) {
    if (m_pRecorder) {
        m_pRecorder->Stop();  // every change written before the commit, or the rollback
    }
    const bool bCancelled = cancel.load() != 0;
    for (auto& [nDevice, pDevice] : m_devices) {
        if (pDevice->staging.Valid() && pDevice->root) {
            pDevice->staging.Close();
            const CFolderHandles& root = *pDevice->root;
            tree.RemoveFolder({root.destination.Get(), kStagingFolderName,
                               root.strDestination + "/" + kStagingFolderName});
        }
    }
    if (bCancelled) {
        for (auto& [nDevice, pDevice] : m_devices) {
            std::lock_guard lock(pDevice->manifestMutex);
            pDevice->pManifest.reset();  // its transaction is rolled back
        }
        return;
    }
    bool bTold = false;
    for (auto& [nDevice, pDevice] : m_devices) {
        if (!pDevice->root) {
            continue;
        }
        if (pDevice->bWritten.load()) {
            if (!bTold) {
                observer.OnFlushing();
                bTold = true;
            }
            const CFolderHandles& root = *pDevice->root;
            if (const std::error_code error = tree.Flush(root.destination.Get())) {
                step.Error(
                    WithReason("ERROR: Flushing to disk:" + root.strDestination, error.value()));
                continue;  // the manifest does not vouch for what may not be on the disk
            }
            if (pDevice->bVerify && !pDevice->copied.empty()) {
                Verify(tree, *pDevice, cancel, observer, step);
            }
        }
        // Changes held back by NoteRecorded reach the manifest only here, after the flush and the
        // verify.
        for (const CManifestChange& change : pDevice->recorded) {
            NoteChange(*pDevice, change);
        }
        std::lock_guard lock(pDevice->manifestMutex);
        if (pDevice->pManifest && !pDevice->pManifest->Commit()) {
            pDevice->strManifestError = pDevice->pManifest->Error();
        }
        pDevice->pManifest.reset();
    }
    for (auto& [nDevice, pDevice] : m_devices) {
        std::lock_guard lock(pDevice->manifestMutex);
        if (!pDevice->strManifestError.empty() && pDevice->root) {
            step.Error("ERROR: Couldn't update the manifest:" + pDevice->root->strDestination +
                       "/" + kManifestFileName + " (" + pDevice->strManifestError + ")");
        }
    }
}

// Sums every device's count of copies that read back the same.
uint64_t CDestinationDevices::Verified() const {
    uint64_t nVerified = 0;
    for (const auto& [nDevice, pDevice] : m_devices) {
        nVerified += pDevice->nVerified;
    }
    return nVerified;
}

// Each copy read back from the disk (its cached pages dropped after the flush) and compared
// with the hash of what was copied; one that differs is copied once more, flushed and read
// back again. Either way a difference is an error: the disk lost or changed what it was given.
void CDestinationDevices::Verify(IFileTree& tree, CDestinationDevice& device,
                                 const CancelToken& cancel, IRunObserver& observer,
                                 CStepOutcome& step) {
    // The files are read back by several threads, then a single pass over the results, in copy
    // order, reports errors, copies again what differs, and notes what matched in the manifest.
    const CFolderHandles& root = *device.root;
    if (device.traits.strType.find("fuse") != std::string::npos) {
        step.Line("Note: " + device.traits.strType +
                  " is read back through its FUSE driver, whose own cache may answer instead of "
                  "the disk:" +
                  root.strDestination);
    }
    uint64_t nBytes = 0;
    for (const CDestinationDevice::CCopied& copy : device.copied) {
        nBytes += copy.nSize;
    }
    const size_t nFiles = device.copied.size();
    // The reading, several files at once: for each, 0 where it read back equal, -1 where it
    // differs, else the error that kept it from being read.
    std::vector<int32_t> results(nFiles, 0);
    // Each reader claims the next index with fetch_add, so every copy is read by exactly one
    // thread.
    std::atomic<size_t> nNext{0};
    std::atomic<uint64_t> nDone{0};
    std::atomic<uint64_t> nBytesDone{0};
    const auto readBack = [&](const CDestinationDevice::CCopied& copy) -> int32_t {
        const std::string strPath = root.strDestination + "/" + copy.strBelow;
        // With no "/" in strBelow, rfind yields npos, and npos + 1 wraps to 0, so the whole path
        // is the name.
        const std::string strName = copy.strBelow.substr(copy.strBelow.rfind('/') + 1);
        CFolder folder;
        std::error_code error =
            OpenFolderOf(tree, root.destination.Get(), root.strDestination, copy.strBelow, folder);
        CFileStatus status;
        CContentHash hash;
        if (!error) {
            error = tree.HashFile({folder.Get(), strName.c_str(), strPath}, true, status, hash);
        }
        if (error) {
            return error.value();
        }
        // Both size and hash must match; either mismatch gives -1, which the second pass copies
        // again.
        return status.m_size64 == copy.nSize && hash == copy.hash ? 0 : -1;
    };
    const auto work = [&] {
        for (size_t n; cancel.load() == 0 && (n = nNext.fetch_add(1)) < nFiles;) {
            results[n] = readBack(device.copied[n]);
            nBytesDone.fetch_add(device.copied[n].nSize);
            nDone.fetch_add(1);
        }
    };
    observer.OnVerifying(0, nFiles, 0, nBytes);
    std::vector<std::thread> threads;
    // Threads are started only for more than one file and when a starter is set; a start failure
    // leaves the work to those already running.
    for (unsigned n = 0; n < m_nVerifyThreads && m_startThread && nFiles > 1; ++n) {
        try {
            threads.push_back(m_startThread(work));
        } catch (const std::system_error&) {
            break;  // the threads there are do the rest
        }
    }
    // This thread tells how far they have come; it reads itself where no other can.
    if (threads.empty()) {
        work();
    }
    // The progress is polled every 50 ms until all are done or the run is cancelled; when this
    // thread did the work itself, the loop finds it finished.
    while (nDone.load() < nFiles && cancel.load() == 0) {
        observer.OnVerifying(nDone.load(), nFiles, nBytesDone.load(), nBytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (cancel.load() != 0) {
        return;
    }
    // What was found, in the order of the copies; a copy that differs is made once more.
    const int64_t nNow = device.copied.back().nCopied;
    for (size_t n = 0; n < nFiles; ++n) {
        const CDestinationDevice::CCopied& copy = device.copied[n];
        const std::string strPath = root.strDestination + "/" + copy.strBelow;
        bool bEqual = results[n] == 0;
        if (results[n] == -1) {
            step.Error("ERROR: Copy did not read back the same:" + strPath);
            const std::string strName = copy.strBelow.substr(copy.strBelow.rfind('/') + 1);
            CFolder folder;
            const CFileSystemTraits& traits = device.traits;
            CCopyRequest request;
            // The second copy goes through a named temporary in the staging folder, and drops
            // permissions or holes where the file system lacks them.
            request.nFlags =
                COPY_FILE_NAMED_TEMP |
                (traits.bKeepsPermissions ? COPY_FILE_DEFAULT : COPY_FILE_NO_PERMISSIONS) |
                (traits.bSparseFiles ? COPY_FILE_DEFAULT : COPY_FILE_NO_HOLES);
            CContentHash again;
            request.pHash = &again;
            request.fdTempFolder = StagingFolderFor(tree, root, true);
            // Every step must succeed in order: open the folder, copy, match the original hash,
            // flush, then read back equal; the first failure leaves bEqual false.
            bEqual = !OpenFolderOf(tree, root.destination.Get(), root.strDestination, copy.strBelow,
                                   folder) &&
                     !tree.Copy(CPathAt::Whole(copy.strSource),
                                {folder.Get(), strName.c_str(), strPath}, request) &&
                     again == copy.hash && !tree.Flush(root.destination.Get()) &&
                     readBack(copy) == 0;
            if (bEqual) {
                step.Line("Copied again; it reads back the same now:" + strPath);
            } else {
                step.Error("ERROR: Copied again, and it still does not read back the same:" +
                           strPath);
            }
        } else if (results[n] != 0) {
            // A copy that could not be read at all is reported with its error and is not copied
            // again.
            step.Error(WithReason("ERROR: Couldn't read back the copy:" + strPath, results[n]));
        }
        if (bEqual) {
            ++device.nVerified;
            CManifestChange verified;
            verified.entry = {copy.strBelow, copy.nSize, copy.nMtimeNs, copy.hash,
                              copy.nCopied,  nNow,       false};
            NoteChange(device, verified);
        }
    }
    observer.OnVerifying(nFiles, nFiles, nBytes, nBytes);
}

namespace {

// The path of a destination path below the top of the run's part on its device; false
// where it is not below it.
bool BelowTop(const CDestinationDevice& device, const std::string& strPath, std::string& strBelow) {
    // For top "/mnt/d/backup", "/mnt/d/backup/a/b.txt" gives "a/b.txt"; "/mnt/d/backupx/c" fails
    // the "/" check, and the top itself fails the size check.
    const std::string& strTop = device.root->strDestination;
    if (strPath.size() <= strTop.size() + 1 || strPath.compare(0, strTop.size(), strTop) != 0 ||
        strPath[strTop.size()] != '/') {
        return false;
    }
    strBelow = strPath.substr(strTop.size() + 1);
    return true;
}

// Opens the device's manifest with the run's transaction, once (under its lock); nStarted:
// where not 0, the manifest is marked first as written to by a run begun then.
void OpenManifest(CDestinationDevice& device, int64_t nStarted) {
    // A destination still to make has none yet.
    if (device.bManifestTried || !device.root || !device.root->destination.Valid()) {
        // Callers hold manifestMutex. The attempt is made once even if it fails, so a manifest
        // that could not be opened is not retried and later changes are ignored.
        return;
    }
    device.bManifestTried = true;
    if (device.pTree != nullptr) {
        device.pManifest = CManifest::Open(*device.pTree, device.root->destination.Get(),
                                           CManifest::Mode::Create, device.strManifestError);
        // The run mark, when asked for, precedes Begin; a failure of either keeps the error and
        // drops the manifest.
        if (device.pManifest && ((nStarted != 0 && !device.pManifest->MarkRunBegun(nStarted)) ||
                                 !device.pManifest->Begin())) {
            device.strManifestError = device.pManifest->Error();
            device.pManifest.reset();
        }
    }
}

// Adds a change to the device's manifest transaction, opening it first; a failure is kept
// and told once, at the end of the run.
void WriteChange(CDestinationDevice& device, const CManifestChange& change) {
    std::lock_guard lock(device.manifestMutex);
    OpenManifest(device, 0);
    // A failed Add rolls back everything added so far; since no reopen follows, the device records
    // no further changes this run.
    if (device.pManifest && !device.pManifest->Add(change)) {
        device.strManifestError = device.pManifest->Error();
        device.pManifest->Rollback();
        device.pManifest.reset();
    }
}

void NoteChange(CDestinationDevice& device, const CManifestChange& change) {
    // With a recorder, the change is handed to it and written through WriteChange later; without
    // one it is written at once under the lock.
    if (device.pRecorder != nullptr) {
        device.pRecorder->Add(device, change);
    } else {
        WriteChange(device, change);
    }
}

}  // namespace

// Devices created later pick up the recorder in Know and KnowAbsent; the ones already known are
// given it here.
void CDestinationDevices::RecordAside(StartThread startThread) {
    m_pRecorder = std::make_unique<CManifestRecorder>(WriteChange, std::move(startThread));
    for (auto& [nDevice, pDevice] : m_devices) {
        pDevice->pRecorder = m_pRecorder.get();
    }
}

namespace {

// A file of the folder as the manifest of its device takes it; false where the folder's
// device is not known, or the file not below the top of the run's part on it.
bool FileChange(const CFolderHandles& folder, const std::string& strName, uint64_t nSize,
                int64_t nMtimeNs, const CContentHash& hash, int64_t nNow, CManifestChange& change) {
    // Only the path, size, time, hash and copy time are filled; the change's kind is left as
    // constructed.
    const CDestinationDevice* pDevice = folder.pDevice;
    if (pDevice == nullptr || !pDevice->root ||
        !BelowTop(*pDevice, folder.strDestination + "/" + strName, change.entry.strPath)) {
        return false;
    }
    change.entry.nSize = nSize;
    change.entry.nMtimeNs = nMtimeNs;
    change.entry.hash = hash;
    change.entry.nCopied = nNow;
    return true;
}

}  // namespace

// The change is noted at once; with verify on, the copy is also listed, under the lock, for Verify
// to read back in Finish.
void CDestinationDevices::NoteCopied(const CFolderHandles& folder, const std::string& strName,
                                     const std::string& strSource, uint64_t nSize, int64_t nMtimeNs,
                                     const CContentHash& hash, int64_t nNow) {
    CDestinationDevice* pDevice = folder.pDevice;
    CManifestChange change;
    if (!FileChange(folder, strName, nSize, nMtimeNs, hash, nNow, change)) {
        return;
    }
    NoteChange(*pDevice, change);
    if (pDevice->bVerify) {
        std::lock_guard lock(pDevice->manifestMutex);
        pDevice->copied.push_back({change.entry.strPath, strSource, nSize, nMtimeNs, nNow, hash});
    }
}

// Unlike NoteCopied, the change is only held on the device until Finish writes it after the flush.
void CDestinationDevices::NoteRecorded(const CFolderHandles& folder, const std::string& strName,
                                       uint64_t nSize, int64_t nMtimeNs, const CContentHash& hash,
                                       int64_t nNow) {
    CDestinationDevice* pDevice = folder.pDevice;
    CManifestChange change;
    if (FileChange(folder, strName, nSize, nMtimeNs, hash, nNow, change)) {
        std::lock_guard lock(pDevice->manifestMutex);
        pDevice->recorded.push_back(std::move(change));
    }
}

// Opens the manifest early so that the run's start is marked in it before any change.
void CDestinationDevices::MarkRunBegun(CDestinationDevice& device, int64_t nStarted) {
    std::lock_guard lock(device.manifestMutex);
    OpenManifest(device, nStarted);
}

void CDestinationDevices::NoteRenamed(CDestinationDevice* pDevice, const std::string& strOldPath,
                                      const std::string& strNewPath) {
    CManifestChange change;
    change.kind = CManifestChange::Kind::Renamed;
    // Both old and new path must lie below the top of the same device's part, else the rename is
    // not noted.
    if (pDevice != nullptr && pDevice->root &&
        BelowTop(*pDevice, strOldPath, change.entry.strPath) &&
        BelowTop(*pDevice, strNewPath, change.strNewPath)) {
        NoteChange(*pDevice, change);
    }
}

void CDestinationDevices::NoteRemoved(CDestinationDevice* pDevice, const std::string& strPath) {
    CManifestChange change;
    change.kind = CManifestChange::Kind::Removed;
    if (pDevice != nullptr && pDevice->root && BelowTop(*pDevice, strPath, change.entry.strPath)) {
        NoteChange(*pDevice, change);
    }
}
