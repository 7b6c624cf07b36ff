// SPDX-License-Identifier: GPL-3.0-or-later
// The devices of a run's destination side, as the run meets them: what each file system
// keeps (found out once), the run's first destination folder on each (kept open for the
// flush, and where Folvex keeps its own folders), the folder ".folvex-tmp" there where named
// temporary files of copies onto the device are made, which devices the run wrote to, and
// their flush before the run may say "Succes".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FilePipeline.h"
#include "FileTree.h"
#include "FolderPath.h"
#include "Manifest.h"
#include "ManifestRecorder.h"
#include "RunTypes.h"

struct CDestinationDevice {
    CFileSystemTraits traits;
    // The first destination folder of the run on the device; none yet where the run is to
    // make the destination itself.
    std::shared_ptr<const CFolderHandles> root;
    std::atomic<bool> bWritten{false};
    // The staging folder: looked for (and cleared) at the first write, made when needed.
    enum StagingState : int { NotLookedFor, Absent, Open };
    std::atomic<int> stagingState{NotLookedFor};
    std::mutex stagingMutex;
    CFolder staging;
    bool bStagingMadeOnce = false;  // under the mutex: a failed attempt is not repeated
    // The run's folder for the files it replaces on the device, made at the first one; a
    // failure to make it is kept, so that every file it would keep says why. The plan finds
    // what stands in its way without writing (nVersionsProblem).
    std::mutex versionsMutex;
    bool bVersionsTried = false;
    int32_t nVersionsError = 0;
    CFolder versions;
    std::string strVersionsPath;
    int32_t nVersionsProblem = 0;
    std::atomic<uint64_t> nKept{0};
    // The manifest at the top of the run's part on the device, with the run's transaction
    // open: opened at the first change, committed once the device's flush succeeded.
    std::mutex manifestMutex;
    IReadFileTree* pTree = nullptr;  // through which it is opened
    // Where the run verifies its copies: each one, to read back after the flush.
    bool bVerify = false;
    struct CCopied {
        std::string strBelow;  // below the top of the run's part
        std::string strSource;
        uint64_t nSize = 0;
        int64_t nMtimeNs = 0;
        int64_t nCopied = 0;
        CContentHash hash;
    };
    std::vector<CCopied> copied;
    uint64_t nVerified = 0;
    // Files found at the destination equal to their source but unknown to the manifest,
    // after a run that ended before it recorded its copies: recorded at the end.
    std::vector<CManifestChange> recorded;
    std::unique_ptr<CManifest> pManifest;
    // Where its changes go to be written aside; none: each is written at once.
    CManifestRecorder* pRecorder = nullptr;
    bool bManifestTried = false;
    std::string strManifestError;
    // The room on the device that the planned copies take, and that replacing frees; added
    // to by the thread that applies the steps.
    uint64_t nRoomTaken = 0;
    uint64_t nRoomFreed = 0;
};

class CDestinationDevices {
public:
    // read: what the plan reads through; pProbe: the tree through which a file system whose
    // type does not tell what it keeps is probed (none: judged without writing).
    CDestinationDevices(IReadFileTree& read, IFileTree* pProbe) : m_read(read), m_pProbe(pProbe) {}

    // Every copy is read back after the flush: compared with the hash of what was copied, and
    // copied once more where it differs. The reading is done by nThreads threads that
    // startThread starts, so that the disk has several reads to serve at once.
    using StartThread = std::function<std::thread(std::function<void()>)>;
    void VerifyCopies(StartThread startThread, unsigned nThreads) {
        m_bVerify = true;
        m_startThread = std::move(startThread);
        m_nVerifyThreads = nThreads;
    }

    // The manifests' changes are written by a thread that startThread starts, beside the
    // copies.
    void RecordAside(StartThread startThread);

    // The destination folder's identity and device: its parent's device when it lies on the
    // same one; else the run's record of that device, made the first time the run meets it,
    // with a line about a file system that is no POSIX one.
    void Know(const std::shared_ptr<CFolderHandles>& pFolder, const CFolderHandles* pParent,
              CStepOutcome& step);
    // A destination that the run is to make: its file system is the one of the folder above
    // it, judged without writing, since a probe there would write outside the destination.
    void KnowAbsent(CFolderHandles& top, CStepOutcome& step);

    // Notes that something was written into the folder, so that its file system is flushed.
    static void NoteWrite(const CFolderHandles& folder);
    // Notes a change for the manifest of the folder's device: a file strName of the folder
    // copied (with its hash), or an entry renamed or removed. Paths are made relative to
    // the top of the run's part on the device.
    // strSource: the copy's source, for a verification that copies it again.
    static void NoteCopied(const CFolderHandles& folder, const std::string& strName,
                           const std::string& strSource, uint64_t nSize, int64_t nMtimeNs,
                           const CContentHash& hash, int64_t nNow);
    static void NoteRecorded(const CFolderHandles& folder, const std::string& strName,
                             uint64_t nSize, int64_t nMtimeNs, const CContentHash& hash,
                             int64_t nNow);
    // Before the first byte is written to a device: its manifest is marked, so that a run
    // that ends before it records its copies is known as such by the next one.
    static void MarkRunBegun(CDestinationDevice& device, int64_t nStarted);
    static void NoteRenamed(CDestinationDevice* pDevice, const std::string& strOldPath,
                            const std::string& strNewPath);
    static void NoteRemoved(CDestinationDevice* pDevice, const std::string& strPath);
    // The folder for named temporary files on the folder's device; -1 when there is none,
    // and a copy then makes its temporary file beside its destination. The first time it is
    // asked for, an existing one is cleared of the leftovers of killed copies; it is made
    // only when a copy needs it (bMake).
    int StagingFolderFor(IFileTree& tree, const CFolderHandles& folder, bool bMake);
    // The staging folders go when nothing is left in them; then, unless bCancelled, every
    // device written to is flushed, the observer told first. The error lines of failed
    // flushes go into step.
    // Where the copies are verified, each device's are read back after its flush.
    void Finish(IFileTree& tree, const CancelToken& cancel, IRunObserver& observer,
                CStepOutcome& step);
    // The copies read back equal, on every device.
    uint64_t Verified() const;

    std::map<uint64_t, std::unique_ptr<CDestinationDevice>>& All() { return m_devices; }

private:
    void Verify(IFileTree& tree, CDestinationDevice& device, const CancelToken& cancel,
                IRunObserver& observer, CStepOutcome& step);

    IReadFileTree& m_read;
    IFileTree* m_pProbe;
    bool m_bVerify = false;
    StartThread m_startThread;
    unsigned m_nVerifyThreads = 1;
    // By number, so that what is said of each comes in the same order every time; only the
    // walk's thread adds.
    std::map<uint64_t, std::unique_ptr<CDestinationDevice>> m_devices;
    // Ends before the devices whose changes it writes.
    std::unique_ptr<CManifestRecorder> m_pRecorder;
};

// "Destination file system exfat (fuseblk): letter case ignored, times to 1 s, no hard
// links:<folder>"
std::string DescribeFileSystem(const CFileSystemTraits& traits, const std::string& strFolder);
