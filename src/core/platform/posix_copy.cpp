// SPDX-License-Identifier: GPL-3.0-or-later
// The fail-safe copy of one file: an unnamed or named temporary file that appears under the
// destination's name only once complete, with the source's permission bits and times.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "ChunkCopier.h"
#include "PosixServices.h"
#include "WritebackPacer.h"
#include "posix_internal.h"

namespace {

using posix::FileDescriptor;
using posix_internal::Fail;
using posix_internal::SplitPath;
using posix_internal::TempFileGuard;

// A new destination is written into an unnamed file of the destination folder (O_TMPFILE)
// and linked under its name once complete: cheaper than a named file and a rename, and
// nothing is left behind even if the process dies half way. Where the file system or the
// kernel cannot do this, the copy uses a named temporary file instead.
enum class LinkMethod { EmptyPath, ProcFd, Unavailable };
std::atomic<LinkMethod> g_linkMethod{LinkMethod::EmptyPath};

bool UnnamedFilesRefused(int nErrno) {
    return nErrno == EOPNOTSUPP || nErrno == EISDIR || nErrno == EINVAL || nErrno == ENOSYS;
}

// Gives the unnamed file its name; false with errno set. EEXIST means the destination
// appeared meanwhile.
bool LinkUnnamed(int fdFile, int fdFolder, const char* szName) {
    if (g_linkMethod.load() == LinkMethod::EmptyPath) {
        if (::linkat(fdFile, "", fdFolder, szName, AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        // Without the right to link by descriptor: through /proc, as the kernel suggests.
        g_linkMethod.store(LinkMethod::ProcFd);
    }
    const std::string strProc = posix_internal::ProcFdPath(fdFile);
    if (::linkat(AT_FDCWD, strProc.c_str(), fdFolder, szName, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    const int nErrno = errno;
    if (nErrno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        g_linkMethod.store(LinkMethod::Unavailable);
        errno = EAGAIN;  // no /proc: the caller copies again through a named file
        return false;
    }
    errno = nErrno;
    return false;
}

enum class CopyResult { Done, Failed, Retry, RetryNamed, SourceChanged, NotAsPlanned };

// The file creation mask, read once; all bits set when it cannot be read, so that every
// copy then sets its permission bits explicitly.
mode_t CreationMask() {
    static const mode_t mask = [] {
        FileDescriptor fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
        char szText[4096];
        const ssize_t n = fd.Valid() ? ::read(fd.Get(), szText, sizeof szText - 1) : -1;
        if (n <= 0) {
            return mode_t{0777};
        }
        szText[n] = '\0';
        const char* szUmask = std::strstr(szText, "Umask:");
        return szUmask != nullptr ? static_cast<mode_t>(std::strtoul(szUmask + 6, nullptr, 8))
                                  : mode_t{0777};
    }();
    return mask;
}

// Refuses to replace a folder, or a read-only file even where permissions do not bind
// (root). False with the last error set.
bool MayReplace(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return Fail(EISDIR);
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        return Fail(EACCES);
    }
    return true;
}

bool MayReplace(int fdFolder, const char* szName) {
    struct stat st {};
    // Gone meanwhile: the rename will create it. A link is replaced itself.
    return ::fstatat(fdFolder, szName, &st, AT_SYMLINK_NOFOLLOW) != 0 || MayReplace(st);
}

// Whether the source is still what it was when the copy began (or when the plan saw it):
// a regular file of the same size and time. stAfter: its status now.
bool SourceUnchanged(int fdSource, const struct stat& stBefore, struct stat& stAfter) {
    return ::fstat(fdSource, &stAfter) == 0 && S_ISREG(stAfter.st_mode) &&
           stAfter.st_size == stBefore.st_size &&
           stAfter.st_mtim.tv_sec == stBefore.st_mtim.tv_sec &&
           stAfter.st_mtim.tv_nsec == stBefore.st_mtim.tv_nsec;
}

// The source's status as the plan found it, in the form the copy uses. Its access time is
// not known: the status after the copy gives both times.
struct stat StatusFromPlan(const CFileStatus& known) {
    struct stat st {};
    st.st_mode = S_IFREG | known.m_nMode;
    st.st_size = static_cast<off_t>(known.m_size64);
    st.st_mtim = {static_cast<time_t>(known.m_mtime), known.m_mtimeNs};
    st.st_blocks = static_cast<blkcnt_t>(known.m_nRoom / 512);
    return st;
}

// What one copy works with besides the descriptors.
using CopyRequest = CCopyRequest;

// The time a copy gets: the source's, unless the request gives one.
timespec ModificationTime(const struct stat& stSource, const CopyRequest& request) {
    if (request.pGiveMtimeNs == nullptr) {
        return stSource.st_mtim;
    }
    constexpr int64_t kSecondNs = 1'000'000'000;
    return {static_cast<time_t>(*request.pGiveMtimeNs / kSecondNs),
            static_cast<long>(*request.pGiveMtimeNs % kSecondNs)};
}

// Where the bytes that a copy writes are counted, so that they go on to the disk as the run
// goes: the run's pacer, and a folder on the destination's file system.
struct Pacing {
    WritebackPacer& writeback;
    int fdFolder;
};

// Copies the data, then checks that the source did not change meanwhile, and gives the
// copy its permission bits and modification time, as the source has them after the copy.
// The bits were asked for at creation; they need setting again only where the creation mask
// took some, or where they changed since the plan. A file system that cannot keep them
// (FAT) refuses with EPERM: the data and the time still count. bFromPlan: stSource is what
// the plan found, not what the open file said. bMapTarget: the target is an unnamed file that
// may be mapped to hash what was copied.
CopyResult WriteData(int fdSource, const struct stat& stSource, int fdTarget, bool bMapTarget,
                     const CopyRequest& request, bool bFromPlan, const Pacing& pacing) {
    ChunkCopier copier(fdSource, fdTarget, static_cast<int64_t>(stSource.st_size),
                       request.pProgress, request.pCancel);
    copier.PaceWith(&pacing.writeback, pacing.fdFolder);
    std::optional<CContentHasher> hasher;
    if (request.pHash != nullptr) {
        copier.HashWith(&hasher.emplace(), bMapTarget);
    }
    // Fewer blocks than the size needs: the file has holes, kept where the destination can.
    const bool bSparse =
        (request.nFlags & COPY_FILE_NO_HOLES) == 0 && stSource.st_blocks * 512 < stSource.st_size;
    if (!copier.Run(bSparse)) {
        return CopyResult::Failed;
    }
    struct stat stAfter {};
    if (!SourceUnchanged(fdSource, stSource, stAfter)) {
        return bFromPlan ? CopyResult::NotAsPlanned : CopyResult::SourceChanged;
    }
    const mode_t mode = stAfter.st_mode & 0777;
    if ((request.nFlags & COPY_FILE_NO_PERMISSIONS) == 0 &&
        ((mode & CreationMask()) != 0 || mode != (stSource.st_mode & 0777)) &&
        ::fchmod(fdTarget, mode) != 0 && errno != EPERM) {
        Fail();
        return CopyResult::Failed;
    }
    // Both times: some file systems (FAT and exFAT through FUSE) keep no change of the
    // modification time alone.
    const timespec times[2] = {stAfter.st_atim, ModificationTime(stAfter, request)};
    if (::futimens(fdTarget, times) != 0) {
        Fail();
        return CopyResult::Failed;
    }
    if (hasher) {
        *request.pHash = hasher->Digest();
    }
    if (request.pMtimeNs != nullptr) {
        *request.pMtimeNs = int64_t{times[1].tv_sec} * 1'000'000'000 + times[1].tv_nsec;
    }
    return CopyResult::Done;
}

// Whether a link or rename failed because the file system has no hard links.
bool NoHardLinks(int nErrno) {
    return nErrno == EPERM || nErrno == EOPNOTSUPP || nErrno == ENOSYS || nErrno == EMLINK;
}

// Whether two files in their folders hold the same bytes; false where either cannot be read.
bool SameContent(int fdFolderA, const char* szA, int fdFolderB, const char* szB) {
    const FileDescriptor a(::openat(fdFolderA, szA, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const FileDescriptor b(::openat(fdFolderB, szB, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!a.Valid() || !b.Valid()) {
        return false;
    }
    constexpr size_t kBytes = size_t{128} << 10;
    const auto bufferA = std::make_unique<char[]>(kBytes);
    const auto bufferB = std::make_unique<char[]>(kBytes);
    for (off_t nAt = 0;; nAt += kBytes) {
        const ssize_t nA = ::pread(a.Get(), bufferA.get(), kBytes, nAt);
        const ssize_t nB = ::pread(b.Get(), bufferB.get(), kBytes, nAt);
        if (nA < 0 || nA != nB || std::memcmp(bufferA.get(), bufferB.get(), nA) != 0) {
            return false;
        }
        if (nA == 0) {
            return true;
        }
    }
}

// Whether the file a copy replaces is the very file it puts in its place: same size, same
// time, same bytes. Such a file is not worth keeping as a version.
bool ReplacesWithItself(int fdFrom, const char* szFrom, int fdFolder, const char* szName,
                        const struct stat& stOld) {
    struct stat stNew {};
    return ::fstatat(fdFrom, szFrom, &stNew, AT_SYMLINK_NOFOLLOW) == 0 &&
           stNew.st_size == stOld.st_size && stNew.st_mtim.tv_sec == stOld.st_mtim.tv_sec &&
           stNew.st_mtim.tv_nsec == stOld.st_mtim.tv_nsec &&
           SameContent(fdFrom, szFrom, fdFolder, szName);
}

// Moves the finished file (szFrom in fdFrom) to the destination's name. A regular file it
// replaces is kept first where the caller asks for it, unless it holds what replaces it: linked
// into the keeping folder while it still stands in the destination, so that at every moment one of
// the two names holds it; without hard links, renamed there first, so that a crash in between
// leaves it there. If it cannot be kept, nothing is replaced.
bool PlaceFile(int fdFrom, const char* szFrom, int fdFolder, const char* szName,
               CKeepReplaced* pKeep) {
    struct stat stOld {};
    if (pKeep == nullptr || ::fstatat(fdFolder, szName, &stOld, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(stOld.st_mode) || ReplacesWithItself(fdFrom, szFrom, fdFolder, szName, stOld)) {
        return ::renameat(fdFrom, szFrom, fdFolder, szName) == 0 || Fail();
    }
    CFolder keep;
    const std::error_code opened = pKeep->openFolder(keep);
    struct stat stKept {};
    if (opened || !keep.Valid() ||
        ::fstatat(keep.Get(), pKeep->szName, &stKept, AT_SYMLINK_NOFOLLOW) == 0) {
        pKeep->bFailed = true;
        return Fail(opened ? opened.value() : EEXIST);
    }
    bool bLinked = false;
    if (pKeep->bHardLinks) {
        bLinked = ::linkat(fdFolder, szName, keep.Get(), pKeep->szName, 0) == 0;
        if (!bLinked && !NoHardLinks(errno)) {
            pKeep->bFailed = true;
            return Fail();
        }
    }
    if (!bLinked) {
        if (::renameat(fdFolder, szName, keep.Get(), pKeep->szName) != 0) {
            pKeep->bFailed = true;
            return Fail();
        }
        // Some file systems (FAT through FUSE) give a renamed file the time of its rename.
        if (::fstatat(keep.Get(), pKeep->szName, &stKept, AT_SYMLINK_NOFOLLOW) == 0 &&
            (stKept.st_mtim.tv_sec != stOld.st_mtim.tv_sec ||
             stKept.st_mtim.tv_nsec != stOld.st_mtim.tv_nsec)) {
            const timespec times[2] = {stOld.st_atim, stOld.st_mtim};
            ::utimensat(keep.Get(), pKeep->szName, times, AT_SYMLINK_NOFOLLOW);
        }
    }
    if (::renameat(fdFrom, szFrom, fdFolder, szName) != 0) {
        const int nErrno = errno;
        // The old file stays where it was: the extra link goes, a moved file comes back.
        if (bLinked) {
            ::unlinkat(keep.Get(), pKeep->szName, 0);
        } else {
            ::renameat(keep.Get(), pKeep->szName, fdFolder, szName);
        }
        return Fail(nErrno);
    }
    pKeep->bKept = true;
    return true;
}

// Links a finished unnamed file over an existing destination: under a temporary name
// first, then renamed over it.
bool ReplaceWithUnnamed(int fdFile, int fdFolder, const char* szName, int fdTemp,
                        CKeepReplaced* pKeep) {
    if (!MayReplace(fdFolder, szName)) {
        return false;
    }
    std::string strTempName;
    if (!posix_internal::PlaceUnderTempName(strTempName, [&](const char* szTempName) {
            return LinkUnnamed(fdFile, fdTemp, szTempName);
        })) {
        return Fail();
    }
    TempFileGuard guard(fdTemp, strTempName);
    if (!PlaceFile(fdTemp, strTempName.c_str(), fdFolder, szName, pKeep)) {
        return false;
    }
    guard.Keep();
    return true;
}

// The folder for the copy's named temporary files.
int TempFolder(const SplitPath& to, const CopyRequest& request) {
    return request.fdTempFolder >= 0 ? request.fdTempFolder : to.Folder();
}

// The copy through an unnamed file, which appears under the destination's name only
// once it is complete. Retry when this file system or kernel cannot do it.
CopyResult CopyThroughUnnamed(int fdSource, const struct stat& stSource, const SplitPath& to,
                              const CopyRequest& request, bool bFromPlan,
                              WritebackPacer& writeback) {
    FileDescriptor target(
        ::openat(to.Folder(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, stSource.st_mode & 0777));
    if (!target.Valid()) {
        if (UnnamedFilesRefused(errno)) {
            return CopyResult::RetryNamed;  // this file system cannot
        }
        Fail();
        return CopyResult::Failed;
    }
    const CopyResult written =
        WriteData(fdSource, stSource, target.Get(), (request.nFlags & COPY_FILE_HASH_MAPPED) != 0,
                  request, bFromPlan, {writeback, to.Folder()});
    if (written != CopyResult::Done) {
        return written;
    }
    if (!LinkUnnamed(target.Get(), to.Folder(), to.Name())) {
        if (errno == EAGAIN) {
            return CopyResult::Retry;
        }
        if (errno != EEXIST) {
            Fail();
            return CopyResult::Failed;
        }
        // The destination exists: replace it, if it may be replaced.
        if (!ReplaceWithUnnamed(target.Get(), to.Folder(), to.Name(), TempFolder(to, request),
                                request.pKeep)) {
            return CopyResult::Failed;
        }
    }
    if (!target.Close()) {
        Fail();
        return CopyResult::Failed;
    }
    return CopyResult::Done;
}

// The copy through a named temporary file renamed over the destination.
CopyResult CopyThroughNamed(int fdSource, const struct stat& stSource, const SplitPath& to,
                            const CopyRequest& request, bool bFromPlan, WritebackPacer& writeback) {
    const int fdTemp = TempFolder(to, request);
    std::string strTempName;
    FileDescriptor target(
        posix_internal::CreateNamedTemp(fdTemp, strTempName, stSource.st_mode & 0777));
    if (!target.Valid()) {
        Fail();
        return CopyResult::Failed;
    }
    TempFileGuard guard(fdTemp, strTempName);
    const CopyResult written = WriteData(fdSource, stSource, target.Get(), false, request,
                                         bFromPlan, {writeback, to.Folder()});
    if (written != CopyResult::Done) {
        return written;
    }
    struct stat stWritten {};
    if (::fstat(target.Get(), &stWritten) != 0 || !target.Close()) {
        Fail();
        return CopyResult::Failed;
    }
    if (!PlaceFile(fdTemp, strTempName.c_str(), to.Folder(), to.Name(), request.pKeep)) {
        return CopyResult::Failed;
    }
    guard.Keep();
    // Some file systems (FAT through FUSE) give a file the time of its rename: it is set
    // again under the new name. Whether it holds is for the caller to check.
    struct stat stPlaced {};
    if (::fstatat(to.Folder(), to.Name(), &stPlaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        (stPlaced.st_mtim.tv_sec != stWritten.st_mtim.tv_sec ||
         stPlaced.st_mtim.tv_nsec != stWritten.st_mtim.tv_nsec)) {
        const timespec times[2] = {stSource.st_atim, ModificationTime(stSource, request)};
        ::utimensat(to.Folder(), to.Name(), times, AT_SYMLINK_NOFOLLOW);
    }
    return CopyResult::Done;
}

// bFromPlan: the source is taken to be what the plan found; the check after the copy tells
// whether it still is (NotAsPlanned: it is not, and the copy is made again as it is now).
CopyResult CopyOnce(const SplitPath& from, const SplitPath& to, const CopyRequest& request,
                    bool bNamedOnly, bool bFromPlan, WritebackPacer& writeback) {
    // Non-blocking, so that a FIFO or device is opened without waiting for a peer; the
    // type test below then turns it away (for a source taken from the plan: the check after
    // the copy, which reads no more than the planned size). Reads of a regular file ignore
    // the flag.
    FileDescriptor source(
        ::openat(from.Folder(), from.Name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.Valid()) {
        Fail();
        return CopyResult::Failed;
    }
    struct stat stSource {};
    if (bFromPlan) {
        stSource = StatusFromPlan(*request.pKnownSource);
    } else if (::fstat(source.Get(), &stSource) != 0) {
        Fail();
        return CopyResult::Failed;
    }
    if (!S_ISREG(stSource.st_mode)) {
        Fail(S_ISDIR(stSource.st_mode) ? EISDIR : ENOTSUP);
        return CopyResult::Failed;
    }
    // A new destination is written unnamed and linked in place; a name that is taken by
    // then is replaced only after the same check as below. An existing destination is
    // checked before any data moves, and replaced through a named file. A link is looked
    // at, and replaced, as itself.
    const bool bUnnamed = !bNamedOnly && (request.nFlags & COPY_FILE_NAMED_TEMP) == 0 &&
                          g_linkMethod.load() != LinkMethod::Unavailable;
    if (bUnnamed && (request.nFlags & COPY_FILE_NEW) != 0) {
        return CopyThroughUnnamed(source.Get(), stSource, to, request, bFromPlan, writeback);
    }
    struct stat stTarget {};
    const bool bExists = ::fstatat(to.Folder(), to.Name(), &stTarget, AT_SYMLINK_NOFOLLOW) == 0;
    if (bExists && !MayReplace(stTarget)) {
        return CopyResult::Failed;
    }
    if (!bExists && bUnnamed) {
        return CopyThroughUnnamed(source.Get(), stSource, to, request, bFromPlan, writeback);
    }
    return CopyThroughNamed(source.Get(), stSource, to, request, bFromPlan, writeback);
}

// A file-size limit makes a write fail with EFBIG instead of ending the process.
void IgnoreFileSizeSignal() {
    static const bool bDone = [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        ::sigemptyset(&action.sa_mask);
        return ::sigaction(SIGXFSZ, &action, nullptr) == 0;
    }();
    (void)bDone;
}

}  // namespace

namespace {
bool CopyFile(const CPathAt& from, const CPathAt& to, const CCopyRequest& request,
              WritebackPacer& writeback);
}  // namespace

std::error_code PosixFileTree::HashFile(const CPathAt& at, bool bAroundCache, CFileStatus& status,
                                        CContentHash& hash) {
    const FileDescriptor file(::openat(at.fdFolder, at.szName,
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0) {
        return SystemError(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return SystemError(S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
    }
    status.m_size64 = static_cast<uint64_t>(st.st_size);
    status.m_mtime = st.st_mtim.tv_sec;
    status.m_mtimeNs = static_cast<int32_t>(st.st_mtim.tv_nsec);
    // Clean pages go; the file's bytes then come from its file system's disk. Dropped again
    // after, so that a check of a whole disk does not fill the cache.
    if (bAroundCache) {
        ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    uint64_t nBytes = 0;
    const bool bRead = HashOpenFile(file.Get(), hash, nBytes);
    const int nErrno = errno;
    if (bAroundCache) {
        ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    return bRead ? std::error_code() : SystemError(nErrno);
}

int PosixFileTree::CanRead(const CPathAt& at) {
    return ::faccessat(at.fdFolder, at.szName, R_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool PosixFileTree::SameContent(const CPathAt& a, const CPathAt& b) {
    return ::SameContent(a.fdFolder, a.szName, b.fdFolder, b.szName);
}

std::error_code PosixFileTree::Copy(const CPathAt& from, const CPathAt& to,
                                    const CCopyRequest& request) {
    return CopyFile(from, to, request, m_writeback) ? std::error_code()
                                                    : SystemError(posix_internal::LastError());
}

namespace {

bool CopyFile(const CPathAt& from, const CPathAt& to, const CCopyRequest& request,
              WritebackPacer& writeback) {
    IgnoreFileSizeSignal();
    const SplitPath source(from);
    const SplitPath target(to);
    // A new attempt after a file system refused unnamed files, after the source turned out
    // not to be what the plan found, or after it changed under the copy; a second change
    // under the copy is an error.
    bool bChangedOnce = false;
    bool bNamedOnly = false;
    bool bFromPlan = request.pKnownSource != nullptr;
    for (int nAttempt = 0; nAttempt < 4; ++nAttempt) {
        switch (CopyOnce(source, target, request, bNamedOnly, bFromPlan, writeback)) {
            case CopyResult::Done:
                return true;
            case CopyResult::Failed:
                return false;
            case CopyResult::Retry:
                break;
            case CopyResult::RetryNamed:
                bNamedOnly = true;
                break;
            case CopyResult::NotAsPlanned:
                bFromPlan = false;
                break;
            case CopyResult::SourceChanged:
                if (bChangedOnce) {
                    return Fail(kErrorSourceChanged);
                }
                bChangedOnce = true;
                break;
        }
    }
    return Fail(EAGAIN);  // not reached: each kind of new attempt happens only once
}

}  // namespace
