// SPDX-License-Identifier: GPL-3.0-or-later
// The application shell: the group list, loaded before the main window exists and saved
// once it has closed; meanwhile it follows what others write to the list file.
#pragma once

#include <optional>
#include <string>

#include "GroupListChange.h"
#include "GroupListFile.h"
#include "LocalServices.h"
#include "SyncGroup.h"

class CFolvexDlg;

class CFolvexApp {
public:
    // strListPath is the group list file (Synclist.dat); the list, the window and its runs
    // reach the system through services.
    explicit CFolvexApp(std::string strListPath, CServices services = LocalServices());
    CFolvexApp(const CFolvexApp&) = delete;
    CFolvexApp& operator=(const CFolvexApp&) = delete;

    // Loads the group list, runs the main window modally; returns false (no message loop
    // follows).
    bool InitInstance();
    // Saves the group list; returns the exit code.
    int ExitInstance();

    // True only if the whole file was read. Messages go to message boxes.
    bool LoadGroupList();
    // Writes the list, under the lock that a scheduled run takes too; on failure the user is
    // told why and may try again. A file that could not be read at start-up is first kept
    // as Synclist.dat.bak. What another program's runs saved meanwhile is kept (see
    // TakeRunsSavedElsewhere), and a list that another program wrote meanwhile is taken or
    // asked about as CheckListFile does. The lock is held only while the file is written,
    // never while a message waits for the user. True when saved.
    bool SaveGroupList();

    // How a look at the list file ended.
    enum class CheckOutcome { Settled, GaveUp };
    // Compares the list file with what the window last read or wrote there. When only the
    // file's list changed (an import, another program; a runner's dates and figures do not
    // count), the window takes it and shows it. When the window's list changed too, the user
    // chooses which to keep, and the other is kept beside the list (Synclist.dat.mine or
    // Synclist.dat.theirs). GaveUp when the one not kept could not be kept and the user gave
    // up. Called when the file changes while the window is open, and before the save.
    CheckOutcome CheckListFile();

    std::string GroupListPath() const;
    std::string BackupPath() const;
    // Where the list not kept goes when the user chooses: the window's, or the file's.
    std::string MinePath() const;
    std::string TheirsPath() const;

    CSyncGroupList m_listGroups;
    CFolvexDlg* m_pMainWnd = nullptr;

private:
    // What one attempt at the save found and did.
    enum class SaveStep { Written, Failed, BothChanged };
    struct CSaveAttempt {
        std::string strError;            // Failed: why
        std::string strNote;             // Written: what the user must be told
        CSyncGroupList theirs;           // BothChanged: the file's list
        std::optional<std::string> now;  // the file's content as found
    };
    // The list file's content now; nullopt when it is not there or cannot be read.
    std::optional<std::string> ReadListNow() const;

    bool KeepUnreadFile();
    // One attempt at writing the list, under the lock; BothChanged when the user must
    // choose first.
    SaveStep WriteGroupList(CSaveAttempt& attempt);

    // The window's list becomes the file's (theirs, read from its content now), with the
    // window's own runs kept; the window shows it.
    void TakeFileList(CSyncGroupList theirs, const std::string& now);
    // Both changed: the user chooses. Again when the file changed once more meanwhile.
    enum class Resolution { Done, Again, GaveUp };
    Resolution ResolveBothChanged(CSyncGroupList theirs, const std::string& now);
    Resolution KeepMine(const CSyncGroupList& theirs, const std::string& now);
    // Writes the window's list as Synclist.dat.mine; on failure asks Retry or Cancel.
    bool KeepMineAside();

    std::string m_strListPath;
    CServices m_services;
    LoadOutcome m_loadOutcome = LoadOutcome::Loaded;
    std::string m_strLoadedBytes;  // the file as read, for the backup
    CListBaseline m_baseline;      // the file as last read or written, to tell what changed
    bool m_bUnreadFileExists = false;
};
