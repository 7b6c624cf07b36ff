// SPDX-License-Identifier: GPL-3.0-or-later
// Whole files, as the group list, the reports and the log are kept: reading one, replacing
// one atomically, appending to one, renaming one, and the folder that holds it, made and
// locked. Every path is walked with SafePath, so that no link of another user leads a write
// elsewhere.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "PosixHandles.h"
#include "PosixServices.h"
#include "SafePath.h"
#include "posix_internal.h"

namespace {

using posix::FileDescriptor;
using posix_internal::SafePath;

// Joins the action, the path and strerror's text for nErrno into one message of the form "<what>
// <path>: <text>".
std::string Describe(const char* szWhat, const std::string& strPath, int nErrno) {
    return std::string(szWhat) + " " + strPath + ": " + std::strerror(nErrno);
}

// A file opened for appending.
class CAppendFile : public IAppendFile {
public:
    // Takes over the descriptor by move, so this object alone holds the open file from here on.
    explicit CAppendFile(FileDescriptor fd) : m_fd(std::move(fd)) {}
    // WriteAll either writes the whole text or reports failure; on failure the errno left by that
    // attempt is handed back through nErrno.
    bool Append(std::string_view text, int& nErrno) override {
        if (posix::WriteAll(m_fd.Get(), text.data(), text.size())) {
            return true;
        }
        nErrno = errno;
        return false;
    }

private:
    FileDescriptor m_fd;
};

// A lock held by an open descriptor.
class CHeldLock : public IHeldLock {
public:
    // Holding the descriptor is all this class does: it has no other member and no method of its
    // own.
    explicit CHeldLock(FileDescriptor folder) : m_folder(std::move(folder)) {}

private:
    FileDescriptor m_folder;
};

}  // namespace

// Fills bytes only from a regular file of at most nMostBytes. Otherwise it returns false with
// nErrno: the errno of a failed stat, open, fstat or read, EISDIR for a folder,
// kErrorNotRegularFile for any other kind, or EFBIG when the file is too large.
bool PosixUserFiles::ReadWholeFile(const std::string& strPath, std::string& bytes, int& nErrno,
                                   uint64_t nMostBytes) {
    // Only a regular file is opened: opening a FIFO would wait for a writer, and opening a
    // device may act on it. The open does not wait either, in case the kind changed since.
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        nErrno = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        nErrno = S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegularFile;
        return false;
    }
    FileDescriptor fd(::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        nErrno = errno;
        return false;
    }
    // Checked again on the opened descriptor, since the path may lead elsewhere than when stat
    // looked. Here even a folder gets kErrorNotRegularFile.
    if (!S_ISREG(st.st_mode)) {
        nErrno = kErrorNotRegularFile;
        return false;
    }
    // The size from fstat is only a first check; the read loop enforces the same bound again on
    // what it actually reads.
    if (static_cast<uint64_t>(st.st_size) > nMostBytes) {
        nErrno = EFBIG;
        return false;
    }
    bytes.clear();
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        // One byte past the most tells a file that grew beyond it, and no more is read.
        const uint64_t nLeft = nMostBytes - bytes.size();
        // Example: nMostBytes 100 with nothing read gives nLeft 100, so 101 bytes are asked for,
        // and a full answer proves the file is over the limit. When nLeft is at least the buffer
        // size, a full buffer cannot pass the limit and is asked for whole.
        const ssize_t n =
            ::read(fd.Get(), buffer, nLeft >= sizeof buffer ? sizeof buffer : nLeft + 1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            nErrno = errno;
            return false;
        }
        // End of file: bytes holds exactly what was read, which may differ from the st_size seen
        // earlier if the file changed meanwhile.
        if (n == 0) {
            return true;
        }
        // Clears bytes, so a file found too large leaves no partial content for the caller.
        if (static_cast<uint64_t>(n) > nLeft) {
            bytes.clear();
            nErrno = EFBIG;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// lstat: a link counts as existing even when what it leads to does not.
bool PosixUserFiles::Exists(const std::string& strPath) {
    struct stat st {};
    return ::lstat(strPath.c_str(), &st) == 0;
}

// The folders are walked and the last part's links followed through SafePath. A final name that
// does not exist is still success, with bExists false. The folder's identity comes from fstat on
// the opened folder, and the file's from the status SafePath took.
bool PosixUserFiles::LocateFile(const std::string& strPath, CFileLocation& location,
                                std::string& strWhy) {
    SafePath path;
    struct stat stFolder {};
    if (!path.OpenFile(strPath, true)) {
        strWhy = path.Why();
        return false;
    }
    if (::fstat(path.Folder(), &stFolder) != 0) {
        strWhy = std::strerror(errno);
        return false;
    }
    location.strFolder = path.FolderPath();
    location.strName = path.Name();
    location.folder = {stFolder.st_dev, stFolder.st_ino};
    location.bExists = path.Exists();
    // A name not yet present counts as Regular, since a write would create it as a file.
    location.kind = !path.Exists()                   ? FileKind::Regular
                    : S_ISREG(path.Status().st_mode) ? FileKind::Regular
                    : S_ISDIR(path.Status().st_mode) ? FileKind::Folder
                                                     : FileKind::Other;
    location.file = path.Exists() ? CFolderIdentity{path.Status().st_dev, path.Status().st_ino}
                                  : CFolderIdentity{};
    return true;
}

// The bytes go into a new temporary file beside the target, which is then renamed over the
// target's name. The target therefore holds either its old or its new content, never a mix.
bool PosixUserFiles::WriteFileAtomically(const std::string& strPath, const std::string& bytes,
                                         std::string& strError) {
    // Through a link, the target is replaced from beside it, so the link stays a link.
    SafePath path;
    if (!path.OpenFile(strPath, true)) {
        strError = "Cannot write " + strPath + ": " + path.Why();
        return false;
    }
    const std::string strTarget = path.FilePath();
    const int fdFolder = path.Folder();
    // A folder cannot be replaced, and a device or FIFO must not be replaced by a file.
    if (path.Exists() && !S_ISREG(path.Status().st_mode)) {
        strError = S_ISDIR(path.Status().st_mode)
                       ? Describe("Cannot write", strTarget, EISDIR)
                       : "Cannot write " + strTarget + ": it is not a regular file";
        return false;
    }
    std::string strTemp;
    FileDescriptor fd;
    // Up to 100 names are tried, and only EEXIST leads to another try. O_EXCL with O_NOFOLLOW
    // means only a newly created file is written, never an existing file or a link.
    for (int nAttempt = 0; nAttempt < 100 && !fd.Valid(); ++nAttempt) {
        strTemp = posix_internal::NewSaveTempName(path.Name());
        fd.Reset(::openat(fdFolder, strTemp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!fd.Valid() && errno != EEXIST) {
            break;
        }
    }
    if (!fd.Valid()) {
        strError = Describe("Cannot create a file in", path.FolderPath(), errno);
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    const mode_t mode = path.Exists() ? (path.Status().st_mode & 07777) : 0644;
    // nErrno keeps the first failure. The write, chmod, fsync chain stops at the first call that
    // fails.
    int nErrno = 0;
    if (!posix::WriteAll(fd.Get(), bytes.data(), bytes.size()) || ::fchmod(fd.Get(), mode) != 0 ||
        ::fsync(fd.Get()) != 0) {
        nErrno = errno;
    }
    // The close result counts too, but only when nothing failed before it, so the earlier and more
    // telling error is the one reported.
    if (!fd.Close() && nErrno == 0) {
        nErrno = errno;
    }
    // Renamed within the one folder descriptor, and only when every earlier step succeeded.
    if (nErrno == 0 && ::renameat(fdFolder, strTemp.c_str(), fdFolder, path.Name().c_str()) != 0) {
        nErrno = errno;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (nErrno != 0) {
        ::unlinkat(fdFolder, strTemp.c_str(), 0);
        strError = Describe("Cannot write", strTarget, nErrno);
        return false;
    }
    // Makes the rename itself durable; a failure here loses nothing.
    FileDescriptor folder(::openat(fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid()) {
        ::fsync(folder.Get());
    }
    return true;
}

// Removes the temporary files that earlier saves of this path left behind. An entry qualifies only
// if SaveTempProcess matches it to this name, it is not a folder, and its process has ended, so a
// save still running elsewhere keeps its file. Every failure is silent.
void PosixUserFiles::RemoveLeftoverSaves(const std::string& strPath) {
    SafePath path;
    if (!path.OpenFile(strPath, true)) {
        return;
    }
    FileDescriptor folder(::openat(path.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<CDirEntry> entries;
    if (!folder.Valid()) {
        return;
    }
    // A reading error is ignored; the entries read before it are still handled.
    posix_internal::ReadEntries(folder.Get(), entries);
    for (const CDirEntry& entry : entries) {
        const std::optional<pid_t> pid =
            posix_internal::SaveTempProcess(entry.m_strName, path.Name());
        if (pid && !entry.m_bIsDirectory && posix_internal::ProcessHasEnded(*pid)) {
            ::unlinkat(folder.Get(), entry.m_strName.c_str(), 0);
        }
    }
}

// Neither last part is followed as a link, so renaming a link moves the link itself; the folders
// on both paths are walked through SafePath.
bool PosixUserFiles::RenameFile(const std::string& strFrom, const std::string& strTo,
                                std::string& strError) {
    SafePath from;
    SafePath to;
    if (!from.OpenFile(strFrom, false) || !to.OpenFile(strTo, false)) {
        // The reason from the first path is reported when it has one; otherwise the second path's
        // reason is used.
        strError = from.Why().empty() ? to.Why() : from.Why();
        return false;
    }
    if (::renameat(from.Folder(), from.Name().c_str(), to.Folder(), to.Name().c_str()) != 0) {
        strError = std::strerror(errno);
        return false;
    }
    return true;
}

// A missing file is created with mode 0600, and writes always go to the end of the file.
std::unique_ptr<IAppendFile> PosixUserFiles::OpenFileToAppend(const std::string& strPath,
                                                              std::string& strWhy) {
    SafePath path;
    if (!path.OpenFile(strPath, true)) {
        strWhy = path.Why();
        return nullptr;
    }
    // Not blocking: a FIFO without a reader is refused rather than waited on. O_NOFOLLOW: a
    // link put in the file's place since the walk is refused.
    FileDescriptor fd(::openat(
        path.Folder(), path.Name().c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.Valid()) {
        strWhy = std::strerror(errno);
        return nullptr;
    }
    // Once open, O_NONBLOCK is cleared so that later appends block as usual; if F_GETFL fails, the
    // descriptor stays non-blocking.
    const int nFlags = ::fcntl(fd.Get(), F_GETFL);
    if (nFlags != -1) {
        ::fcntl(fd.Get(), F_SETFL, nFlags & ~O_NONBLOCK);
    }
    return std::make_unique<CAppendFile>(std::move(fd));
}

// With bMakeMissing, SafePath creates each missing part with mode 0700 as it walks, so success
// means the whole path now leads to a folder.
bool PosixUserFiles::MakeFolders(const std::string& strFolder, std::string& strError) {
    SafePath path;
    if (!path.OpenFolder(strFolder, true)) {
        strError = "Cannot make the folder " + strFolder + ": " + path.Why();
        return false;
    }
    return true;
}

// access checks against the real user and group ids, not the effective ones.
bool PosixUserFiles::IsWritableFolder(const std::string& strFolder) {
    return ::access(strFolder.c_str(), W_OK) == 0;
}

// Takes an exclusive flock on the folder itself, retrying every 20 ms until the wait runs out. On
// a timeout, bTimedOut is set and strError is left untouched; on any other failure, strError is
// set. A wait of zero gives exactly one try.
std::unique_ptr<IHeldLock> PosixUserFiles::LockFolder(const std::string& strFolder,
                                                      std::chrono::milliseconds wait,
                                                      bool& bTimedOut, std::string& strError) {
    bTimedOut = false;
    FileDescriptor folder(::open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        strError = Describe("Cannot open", strFolder, errno);
        return nullptr;
    }
    // Polled rather than waited for in flock(), so the wait has an end.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    constexpr auto kPollInterval = std::chrono::milliseconds(20);
    while (::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0) {
        // An interrupted try is repeated at once and does not count against the deadline.
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            strError = Describe("Cannot lock", strFolder, errno);
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            bTimedOut = true;
            return nullptr;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return std::make_unique<CHeldLock>(std::move(folder));
}

// Creates the lock file if it is missing. bHeld is true only when the lock is taken elsewhere
// (EWOULDBLOCK); every other failure returns null with bHeld false.
std::unique_ptr<IHeldLock> PosixUserFiles::TryLockFile(const std::string& strPath, bool& bHeld) {
    bHeld = false;
    FileDescriptor file(::open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.Valid()) {
        return nullptr;
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        bHeld = errno == EWOULDBLOCK;
        return nullptr;
    }
    return std::make_unique<CHeldLock>(std::move(file));
}

namespace {

// lstat, so a link in the folder's place never passes. The folder must be a real folder owned by
// the real user, with no group or other permission bits at all.
bool IsPrivateFolder(const std::string& strFolder) {
    struct stat st {};
    return ::lstat(strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

// Prefers XDG_RUNTIME_DIR when it is absolute and private. Otherwise it uses a per-user folder
// under /tmp named with the uid, created 0700 when absent. It returns an empty string when neither
// passes, for example when another user made that /tmp folder first.
std::string PosixUserFiles::PrivateRuntimeFolder() {
    const char* szRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (szRuntime != nullptr && szRuntime[0] == '/' && IsPrivateFolder(szRuntime)) {
        return szRuntime;
    }
    const std::string strFolder = "/tmp/folvex-" + std::to_string(::getuid());
    ::mkdir(strFolder.c_str(), 0700);
    // mkdir's result is ignored: a folder that already existed is accepted only if it passes the
    // same privacy check.
    return IsPrivateFolder(strFolder) ? strFolder : std::string();
}

// Makes the path absolute against the working directory and resolves links in its folder part
// only; the last part is kept as given. Example: "out.txt" in /home/a becomes the realpath of
// /home/a plus "/out.txt". If getcwd fails, the prefix is empty, giving "/out.txt". If realpath
// fails, the unresolved folder is used.
std::string PosixUserFiles::ResolvedPath(const std::string& strGiven) {
    std::string strPath = strGiven;
    if (strPath.empty() || strPath.front() != '/') {
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        strPath = std::string(cwd ? cwd.get() : "") + "/" + strPath;
    }
    const std::string strFolder = FolderOf(strPath);
    const std::string strName = strPath.substr(strPath.rfind('/') + 1);
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(strFolder.c_str(), nullptr),
                                                           &std::free);
    return (real ? std::string(real.get()) : strFolder) + "/" + strName;
}
