// SPDX-License-Identifier: GPL-3.0-or-later
#include "VersionsPolicy.h"

#include <cerrno>

#include "DisplayText.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// Turns the kept days into seconds for the age cut: 7 days is 604,800 seconds.
constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
// Runs started within the same second keep their versions apart.
constexpr int kMostSameSecondRuns = 100;

// Builds the count in words, the bytes in parentheses and a closing colon, so the caller only has
// to append the path.
std::string SizeText(const CTreeSize& size) {
    return CountOf(size.nFiles, "old version", "old versions") + " (" +
           FormatBytes(static_cast<double>(size.nBytes)) + "):";
}

// The versions folder at the top of a device's part of the destination, for pruning: never
// through a link, nor on another mount. Invalid where there is none.
CFolder OpenDeviceVersions(IReadFileTree& tree, const CDestinationDevice& device,
                           std::string& strVersions) {
    CFolder versions;
    // With no first destination folder on the device, or one without a descriptor, the result
    // stays invalid and strVersions is left untouched.
    if (!device.root || !device.root->destination.Valid()) {
        return versions;
    }
    const CFolderHandles& root = *device.root;
    // The path is set before the open, so it can be used for lines even when the open fails.
    strVersions = root.strDestination + "/" + kVersionsFolderName;
    OpenOnSameMount(tree, {root.destination.Get(), kVersionsFolderName, strVersions}, versions);
    return versions;
}

}  // namespace

bool CRunFolderRemover::Remove(int fdVersions, const std::string& strVersions,
                               const std::string& strName, CStepOutcome& step) {
    const std::string strPath = strVersions + "/" + strName;
    CTreeSize size;
    int32_t nError = 0;
    const bool bWhole = RemoveTree(m_tree, {fdVersions, strName.c_str(), strPath}, size, nError);
    // A partial removal that took at least one file still tells what went; one that took nothing
    // gives only the error line.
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

// Ignores the estimate and asks the file system for the room now free; a FreeSpace failure gives
// false. MakeRoom only gets here after OpenDeviceVersions found device.root.
bool CRunFolderRemover::FreeAfter(const CDestinationDevice& device, uint64_t /*nFreed*/,
                                  uint64_t& nFree) {
    uint64_t nTotal = 0;
    return !m_tree.FreeSpace(device.root->destination.Get(), nFree, nTotal);
}

bool CRunFolderForeseer::Remove(int fdVersions, const std::string& strVersions,
                                const std::string& strName, CStepOutcome& step) {
    const std::string strPath = strVersions + "/" + strName;
    // Each path is described once, even when both pruning and making room choose it; the result is
    // always true, since nothing is removed.
    if (m_said.insert(strPath).second) {
        CTreeSize size;
        MeasureTree(m_tree, {fdVersions, strName.c_str(), strPath}, size);
        step.Line("Would remove " + SizeText(size) + strPath);
    }
    return true;
}

bool CRunFolderForeseer::FreeAfter(const CDestinationDevice& /*device*/, uint64_t nFreed,
                                   uint64_t& nFree) {
    // Nothing is removed in a dry run, so the measured room is taken as freed.
    nFree += nFreed;
    return true;
}

// The run's folder for replaced files on the device: the versions folder at the top of the
// run's part of the device, and in it the folder named by the pair's start, with a suffix
// where a run of the same second has one already.
bool CVersionsPolicy::OpenRunVersions(IFileTree& tree, CDestinationDevice& device) {
    // Expects device.root to be set; OpenKeepFolder checks that before it calls here.
    const CFolderHandles& root = *device.root;
    const std::string strVersions = root.strDestination + "/" + kVersionsFolderName;
    const CPathAt versionsAt{root.destination.Get(), kVersionsFolderName, strVersions};
    // It may well be there; if it cannot be made, that is the reason to tell.
    const std::error_code made = tree.MakeFolder(versionsAt);
    CFolder versions;
    if (const std::error_code opened = tree.OpenFolder(versionsAt, false, versions)) {
        // A failed make that is not EEXIST is the reason to tell; otherwise the open's own error
        // is kept.
        device.nVersionsError = made && made.value() != EEXIST ? made.value() : opened.value();
        return false;
    }
    const std::string strBase = VersionFolderName(m_system, m_timeVersions);
    std::error_code error;
    // Tries base, base-2, ..., base-100; EEXIST moves on to the next name, any other error stops.
    // When all 100 exist, the kept error is EEXIST.
    for (int n = 1; n <= kMostSameSecondRuns; ++n) {
        const std::string strName = n == 1 ? strBase : strBase + "-" + std::to_string(n);
        const std::string strPath = strVersions + "/" + strName;
        const CPathAt at{versions.Get(), strName.c_str(), strPath};
        error = tree.MakeFolder(at);
        if (!error) {
            error = tree.OpenFolder(at, false, device.versions);
            if (error) {
                break;
            }
            device.strVersionsPath = strPath;
            return true;
        }
        if (error.value() != EEXIST) {
            break;
        }
    }
    device.nVersionsError = error.value();
    return false;
}

std::error_code CVersionsPolicy::OpenKeepFolder(IFileTree& tree, const CFolderHandles& folder,
                                                CFolder& keep) {
    CDestinationDevice* pDevice = folder.pDevice;
    if (pDevice == nullptr || !pDevice->root) {
        return SystemError(ENOENT);
    }
    std::string strPath;
    CFolder current;
    {
        std::lock_guard lock(pDevice->versionsMutex);
        // Only the first caller on a device tries to make the run's folder; later callers, on any
        // worker, reuse its descriptor or its stored error.
        if (!pDevice->bVersionsTried) {
            pDevice->bVersionsTried = true;
            OpenRunVersions(tree, *pDevice);
        }
        if (!pDevice->versions.Valid()) {
            return SystemError(pDevice->nVersionsError);
        }
        strPath = pDevice->strVersionsPath;
        // Opens "." of the shared folder to get a descriptor of its own, so walking down from it
        // never moves the shared one; done under the lock, which guards that descriptor.
        if (const std::error_code error =
                tree.OpenFolder({pDevice->versions.Get(), ".", strPath}, false, current)) {
            return error;
        }
    }
    const std::string& strTop = pDevice->root->strDestination;
    if (folder.strDestination.compare(0, strTop.size(), strTop) != 0) {
        return SystemError(EXDEV);
    }
    // One level at a time, never through a link; another worker may make a level first.
    std::string_view below = std::string_view(folder.strDestination).substr(strTop.size());
    // For a top of "/d" and a folder "/d/a/b", below is "/a/b": the loop makes and opens "a", then
    // "b", and strPath ends in "/a/b".
    while (!below.empty()) {
        below.remove_prefix(1);  // the "/"
        const std::string strName(below.substr(0, below.find('/')));
        below.remove_prefix(strName.size());
        strPath += "/" + strName;
        const CPathAt at{current.Get(), strName.c_str(), strPath};
        // The make's result is ignored, since another worker may have made the level first; the
        // open decides.
        tree.MakeFolder(at);
        CFolder inner;
        if (const std::error_code error = tree.OpenFolder(at, false, inner)) {
            return error;
        }
        current = std::move(inner);
    }
    keep = std::move(current);
    return {};
}

// Sums the kept files over all devices, with a line only for each device that kept at least one.
uint64_t CVersionsPolicy::TellKept(CDestinationDevices& devices, CStepOutcome& step) const {
    uint64_t nKept = 0;
    for (auto& [nDevice, pDevice] : devices.All()) {
        const uint64_t nOnDevice = pDevice->nKept.load();
        nKept += nOnDevice;
        if (nOnDevice != 0) {
            step.Line("Kept " + CountOf(nOnDevice, "replaced file", "replaced files") +
                      " in:" + pDevice->strVersionsPath);
        }
    }
    return nKept;
}

void CVersionsPolicy::PruneByAge(CDestinationDevices& devices, IRunFolderRemoval& removal,
                                 CStepOutcome& step) {
    if (!Keeps()) {
        return;
    }
    // The cut is a folder name for the moment the kept days ago, so it can be compared with the
    // version folders' names.
    const int64_t nOldest =
        static_cast<int64_t>(m_system.Now()) - int64_t{m_nKeepDays} * kSecondsPerDay;
    const std::string strOldest = VersionFolderName(m_system, nOldest);
    for (auto& [nDevice, pDevice] : devices.All()) {
        std::string strVersions;
        const CFolder versions = OpenDeviceVersions(m_read, *pDevice, strVersions);
        if (!versions.Valid()) {
            continue;
        }
        std::vector<std::string> names;
        VersionFolderNames(m_read, versions.Get(), strVersions, names);
        for (const std::string& strName : names) {
            // Compares only as many characters as the cut has, so a suffixed folder from the cut's
            // very second counts as not older. It relies on VersionFolderNames listing the oldest
            // first.
            if (strName.compare(0, strOldest.size(), strOldest) >= 0) {
                break;  // oldest first: the rest are younger
            }
            removal.Remove(versions.Get(), strVersions, strName, step);
        }
    }
}

bool CVersionsPolicy::MakeRoom(const CDestinationDevice& device, uint64_t nNeeded, uint64_t& nFree,
                               IRunFolderRemoval& removal, CStepOutcome& step) {
    std::string strVersions;
    const CFolder versions = OpenDeviceVersions(m_read, device, strVersions);
    std::vector<std::string> names;
    if (!versions.Valid() || !VersionFolderNames(m_read, versions.Get(), strVersions, names)) {
        return false;
    }
    size_t nChosen = 0;
    uint64_t nFreed = 0;
    // Picks the oldest folders until the free room plus what they hold reaches the need: with 10
    // free, 100 needed and folders of 50, 30 and 40, it stops after the third, at 130.
    while (nChosen < names.size() && nFree + nFreed < nNeeded) {
        const std::string& strName = names[nChosen++];
        CTreeSize size;
        if (!MeasureTree(m_read, {versions.Get(), strName.c_str(), strVersions + "/" + strName},
                         size)) {
            return false;  // what it holds is not known: it proves nothing
        }
        nFreed += size.nRoom;
    }
    // When all the folders together cannot make enough room, nothing is removed.
    if (nFree + nFreed < nNeeded) {
        return false;
    }
    for (size_t n = 0; n < nChosen; ++n) {
        // Stops at the first folder that cannot be removed whole; those before it stay removed.
        if (!removal.Remove(versions.Get(), strVersions, names[n], step)) {
            return false;
        }
    }
    // The result counts only when the room reported afterwards, or the estimate in a dry run,
    // really covers the need.
    return removal.FreeAfter(device, nFreed, nFree) && nNeeded <= nFree;
}
