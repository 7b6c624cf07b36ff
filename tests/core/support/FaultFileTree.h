// SPDX-License-Identifier: GPL-3.0-or-later
// A file tree (the real one unless another is given) with faults of the test's choosing, all
// decided in one place (Fault) by the call and the whole path: a failing status query, an
// unreadable folder, a reading that fails part-way, a folder that cannot be made, a failing
// n-th copy or flush; what the file system keeps and the room on it as the test says; and
// hooks that run just before a status query or a copy (to delete a file, or to cancel at that
// point).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FileTree.h"
#include "PosixServices.h"

class FaultFileTree : public IFileTree {
public:
    FaultFileTree() : m_inner(m_posix) {}
    explicit FaultFileTree(IFileTree& inner) : m_inner(inner) {}

    // The calls that faults are chosen for.
    enum class Call { OpenFolder, ReadFolder, Status, MakeFolder, Copy, Flush };

    // Status queries of these paths fail with ENOENT.
    std::set<std::string> m_failStatusPaths;
    // These folders cannot be opened (EACCES), whatever their permission bits.
    std::set<std::string> m_unreadableFolders;
    // Reading these folders fails (EIO) after their first entry.
    std::set<std::string> m_folderReadsFailing;
    // Folder creations of these paths fail (EACCES) without creating anything.
    std::set<std::string> m_uncreatableFolders;
    // Copies from these source paths fail with EACCES before they write anything; so does the
    // n-th copy (1-based), with m_nFailCopyErrno.
    std::set<std::string> m_failCopyPaths;
    int m_nFailCopyNumber = 0;
    int m_nFailCopyErrno = ENOSPC;
    // The flush fails with this code.
    int m_nFlushErrno = 0;
    // What the destination's file system keeps, instead of what it really keeps.
    std::optional<CFileSystemTraits> m_traits;
    // The room on every file system, instead of what there really is (of 1 TB); when set,
    // m_freeBytesNow says it at each query.
    std::optional<uint64_t> m_nFreeBytes;
    std::function<uint64_t()> m_freeBytesNow;
    // Copies report progress as if the file were this large and succeed without writing.
    std::optional<int64_t> m_nFakeCopySize;
    std::function<void(const std::string&)> m_beforeStatus;
    std::function<void(const std::string& strSource, const std::string& strDestination)>
        m_beforeCopy;

    int CopyCount() const;
    int FlushCount() const;
    uint32_t LastCopyFlags() const;
    std::vector<std::string> CreatedFolders() const;

    std::error_code OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) override;
    std::error_code ReadFolder(int fdFolder, const std::string& strPath,
                               std::vector<CDirEntry>& entries) override;
    std::error_code IsFolderEmpty(int fdFolder, bool& bEmpty) override {
        return m_inner.IsFolderEmpty(fdFolder, bEmpty);
    }
    std::error_code Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) override;
    CFileSystemTraits Traits(int fdFolder) override {
        return m_traits ? *m_traits : m_inner.Traits(fdFolder);
    }
    std::error_code FreeSpace(int fdFolder, uint64_t& nFree, uint64_t& nTotal) override;
    CFolderAncestry Ancestry(const std::string& strPath) override {
        return m_inner.Ancestry(strPath);
    }
    bool IsWithin(int fdFolder, const CFolderIdentity& ancestor) override {
        return m_inner.IsWithin(fdFolder, ancestor);
    }
    CFileSystemTraits ProbeTraits(int fdFolder) override {
        return m_traits ? *m_traits : m_inner.ProbeTraits(fdFolder);
    }
    std::error_code MakeFolder(const CPathAt& at) override;
    std::error_code RemoveFile(const CPathAt& at) override { return m_inner.RemoveFile(at); }
    std::error_code RemoveFolder(const CPathAt& at) override { return m_inner.RemoveFolder(at); }
    std::error_code HashFile(const CPathAt& at, bool bAroundCache, CFileStatus& status,
                             CContentHash& hash) override {
        return m_inner.HashFile(at, bAroundCache, status, hash);
    }
    int CanRead(const CPathAt& at) override { return m_inner.CanRead(at); }
    bool SameContent(const CPathAt& a, const CPathAt& b) override {
        return m_inner.SameContent(a, b);
    }
    std::error_code RenameNew(const CPathAt& from, const CPathAt& to) override {
        return m_inner.RenameNew(from, to);
    }
    std::error_code Rename(const CPathAt& from, const CPathAt& to) override {
        return m_inner.Rename(from, to);
    }
    std::error_code SetAttributes(const CPathAt& at, uint8_t attributes) override {
        return m_inner.SetAttributes(at, attributes);
    }
    std::error_code Copy(const CPathAt& from, const CPathAt& to,
                         const CCopyRequest& request) override;
    void RemoveLeftoverTemps(int fdFolder, const std::string& strPath) override {
        m_inner.RemoveLeftoverTemps(fdFolder, strPath);
    }
    std::error_code Flush(int fdFolder) override;

protected:
    void CloseFolder(int fd) override { CFolder(&m_inner, fd).Close(); }

private:
    // The fault the test chose for a call on a path, if any; counts the calls it counts.
    std::error_code Fault(Call call, const std::string& strPath, const std::string& strTo = {});

    PosixFileTree m_posix;
    IFileTree& m_inner;
    mutable std::mutex m_mutex;
    int m_nCopies = 0;
    int m_nFlushes = 0;
    uint32_t m_nLastCopyFlags = 0;
    std::vector<std::string> m_created;
};
