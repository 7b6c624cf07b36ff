// SPDX-License-Identifier: GPL-3.0-or-later
// The folders from the top of a run down to the one it works in, each a source folder and
// its destination folder. A deep tree cannot use up the process's descriptors: only the top
// and the deepest levels hold theirs, and a level that let them go is opened again from the
// nearest one above that holds them, one name at a time, and must be the folder it was. The
// walk and the carry-out both go down and up such a path.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CopyPlan.h"
#include "FilePipeline.h"
#include "FileTree.h"

struct CDestinationDevice;

// A source folder and its destination folder as the files in them need them: paths for the
// log, descriptors for the *at() calls. Shared by the path and every file in flight from
// the folder, so the descriptors stay open until the last of them is done.
struct CFolderHandles {
    CFolderHandles() = default;
    ~CFolderHandles() {
        if (m_pOpenCount != nullptr) {
            --*m_pOpenCount;
        }
    }
    CFolderHandles(const CFolderHandles&) = delete;
    CFolderHandles& operator=(const CFolderHandles&) = delete;

    // Counts this object in nOpen until it goes: it holds descriptors.
    void CountIn(std::atomic<int>& nOpen) {
        m_pOpenCount = &nOpen;
        ++nOpen;
    }
    // The same folder without its descriptors.
    std::shared_ptr<CFolderHandles> WithoutDescriptors() const;
    // What the destination folder's file system keeps.
    const CFileSystemTraits& Traits() const;

    std::string strSource;       // the source folder's full path
    std::string strDestination;  // its destination folder's full path
    CFolder source;
    CFolder destination;
    // The destination folder's identity, so that it is known again when it is opened anew,
    // and no source folder can lead into it.
    CFolderIdentity destinationIdentity;
    // The run's record of the destination folder's device; none without a destination.
    CDestinationDevice* pDevice = nullptr;
    // The folder's number in the run's plan.
    uint32_t nPlanFolder = kNoFolder;
    // Why nothing can be written into the destination folder; 0 when it can.
    int32_t nDestinationError = 0;
    // Made by this run.
    bool bDestinationIsNew = false;
    // The top of the destination, or of a part of it on another disk: where Folvex keeps its
    // own folders, whose names no source entry may take.
    bool bDestinationPartTop = false;
    // The plan found no destination folder where the run will make one.
    bool bDestinationAbsent = false;
    // The plan found the destination folder empty: nothing in it, or below it, is asked for.
    bool bDestinationEmpty = false;
    // A level of a path that let its descriptors go (see CFolderPath).
    bool bReleased = false;

private:
    std::atomic<int>* m_pOpenCount = nullptr;
};

// One level of the path: the folder's handles and how it is found again from the level
// above.
struct CFolderLevel {
    // The walk keeps its own kind of level on the path, and the path destroys it.
    virtual ~CFolderLevel() = default;

    std::shared_ptr<CFolderHandles> handles;
    std::string strName;          // its name in the folder above ("" at the top)
    bool bReachedByLink = false;  // its name in the folder above is a link to it
    CFolderIdentity identity;     // the source folder's
    uint32_t nPlanFolder = kNoFolder;
    // The source folder was read (a folder that could not be read has no source to open).
    bool bSourceRead = true;
    // The folder could not be had again: nothing below it is copied.
    bool bFailed = false;

    bool Held() const { return !handles->bReleased; }
};

class CFolderPath {
public:
    // Opens a level again from the level above it; false, with the reason in step, when the
    // folder is no longer the one it was.
    using Reopen =
        std::function<bool(const CFolderHandles& above, CFolderLevel& level, CStepOutcome& step)>;

    // How many folders may hold descriptors at once, and how many of the path's deepest
    // levels keep theirs: well within the process's limit, with room for the files being
    // copied (two descriptors each) and for what the program holds besides.
    CFolderPath(unsigned nThreads, int64_t nFileLimit);

    // Folders whose descriptors are open, on the path or for files in flight.
    std::atomic<int>& OpenFolders() { return m_nOpenFolders; }
    bool TooManyOpen() const { return m_nOpenFolders.load() >= m_nMaxOpenFolders; }

    size_t Depth() const { return m_levels.size(); }
    bool Empty() const { return m_levels.empty(); }
    CFolderLevel& Top() { return *m_levels.front(); }
    CFolderLevel& Deepest() { return *m_levels.back(); }
    CFolderLevel& At(size_t nDepth) { return *m_levels[nDepth]; }
    const CFolderLevel& At(size_t nDepth) const { return *m_levels[nDepth]; }
    // Puts a level at the bottom; the level that then falls out of the deepest held ones
    // lets its descriptors go.
    void Push(std::unique_ptr<CFolderLevel> level);
    void Pop();
    void Clear() { m_levels.clear(); }
    // Opens the deepest level again where it let its descriptors go, with those between it
    // and the nearest one above that holds them. False when one cannot be opened again or
    // is not the folder it was; nFailed is then its depth.
    bool EnsureHeld(const Reopen& reopen, CStepOutcome& step, size_t& nFailed);

private:
    std::vector<std::unique_ptr<CFolderLevel>> m_levels;
    std::atomic<int> m_nOpenFolders{0};
    int m_nMaxOpenFolders = 0;
    size_t m_nHeldLevels = 1;
};

// Whether two identities name a folder that can be compared: one whose status could be read.
inline bool Known(const CFolderIdentity& identity) {
    return identity.nInode != 0 || identity.nDevice != 0;
}

// The identity of an open folder; none when its status cannot be read.
CFolderIdentity IdentityOf(IReadFileTree& tree, int fdFolder, const std::string& strPath);
