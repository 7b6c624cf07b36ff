// SPDX-License-Identifier: GPL-3.0-or-later
// The files a run works on, reached through open folders: every call names an open folder
// and a name in it (the *at() calls), so no path is resolved again from the root, a path
// longer than the system's limit still works, and no link can redirect a later call.
//
// IReadFileTree is all that a plan and a dry run reach: it has no method that writes, so a
// dry run cannot write by construction. IFileTree adds the writes of a run.
//
// One error convention: a call that can fail gives back a std::error_code, empty on success,
// else the system's error number (generic category) or one of Folvex's own (FileTypes.h).
// The path in a CPathAt is for messages and for tests that inject faults by path.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ContentHash.h"
#include "FileTypes.h"

class IReadFileTree;

// An open folder, closed by the tree that opened it when it goes. Its descriptor serves the
// *at() calls of that tree.
class CFolder {
public:
    CFolder() = default;
    CFolder(IReadFileTree* pTree, int fd) : m_pTree(pTree), m_fd(fd) {}
    ~CFolder() { Close(); }
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;
    CFolder(CFolder&& other) noexcept
        : m_pTree(std::exchange(other.m_pTree, nullptr)), m_fd(std::exchange(other.m_fd, -1)) {}
    CFolder& operator=(CFolder&& other) noexcept {
        if (this != &other) {
            Close();
            m_pTree = std::exchange(other.m_pTree, nullptr);
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    void Close();

private:
    IReadFileTree* m_pTree = nullptr;
    int m_fd = -1;
};

// The error code of a system error number.
inline std::error_code SystemError(int nErrno) {
    return {nErrno, std::generic_category()};
}

// Where a copy keeps the regular file it replaces, so that the old data is never lost: the
// old file is linked there before the new one is renamed over it, or, where the file system
// has no hard links, renamed there first. Asked for only when there is such a file.
struct CKeepReplaced {
    // Opens the folder that keeps it, making it where need be.
    std::function<std::error_code(CFolder& folder)> openFolder;
    const char* szName = nullptr;  // its name there
    bool bHardLinks = true;
    // Out: the old file could not be kept, so nothing was replaced.
    bool bFailed = false;
    // Out: the old file was kept.
    bool bKept = false;
};

// Hears how far a copy has come: after it starts, after every chunk, and at its end.
class ICopyProgress {
public:
    virtual ~ICopyProgress() = default;
    virtual void CopyProgress(uint64_t nDone, uint64_t nTotal) = 0;
};

// What a copy works with besides its two ends.
struct CCopyRequest {
    uint32_t nFlags = COPY_FILE_DEFAULT;
    // Where named temporary files are made, a folder on the destination's file system (-1:
    // beside the destination).
    int fdTempFolder = -1;
    // Where a replaced regular file is kept; none: it is not kept.
    CKeepReplaced* pKeep = nullptr;
    // Watched between chunks: non-zero stops the copy with ECANCELED.
    const std::atomic<int32_t>* pCancel = nullptr;
    ICopyProgress* pProgress = nullptr;
    // The source as the plan found it (its size, time, permission bits and room), so that
    // the copy need not ask again; a source that is not that any more is copied again as
    // it is now.
    const CFileStatus* pKnownSource = nullptr;
    // Out, where given: the hash of the bytes the copy wrote (XXH3-128), and the
    // modification time it gave the copy (ns since 1970), for the manifest.
    CContentHash* pHash = nullptr;
    int64_t* pMtimeNs = nullptr;
    // Where given, the copy gets this modification time (ns since 1970), not the source's.
    const int64_t* pGiveMtimeNs = nullptr;
};

class IReadFileTree {
public:
    virtual ~IReadFileTree() = default;

    // Opens a folder for listing and for the calls below it; a link as the last part of the
    // path is followed only when asked.
    virtual std::error_code OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) = 0;
    // Every entry of an open folder, in the system's order; on a failure part-way, the
    // entries read until then are kept.
    virtual std::error_code ReadFolder(int fdFolder, const std::string& strPath,
                                       std::vector<CDirEntry>& entries) = 0;
    // Whether an open folder holds no entry but, at most, the manifest that Folvex keeps at a
    // destination's top (and its journal): its files gone, such a folder is as empty as an
    // unmounted disk's mount point.
    virtual std::error_code IsFolderEmpty(int fdFolder, bool& bEmpty) = 0;
    // Status of a file (an empty name: of the open folder itself).
    virtual std::error_code Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) = 0;
    // What the file system of an open folder keeps, as far as can be told without writing.
    virtual CFileSystemTraits Traits(int fdFolder) = 0;
    // The room left on the file system of an open folder for this process's files, in
    // bytes, and its size.
    virtual std::error_code FreeSpace(int fdFolder, uint64_t& nFree, uint64_t& nTotal) = 0;
    // The identities of a folder and of the folders above it, for comparing folders.
    virtual CFolderAncestry Ancestry(const std::string& strPath) = 0;
    // Whether an open folder is the given one or lies below it, as ".." leads up from it.
    virtual bool IsWithin(int fdFolder, const CFolderIdentity& ancestor) = 0;
    // The hash of a regular file's bytes (never through a link), with its status. With
    // bAroundCache its cached pages are dropped first, so that what is read comes from the
    // disk where the file system reads its disk itself.
    virtual std::error_code HashFile(const CPathAt& /*at*/, bool /*bAroundCache*/,
                                     CFileStatus& /*status*/, CContentHash& /*hash*/) {
        return SystemError(ENOTSUP);
    }
    // Whether two regular files hold the same bytes, neither reached through a link; false
    // where either cannot be read, or the tree cannot tell.
    virtual bool SameContent(const CPathAt& /*a*/, const CPathAt& /*b*/) { return false; }
    // Whether this process may open a file for reading, as far as its permissions tell; 0,
    // or the reason it may not. Where the tree cannot tell: 0.
    virtual int CanRead(const CPathAt& /*at*/) { return 0; }

protected:
    friend class CFolder;
    virtual void CloseFolder(int fd) = 0;
};

class IFileTree : public IReadFileTree {
public:
    // What the file system of an open folder keeps, found out where its type does not tell
    // by a passing file that the probe makes and removes.
    virtual CFileSystemTraits ProbeTraits(int fdFolder) = 0;
    // Creates one folder level (an existing one is EEXIST).
    virtual std::error_code MakeFolder(const CPathAt& at) = 0;
    // Removes a file, or a link itself (a folder is EISDIR); an empty folder.
    virtual std::error_code RemoveFile(const CPathAt& at) = 0;
    virtual std::error_code RemoveFolder(const CPathAt& at) = 0;
    // Gives a file, folder or link another name on the same file system, replacing what
    // that name holds as the system's rename does; never follows a link.
    virtual std::error_code Rename(const CPathAt& from, const CPathAt& to) = 0;
    // The same, but never replacing what the new name holds: that is EEXIST.
    virtual std::error_code RenameNew(const CPathAt& from, const CPathAt& to) {
        CFileStatus taken;
        if (!Status(to, false, taken)) {
            return SystemError(EEXIST);
        }
        return Rename(from, to);
    }
    // Applies an attribute byte: read-only clear makes the file writable. Times are kept; a
    // link is never followed.
    virtual std::error_code SetAttributes(const CPathAt& at, uint8_t attributes) = 0;
    // Copies a regular file over an existing destination, fail-safe: the new data appears
    // under the destination's name only once complete, with the source's permission bits
    // and modification time. A source that changes while it is copied is copied again once;
    // a second change fails with kErrorSourceChanged. A destination that is a link is
    // replaced itself. With request.pKeep, a regular file that the copy replaces is kept
    // first, unless it holds the same bytes with the same size and time as what replaces
    // it; if it cannot be kept, it is not replaced.
    virtual std::error_code Copy(const CPathAt& from, const CPathAt& to,
                                 const CCopyRequest& request) = 0;
    // Removes the copy's temporary files that a process which has ended left in a folder.
    virtual void RemoveLeftoverTemps(int fdFolder, const std::string& strPath) = 0;
    // Writes what is cached for the file system of an open folder to its disk.
    virtual std::error_code Flush(int fdFolder) = 0;
};

inline void CFolder::Close() {
    if (m_pTree != nullptr && m_fd >= 0) {
        m_pTree->CloseFolder(m_fd);
    }
    m_pTree = nullptr;
    m_fd = -1;
}
