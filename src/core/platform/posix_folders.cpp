// SPDX-License-Identifier: GPL-3.0-or-later
// Folders and file status: opening, reading, making and removing folders, the status of a
// file, and its attributes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PosixServices.h"
#include "posix_internal.h"

namespace {

using posix::FileDescriptor;
using posix_internal::Fail;

// Sockets, FIFOs and devices all map to Other.
FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::Folder;
    }
    return S_ISLNK(mode) ? FileKind::Link : FileKind::Other;
}

// m_size keeps only the low 32 bits of the size: 5368709120 bytes gives 1073741824. m_nRoom counts
// st_blocks, which are 512-byte units whatever the file system's block size. ATTR_READONLY
// reflects the owner's write bit alone.
void FillStatus(const struct stat& st, CFileStatus& status) {
    status.m_mtime = st.st_mtim.tv_sec;
    status.m_mtimeNs = static_cast<int32_t>(st.st_mtim.tv_nsec);
    status.m_size64 = static_cast<uint64_t>(st.st_size);
    status.m_size = static_cast<int32_t>(static_cast<uint32_t>(status.m_size64));
    status.m_kind = KindOf(st.st_mode);
    status.m_nDevice = st.st_dev;
    status.m_nInode = st.st_ino;
    status.m_nRoom = static_cast<uint64_t>(st.st_blocks) * 512;
    status.m_nLinks = static_cast<uint32_t>(st.st_nlink);
    status.m_nMode = static_cast<uint16_t>(st.st_mode & 07777);
    status.m_attribute = 0;
    if ((st.st_mode & S_IWUSR) == 0) {
        status.m_attribute |= ATTR_READONLY;
    }
    if (S_ISDIR(st.st_mode)) {
        status.m_attribute |= ATTR_DIRECTORY;
    }
}

}  // namespace

// On failure, folder is reset to an empty CFolder and errno is returned. Without bFollowLink, a
// link in the last place fails rather than opening what it leads to.
std::error_code PosixFileTree::OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) {
    const int fd = ::openat(at.fdFolder, at.szName,
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (bFollowLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        folder = CFolder();
        return SystemError(errno);
    }
    folder = CFolder(this, fd);
    return {};
}

void PosixFileTree::CloseFolder(int fd) {
    ::close(fd);
}

namespace {

// True with bEmpty true when nothing is present but ".", "..", the manifest and its journal. A
// batch holding only those names sets bEmpty false, and the loop reads on until it meets another
// entry (bEmpty stays false) or reaches the end.
bool FolderIsEmpty(int fdFolder, bool& bEmpty) {
    // A descriptor of its own, so that the folder's own descriptor keeps its reading place.
    FileDescriptor folder(::openat(fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        return Fail();
    }
    // Aligned so that the dirent64 records read from the buffer are properly aligned.
    alignas(8) char buffer[4096];
    for (;;) {
        const ssize_t nRead = ::getdents64(folder.Get(), buffer, sizeof buffer);
        if (nRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        bEmpty = nRead == 0;
        for (ssize_t nOffset = 0; nOffset < nRead;) {
            const auto* pEntry = reinterpret_cast<const dirent64*>(buffer + nOffset);
            // d_reclen steps over the whole record, name and padding included, to the next one.
            nOffset += pEntry->d_reclen;
            if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0 &&
                std::strcmp(pEntry->d_name, kManifestFileName) != 0 &&
                std::strcmp(pEntry->d_name, kManifestJournalName) != 0) {
                return true;
            }
        }
        if (bEmpty) {
            return true;
        }
    }
}

bool MakeOneFolder(const CPathAt& at) {
    // The mode 0777 is reduced by the process umask.
    return ::mkdirat(at.fdFolder, at.szName, 0777) == 0 || Fail();
}

bool RemoveEmptyFolder(const CPathAt& at) {
    // AT_REMOVEDIR removes only an empty folder; a folder that still has entries fails.
    return ::unlinkat(at.fdFolder, at.szName, AT_REMOVEDIR) == 0 || Fail();
}

bool RemoveOneFile(const CPathAt& at) {
    return ::unlinkat(at.fdFolder, at.szName, 0) == 0 || Fail();
}

bool RenameOne(const CPathAt& from, const CPathAt& to) {
    return ::renameat(from.fdFolder, from.szName, to.fdFolder, to.szName) == 0 || Fail();
}

// An empty name means the open folder itself. That case goes through statx so the mount id can be
// read as well.
bool StatusOf(const CPathAt& at, bool bFollowLink, CFileStatus& status) {
    // An open folder's own status also tells the mount it lies on, so that a walk can stay
    // on one mount, bind mounts of the same file system included.
    if (at.szName[0] == '\0') {
        struct statx stx {};
        if (::statx(at.fdFolder, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT,
                    STATX_BASIC_STATS | STATX_MNT_ID, &stx) != 0) {
            return Fail();
        }
        struct stat st {};
        st.st_mode = stx.stx_mode;
        st.st_size = static_cast<off_t>(stx.stx_size);
        st.st_mtim = {stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec};
        st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
        st.st_ino = stx.stx_ino;
        st.st_blocks = static_cast<blkcnt_t>(stx.stx_blocks);
        st.st_nlink = stx.stx_nlink;
        FillStatus(st, status);
        // The mount id is stored plus one, so 0 means the kernel gave none: a mount id of 0 is
        // stored as 1.
        status.m_nMount = (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id + 1 : 0;
        return true;
    }
    struct stat st {};
    // An empty name asks for the open folder itself, which needs no lookup.
    const int nFlags =
        (bFollowLink ? 0 : AT_SYMLINK_NOFOLLOW) | (at.szName[0] == '\0' ? AT_EMPTY_PATH : 0);
    if (::fstatat(at.fdFolder, at.szName, &st, nFlags) == 0) {
        FillStatus(st, status);
        return true;
    }
    // errno is saved before the second fstatat can change it, so a failure reports the first
    // error.
    const int nErrno = errno;
    // A link that leads nowhere, or round in a circle, is reported as what it is.
    if (bFollowLink && (nErrno == ENOENT || nErrno == ELOOP) &&
        ::fstatat(at.fdFolder, at.szName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        FillStatus(st, status);
        // The status describes the link itself, with only its kind changed.
        status.m_kind = FileKind::BrokenLink;
        return true;
    }
    return Fail(nErrno);
}

// Only ATTR_READONLY is looked at. fchmod does not take an O_PATH descriptor, so the mode is set
// through the descriptor's /proc path, which names this very file. Example: 0644 made read-only
// becomes 0444, and 0444 made writable becomes 0644.
bool ApplyAttributes(const CPathAt& at, uint8_t attributes) {
    // A handle of the file itself, never of what a link leads to.
    FileDescriptor file(::openat(at.fdFolder, at.szName, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0) {
        return Fail();
    }
    if (S_ISLNK(st.st_mode)) {
        return Fail(ELOOP);
    }
    // Read-only takes every write bit away; writable gives the owner the write bit back.
    const mode_t mode =
        (attributes & ATTR_READONLY) != 0 ? (st.st_mode & ~mode_t{0222}) : (st.st_mode | S_IWUSR);
    // An unchanged mode makes no chmod call at all.
    if ((mode & 07777) == (st.st_mode & 07777)) {
        return true;
    }
    const std::string strProc = posix_internal::ProcFdPath(file.Get());
    return ::chmod(strProc.c_str(), mode & 07777) == 0 || Fail();
}

// Turns a helper's bool into an error_code, taking the thread's last error recorded by Fail.
std::error_code Result(bool bDone) {
    return bDone ? std::error_code() : SystemError(posix_internal::LastError());
}

}  // namespace

namespace posix_internal {

// Appends to entries without clearing them. Where the file system leaves d_type unknown, fstatat
// without following decides it. Anything not a folder or link then counts as regular, and if
// fstatat fails the entry is marked neither folder nor link.
bool ReadEntries(int fdFolder, std::vector<CDirEntry>& entries) {
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t nRead = ::getdents64(fdFolder, buffer, sizeof buffer);
        if (nRead < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        if (nRead == 0) {
            return true;
        }
        for (ssize_t nOffset = 0; nOffset < nRead;) {
            const auto* pEntry = reinterpret_cast<const dirent64*>(buffer + nOffset);
            nOffset += pEntry->d_reclen;
            const char* szName = pEntry->d_name;
            if (szName[0] == '.' &&
                (szName[1] == '\0' || (szName[1] == '.' && szName[2] == '\0'))) {
                continue;
            }
            unsigned char type = pEntry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fdFolder, szName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
            }
            CDirEntry& entry = entries.emplace_back();
            entry.m_strName.assign(szName);
            entry.m_bIsDirectory = type == DT_DIR;
            entry.m_bIsLink = type == DT_LNK;
        }
    }
}

}  // namespace posix_internal

std::error_code PosixFileTree::ReadFolder(int fdFolder, const std::string& /*strPath*/,
                                          std::vector<CDirEntry>& entries) {
    return Result(posix_internal::ReadEntries(fdFolder, entries));
}

std::error_code PosixFileTree::IsFolderEmpty(int fdFolder, bool& bEmpty) {
    return Result(FolderIsEmpty(fdFolder, bEmpty));
}

std::error_code PosixFileTree::MakeFolder(const CPathAt& at) {
    return Result(MakeOneFolder(at));
}

std::error_code PosixFileTree::RemoveFolder(const CPathAt& at) {
    return Result(RemoveEmptyFolder(at));
}

std::error_code PosixFileTree::RemoveFile(const CPathAt& at) {
    return Result(RemoveOneFile(at));
}

std::error_code PosixFileTree::Rename(const CPathAt& from, const CPathAt& to) {
    return Result(RenameOne(from, to));
}

// renameat2 with RENAME_NOREPLACE, where the file system takes it; FUSE file systems that do
// not are asked first whether the name is taken.
std::error_code PosixFileTree::RenameNew(const CPathAt& from, const CPathAt& to) {
    if (::renameat2(from.fdFolder, from.szName, to.fdFolder, to.szName, RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return SystemError(errno);
    }
    struct stat st {};
    // Any entry there, a link included, counts as taken.
    if (::fstatat(to.fdFolder, to.szName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return SystemError(EEXIST);
    }
    return Result(RenameOne(from, to));
}

std::error_code PosixFileTree::Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) {
    return Result(StatusOf(at, bFollowLink, status));
}

std::error_code PosixFileTree::SetAttributes(const CPathAt& at, uint8_t attributes) {
    return Result(ApplyAttributes(at, attributes));
}
