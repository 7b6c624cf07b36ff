// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's run commands: Start and StartAll, with the log window and the error
// summary.
#include "FolvexDlg.h"
#include "LogListBox.h"
#include "RunReport.h"
#include "SettingsFile.h"
#include "Sync_ProgressDlg.h"
#include "UserPrompts.h"

void CFolvexDlg::ShowErrorSummary() {
    ::ShowErrorSummary(this);
}

void CFolvexDlg::PreparePairRun(CSyncProgressDlg& dlgProgress, CSyncPair& pair) {
    dlgProgress.m_pPair = &pair;
    dlgProgress.m_pLog = m_lbLog;
    // Read at each run, so that a change made meanwhile (by another window too) counts.
    dlgProgress.m_options.nKeepVersionDays = ReadSettings(SettingsFile()).nKeepVersionDays;
    // A pair that compares no dates copies every file again: said before its run's lines.
    if (CopiesEverything(pair)) {
        m_lbLog->InsertString(0, std::string(kCopiesEverythingHint));
    }
}

void CFolvexDlg::OnStart() {
    CSyncPair* pPair = PairAt(m_nCurPair);
    m_lbLog->ResetContent();
    if (pPair == nullptr) {
        m_lbLog->InsertString(-1, std::string("No data for this selection!"));
    } else {
        CSyncProgressDlg dlgProgress(this, m_services.tree, m_services.system);
        PreparePairRun(dlgProgress, *pPair);
        if (dlgProgress.DoModal() == 0) {
            ShowErrorSummary();
        }
        m_settings.timeLastCopy = pPair->m_timeLastCopy;
    }
    UpdateData(false);
}

void CFolvexDlg::OnStartAll() {
    m_lbLog->ResetContent();
    CSyncProgressDlg dlgProgress(this, m_services.tree, m_services.system);
    int nFailures = 0;
    CSyncGroup* pGroup = GroupAt(m_nCurGroup);
    if (pGroup == nullptr) {
        nFailures = 1;
        m_lbLog->InsertString(0, std::string("Invalid group selection"));
    } else {
        for (CSyncPair& pair : pGroup->m_listPairs) {
            PreparePairRun(dlgProgress, pair);
            if (dlgProgress.DoModal() == 0) {
                ++nFailures;
            }
            m_lbLog->InsertString(0, kPairSeparatorLine);
        }
    }
    if (nFailures != 0) {
        ShowErrorSummary();
    }
    if (CSyncPair* pPair = PairAt(m_nCurPair)) {
        m_settings.timeLastCopy = pPair->m_timeLastCopy;
    }
    UpdateData(false);
}
