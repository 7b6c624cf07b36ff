// SPDX-License-Identifier: GPL-3.0-or-later
// The files a user names by path: the group list, its side files and its lock, and the
// runner's log, report and export. Failures come back as texts for people (or, for reading,
// the system's error number), since they end up in messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FileTypes.h"

// A file opened for appending; closed when it goes.
class IAppendFile {
public:
    virtual ~IAppendFile() = default;
    // Appends the whole text; false, with the system's error number, on failure.
    virtual bool Append(std::string_view text, int& nErrno) = 0;
};

// An exclusive lock on a folder, held while the object lives.
// A lock that is held while the object lives; the system lets it go when its holder ends,
// however it ends.
class IHeldLock {
public:
    virtual ~IHeldLock() = default;
};

class IUserFiles {
public:
    virtual ~IUserFiles() = default;

    // No limit on the size of a file that ReadWholeFile reads.
    static constexpr uint64_t kAnySize = UINT64_MAX;

    // Reads a whole regular file; false when it cannot be opened or read, with the reason in
    // nErrno (ENOENT: there is nothing of that name). A folder (EISDIR), FIFO or device
    // (kErrorNotRegularFile) is refused without waiting for it or reading from it, and a file
    // larger than nMostBytes (EFBIG) without reading more than one byte past it.
    virtual bool ReadWholeFile(const std::string& strPath, std::string& bytes, int& nErrno,
                               uint64_t nMostBytes = kAnySize) = 0;
    // Whether anything has that name (a link counts as itself).
    virtual bool Exists(const std::string& strPath) = 0;

    // The calls below take paths that the user gave, which may lead through links that
    // someone else controls. They walk such a path one part at a time from the root (or the
    // working folder), and follow a link, on the way or at its end, only when the user
    // running the program or root owns it and no one else can replace it: its folder
    // belongs to one of the two and others cannot write to it, or it is sticky (/tmp), where
    // only a file's owner may remove or rename it. Any other link is refused, with the
    // reason, and nothing is written through it.
    //
    // Where the file that a path names lies; false, with the reason in strWhy, when a link
    // on the way is refused or a folder on the way is missing or cannot be entered.
    virtual bool LocateFile(const std::string& strPath, CFileLocation& location,
                            std::string& strWhy) = 0;
    // Replaces a file atomically: a temporary file in the same folder, flushed to disk,
    // renamed over the file. A link at the end is followed: its target is replaced and it
    // stays a link. On failure the old file is intact and no temporary file is left;
    // strError then says why.
    virtual bool WriteFileAtomically(const std::string& strPath, const std::string& bytes,
                                     std::string& strError) = 0;
    // Removes the temporary files that saves of this file (WriteFileAtomically) left when
    // their process was killed; to be called under a lock that every writer of it holds.
    virtual void RemoveLeftoverSaves(const std::string& strPath) = 0;
    // Gives a file another name in the same file system; links at the ends of the two paths
    // are not followed (a link is renamed itself). False, with strError, on failure.
    virtual bool RenameFile(const std::string& strFrom, const std::string& strTo,
                            std::string& strError) = 0;
    // Opens a file for appending, made for the user alone (mode 0600) when it is new; a FIFO
    // without a reader is refused rather than waited on. None, with the reason in strWhy,
    // when it cannot be opened.
    virtual std::unique_ptr<IAppendFile> OpenFileToAppend(const std::string& strPath,
                                                          std::string& strWhy) = 0;
    // Makes a folder and the folders above it that are missing (only the user may enter
    // them); false, with strError, on failure.
    virtual bool MakeFolders(const std::string& strFolder, std::string& strError) = 0;
    // Whether the process may make files in a folder.
    virtual bool IsWritableFolder(const std::string& strFolder) = 0;
    // Takes an exclusive lock on a folder, waiting at most so long for another holder; none,
    // with strError, when it cannot, and bTimedOut when another holder kept it.
    virtual std::unique_ptr<IHeldLock> LockFolder(const std::string& strFolder,
                                                  std::chrono::milliseconds wait, bool& bTimedOut,
                                                  std::string& strError) = 0;
    // Takes an exclusive lock on a file of the user's own (made, for the user alone, when it
    // is not there; a link is refused), without waiting; none when it cannot, and bHeld when
    // another holder has it.
    virtual std::unique_ptr<IHeldLock> TryLockFile(const std::string& strPath, bool& bHeld) = 0;
    // A folder that only this user can enter: $XDG_RUNTIME_DIR, else one made for the user
    // under /tmp; empty when there is none.
    virtual std::string PrivateRuntimeFolder() = 0;
    // A path with the links of its folder resolved, absolute, as the system uses it (the
    // folder as it is when it cannot be resolved).
    virtual std::string ResolvedPath(const std::string& strPath) = 0;
};
