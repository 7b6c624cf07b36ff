// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Folders are made first, so a path several levels deep can be written in one call. A negative
// nMtime keeps the time the write gave.
void WriteFile(const std::string& strPath, const std::string& strContent, int64_t nMtime) {
    fs::create_directories(fs::path(strPath).parent_path());
    {
        std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
        out << strContent;
        if (!out) {
            throw std::runtime_error("cannot write " + strPath);
        }
    }
    if (nMtime >= 0) {
        SetMtime(strPath, nMtime);
    }
}

void WriteSparseFile(const std::string& strPath, uint64_t nSize) {
    fs::create_directories(fs::path(strPath).parent_path());
    // Mode 0644 applies only when the file is new; O_TRUNC empties an existing one first.
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ftruncate extends the empty file to nSize without writing data, so no blocks are allocated;
    // a failed open or resize throws.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(nSize)) != 0) {
        throw std::runtime_error("cannot make " + strPath);
    }
    ::close(fd);
}

std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool Exists(const std::string& strPath) {
    struct stat st {};
    // lstat does not follow the last link, so a link whose target is gone still counts as present.
    return ::lstat(strPath.c_str(), &st) == 0;
}

void MakeFolders(const std::string& strPath) {
    fs::create_directories(strPath);
}

void SetMtime(const std::string& strPath, int64_t nSeconds, int64_t nNanoseconds) {
    // Index 0 is the access time and index 1 the modification time, and both get the same value;
    // flags 0 follow a link to its target.
    const timespec times[2] = {{nSeconds, nNanoseconds}, {nSeconds, nNanoseconds}};
    if (::utimensat(AT_FDCWD, strPath.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the time of " + strPath);
    }
}

int64_t MtimeNs(const std::string& strPath) {
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return -1;
    }
    // Example: 1700000000 s and 250 ns give 1700000000000000250. The -1 above marks a path that
    // stat cannot query, and stat follows links.
    return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

void SetMode(const std::string& strPath, unsigned nMode) {
    ::chmod(strPath.c_str(), nMode);
}

void MakeLinkOf(unsigned nUid, const std::string& strTarget, const std::string& strLink) {
    // lchown changes the owner of the link itself, not of its target; a group of -1 leaves the
    // group as it is.
    if (::symlink(strTarget.c_str(), strLink.c_str()) != 0 ||
        ::lchown(strLink.c_str(), nUid, static_cast<gid_t>(-1)) != 0) {
        throw std::runtime_error("cannot make the link " + strLink);
    }
}

unsigned Mode(const std::string& strPath) {
    struct stat st {};
    ::stat(strPath.c_str(), &st);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return st.st_mode & 07777;
}

void BuildTree(const std::string& strRoot, const std::vector<TreeEntry>& files) {
    fs::create_directories(strRoot);
    for (const TreeEntry& file : files) {
        const std::string strPath = strRoot + "/" + file.strRelative;
        // Entries are made in the order given. A folder entry is needed only for an empty folder,
        // since WriteFile makes the parents of every file.
        if (!file.strRelative.empty() && file.strRelative.back() == '/') {
            fs::create_directories(strPath);
        } else {
            WriteFile(strPath, file.strContent, file.nMtime);
        }
    }
}

namespace {

// A folder's identity is the device and inode that stat reports. It tells a folder reached twice
// through links apart from two folders that share a name.
struct Identity {
    dev_t nDevice;
    ino_t nInode;
    bool operator==(const Identity&) const = default;
};

// Whether a path leads to strFolder (a canonical path) or below it.
bool LeadsInto(const fs::path& path, const std::string& strFolder) {
    std::error_code error;
    // canonical resolves every link on the way, so a link into strFolder counts. A path that
    // cannot be resolved, such as a dangling link, sets error and counts as outside.
    const std::string strWhere = fs::canonical(path, error).string();
    // Comparing with strFolder plus "/" keeps "/t/dst2" from counting as below "/t/dst"; an empty
    // strFolder matches nothing.
    return !strFolder.empty() && !error &&
           (strWhere == strFolder || strWhere.rfind(strFolder + "/", 0) == 0);
}

// Lists strFolder depth first into paths, marking folders with a trailing "/". path holds the
// identities of the folders being walked: one is pushed on the way down and popped on the way up.
// A folder that cannot be opened leaves error set, stays listed and adds no children.
void ListFollowing(const std::string& strRoot, const std::string& strRelative,
                   const std::string& strNotInto, std::vector<Identity>& path,
                   std::vector<std::string>& paths) {
    std::error_code error;
    const std::string strFolder = strRelative.empty() ? strRoot : strRoot + "/" + strRelative;
    for (const fs::directory_entry& entry : fs::directory_iterator(strFolder, error)) {
        const std::string strName = entry.path().filename().string();
        const std::string strChild = strRelative.empty() ? strName : strRelative + "/" + strName;
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder; a failed stat leaves st
        // zeroed and the entry is listed as a file.
        const bool bFolder = ::stat(entry.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        const Identity identity{st.st_dev, st.st_ino};
        // A folder already on path would be a loop through a link, and a folder inside strNotInto
        // is excluded; both are listed as plain names and not entered.
        if (!bFolder || std::find(path.begin(), path.end(), identity) != path.end() ||
            LeadsInto(entry.path(), strNotInto)) {
            paths.push_back(strChild);
            continue;
        }
        paths.push_back(strChild + "/");
        path.push_back(identity);
        ListFollowing(strRoot, strChild, strNotInto, path, paths);
        path.pop_back();
    }
}

}  // namespace

// The manifest runs keep at a destination's top, which trees are compared without.
bool IsManifestPath(const std::string& strRelative) {
    // Searching backward from the last character finds the separator before the final name.
    const size_t nSlash = strRelative.rfind('/', strRelative.size() - 1);
    const size_t nName = nSlash == std::string::npos ? 0 : nSlash + 1;
    // Only the 19 characters after nName are compared, the length of ".folvex-manifest.db", so
    // names that continue past it also match. Example: "sub/.folvex-manifest.db-journal" matches,
    // at any depth.
    return strRelative.compare(nName, 19, ".folvex-manifest.db") == 0;
}

std::vector<std::string> ListTree(const std::string& strRoot, bool bFollowFolderLinks,
                                  const std::string& strNotInto) {
    std::vector<std::string> paths;
    if (bFollowFolderLinks) {
        // Folders never entered go first on the path; the root follows them.
        std::vector<Identity> path;
        for (const std::string& strFolder : {strNotInto, strRoot}) {
            struct stat st {};
            if (!strFolder.empty() && ::stat(strFolder.c_str(), &st) == 0) {
                path.push_back({st.st_dev, st.st_ino});
            }
        }
        std::error_code error;
        // LeadsInto compares canonical strings, so strNotInto is resolved once here; the seeded
        // path entries compare by identity instead.
        const std::string strNotIntoPath =
            strNotInto.empty() ? std::string() : fs::canonical(strNotInto, error).string();
        ListFollowing(strRoot, "", strNotIntoPath, path, paths);
        std::erase_if(paths, IsManifestPath);
        // Sorting removes the iterator's order, so listings of equal trees are equal vectors.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    std::error_code error;
    // Without follow_directory_symlink the iterator does not enter links to folders; a failing
    // increment sets error and ends the loop.
    for (auto it = fs::recursive_directory_iterator(strRoot, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string strRelative = it->path().lexically_relative(strRoot).string();
        // symlink_status looks at the entry itself, so only real folders get a "/" and a link to a
        // folder gets none.
        if (fs::is_directory(it->symlink_status(error))) {
            strRelative += "/";
        }
        paths.push_back(strRelative);
    }
    std::erase_if(paths, IsManifestPath);
    std::sort(paths.begin(), paths.end());
    return paths;
}
