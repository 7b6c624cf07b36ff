// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "History...": every copy the selected pair's backup holds, file first,
// in a window of its own that brings copies back, its lines into the log window.
#include <QString>

#include "FolvexDlg.h"
#include "HistoryDlg.h"
#include "LogListBox.h"
#include "UserPrompts.h"

void CFolvexDlg::OnHistory() {
    const CSyncPair* pPair = SelectedPair();
    if (pPair == nullptr || pPair->m_strDestination.empty()) {
        return;
    }
    CHistoryLog log;
    log.reset = [this] { m_lbLog->ResetContent(); };
    // Newest on top, as a run's lines.
    log.line = [this](const std::string& strLine) { m_lbLog->InsertString(0, strLine); };
    CHistoryDlg dlgHistory(pPair->m_strSource, pPair->m_strDestination, m_services.tree,
                           m_services.system, std::move(log), this);
    if (const int nError = dlgHistory.OpenError()) {
        ShowMessageBox(
            this,
            QStringLiteral("Couldn't read the backup in\n%1\n\n%2")
                .arg(QString::fromStdString(pPair->m_strDestination), qt_error_string(nError)),
            MessageButtons::Ok, QMessageBox::Warning);
        return;
    }
    dlgHistory.DoModal();
}
