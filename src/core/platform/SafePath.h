// SPDX-License-Identifier: GPL-3.0-or-later
// A path that the user gave, walked one part at a time from the root (or the working folder)
// with openat() and O_NOFOLLOW, so that no link that someone else controls can send a write
// elsewhere: a link, on the way or at the end, is followed only when the user running the
// program or root owns it and no one else can replace it (see IsTrustedLink). What the walk
// ends at is an open folder and a name in it, for the *at() calls.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "PosixHandles.h"

namespace posix_internal {

// Whether a link may be followed by the user uid: the user or root owns the link and the
// folder that holds it, and others cannot write to that folder, or it is sticky (there only
// a file's owner, the folder's owner and root may remove or rename it). The same as the
// kernel's protected_symlinks rule for sticky folders, and also where the link's owner or a
// folder's other writers could change where it leads.
bool IsTrustedLink(const struct stat& link, const struct stat& folder, uid_t uid);

class SafePath {
public:
    // Walks to the folder that holds the last part of strPath; with bFollowLast a link there
    // is followed too (where allowed), so that the name is no link or does not exist. False,
    // with Why(), when a link is refused, a folder is missing, or the path names a folder.
    bool OpenFile(const std::string& strPath, bool bFollowLast);
    // Walks to the folder strPath, making the missing ones (mode 0700) with bMakeMissing.
    bool OpenFolder(const std::string& strPath, bool bMakeMissing);

    // The folder reached (an O_PATH descriptor, for the *at() calls) and its path without
    // links; after OpenFile, the name in it and its status (not followed) if it exists.
    int Folder() const { return m_folder.Get(); }
    std::string FolderPath() const;
    std::string FilePath() const;
    const std::string& Name() const { return m_strName; }
    bool Exists() const { return m_bExists; }
    const struct stat& Status() const { return m_status; }
    // Why the walk failed, and the system's error code for it (0 for a refused link).
    const std::string& Why() const { return m_strWhy; }
    int Errno() const { return m_nErrno; }

private:
    bool Start(const std::string& strPath);
    // Walks the folder parts of strPath from where the walk is (from the root when it is
    // absolute).
    bool Walk(const std::string& strPath, bool bMakeMissing);
    bool Enter(const std::string& strPart, bool bMakeMissing);
    // The text of the link strName in the folder reached, when it may be followed.
    bool ReadTrustedLink(const std::string& strName, std::string& strTarget);
    bool Fail(int nErrno);
    bool Refuse(const std::string& strWhy);

    posix::FileDescriptor m_folder;
    bool m_bAbsolute = false;
    std::vector<std::string> m_parts;  // of the folder reached, none of them a link
    int m_nLinks = 0;
    std::string m_strName;
    bool m_bExists = false;
    struct stat m_status {};
    std::string m_strWhy;
    int m_nErrno = 0;
};

}  // namespace posix_internal
