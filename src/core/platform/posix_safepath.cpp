// SPDX-License-Identifier: GPL-3.0-or-later
// The walk of a path that the user gave, part by part from an open folder, following only
// the links that no one else controls.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SafePath.h"

namespace posix_internal {

namespace {

// As the system follows them: a circle ends here.
constexpr int kMostLinks = 40;

bool IsUserOrRoot(uid_t owner, uid_t uid) {
    return owner == uid || owner == 0;
}

// Why a link may not be followed; empty when it may.
std::string UntrustedLinkReason(const struct stat& link, const struct stat& folder, uid_t uid) {
    if (!IsUserOrRoot(link.st_uid, uid)) {
        return "is a symbolic link of another user (uid " + std::to_string(link.st_uid) + ")";
    }
    if (!IsUserOrRoot(folder.st_uid, uid)) {
        return "is a symbolic link in a folder of another user (uid " +
               std::to_string(folder.st_uid) + ")";
    }
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0) {
        return "is a symbolic link in a folder that others can write to";
    }
    return {};
}

}  // namespace

bool IsTrustedLink(const struct stat& link, const struct stat& folder, uid_t uid) {
    return UntrustedLinkReason(link, folder, uid).empty();
}

std::string SafePath::FolderPath() const {
    std::string strPath;
    for (const std::string& strPart : m_parts) {
        if (!strPath.empty() || m_bAbsolute) {
            strPath += '/';
        }
        strPath += strPart;
    }
    if (strPath.empty()) {
        return m_bAbsolute ? "/" : ".";
    }
    return strPath;
}

std::string SafePath::FilePath() const {
    const std::string strFolder = FolderPath();
    return (strFolder == "/" ? strFolder : strFolder + "/") + m_strName;
}

bool SafePath::Fail(int nErrno) {
    m_nErrno = nErrno;
    m_strWhy = std::strerror(nErrno);
    return false;
}

bool SafePath::Refuse(const std::string& strWhy) {
    m_nErrno = 0;
    m_strWhy = strWhy;
    return false;
}

bool SafePath::Start(const std::string& strPath) {
    m_bAbsolute = !strPath.empty() && strPath.front() == '/';
    m_parts.clear();
    m_nLinks = 0;
    m_strName.clear();
    m_bExists = false;
    // A NUL would end the path early in every call below.
    if (strPath.empty() || strPath.find('\0') != std::string::npos) {
        return Fail(strPath.empty() ? ENOENT : EINVAL);
    }
    m_folder.Reset(::open(m_bAbsolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    return m_folder.Valid() || Fail(errno);
}

bool SafePath::Walk(const std::string& strPath, bool bMakeMissing) {
    if (!strPath.empty() && strPath.front() == '/') {
        m_folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder.Valid()) {
            return Fail(errno);
        }
        m_bAbsolute = true;
        m_parts.clear();
    }
    size_t nStart = 0;
    while (nStart < strPath.size()) {
        size_t nEnd = strPath.find('/', nStart);
        if (nEnd == std::string::npos) {
            nEnd = strPath.size();
        }
        if (nEnd > nStart && !Enter(strPath.substr(nStart, nEnd - nStart), bMakeMissing)) {
            return false;
        }
        nStart = nEnd + 1;
    }
    return true;
}

bool SafePath::Enter(const std::string& strPart, bool bMakeMissing) {
    if (strPart == ".") {
        return true;
    }
    if (strPart == "..") {
        // The folder above the one reached, as the system goes up: none of the parts that
        // lead here is a link, so the text goes up with it.
        m_folder.Reset(::openat(m_folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_folder.Valid()) {
            return Fail(errno);
        }
        if (!m_parts.empty() && m_parts.back() != "..") {
            m_parts.pop_back();
        } else if (!m_bAbsolute) {
            m_parts.push_back("..");
        }
        return true;
    }
    struct stat st {};
    if (::fstatat(m_folder.Get(), strPart.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !bMakeMissing) {
            return Fail(errno);
        }
        if ((::mkdirat(m_folder.Get(), strPart.c_str(), 0700) != 0 && errno != EEXIST) ||
            ::fstatat(m_folder.Get(), strPart.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return Fail(errno);
        }
    }
    if (S_ISLNK(st.st_mode)) {
        std::string strTarget;
        if (!ReadTrustedLink(strPart, strTarget)) {
            return false;
        }
        return Walk(strTarget, bMakeMissing);
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(ENOTDIR);
    }
    // O_NOFOLLOW: a link that took the folder's place since fails rather than being followed.
    const int fd =
        ::openat(m_folder.Get(), strPart.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return Fail(errno);
    }
    m_folder.Reset(fd);
    m_parts.push_back(strPart);
    return true;
}

bool SafePath::ReadTrustedLink(const std::string& strName, std::string& strTarget) {
    if (++m_nLinks > kMostLinks) {
        return Fail(ELOOP);
    }
    // The link itself is opened, so that its owner and its text are of the same link.
    posix::FileDescriptor link(
        ::openat(m_folder.Get(), strName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat stLink {};
    struct stat stFolder {};
    if (!link.Valid() || ::fstat(link.Get(), &stLink) != 0 ||
        ::fstat(m_folder.Get(), &stFolder) != 0) {
        return Fail(errno);
    }
    if (!S_ISLNK(stLink.st_mode)) {
        return Fail(EAGAIN);  // replaced while it was looked at
    }
    const std::string strWhy = UntrustedLinkReason(stLink, stFolder, ::geteuid());
    if (!strWhy.empty()) {
        const std::string strFolder = FolderPath();
        return Refuse((strFolder == "/" ? strFolder : strFolder + "/") + strName + " " + strWhy +
                      ", so it is not followed");
    }
    strTarget.assign(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(link.Get(), "", strTarget.data(), strTarget.size());
    if (n < 0) {
        return Fail(errno);
    }
    if (n == 0 || static_cast<size_t>(n) >= strTarget.size()) {
        return Fail(n == 0 ? ENOENT : ENAMETOOLONG);
    }
    strTarget.resize(static_cast<size_t>(n));
    return true;
}

bool SafePath::OpenFolder(const std::string& strPath, bool bMakeMissing) {
    return Start(strPath) && Walk(strPath, bMakeMissing);
}

bool SafePath::OpenFile(const std::string& strPath, bool bFollowLast) {
    if (!Start(strPath)) {
        return false;
    }
    std::string strRest = strPath;
    for (;;) {
        if (strRest.back() == '/') {
            return Fail(EISDIR);
        }
        const size_t nCut = strRest.rfind('/');
        // The folder part keeps its leading "/", so that an absolute path starts at the root.
        if (!Walk(nCut == std::string::npos ? std::string() : strRest.substr(0, nCut + 1), false)) {
            return false;
        }
        m_strName = nCut == std::string::npos ? strRest : strRest.substr(nCut + 1);
        if (m_strName == "." || m_strName == "..") {
            return Fail(EISDIR);
        }
        if (::fstatat(m_folder.Get(), m_strName.c_str(), &m_status, AT_SYMLINK_NOFOLLOW) != 0) {
            m_bExists = false;
            return errno == ENOENT || Fail(errno);
        }
        m_bExists = true;
        if (!S_ISLNK(m_status.st_mode) || !bFollowLast) {
            return true;
        }
        if (!ReadTrustedLink(m_strName, strRest)) {
            return false;
        }
        m_bExists = false;
    }
}

}  // namespace posix_internal
