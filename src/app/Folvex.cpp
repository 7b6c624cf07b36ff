// SPDX-License-Identifier: GPL-3.0-or-later
#include "Folvex.h"

#include <QApplication>

#include "FolvexDlg.h"
#include "GroupListLocation.h"
#include "GroupListMerge.h"
#include "HelpViewer.h"
#include "ListFileWatch.h"
#include "SettingsFile.h"
#include "UserPrompts.h"

namespace {

void ShowLoadMessage(const std::string& strMessage) {
    ShowMessageBox(nullptr, QString::fromStdString(strMessage), MessageButtons::Ok,
                   QMessageBox::Warning);
}

// Whether the main window waits for the user alone: no run, message, chooser or menu is up
// that holds a group or pair of the list.
bool WindowIsIdle(const QWidget& window) {
    return QApplication::activeModalWidget() == &window &&
           QApplication::activePopupWidget() == nullptr;
}

}  // namespace

CFolvexApp::CFolvexApp(std::string strListPath, CServices services)
    : m_strListPath(std::move(strListPath)), m_services(services) {}

std::string CFolvexApp::GroupListPath() const {
    return m_strListPath;
}

std::string CFolvexApp::BackupPath() const {
    return GroupListPath() + ".bak";
}

bool CFolvexApp::InitInstance() {
    LoadGroupList();
    // The settings live beside the list in use; a damaged file only costs its values.
    UseSettingsFile(SettingsPathBeside(GroupListPath()));
    const QString strSettingsProblem = ReadSettings(SettingsFile()).strProblem;
    if (!strSettingsProblem.isEmpty()) {
        ShowMessageBox(nullptr, strSettingsProblem, MessageButtons::Ok, QMessageBox::Warning);
    }
    CFolvexDlg dlg(m_listGroups, nullptr, m_services);
    m_pMainWnd = &dlg;
    QObject::connect(&dlg, &CFolvexDlg::HelpCommand, &dlg, [&dlg] { ShowHelpViewer(&dlg); });
    // What an import or another program writes to the list is seen while the window is open.
    CListFileWatch watch(GroupListPath());
    bool bChecking = false;
    QObject::connect(&watch, &CListFileWatch::Changed, &dlg, [this, &dlg, &watch, &bChecking] {
        if (bChecking || !WindowIsIdle(dlg)) {
            watch.AskAgainLater();
            return;
        }
        bChecking = true;
        CheckListFile();
        bChecking = false;
    });
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}

int CFolvexApp::ExitInstance() {
    SaveGroupList();
    return 0;
}

bool CFolvexApp::LoadGroupList() {
    m_loadOutcome = LoadGroupListFile(GroupListPath(), m_listGroups, ShowLoadMessage,
                                      &m_strLoadedBytes, m_services.files);
    // A file that is there but cannot be read is kept aside when the list is saved.
    m_bUnreadFileExists =
        m_loadOutcome == LoadOutcome::NotFound && m_services.files.Exists(GroupListPath());
    // What others change is told by the file as read; one that could not be opened offers
    // nothing to compare.
    m_baseline = CListBaseline(m_loadOutcome == LoadOutcome::NotFound
                                   ? std::nullopt
                                   : std::optional<std::string>(m_strLoadedBytes));
    if (m_loadOutcome == LoadOutcome::Loaded) {
        m_strLoadedBytes.clear();
    }
    return m_loadOutcome == LoadOutcome::Loaded;
}

bool CFolvexApp::KeepUnreadFile() {
    const bool bKeepBytes = m_loadOutcome == LoadOutcome::Invalid ||
                            m_loadOutcome == LoadOutcome::NewerVersion ||
                            m_loadOutcome == LoadOutcome::Damaged;
    const bool bKeepFile = m_loadOutcome == LoadOutcome::NotFound && m_bUnreadFileExists;
    if (!bKeepBytes && !bKeepFile) {
        return true;
    }
    const QString strBackup = QString::fromStdString(BackupPath());
    for (;;) {
        std::string strError;
        bool bKept = false;
        {
            const CGroupListLock lock(GroupListPath(), kGroupListLockWait, m_services.files);
            if (bKeepBytes) {
                bKept =
                    m_services.files.WriteFileAtomically(BackupPath(), m_strLoadedBytes, strError);
            } else {
                // The file exists but could not be read: move it aside as it is.
                bKept = m_services.files.RenameFile(GroupListPath(), BackupPath(), strError);
            }
        }
        if (bKept) {
            ShowMessageBox(nullptr,
                           QStringLiteral("The group list file could not be read whole when "
                                          "Folvex started.\nIts previous content is kept as\n%1")
                               .arg(strBackup),
                           MessageButtons::Ok, QMessageBox::Information);
            m_loadOutcome = LoadOutcome::Loaded;
            m_strLoadedBytes.clear();
            return true;
        }
        if (!AskRetry(nullptr,
                      QStringLiteral("Could not keep the unread group list file as\n%1\n\n%2\n\n"
                                     "Retry, or Cancel to leave %3 as it is and not save "
                                     "this session's changes.")
                          .arg(strBackup, QString::fromStdString(strError),
                               QString::fromStdString(GroupListPath())))) {
            return false;
        }
    }
}

CFolvexApp::SaveStep CFolvexApp::WriteGroupList(CSaveAttempt& attempt) {
    // A failed lock does not stop the save: the user's work comes first.
    const CGroupListLock lock(GroupListPath(), kGroupListLockWait, m_services.files);
    attempt.now = ReadListNow();
    switch (m_baseline.Compare(m_listGroups, attempt.now, attempt.theirs)) {
        case ListChange::Both:
            return SaveStep::BothChanged;
        case ListChange::Theirs:
            // Written since the look before the save, and the window holds no edits.
            TakeFileList(std::move(attempt.theirs), *attempt.now);
            break;
        case ListChange::Unreadable:
            // Another program left something that is no group list: it is kept, not lost.
            if (!m_services.files.WriteFileAtomically(TheirsPath(), *attempt.now,
                                                      attempt.strError)) {
                return SaveStep::Failed;
            }
            attempt.strNote =
                "The group list file had been changed into something that is not "
                "a group list. It is kept as\n" +
                TheirsPath();
            break;
        case ListChange::None:
            if (attempt.now && attempt.now != m_baseline.Bytes()) {
                CSyncGroupList current;
                if (LoadGroupListBytes(*attempt.now, current, {}) == LoadOutcome::Loaded) {
                    ReadPairOptions(GroupListPath(), current, {}, m_services.files);
                    TakeRunsSavedElsewhere(m_listGroups, m_baseline.List(), current);
                }
            }
            break;
    }
    // The pairs' options beside the list first, as every save writes them.
    if (!SavePairOptions(GroupListPath(), m_listGroups, attempt.strError, m_services.files)) {
        return SaveStep::Failed;
    }
    const std::string bytes = StoreGroupList(m_listGroups);
    if (attempt.now != bytes &&
        !SaveGroupListBytes(GroupListPath(), bytes, attempt.strError, m_services.files)) {
        return SaveStep::Failed;
    }
    m_baseline = CListBaseline(bytes);
    SetOriginsToPlaces(m_listGroups);
    return SaveStep::Written;
}

bool CFolvexApp::SaveGroupList() {
    // What another program wrote meanwhile is taken, or the user chooses, before anything is
    // kept aside or written.
    if (CheckListFile() == CheckOutcome::GaveUp || !KeepUnreadFile()) {
        return false;
    }
    for (;;) {
        CSaveAttempt attempt;
        switch (WriteGroupList(attempt)) {
            case SaveStep::Written:
                if (!attempt.strNote.empty()) {
                    ShowMessageBox(nullptr, QString::fromStdString(attempt.strNote),
                                   MessageButtons::Ok, QMessageBox::Warning);
                }
                return true;
            case SaveStep::BothChanged:
                if (ResolveBothChanged(std::move(attempt.theirs), *attempt.now) ==
                    Resolution::GaveUp) {
                    return false;
                }
                continue;
            case SaveStep::Failed:
                break;
        }
        if (!AskRetry(nullptr, QStringLiteral("Could not save the group list to\n%1\n\n%2\n\n"
                                              "Retry, or Cancel to quit without saving.")
                                   .arg(QString::fromStdString(GroupListPath()),
                                        QString::fromStdString(attempt.strError)))) {
            return false;
        }
    }
}
