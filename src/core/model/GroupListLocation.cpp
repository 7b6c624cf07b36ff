// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupListLocation.h"

#include <cstdlib>

#include "GroupListFile.h"
#include "PairOptionsFile.h"

namespace {

bool IsSystemFolder(const std::string& strFolder) {
    // rfind from position 0 tests only for a prefix. "/usr/bin" matches, while "/home/u/usr/" does
    // not.
    for (const char* szPrefix : {"/usr/", "/bin", "/sbin"}) {
        if (strFolder.rfind(szPrefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string DefaultGroupListPath(const std::string& strExecutablePath, IUserFiles& files) {
    const std::string strBeside = GroupListPathBeside(strExecutablePath);
    const std::string strFolder = FolderOf(strBeside);
    // The system-folder test comes before the writability test, so even a user who may write under
    // /usr never gets the list there.
    if (!IsSystemFolder(strFolder) && files.IsWritableFolder(strFolder)) {
        return strBeside;
    }
    const char* szConfig = std::getenv("XDG_CONFIG_HOME");
    std::string strConfig;
    // An unset, empty or relative value falls back to $HOME/.config. With HOME unset as well, the
    // result is "/.config/folvex/Synclist.dat".
    if (szConfig != nullptr && szConfig[0] == '/') {
        strConfig = szConfig;
    } else {
        const char* szHome = std::getenv("HOME");
        strConfig = std::string(szHome != nullptr ? szHome : "") + "/.config";
    }
    return strConfig + "/folvex/" + kGroupListFileName;
}

std::string ListFileTarget(const std::string& strListPath, IUserFiles& files) {
    CFileLocation location;
    std::string strWhy;
    // When the links cannot be followed, the path itself is returned and the reason is dropped.
    if (!files.LocateFile(strListPath, location, strWhy)) {
        return strListPath;
    }
    return location.strFolder + "/" + location.strName;
}

std::vector<std::string> GroupListOwnFiles(const std::string& strListPath) {
    return {strListPath, strListPath + ".bak", PairOptionsPathBeside(strListPath),
            FolderOf(strListPath) + "/" + kSettingsFileName};
}

OutputFileCheck CheckOutputFile(const std::string& strPath, const std::string& strListPath,
                                bool bReplaced, std::string& strWhy, IUserFiles& files) {
    CFileLocation output;
    // When the output cannot be located, the reason LocateFile gave is passed on to the caller in
    // strWhy.
    if (!files.LocateFile(strPath, output, strWhy)) {
        return OutputFileCheck::Unreachable;
    }
    for (const std::string& strOwn : GroupListOwnFiles(strListPath)) {
        CFileLocation own;
        std::string strIgnored;
        // Located files are compared rather than path texts, so an own file reached through a link
        // or another spelling is still caught. Own files that cannot be located are skipped.
        if (files.LocateFile(strOwn, own, strIgnored) && IsSameFile(output, own)) {
            strWhy = strOwn == strPath ? std::string("is a file of the group list")
                                       : "is " + strOwn + ", a file of the group list";
            strWhy += " (the list, its .bak, the pairs' options or " +
                      std::string(kSettingsFileName) + " beside it)";
            return OutputFileCheck::OwnFile;
        }
    }
    // A file that does not exist yet passes this check. Only an existing folder, device or other
    // non-regular file is refused.
    if (output.bExists && output.kind != FileKind::Regular) {
        strWhy = output.kind == FileKind::Folder ? "it is a folder" : "it is not a regular file";
        return OutputFileCheck::NotAFile;
    }
    // Checked only when replacing, because the new file is made beside the old one in the same
    // folder.
    if (bReplaced && !files.IsWritableFolder(output.strFolder)) {
        strWhy = "no file can be made in " + output.strFolder;
        return OutputFileCheck::Unreachable;
    }
    return OutputFileCheck::Fine;
}

CGroupListLock::CGroupListLock(const std::string& strListPath, std::chrono::milliseconds wait,
                               IUserFiles& files) {
    // The folder is made first, so the list can be located and locked before it exists.
    if (!files.MakeFolders(FolderOf(strListPath), m_strError)) {
        return;
    }
    // The folder of the file that is replaced, so that a link and its target share one lock.
    CFileLocation list;
    std::string strWhy;
    if (!files.LocateFile(strListPath, list, strWhy)) {
        m_strError = "Cannot lock the group list " + strListPath + ": " + strWhy;
        return;
    }
    // A null m_held means not locked. On a timeout, the error LockFolder gave is replaced by a
    // fixed message.
    m_held = files.LockFolder(list.strFolder, wait, m_bTimedOut, m_strError);
    if (m_bTimedOut) {
        m_strError = "The group list is locked by another folvex";
    }
}
