// SPDX-License-Identifier: GPL-3.0-or-later
// Where the group list lives, and the lock that every writer of it takes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <memory>

#include "LocalServices.h"

// Synclist.dat beside the executable when that folder may be written (the portable copy);
// otherwise $XDG_CONFIG_HOME/folvex/Synclist.dat (~/.config/folvex). A system folder (under
// /usr, /bin or /sbin) never holds it, even for root.
std::string DefaultGroupListPath(const std::string& strExecutablePath,
                                 IUserFiles& files = LocalUserFiles());

// The settings beside the group list (read and written by the program's window).
inline constexpr const char* kSettingsFileName = "Folvex.conf";

// The files that belong to a group list: itself, the copy of an earlier list (its .bak)
// and the settings beside it. No report, log or export is ever written to one of them.
std::vector<std::string> GroupListOwnFiles(const std::string& strListPath);

// What a file that the user named for a report, a log or an export is, before anything is
// written to it.
enum class OutputFileCheck {
    Fine,
    Unreachable,  // a link on the way that another user controls, a missing folder, or
                  // (when replaced) a folder that takes no new file
    NotAFile,     // a folder, a device or a FIFO
    OwnFile,      // one of the group list's own files
};
// With bReplaced the file is replaced by a new one made beside it, so its folder must take
// new files. strWhy says why it is not fine: the reason, or which own file it is ("is a file
// of the group list ...", to follow the path).
OutputFileCheck CheckOutputFile(const std::string& strPath, const std::string& strListPath,
                                bool bReplaced, std::string& strWhy,
                                IUserFiles& files = LocalUserFiles());

// Where the list file lies once the links on its path are followed (as a save follows
// them); the path itself where that cannot be found.
std::string ListFileTarget(const std::string& strListPath, IUserFiles& files = LocalUserFiles());

// How long a save waits for another program's save to end. Writers hold the lock only while
// they write, so a longer wait means a program that hangs.
inline constexpr std::chrono::milliseconds kGroupListLockWait{60000};

// An exclusive lock on the folder of a group list file (of the file a link leads to, where
// that link is one the list may be saved through), held for the object's lifetime, so that
// a scheduled run and the window never save over each other's work. The folder is made when
// it does not exist yet. Waits at most wait for another holder to let go.
class CGroupListLock {
public:
    explicit CGroupListLock(const std::string& strListPath,
                            std::chrono::milliseconds wait = kGroupListLockWait,
                            IUserFiles& files = LocalUserFiles());
    bool Locked() const { return m_held != nullptr; }
    // Another holder kept it for the whole wait.
    bool TimedOut() const { return m_bTimedOut; }
    // Why the lock could not be taken.
    const std::string& Error() const { return m_strError; }

private:
    std::unique_ptr<IHeldLock> m_held;
    bool m_bTimedOut = false;
    std::string m_strError;
};
