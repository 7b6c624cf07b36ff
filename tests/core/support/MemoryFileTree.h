// SPDX-License-Identifier: GPL-3.0-or-later
// A file system in memory behind the file tree's seam, for the engine's large table tests and
// the seam's contract: folders, files with their data, times and modes, and links, all under
// one lock, so that the pipeline's workers may use it at once. Paths are absolute. Faults
// come from the fault-injecting tree wrapped around it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "FileTree.h"

class MemoryFileTree : public IFileTree {
public:
    MemoryFileTree();
    ~MemoryFileTree() override;

    // Building the tree; missing folders above are made.
    void AddFolder(const std::string& strPath);
    void AddFile(const std::string& strPath, const std::string& strData, int64_t nMtime,
                 unsigned nMode = 0644);
    void AddLink(const std::string& strPath, const std::string& strTarget);
    // Everything below a folder, links as themselves: relative path to a description of its
    // kind, data, time and mode.
    std::map<std::string, std::string> Describe(const std::string& strRoot) const;

    std::error_code OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) override;
    std::error_code ReadFolder(int fdFolder, const std::string& strPath,
                               std::vector<CDirEntry>& entries) override;
    std::error_code IsFolderEmpty(int fdFolder, bool& bEmpty) override;
    std::error_code Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) override;
    CFileSystemTraits Traits(int fdFolder) override;
    std::error_code FreeSpace(int fdFolder, uint64_t& nFree, uint64_t& nTotal) override;
    CFolderAncestry Ancestry(const std::string& strPath) override;
    bool IsWithin(int fdFolder, const CFolderIdentity& ancestor) override;
    CFileSystemTraits ProbeTraits(int fdFolder) override;
    std::error_code MakeFolder(const CPathAt& at) override;
    std::error_code RemoveFile(const CPathAt& at) override;
    std::error_code RemoveFolder(const CPathAt& at) override;
    std::error_code Rename(const CPathAt& from, const CPathAt& to) override;
    std::error_code SetAttributes(const CPathAt& at, uint8_t attributes) override;
    std::error_code Copy(const CPathAt& from, const CPathAt& to,
                         const CCopyRequest& request) override;
    void RemoveLeftoverTemps(int fdFolder, const std::string& strPath) override;
    std::error_code Flush(int fdFolder) override;

protected:
    void CloseFolder(int fd) override;

private:
    struct Node;
    struct Found;
    Found Resolve(const std::string& strPath, bool bFollowLast, int nDepth = 0) const;
    Found ResolveAt(const CPathAt& at, bool bFollowLast) const;
    static std::error_code Fail(int nErrno);
    void Place(const std::string& strPath, std::shared_ptr<Node> node);

    mutable std::mutex m_mutex;
    std::shared_ptr<Node> m_root;
    std::map<int, std::pair<std::shared_ptr<Node>, std::string>> m_open;  // descriptor: node, path
    int m_nNextDescriptor = 1000;
    uint64_t m_nNextInode = 1;
};
