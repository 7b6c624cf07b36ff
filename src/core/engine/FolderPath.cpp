// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderPath.h"

#include <algorithm>

#include "DestinationDevices.h"

namespace {

// The traits returned for a folder with no device record: a default-constructed set, so Traits()
// can always hand back a reference.
const CFileSystemTraits kNoTraits{};

}  // namespace

// Copies every field but the two descriptors and marks the copy released, so Held() is false for
// it; the copy is counted in no open count, and the old object's descriptors close once the last
// holder lets it go.
std::shared_ptr<CFolderHandles> CFolderHandles::WithoutDescriptors() const {
    auto copy = std::make_shared<CFolderHandles>();
    copy->strSource = strSource;
    copy->strDestination = strDestination;
    copy->destinationIdentity = destinationIdentity;
    copy->pDevice = pDevice;
    copy->nPlanFolder = nPlanFolder;
    copy->nDestinationError = nDestinationError;
    copy->bDestinationIsNew = bDestinationIsNew;
    copy->bDestinationPartTop = bDestinationPartTop;
    copy->bDestinationAbsent = bDestinationAbsent;
    copy->bDestinationEmpty = bDestinationEmpty;
    copy->bReleased = true;
    return copy;
}

const CFileSystemTraits& CFolderHandles::Traits() const {
    return pDevice != nullptr ? pDevice->traits : kNoTraits;
}

CFolderIdentity IdentityOf(IReadFileTree& tree, int fdFolder, const std::string& strPath) {
    CFileStatus status;
    if (tree.Status({fdFolder, "", strPath}, true, status)) {
        return {};
    }
    return {status.m_nDevice, status.m_nInode};
}

CFolderPath::CFolderPath(unsigned nThreads, int64_t nFileLimit) {
    const int64_t nFiles = std::min<int64_t>(nFileLimit, INT32_MAX);
    // Sixteen descriptors stay free for the rest of the program and two per thread for files being
    // copied; the rest is halved, since a folder holds a source and a destination descriptor. A
    // limit of 64 with 4 threads gives (64 - 16 - 8) / 2 = 20 folders and 12 held levels; a limit
    // of 1024 gives 500, clamped to 256, and 248, clamped to 64.
    const int64_t nFolders = (nFiles - 16 - 2 * static_cast<int64_t>(nThreads)) / 2;
    m_nMaxOpenFolders = static_cast<int>(std::clamp<int64_t>(nFolders, 4, 256));
    m_nHeldLevels = static_cast<size_t>(std::clamp(m_nMaxOpenFolders - 8, 1, 64));
}

void CFolderPath::Push(std::unique_ptr<CFolderLevel> level) {
    m_levels.push_back(std::move(level));
    const size_t nDepth = m_levels.size();
    // With two held levels, pushing a fourth level (depth 4 > 3) releases index 4 - 2 - 1 = 1,
    // leaving the top and the two deepest held.
    if (nDepth > m_nHeldLevels + 1) {
        CFolderLevel& released = *m_levels[nDepth - m_nHeldLevels - 1];
        released.handles = released.handles->WithoutDescriptors();
    }
}

void CFolderPath::Pop() {
    m_levels.pop_back();
}

bool CFolderPath::EnsureHeld(const Reopen& reopen, CStepOutcome& step, size_t& nFailed) {
    const size_t nTarget = m_levels.size() - 1;
    size_t nHeld = nTarget;
    while (nHeld > 0 && !m_levels[nHeld]->Held()) {
        --nHeld;  // the top always holds its descriptors
    }
    // Each level is reached through the one above it, so they are opened from the nearest held
    // level downward; on failure the levels from k down stay released.
    for (size_t k = nHeld + 1; k <= nTarget; ++k) {
        if (!reopen(*m_levels[k - 1]->handles, *m_levels[k], step)) {
            nFailed = k;
            return false;
        }
        m_levels[k]->handles->bReleased = false;
        m_levels[k]->handles->CountIn(m_nOpenFolders);
        // The level above served to reach this one; it lets its descriptors go again unless
        // it is among the held.
        CFolderLevel& passed = *m_levels[k - 1];
        // A passed level lets go only when it lies above the deepest m_nHeldLevels. With two held
        // levels and target 5, level 3 goes (3 + 2 <= 5) and level 4 stays, matching what Push
        // leaves.
        if (k - 1 >= 1 && k - 1 + m_nHeldLevels <= nTarget && passed.Held()) {
            passed.handles = passed.handles->WithoutDescriptors();
        }
    }
    return true;
}
