// SPDX-License-Identifier: GPL-3.0-or-later
// What the file seams speak of: a file's status, a folder's entries and identity, where a
// file is, what a file system keeps, and the error codes of Folvex's own beside the system's.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

// Attribute bits of the file status record: read-only is the owner's missing write bit, and
// a folder is a folder. Hidden and system have no meaning here and are never set; the
// "Overwrite +RHS files" rule names them still.
enum FileAttribute : uint8_t {
    ATTR_READONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_DIRECTORY = 0x10,
};

// What kind of thing a status query found.
enum class FileKind : uint8_t {
    Regular,
    Folder,
    Link,        // only when links are not followed
    BrokenLink,  // a link that leads nowhere or to itself, when links are followed
    Other,       // FIFO, socket, device
};

// What the status query gives for a file. m_mtime holds whole seconds since 1970 (the
// fraction dropped) as the figures use them; m_mtimeNs the nanoseconds beside them, for the
// same-file decision. m_size holds the low 32 bits of the size, as the stored figures use
// it; m_size64 the true size.
struct CFileStatus {
    int64_t m_mtime = 0;
    int32_t m_size = 0;
    uint64_t m_size64 = 0;
    uint8_t m_attribute = 0;
    int32_t m_mtimeNs = 0;
    FileKind m_kind = FileKind::Regular;
    uint64_t m_nDevice = 0;
    uint64_t m_nInode = 0;
    // The bytes it takes on its disk, and how many names it has there: removing one of
    // several names frees nothing.
    uint64_t m_nRoom = 0;
    uint32_t m_nLinks = 1;
    // The mount it lies on, for the status of an open folder itself (an empty name); 0 where
    // that is not known.
    uint64_t m_nMount = 0;
    // The permission bits.
    uint16_t m_nMode = 0;
};

// One entry of a folder, as the folder lists it ("." and ".." are left out).
struct CDirEntry {
    std::string m_strName;
    bool m_bIsDirectory = false;  // a folder itself, not a link to one
    bool m_bIsLink = false;
};

// Where a file or folder is: an open folder, a name in it, and the whole path that the two
// stand for, for log lines and for tests that inject faults by path. With AT_FDCWD as the
// folder, the name is a path of its own.
struct CPathAt {
    int fdFolder;
    const char* szName;
    const std::string& strPath;

    static CPathAt Whole(const std::string& strPath) {
        return {AT_FDCWD, strPath.c_str(), strPath};
    }
};

// Which names a file system cannot hold.
enum class NameRules : uint8_t {
    Posix,    // only "/" and the empty name
    Windows,  // exFAT and NTFS: also "*:<>?\|, control characters, a trailing dot or blank
    Fat,      // FAT: the same, and the device names CON, NUL, COM1...
};

// What a file system keeps of what a copy gives it.
struct CFileSystemTraits {
    // The step of the modification times it keeps, in nanoseconds (1: full precision).
    int64_t nTimeStepNs = 1;
    bool bKeepsPermissions = true;
    // Names that differ only in letter case name the same file.
    bool bIgnoresCase = false;
    bool bHardLinks = true;
    bool bKeepsTimes = true;
    // The longest name it holds, in bytes; the largest file (0: no limit but the disk's).
    uint64_t nNameMax = 255;
    uint64_t nMaxFileSize = 0;
    // The unit it gives room in: a file takes its size rounded up to it.
    uint64_t nBlockSize = 4096;
    // It makes unnamed files (O_TMPFILE), which a new copy is written into.
    bool bUnnamedFiles = true;
    NameRules names = NameRules::Posix;
    // Its type cannot vouch that it keeps what it is given: times are read back after a copy.
    bool bVerifyTimes = false;
    // Found out by a probe in the folder rather than known from the type.
    bool bProbed = false;
    // Nothing tells its kind without writing (a FUSE disk whose device cannot be read):
    // what it keeps is judged as the strictest kind it may be.
    bool bKindGuessed = false;
    // It keeps holes in files (FAT and exFAT write them out).
    bool bSparseFiles = true;
    // A folder keeps what it holds when it is renamed (fusefat loses it).
    bool bRenamesFolders = true;
    // The modification times it can hold, in seconds since 1970 (FAT and exFAT: 1980 to
    // 2107, kept a day inside either end since they store local time).
    int64_t nEarliestTime = INT64_MIN;
    int64_t nLatestTime = INT64_MAX;
    // The type's name, for the log ("exfat (fuseblk)", "fusefat"); empty for POSIX types.
    std::string strType;
};

// A folder's identity: its device and inode numbers. Two paths with the same identity are
// the same folder, whatever links, bind mounts or second mounts lie between them.
struct CFolderIdentity {
    uint64_t nDevice = 0;
    uint64_t nInode = 0;
    bool operator==(const CFolderIdentity&) const = default;
};

// The identities of a folder and of every folder above it up to the root, nearest first.
// Where the path does not exist (yet), the chain starts at the deepest folder of it that
// does, and bExists is false.
struct CFolderAncestry {
    std::vector<CFolderIdentity> chain;
    bool bExists = false;
};

// Where a file that a path names lies, once the links on the way are followed: the folder
// that holds it (as a path without links, and by identity) and its name there. The file
// itself may not exist yet.
struct CFileLocation {
    std::string strFolder;
    std::string strName;
    CFolderIdentity folder;
    bool bExists = false;
    FileKind kind = FileKind::Regular;  // Regular, Folder or Other, when it exists
    CFolderIdentity file;               // its device and inode, when it exists
};

// Whether two locations are one file: the same name in the same folder, or, where both exist,
// the same device and inode (a hard link).
inline bool IsSameFile(const CFileLocation& one, const CFileLocation& other) {
    return (one.folder == other.folder && one.strName == other.strName) ||
           (one.bExists && other.bExists && one.file == other.file);
}

// Flags of the copy.
enum CopyFlags : uint32_t {
    COPY_FILE_DEFAULT = 0,
    // The destination cannot keep permission bits: the copy does not try to set them.
    COPY_FILE_NO_PERMISSIONS = 1,
    // The destination's file system makes no unnamed files: a named temporary file at once.
    COPY_FILE_NAMED_TEMP = 2,
    // The destination's file system keeps no holes: they are written as zeros.
    COPY_FILE_NO_HOLES = 4,
    // The plan found no file of the destination's name: the copy does not look for one
    // first (one that appears meanwhile is still never replaced unchecked).
    COPY_FILE_NEW = 8,
    // The destination's file system is a local one of the kernel's own, whose cache holds
    // what was just written: a copy's bytes may be hashed there, mapped.
    COPY_FILE_HASH_MAPPED = 16,
};

// The error code of a copy whose source changed while it was copied, twice in a row. It
// lies outside the system's codes, so it is never mistaken for one.
constexpr int32_t kErrorSourceChanged = 0x10000;
// The error code of a file that is a FIFO, socket or device where a regular file belongs.
constexpr int32_t kErrorNotRegularFile = 0x10001;

// Whether a name is one of the copy's own temporary files.
bool IsCopyTempName(const std::string& strName);
// The folder, at the top of a destination's part on one device, where copies make their
// named temporary files. Never walked nor copied.
inline constexpr const char* kStagingFolderName = ".folvex-tmp";
// The manifest of what Folvex put on a destination, and its journal while a run writes it.
inline constexpr const char* kManifestFileName = ".folvex-manifest.db";
inline constexpr const char* kManifestJournalName = ".folvex-manifest.db-journal";
// The folder, at the top of a destination's part on one device, that keeps what the runs
// replace, one folder per run. Never walked nor copied.
inline constexpr const char* kVersionsFolderName = ".folvex-versions";

// The folder part of a path: "." for a bare name, "/" for a name in the root.
inline std::string FolderOf(const std::string& strPath) {
    const size_t nCut = strPath.rfind('/');
    if (nCut == std::string::npos) {
        return ".";
    }
    return nCut == 0 ? "/" : strPath.substr(0, nCut);
}
