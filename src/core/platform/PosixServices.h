// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX implementations of the seams, one file per concern: folders and status
// (posix_folders.cpp), the copy (posix_copy.cpp, ChunkCopier.cpp, WritebackPacer.cpp), temporary
// files and leftovers (posix_tempfiles.cpp), file-system traits and ancestry (posix_traits.cpp),
// the files a user names and the list's lock (posix_files.cpp), the walk of a user's path that
// follows no other user's link (posix_safepath.cpp), the system and the terminal
// (posix_process.cpp).
#pragma once

#include <signal.h>

#include "FileTree.h"
#include "System.h"
#include "Terminal.h"
#include "UserFiles.h"
#include "WritebackPacer.h"

// Each call answers with a std::error_code and hands its results back through the reference
// parameters; the m_writeback member makes the tree neither copyable nor movable, since
// WritebackPacer deletes its copy operations and declares a destructor but no move.
class PosixFileTree : public IFileTree {
public:
    std::error_code OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) override;
    std::error_code ReadFolder(int fdFolder, const std::string& strPath,
                               std::vector<CDirEntry>& entries) override;
    std::error_code IsFolderEmpty(int fdFolder, bool& bEmpty) override;
    std::error_code Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) override;
    CFileSystemTraits Traits(int fdFolder) override;
    std::error_code FreeSpace(int fdFolder, uint64_t& nFree, uint64_t& nTotal) override;
    CFolderAncestry Ancestry(const std::string& strPath) override;
    bool IsWithin(int fdFolder, const CFolderIdentity& ancestor) override;
    bool SameContent(const CPathAt& a, const CPathAt& b) override;
    int CanRead(const CPathAt& at) override;
    std::error_code HashFile(const CPathAt& at, bool bAroundCache, CFileStatus& status,
                             CContentHash& hash) override;
    CFileSystemTraits ProbeTraits(int fdFolder) override;
    std::error_code MakeFolder(const CPathAt& at) override;
    std::error_code RemoveFile(const CPathAt& at) override;
    std::error_code RemoveFolder(const CPathAt& at) override;
    std::error_code Rename(const CPathAt& from, const CPathAt& to) override;
    std::error_code RenameNew(const CPathAt& from, const CPathAt& to) override;
    std::error_code SetAttributes(const CPathAt& at, uint8_t attributes) override;
    std::error_code Copy(const CPathAt& from, const CPathAt& to,
                         const CCopyRequest& request) override;
    void RemoveLeftoverTemps(int fdFolder, const std::string& strPath) override;
    std::error_code Flush(int fdFolder) override;

protected:
    void CloseFolder(int fd) override;

private:
    // Default-constructed, so its background flush is syncfs() on a descriptor of its own for the
    // folder that took the last bytes; it acts only once kStepBytes (16 MiB) have been reported to
    // its Written, and when the tree is destroyed the pacer's destructor stops its thread and
    // waits for a flush that is running.
    WritebackPacer m_writeback;
};

// Holds no state; TickCount wraps after 2^32 ms, about 49.7 days, so two ticks are compared by
// unsigned subtraction, which stays right across one wrap: 5 minus 4294967291 gives 10.
class PosixSystem : public ISystem {
public:
    uint32_t TickCount() override;
    uint32_t Now() override;
    bool LocalTime(int64_t nTime, std::tm& local) override;
    unsigned ProcessorCount() override;
    int64_t OpenFileLimit() override;
    std::thread StartThread(std::function<void()> run) override;
};

// Holds no state between calls: each lock and each append file is an object of its own, and a lock
// lasts exactly as long as the unique_ptr that TryLockFile or LockFolder returns.
class PosixUserFiles : public IUserFiles {
public:
    bool ReadWholeFile(const std::string& strPath, std::string& bytes, int& nErrno,
                       uint64_t nMostBytes) override;
    bool Exists(const std::string& strPath) override;
    bool LocateFile(const std::string& strPath, CFileLocation& location,
                    std::string& strWhy) override;
    bool WriteFileAtomically(const std::string& strPath, const std::string& bytes,
                             std::string& strError) override;
    void RemoveLeftoverSaves(const std::string& strPath) override;
    bool RenameFile(const std::string& strFrom, const std::string& strTo,
                    std::string& strError) override;
    std::unique_ptr<IAppendFile> OpenFileToAppend(const std::string& strPath,
                                                  std::string& strWhy) override;
    bool MakeFolders(const std::string& strFolder, std::string& strError) override;
    bool IsWritableFolder(const std::string& strFolder) override;
    // A null result with bHeld false means the lock failed for another reason than a holder, such
    // as a refused link or a file that cannot be made.
    std::unique_ptr<IHeldLock> TryLockFile(const std::string& strPath, bool& bHeld) override;
    std::string PrivateRuntimeFolder() override;
    std::string ResolvedPath(const std::string& strPath) override;
    // bTimedOut separates a holder that kept the lock through the whole wait from any other
    // failure, which strError describes.
    std::unique_ptr<IHeldLock> LockFolder(const std::string& strFolder,
                                          std::chrono::milliseconds wait, bool& bTimedOut,
                                          std::string& strError) override;
};

// Keeps state across calls: the handlers that nullptr puts back and the mask that letting go of a
// hang-up restores, so a handler or a hold can be undone only through the object that set it.
class PosixTerminal : public ITerminal {
public:
    void SetInterruptHandler(void (*pHandler)(int)) override;
    void HoldHangup(bool bHold) override;
    bool IsTerminal(int fd) override;
    int TerminalWidth(int fd) override;

private:
    // The handlers of SIGINT and SIGTERM before the first SetInterruptHandler, and the
    // signal mask before HoldHangup.
    bool m_bHandlerSet = false;
    struct sigaction m_previousInt {};
    struct sigaction m_previousTerm {};
    sigset_t m_maskBeforeHold{};
};
