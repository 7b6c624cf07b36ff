// SPDX-License-Identifier: GPL-3.0-or-later
// The files a run replaces, kept: each device of the destination side has its versions
// folder at the top of the run's part on it, and in it one folder per run, named by the
// pair's start, that holds the replaced files at their paths below that top. Old runs'
// folders go whole, by age at the end of a run and oldest first where the plan needs room,
// so pruning never looks into the history it keeps.
#include <cerrno>
#include <set>

#include "DisplayText.h"
#include "PairRun.h"
#include "ReplacedVersions.h"
#include "SyncRun.h"
#include "SyncText.h"

namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
// Runs started within the same second keep their versions apart.
constexpr int kMostSameSecondRuns = 100;

std::string SizeText(const CTreeSize& size) {
    return CountOf(size.nFiles, "old version", "old versions") + " (" +
           FormatBytes(static_cast<double>(size.nBytes)) + "):";
}

// "Removed 12 old versions (3.4 MB):<folder>", and the folder removed whole. A dry run
// (pForeseen: the folders it said so of) says "Would remove ..." once and removes nothing.
bool RemoveRunFolder(IPlatform& platform, std::set<std::string>* pForeseen, int fdVersions,
                     const std::string& strVersions, const std::string& strName,
                     CStepOutcome& step) {
    const std::string strPath = strVersions + "/" + strName;
    const CPathAt at{fdVersions, strName.c_str(), strPath};
    CTreeSize size;
    if (pForeseen != nullptr) {
        if (pForeseen->insert(strPath).second) {
            MeasureTree(platform, at, size);
            step.Line("Would remove " + SizeText(size) + strPath);
        }
        return true;
    }
    int32_t nError = 0;
    const bool bWhole = RemoveTree(platform, at, size, nError);
    if (bWhole || size.nFiles != 0) {
        step.Line("Removed " + SizeText(size) + strPath);
    }
    if (!bWhole) {
        const std::string strLine = "ERROR: Couldn't remove old versions:" + strPath;
        step.Error(nError == EXDEV
                       ? strLine + " (another disk is mounted inside; it is left as it is)"
                       : WithReason(strLine, nError));
    }
    return bWhole;
}

// The versions folder at the top of a device's part of the destination, for pruning: never
// through a link, nor on another mount. Invalid where there is none.
posix::FileDescriptor OpenDeviceVersions(IPlatform& platform, const CDestinationDevice& device,
                                         std::string& strVersions) {
    if (!device.root || !device.root->destination.Valid()) {
        return posix::FileDescriptor();
    }
    const CFolderHandles& root = *device.root;
    strVersions = root.strDestination + "/" + kVersionsFolderName;
    int32_t nError = 0;
    return posix::FileDescriptor(OpenOnSameMount(
        platform, {root.destination.Get(), kVersionsFolderName, strVersions}, nError));
}

}  // namespace

bool CPairRun::KeepsVersions() const {
    return m_pair.m_nKeepVersionDays > 0;
}

// The run's folder for replaced files on the device: the versions folder at the top of the
// run's part of the device, and in it the folder named by the pair's start, with a suffix
// where a run of the same second has one already.
bool CPairRun::OpenRunVersions(const CSyncRun& run, CDestinationDevice& device) const {
    IPlatform& platform = m_platform;
    const CFolderHandles& root = *device.root;
    const std::string strVersions = root.strDestination + "/" + kVersionsFolderName;
    const CPathAt versionsAt{root.destination.Get(), kVersionsFolderName, strVersions};
    // It may well be there; if it cannot be made, that is the reason to tell.
    const int32_t nMakeError = platform.CreateDirectory(versionsAt) ? 0 : platform.GetLastError();
    const posix::FileDescriptor versions(platform.OpenFolder(versionsAt, false));
    if (!versions.Valid()) {
        device.nVersionsError =
            nMakeError != 0 && nMakeError != EEXIST ? nMakeError : platform.GetLastError();
        return false;
    }
    const uint32_t nStart =
        run.plan.timeVersions != 0 ? run.plan.timeVersions : run.plan.timeStarted;
    const std::string strBase = VersionFolderName(platform, nStart);
    for (int n = 1; n <= kMostSameSecondRuns; ++n) {
        const std::string strName = n == 1 ? strBase : strBase + "-" + std::to_string(n);
        const std::string strPath = strVersions + "/" + strName;
        const CPathAt at{versions.Get(), strName.c_str(), strPath};
        if (platform.CreateDirectory(at)) {
            device.versions.Reset(platform.OpenFolder(at, false));
            if (!device.versions.Valid()) {
                break;
            }
            device.strVersionsPath = strPath;
            return true;
        }
        if (platform.GetLastError() != EEXIST) {
            break;
        }
    }
    device.nVersionsError = platform.GetLastError();
    return false;
}

// The folder that keeps a replaced file of the destination folder: the same path below the
// run's versions folder as the file's folder has below the top of the device's part, made
// where it is missing. A descriptor the caller closes, or -1 with the reason.
int CPairRun::OpenKeepFolder(const CSyncRun& run, const CFolderHandles& folder,
                             int32_t& nError) const {
    CDestinationDevice* pDevice = folder.pDevice;
    if (pDevice == nullptr || !pDevice->root) {
        nError = ENOENT;
        return -1;
    }
    IPlatform& platform = m_platform;
    std::string strPath;
    posix::FileDescriptor current;
    {
        std::lock_guard lock(pDevice->versionsMutex);
        if (!pDevice->bVersionsTried) {
            pDevice->bVersionsTried = true;
            OpenRunVersions(run, *pDevice);
        }
        if (!pDevice->versions.Valid()) {
            nError = pDevice->nVersionsError;
            return -1;
        }
        strPath = pDevice->strVersionsPath;
        current.Reset(platform.OpenFolder({pDevice->versions.Get(), ".", strPath}, false));
    }
    const std::string& strTop = pDevice->root->strDestination;
    if (folder.strDestination.compare(0, strTop.size(), strTop) != 0) {
        nError = EXDEV;
        return -1;
    }
    // One level at a time, never through a link; another worker may make a level first.
    std::string_view below = std::string_view(folder.strDestination).substr(strTop.size());
    while (current.Valid() && !below.empty()) {
        below.remove_prefix(1);  // the "/"
        const std::string strName(below.substr(0, below.find('/')));
        below.remove_prefix(strName.size());
        strPath += "/" + strName;
        const CPathAt at{current.Get(), strName.c_str(), strPath};
        platform.CreateDirectory(at);
        current.Reset(platform.OpenFolder(at, false));
    }
    if (!current.Valid()) {
        nError = platform.GetLastError();
        return -1;
    }
    return current.Release();
}

// "Kept 3 replaced files in:<folder>" ("1 replaced file"), for each device where the run
// kept any.
void CPairRun::TellKeptVersions(CSyncRun& run) {
    for (auto& [nDevice, pDevice] : run.devices) {
        m_pair.m_nKeptVersions += pDevice->nKept.load();
        if (pDevice->nKept.load() != 0) {
            AddLogLine("Kept " + CountOf(pDevice->nKept.load(), "replaced file", "replaced files") +
                       " in:" + pDevice->strVersionsPath);
        }
    }
}

// At the end of a run: the run folders older than the days the versions are kept, whole.
// Only the names are read; what goes is measured as it goes. A dry run says what would go.
void CPairRun::RemoveAgedVersions(CSyncRun& run) {
    if (!KeepsVersions() || Cancelled()) {
        return;
    }
    IPlatform& platform = m_platform;
    const int64_t nOldest = static_cast<int64_t>(platform.GetCurrentTime()) -
                            int64_t{m_pair.m_nKeepVersionDays} * kSecondsPerDay;
    const std::string strOldest = VersionFolderName(platform, nOldest);
    for (auto& [nDevice, pDevice] : run.devices) {
        std::string strVersions;
        const posix::FileDescriptor versions = OpenDeviceVersions(platform, *pDevice, strVersions);
        if (!versions.Valid()) {
            continue;
        }
        CStepOutcome step;
        std::vector<std::string> names;
        VersionFolderNames(platform, versions.Get(), strVersions, names);
        for (const std::string& strName : names) {
            if (strName.compare(0, strOldest.size(), strOldest) >= 0) {
                break;  // oldest first: the rest are younger
            }
            RemoveRunFolder(platform, ForeseenRemovals(), versions.Get(), strVersions, strName,
                            step);
        }
        ApplyStep(run, step);
    }
}

// Where the plan needs more room on a device than is free there: the oldest run folders of
// the device's versions go, but only as many as make the run fit, and only when what they
// hold (the blocks of files with no other name) proves that they do; otherwise nothing goes.
// Whether it fits now; nFree is what is free then. A dry run says which ones would go.
bool CPairRun::MakeRoomFromVersions(const CDestinationDevice& device, uint64_t nNeeded,
                                    uint64_t& nFree, CStepOutcome& step) {
    IPlatform& platform = m_platform;
    std::string strVersions;
    const posix::FileDescriptor versions = OpenDeviceVersions(platform, device, strVersions);
    std::vector<std::string> names;
    if (!versions.Valid() || !VersionFolderNames(platform, versions.Get(), strVersions, names)) {
        return false;
    }
    size_t nChosen = 0;
    uint64_t nFreed = 0;
    while (nChosen < names.size() && nFree + nFreed < nNeeded) {
        const std::string& strName = names[nChosen++];
        CTreeSize size;
        if (!MeasureTree(platform, {versions.Get(), strName.c_str(), strVersions + "/" + strName},
                         size)) {
            return false;  // what it holds is not known: it proves nothing
        }
        nFreed += size.nRoom;
    }
    if (nFree + nFreed < nNeeded) {
        return false;
    }
    for (size_t n = 0; n < nChosen; ++n) {
        if (!RemoveRunFolder(platform, ForeseenRemovals(), versions.Get(), strVersions, names[n],
                             step)) {
            return false;
        }
    }
    if (m_bDryRun) {
        nFree += nFreed;
        return true;
    }
    uint64_t nTotal = 0;
    return platform.FreeSpace(device.root->destination.Get(), nFree, nTotal) && nNeeded <= nFree;
}
