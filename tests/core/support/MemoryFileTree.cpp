// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryFileTree.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Descriptors far above any the system hands out, so that closing one touches nothing.
constexpr int kFirstDescriptor = 1 << 28;
// Resolve stops with ELOOP once links nest deeper than this. Each link followed adds one level,
// and the check runs before any walking.
constexpr int kMostLinks = 40;
// Every node reports this one device number, in Status and in the identities that Ancestry and
// IsWithin compare, so identities differ by inode alone.
constexpr uint64_t kDevice = 42;
// Times are stored in nanoseconds. AddFile multiplies whole seconds by this, and Status splits the
// total back into seconds and a remainder.
constexpr int64_t kSecondNs = 1'000'000'000;

// Splits a path at each '/', dropping empty and "." parts but keeping "..". For example,
// "/a//./b/" gives {"a", "b"}. The loop runs while nStart <= size, so the text after the last
// slash is always read, even when it is empty.
std::vector<std::string> Components(const std::string& strPath) {
    std::vector<std::string> parts;
    size_t nStart = 0;
    while (nStart <= strPath.size()) {
        size_t nEnd = strPath.find('/', nStart);
        if (nEnd == std::string::npos) {
            nEnd = strPath.size();
        }
        const std::string strPart = strPath.substr(nStart, nEnd - nStart);
        if (!strPart.empty() && strPart != ".") {
            parts.push_back(strPart);
        }
        nStart = nEnd + 1;
    }
    return parts;
}

// Rebuilds an absolute path from the first nCount parts. For example, Joined({"a","b"}, 1) gives
// "/a". No parts gives "/" rather than an empty string.
std::string Joined(const std::vector<std::string>& parts, size_t nCount) {
    std::string strPath;
    for (size_t i = 0; i < nCount; ++i) {
        strPath += "/" + parts[i];
    }
    return strPath.empty() ? "/" : strPath;
}

}  // namespace

// Kind defaults to Folder, so a bare new node is an empty folder with mode 0755. Inodes are handed
// out by whoever creates the node. The children map is ordered, so ReadFolder and Describe list
// names in sorted order.
struct MemoryFileTree::Node {
    enum class Kind { File, Folder, Link } kind = Kind::Folder;
    std::string strData;  // a file's data, a link's target
    int64_t nMtimeNs = 0;
    unsigned nMode = 0755;
    uint64_t nInode = 0;
    std::map<std::string, std::shared_ptr<Node>> children;
};

// What a path leads to: the node (none when it does not exist), the folder that holds its
// last name, that name, and the path without links.
struct MemoryFileTree::Found {
    std::shared_ptr<Node> node;
    std::shared_ptr<Node> parent;
    std::string strName;
    std::string strPath;
    // With node null, a set parent and nError 0, only the last name is missing, so callers may
    // create it there. A null parent means a folder above is missing or not a folder.
    int nError = 0;
};

// The root is a folder and takes the first inode. The descriptor counter is moved up to
// kFirstDescriptor here, past the header's starting value.
MemoryFileTree::MemoryFileTree() : m_root(std::make_shared<Node>()) {
    m_root->nInode = m_nNextInode++;
    m_nNextDescriptor = kFirstDescriptor;
}

MemoryFileTree::~MemoryFileTree() = default;

// Walks the path one name at a time from the root, keeping the stack of nodes and the link-free
// names walked. Callers hold m_mutex. Links in the middle are always followed; the last one only
// when bFollowLast is set.
MemoryFileTree::Found MemoryFileTree::Resolve(const std::string& strPath, bool bFollowLast,
                                              int nDepth) const {
    Found found;
    if (nDepth > kMostLinks) {
        found.nError = ELOOP;
        return found;
    }
    const std::vector<std::string> parts = Components(strPath);
    std::vector<std::string> walked;  // the path so far, without links
    std::vector<std::shared_ptr<Node>> nodes = {m_root};
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool bLast = i + 1 == parts.size();
        // ".." pops one level but never goes above the root, so "/.." is the root. After a link,
        // walked holds the target's real path, so ".." climbs that path and not the link's.
        if (parts[i] == "..") {
            if (nodes.size() > 1) {
                nodes.pop_back();
                walked.pop_back();
            }
            // A trailing ".." names the folder reached. Its parent is the level above it, or the
            // root itself at the top, where strName is "".
            if (bLast) {
                found.node = nodes.back();
                found.parent = nodes.size() > 1 ? nodes[nodes.size() - 2] : nodes.back();
                found.strName = walked.empty() ? "" : walked.back();
                found.strPath = Joined(walked, walked.size());
                return found;
            }
            continue;
        }
        const std::shared_ptr<Node> folder = nodes.back();
        if (folder->kind != Node::Kind::Folder) {
            found.nError = ENOTDIR;
            return found;
        }
        const auto it = folder->children.find(parts[i]);
        // A missing last name is not an error: the parent and name are returned so MakeFolder,
        // Rename and Copy can create it. A missing folder above gives ENOENT with no parent.
        if (it == folder->children.end()) {
            found.nError = bLast ? 0 : ENOENT;
            found.parent = bLast ? folder : nullptr;
            found.strName = parts[i];
            walked.push_back(parts[i]);
            found.strPath = Joined(walked, walked.size());
            return found;
        }
        std::shared_ptr<Node> node = it->second;
        if (node->kind == Node::Kind::Link && (!bLast || bFollowLast)) {
            // A relative target is taken from the folder holding the link. For example, "/a/l"
            // pointing to "b/c" resolves "/a/b/c". The target is always resolved with its own last
            // link followed, one level deeper.
            const std::string strTarget = node->strData[0] == '/'
                                              ? node->strData
                                              : Joined(walked, walked.size()) + "/" + node->strData;
            Found target = Resolve(strTarget, true, nDepth + 1);
            if (target.node == nullptr) {
                target.nError = target.nError != 0 ? target.nError : ENOENT;
                // Status looks for this shape, a null node with the parent still holding the name,
                // to report a broken link instead of a plain missing path.
                if (bLast) {
                    // A link that leads nowhere: the link itself, and why.
                    found.node = nullptr;
                    found.parent = folder;
                    found.strName = parts[i];
                    found.nError = target.nError;
                    return found;
                }
                return target;
            }
            if (bLast) {
                return target;
            }
            // The walk restarts from the target's link-free path. Each name on it exists, because
            // the target was just found. If the target is not a folder, the next name fails with
            // ENOTDIR.
            walked = Components(target.strPath);
            nodes = {m_root};
            for (const std::string& strPart : walked) {
                nodes.push_back(nodes.back()->children.at(strPart));
            }
            continue;
        }
        walked.push_back(parts[i]);
        nodes.push_back(node);
        if (bLast) {
            found.node = node;
            found.parent = folder;
            found.strName = parts[i];
            found.strPath = Joined(walked, walked.size());
        }
    }
    // An empty path, or one of only "/" and ".", is the root, which serves as its own parent.
    if (parts.empty()) {
        found.node = m_root;
        found.parent = m_root;
        found.strPath = "/";
    }
    return found;
}

// With a descriptor, the name is looked up under the path recorded when the folder was opened, not
// under its node. ReadFolder and IsFolderEmpty use the recorded node instead.
MemoryFileTree::Found MemoryFileTree::ResolveAt(const CPathAt& at, bool bFollowLast) const {
    if (at.fdFolder == AT_FDCWD) {
        return Resolve(at.szName, bFollowLast);
    }
    const auto it = m_open.find(at.fdFolder);
    if (it == m_open.end()) {
        Found found;
        found.nError = EBADF;
        return found;
    }
    // An empty name means the open folder itself. Parent and name stay empty, and the recorded
    // path is already free of links.
    if (at.szName[0] == '\0') {
        Found found;
        found.node = it->second.first;
        found.strPath = it->second.second;
        return found;
    }
    return Resolve(it->second.second + "/" + at.szName, bFollowLast);
}

std::error_code MemoryFileTree::Fail(int nErrno) {
    return SystemError(nErrno);
}

// Missing folders are made with operator[], and existing entries are kept as they are. Callers
// must not hold m_mutex, since this takes it itself.
void MemoryFileTree::AddFolder(const std::string& strPath) {
    std::lock_guard lock(m_mutex);
    std::shared_ptr<Node> folder = m_root;
    for (const std::string& strPart : Components(strPath)) {
        std::shared_ptr<Node>& child = folder->children[strPart];
        if (!child) {
            child = std::make_shared<Node>();
            child->nInode = m_nNextInode++;
        }
        folder = child;
    }
}

void MemoryFileTree::AddFile(const std::string& strPath, const std::string& strData, int64_t nMtime,
                             unsigned nMode) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::File;
    node->strData = strData;
    // mtime is given in whole seconds. For example, 5 becomes 5'000'000'000 ns.
    node->nMtimeNs = nMtime * kSecondNs;
    node->nMode = nMode;
    Place(strPath, std::move(node));
}

void MemoryFileTree::AddLink(const std::string& strPath, const std::string& strTarget) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Link;
    node->strData = strTarget;
    Place(strPath, std::move(node));
}

// Puts a new node under its path, making the folders above it.
void MemoryFileTree::Place(const std::string& strPath, std::shared_ptr<Node> node) {
    // Everything before the last '/' is the folder, and everything after it is the new name.
    // AddFolder takes and drops the lock itself, so the lock is taken only once it returns,
    // because std::mutex cannot be locked twice by one thread.
    const size_t nCut = strPath.rfind('/');
    AddFolder(strPath.substr(0, nCut));
    std::lock_guard lock(m_mutex);
    node->nInode = m_nNextInode++;
    // The folder is resolved following links, so a link on the way leads to its target. Any entry
    // already under the name is replaced.
    Resolve(strPath.substr(0, nCut), true).node->children[strPath.substr(nCut + 1)] =
        std::move(node);
}

// The root itself is followed, but links beneath it are not. A missing root gives an empty map.
std::map<std::string, std::string> MemoryFileTree::Describe(const std::string& strRoot) const {
    std::lock_guard lock(m_mutex);
    std::map<std::string, std::string> described;
    // The lambda is held in a std::function so that it can call itself for subfolders.
    const std::function<void(const Node&, const std::string&)> visit =
        [&](const Node& folder, const std::string& strAt) {
            for (const auto& [strName, child] : folder.children) {
                const std::string strPath = strAt.empty() ? strName : strAt + "/" + strName;
                switch (child->kind) {
                    case Node::Kind::Folder:
                        // Folder keys end in "/", so an empty folder still shows, apart from a
                        // file of the same name.
                        described[strPath + "/"] = "folder";
                        visit(*child, strPath);
                        break;
                    case Node::Kind::Link:
                        described[strPath] = "link to " + child->strData;
                        break;
                    case Node::Kind::File:
                        // Numbers are printed in decimal. For example, a file "a/b" holding "hi"
                        // from AddFile(…, 5, 0644) reads "file hi at 5000000000 mode 420".
                        described[strPath] = "file " + child->strData + " at " +
                                             std::to_string(child->nMtimeNs) + " mode " +
                                             std::to_string(child->nMode);
                        break;
                }
            }
        };
    const Found root = Resolve(strRoot, true);
    if (root.node != nullptr) {
        visit(*root.node, "");
    }
    return described;
}

std::error_code MemoryFileTree::OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) {
    std::lock_guard lock(m_mutex);
    // The folder is reset first, so it is left empty on any failure.
    folder = CFolder();
    const Found found = ResolveAt(at, bFollowLink);
    if (found.node == nullptr) {
        return Fail(found.nError != 0 ? found.nError : ENOENT);
    }
    if (found.node->kind != Node::Kind::Folder) {
        // A link found while not following is refused with ELOOP, as an open that must not follow
        // links would be.
        return Fail(found.node->kind == Node::Kind::Link ? ELOOP : ENOTDIR);
    }
    // Descriptors come from the counter and are never reused. The node and its link-free path are
    // kept until CloseFolder.
    const int fd = m_nNextDescriptor++;
    m_open[fd] = {found.node, found.strPath};
    folder = CFolder(this, fd);
    return {};
}

void MemoryFileTree::CloseFolder(int fd) {
    std::lock_guard lock(m_mutex);
    m_open.erase(fd);
}

// Entries are appended, never cleared, in name order. Links are reported as links and not
// followed.
std::error_code MemoryFileTree::ReadFolder(int fdFolder, const std::string& /*strPath*/,
                                           std::vector<CDirEntry>& entries) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(fdFolder);
    if (it == m_open.end()) {
        return Fail(EBADF);
    }
    for (const auto& [strName, child] : it->second.first->children) {
        CDirEntry& entry = entries.emplace_back();
        entry.m_strName = strName;
        entry.m_bIsDirectory = child->kind == Node::Kind::Folder;
        entry.m_bIsLink = child->kind == Node::Kind::Link;
    }
    return {};
}

std::error_code MemoryFileTree::IsFolderEmpty(int fdFolder, bool& bEmpty) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(fdFolder);
    if (it == m_open.end()) {
        return Fail(EBADF);
    }
    const auto& children = it->second.first->children;
    // A folder holding only the manifest and its journal counts as empty, and so does a folder
    // with no children at all.
    bEmpty = std::all_of(children.begin(), children.end(), [](const auto& child) {
        return child.first == kManifestFileName || child.first == kManifestJournalName;
    });
    return {};
}

std::error_code MemoryFileTree::MakeFolder(const CPathAt& at) {
    std::lock_guard lock(m_mutex);
    const Found found = ResolveAt(at, false);
    // The last name is not followed, so a link already there, even a broken one, gives EEXIST.
    if (found.node != nullptr) {
        return Fail(EEXIST);
    }
    if (found.parent == nullptr) {
        return Fail(found.nError != 0 ? found.nError : ENOENT);
    }
    auto node = std::make_shared<Node>();
    node->nInode = m_nNextInode++;
    found.parent->children[found.strName] = node;
    return {};
}

std::error_code MemoryFileTree::RemoveFolder(const CPathAt& at) {
    std::lock_guard lock(m_mutex);
    const Found found = ResolveAt(at, false);
    // A missing name and a non-folder both give ENOENT. Any child, even a manifest, gives
    // ENOTEMPTY, unlike IsFolderEmpty.
    if (found.node == nullptr || found.node->kind != Node::Kind::Folder) {
        return Fail(ENOENT);
    }
    if (!found.node->children.empty()) {
        return Fail(ENOTEMPTY);
    }
    found.parent->children.erase(found.strName);
    return {};
}

// The last name is not followed, so a link is removed itself and its target is left alone.
std::error_code MemoryFileTree::RemoveFile(const CPathAt& at) {
    std::lock_guard lock(m_mutex);
    const Found found = ResolveAt(at, false);
    if (found.node == nullptr) {
        return Fail(ENOENT);
    }
    if (found.node->kind == Node::Kind::Folder) {
        return Fail(EISDIR);
    }
    found.parent->children.erase(found.strName);
    return {};
}

// Neither end is followed, so links are moved as themselves. A name already at the target is
// replaced.
std::error_code MemoryFileTree::Rename(const CPathAt& from, const CPathAt& to) {
    std::lock_guard lock(m_mutex);
    const Found source = ResolveAt(from, false);
    const Found target = ResolveAt(to, false);
    if (source.node == nullptr || target.parent == nullptr) {
        return Fail(ENOENT);
    }
    // Only a folder over a file, or a file over a folder, is refused. A folder over a folder goes
    // through whatever the target holds.
    if (target.node != nullptr && target.node != source.node &&
        (target.node->kind == Node::Kind::Folder) != (source.node->kind == Node::Kind::Folder)) {
        return Fail(target.node->kind == Node::Kind::Folder ? EISDIR : ENOTDIR);
    }
    const std::shared_ptr<Node> moved = source.node;
    // The entry is erased before it is inserted, so renaming a name onto itself keeps it. The
    // other order would lose it.
    source.parent->children.erase(source.strName);
    target.parent->children[target.strName] = moved;
    return {};
}

std::error_code MemoryFileTree::Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) {
    std::lock_guard lock(m_mutex);
    Found found = ResolveAt(at, bFollowLink);
    FileKind kind = FileKind::Regular;
    // When following, a last link whose target is missing is returned with no node but with its
    // parent. Its own node is then reported with the kind BrokenLink.
    if (found.node == nullptr && bFollowLink && found.parent != nullptr &&
        found.parent->children.count(found.strName) != 0) {
        found.node = found.parent->children.at(found.strName);  // a link that leads nowhere
        kind = FileKind::BrokenLink;
    }
    if (found.node == nullptr) {
        return Fail(found.nError != 0 ? found.nError : ENOENT);
    }
    const Node& node = *found.node;
    if (kind != FileKind::BrokenLink) {
        kind = node.kind == Node::Kind::Folder ? FileKind::Folder
               : node.kind == Node::Kind::Link ? FileKind::Link
                                               : FileKind::Regular;
    }
    status = CFileStatus();
    status.m_kind = kind;
    // For example, 5'250'000'000 ns gives m_mtime 5 and m_mtimeNs 250'000'000.
    status.m_mtime = node.nMtimeNs / kSecondNs;
    status.m_mtimeNs = static_cast<int32_t>(node.nMtimeNs % kSecondNs);
    status.m_size64 = node.kind == Node::Kind::File ? node.strData.size() : 0;
    // Only files have a size. The 32-bit field keeps the low 32 bits of the 64-bit size.
    status.m_size = static_cast<int32_t>(static_cast<uint32_t>(status.m_size64));
    // Room rounds up to whole 4096-byte blocks: 0 gives 0, 1 gives 4096, and 4097 gives 8192.
    status.m_nRoom = (status.m_size64 + 4095) / 4096 * 4096;
    status.m_nDevice = kDevice;
    status.m_nMode = static_cast<uint16_t>(node.nMode & 07777);
    status.m_nInode = node.nInode;
    // Read-only means the owner write bit 0200 is clear. Only folders carry the directory flag,
    // never a broken link.
    status.m_attribute = static_cast<uint8_t>(((node.nMode & 0200) == 0 ? ATTR_READONLY : 0) |
                                              (kind == FileKind::Folder ? ATTR_DIRECTORY : 0));
    return {};
}

std::error_code MemoryFileTree::SetAttributes(const CPathAt& at, uint8_t attributes) {
    std::lock_guard lock(m_mutex);
    const Found found = ResolveAt(at, false);
    if (found.node == nullptr) {
        return Fail(ENOENT);
    }
    if (found.node->kind == Node::Kind::Link) {
        return Fail(ELOOP);
    }
    unsigned& nMode = found.node->nMode;
    // Read-only clears all three write bits, while writable sets only the owner's. For example,
    // 0664 becomes 0444, and clearing read-only then gives 0644.
    nMode = (attributes & ATTR_READONLY) != 0 ? (nMode & ~0222u) : (nMode | 0200u);
    return {};
}

std::error_code MemoryFileTree::Copy(const CPathAt& from, const CPathAt& to,
                                     const CCopyRequest& request) {
    CFolder keep;  // closed after the lock is let go: closing takes the lock
    std::unique_lock lock(m_mutex);
    // The source is followed, so a link copies its target's data. Only files are copied.
    const Found source = ResolveAt(from, true);
    if (source.node == nullptr) {
        return Fail(source.nError != 0 ? source.nError : ENOENT);
    }
    if (source.node->kind != Node::Kind::File) {
        return Fail(source.node->kind == Node::Kind::Folder ? EISDIR : ENOTSUP);
    }
    // The target is not followed, so a link there is replaced by the copy. A folder, or a file
    // whose owner write bit is clear, stops the copy.
    const Found target = ResolveAt(to, false);
    if (target.parent == nullptr) {
        return Fail(target.nError != 0 ? target.nError : ENOENT);
    }
    if (target.node != nullptr && target.node->kind == Node::Kind::Folder) {
        return Fail(EISDIR);
    }
    if (target.node != nullptr && target.node->kind == Node::Kind::File &&
        (target.node->nMode & 0200) == 0) {
        return Fail(EACCES);
    }
    const auto nSize = static_cast<uint64_t>(source.node->strData.size());
    // The copy starts as a full duplicate of the source node, with its data, time and mode, and
    // then takes a fresh inode.
    auto copy = std::make_shared<Node>(*source.node);
    copy->nInode = m_nNextInode++;
    copy->nMode &= 0777;  // set-user-id and the like are not carried
    if ((request.nFlags & COPY_FILE_NO_PERMISSIONS) != 0) {
        copy->nMode = 0644;
    }
    if (request.pGiveMtimeNs != nullptr) {
        copy->nMtimeNs = *request.pGiveMtimeNs;
    }
    // The lock is let go while progress and cancel run, so their callbacks may call into the tree.
    // Progress is reported as 0 and then the whole size, and cancel is checked once in between,
    // before anything changes.
    lock.unlock();
    if (request.pProgress != nullptr) {
        request.pProgress->CopyProgress(0, nSize);
    }
    if (request.pCancel != nullptr && request.pCancel->load() != 0) {
        return Fail(ECANCELED);
    }
    if (request.pProgress != nullptr) {
        request.pProgress->CopyProgress(nSize, nSize);
    }
    CKeepReplaced* pKeep = request.pKeep;
    // A target with the same data and time is replaced without being kept aside.
    const bool bSame = target.node != nullptr && target.node->kind == Node::Kind::File &&
                       target.node->strData == copy->strData &&
                       target.node->nMtimeNs == copy->nMtimeNs;
    if (pKeep != nullptr && !bSame && target.node != nullptr &&
        target.node->kind == Node::Kind::File) {
        // openFolder runs unlocked, since opening a folder here takes the lock. The lock is taken
        // again only to place the old file.
        const std::error_code opened = pKeep->openFolder(keep);
        lock.lock();
        const auto open = m_open.find(keep.Get());
        // Keeping fails if the folder cannot be opened, its descriptor is unknown, or the name is
        // taken. bFailed is then set, and the target is left unchanged.
        if (opened || open == m_open.end() ||
            open->second.first->children.count(pKeep->szName) != 0) {
            pKeep->bFailed = true;
            lock.unlock();
            return opened ? opened : Fail(EEXIST);
        }
        open->second.first->children[pKeep->szName] = target.node;
        pKeep->bKept = true;
    } else {
        lock.lock();
    }
    // The lock is held from here until return. keep is closed only after it is released.
    target.parent->children[target.strName] = copy;
    return {};
}

// Copies never make temporary files here, so there is nothing to remove.
void MemoryFileTree::RemoveLeftoverTemps(int /*fdFolder*/, const std::string& /*strPath*/) {}

std::error_code MemoryFileTree::Flush(int /*fdFolder*/) {
    return {};
}

CFileSystemTraits MemoryFileTree::Traits(int /*fdFolder*/) {
    return {};
}

CFileSystemTraits MemoryFileTree::ProbeTraits(int /*fdFolder*/) {
    return {};
}

// bExists tells whether the whole path resolves. Trailing names are then dropped until something
// does, and an empty path is always the root.
CFolderAncestry MemoryFileTree::Ancestry(const std::string& strPath) {
    std::lock_guard lock(m_mutex);
    CFolderAncestry ancestry;
    std::vector<std::string> parts = Components(strPath);
    // The deepest folder of the path that exists.
    Found found = Resolve(strPath, true);
    ancestry.bExists = found.node != nullptr;
    while (found.node == nullptr && !parts.empty()) {
        parts.pop_back();
        found = Resolve(Joined(parts, parts.size()), true);
    }
    // The chain runs from the node found up to the root, with one entry per level of its link-free
    // path. For example, "/a/b/x" with x missing yields the identities of b, a and the root.
    parts = Components(found.strPath);
    for (size_t n = parts.size() + 1; n-- > 0;) {
        const Found level = Resolve(Joined(parts, n), true);
        ancestry.chain.push_back({kDevice, level.node->nInode});
    }
    return ancestry;
}

bool MemoryFileTree::IsWithin(int fdFolder, const CFolderIdentity& ancestor) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(fdFolder);
    if (it == m_open.end()) {
        return false;
    }
    const std::vector<std::string> parts = Components(it->second.second);
    // Levels are checked from the root down to the folder itself, so the folder counts as within
    // itself. Levels that no longer resolve are skipped, and an unknown descriptor gives false.
    for (size_t n = 0; n <= parts.size(); ++n) {
        const Found level = Resolve(Joined(parts, n), true);
        if (level.node != nullptr && CFolderIdentity{kDevice, level.node->nInode} == ancestor) {
            return true;
        }
    }
    return false;
}

// Free and total are both 2^40 bytes, so space never runs short.
std::error_code MemoryFileTree::FreeSpace(int /*fdFolder*/, uint64_t& nFree, uint64_t& nTotal) {
    nFree = nTotal = uint64_t{1} << 40;
    return {};
}
