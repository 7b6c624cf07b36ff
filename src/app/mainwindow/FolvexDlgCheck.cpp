// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Check backup...": the selected pair's destination read back against the
// manifest its runs keep there, behind the progress window, every line into the log window.
#include "FolvexDlg.h"
#include "LogListBox.h"
#include "Sync_ProgressDlg.h"
#include "UserPrompts.h"

void CFolvexDlg::OnCheckBackup() {
    CSyncPair* pPair = SelectedPair();
    if (pPair == nullptr) {
        return;
    }
    m_lbLog->ResetContent();
    if (pPair->m_strDestination.empty()) {
        // Without a folder the check would look at the file system's top instead.
        m_lbLog->InsertString(0, std::string("ERROR: The pair has no destination folder to check"));
        ShowErrorSummary();
        return;
    }
    CSyncProgressDlg dlgProgress(this, m_services.tree, m_services.system);
    dlgProgress.m_pLog = m_lbLog;
    dlgProgress.m_strCheckDestination = pPair->m_strDestination;
    dlgProgress.m_strCheckSource = pPair->m_strSource;
    if (dlgProgress.DoModal() == 0 && !dlgProgress.CheckCancelled()) {
        // Something rotted, changed or went missing, or could not be read: the log says what.
        ShowErrorSummary();
        return;
    }
    QString strText = QString::fromStdString(dlgProgress.CheckSummary());
    if (dlgProgress.CheckCancelled()) {
        strText = QStringLiteral("User cancelled operation!\n\n") + strText;
    }
    ShowMessageBox(this, strText, MessageButtons::Ok,
                   dlgProgress.CheckCancelled() ? QMessageBox::Warning : QMessageBox::Information);
}
