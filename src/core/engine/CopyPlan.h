// SPDX-License-Identifier: GPL-3.0-or-later
// What a run found out before it writes anything: the folders it walked and, in walk order,
// what it will do there (make a destination folder, copy a file), with the totals. Kept
// compactly: a file is its folder's number and its name in one shared buffer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CopyDecision.h"
#include "FileTypes.h"
#include "RunObserver.h"

struct CDestinationDevice;

inline constexpr uint32_t kNoFolder = UINT32_MAX;

// The room a file of nSize bytes takes: whole blocks of the file system.
inline uint64_t RoomFor(uint64_t nSize, const CFileSystemTraits& traits) {
    const uint64_t nBlock = traits.nBlockSize != 0 ? traits.nBlockSize : 1;
    return (nSize + nBlock - 1) / nBlock * nBlock;
}

// A folder the walk met: how to find it again from the one above it, and what it found.
struct CPlannedFolder {
    uint32_t nParent = kNoFolder;  // the folder above; kNoFolder for the top
    std::string strName;           // its name there
    bool bReachedByLink = false;
    bool bSourceRead = false;     // its source folder could be read: the walk entered it
    CFolderIdentity source;       // checked when the folder is opened again
    CFolderIdentity destination;  // of the destination folder, when there is one
    bool bDestinationAbsent = false;
    int32_t nDestinationError = 0;  // why nothing can be written into it
    CDestinationDevice* pDevice = nullptr;
    // A mirror's: the removed folder that becomes this one by one rename (its files all
    // match, at the same paths), if there is one; and the folder, this one or one above,
    // whose move brings this folder's files.
    uint32_t nMovedFrom = UINT32_MAX;
    uint32_t nWholeMove = UINT32_MAX;
    bool bMovedWhole = false;  // the carry-out moved it so
};

// The source of a copy as the plan found it, so that the copy need not ask again.
struct CSourceSeen {
    int64_t nMtime = 0;
    int32_t nMtimeNs = 0;
    uint16_t nMode = 0;    // permission bits
    bool bSparse = false;  // it takes less room than its size
};

// One thing the copy does, in walk order: make a destination folder, give a destination
// entry the source's letter case, or copy a file.
struct CPlannedAction {
    enum class Kind : uint8_t { MakeFolder, RenameCase, Copy };
    Kind kind = Kind::Copy;
    bool bDestinationFound = false;  // the copy replaces a file (or what stands there)
    uint8_t nDestinationAttribute = 0;
    FileDecision decision;
    uint32_t nFolder = 0;
    uint32_t nNameOffset = 0;  // in the plan's names
    uint32_t nNameLength = 0;
    uint32_t nOldNameLength = 0;  // a rename's old name, after the new one
    // The planned folder that a rename gives its case, if it is one.
    uint32_t nRenamedFolder = UINT32_MAX;
    // A mirror's new file that a removed file of the same size and time may become by a
    // rename (the plan's moves), if there is one: the copy then moves it where its bytes
    // prove to be the source's.
    uint32_t nMove = UINT32_MAX;
    uint64_t nSize = 0;
    CSourceSeen source;
};

// A destination entry (in the folder nFolder) whose name differs from the source's only in
// letter case, on a destination that ignores case: it is given the source's name.
struct CPlannedRename {
    uint32_t nFolder = 0;
    std::string strFolder;  // the destination folder's path, for the lines
    std::string strOld;
    std::string strNew;
    uint32_t nRenamedFolder = UINT32_MAX;  // the planned folder it renames, if it is one
};

// A file the walk found to copy, as a worker hands it on.
struct CPlannedCopy {
    FileDecision decision;
    bool bDestinationFound = false;
    uint8_t nDestinationAttribute = 0;
    uint64_t nSize = 0;
    uint32_t nFolder = 0;
    std::string strName;
    CSourceSeen source;
};

// What the plan decided about a file, as a worker hands it on: what the observers hear of it,
// what the copy needs, and what a dry run needs to say what the copy would meet.
struct CDecidedFile {
    CPlanStep step;
    CPlannedCopy copy;              // where step.verdict copies
    int32_t nDestinationError = 0;  // why nothing can be written in its destination folder
    int32_t nKeepProblem = 0;       // why the file it replaces could not be kept
    CFileStatus source;             // the source's status, as a copy would leave it
    std::string strRelative;        // its path below the source
};

// A destination entry that the source no longer has (a mirror's): after every copy it goes
// into the run's versions folder, a folder whole.
struct CPlannedRemoval {
    uint32_t nFolder = 0;  // the planned folder whose destination folder holds it
    std::string strName;
    bool bFolder = false;
    uint64_t nFiles = 0;  // the files it is, or holds
    uint64_t nBytes = 0;
    uint64_t nRegularFiles = 0;           // of those, regular files
    std::vector<std::string> subfolders;  // a folder's folders, as "a", "a/b" below it
};

// Where a move takes its file from: a removed file, or a file below a removed folder.
struct CMoveFrom {
    uint32_t nRemoval = 0;
    std::string strBelow;  // "" for the removed file itself, else "a/b.txt" below the folder
    uint64_t nSize = 0;
    int64_t nMtime = 0;
    int32_t nMtimeNs = 0;
};

struct CCopyPlan {
    std::vector<CPlannedFolder> folders;
    std::vector<CPlannedAction> actions;
    std::vector<CPlannedRemoval> removals;  // in walk order
    std::vector<CMoveFrom> moves;
    std::string names;
    // Guards the destination identities of folders that a rename of letter case updates
    // while moves (on the copying threads) read them.
    mutable std::mutex identityMutex;
    // The totals: files and bytes to copy (the room they take is counted by device).
    uint64_t nFiles = 0;
    uint64_t nBytes = 0;

    // The destination path of a planned folder, from the destination's top.
    std::string DestinationPath(const std::string& strTop, uint32_t nFolder) const;
    // The device a planned folder's destination lies on: its own, or that of the nearest
    // folder above that knows it.
    CDestinationDevice* DeviceOf(uint32_t nFolder) const;
    // Its names from the top down (the top's own not among them).
    std::vector<std::string_view> NamesBelowTop(uint32_t nFolder) const;

    void AddCopy(const CPlannedCopy& copy);
    void AddMakeFolder(uint32_t nFolder);
    void AddRename(const CPlannedRename& rename);
    std::string_view NameOf(const CPlannedAction& action) const {
        return std::string_view(names).substr(action.nNameOffset, action.nNameLength);
    }
    std::string_view OldNameOf(const CPlannedAction& action) const {
        return std::string_view(names).substr(action.nNameOffset + action.nNameLength,
                                              action.nOldNameLength);
    }
};
