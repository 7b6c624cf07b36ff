// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Preview" and "Preview group": the plan of the current pair (or of every
// pair of the group), made by a dry run behind the progress window with Cancel, shown in the
// preview window; Start there runs for real (planning again), Exclude adds names to the pair's
// exclude text, as the user confirms it, and previews again.
#include <QInputDialog>

#include "FolvexDlg.h"
#include "LogListBox.h"
#include "PlanRows.h"
#include "PreviewDlg.h"
#include "SettingsFile.h"
#include "Sync_ProgressDlg.h"

namespace {

std::string OptionsText(const CSyncPair& pair) {
    std::string strText;
    const auto add = [&strText](bool bOn, const char* szName) {
        if (bOn) {
            strText += (strText.empty() ? "" : ", ") + std::string(szName);
        }
    };
    add(pair.m_bSubFolders != 0, "sub-folders");
    add(pair.m_bCheckDestDate != 0, "check destination date");
    add(pair.m_bOnlyNewer != 0, "only newer than the last copy");
    add(pair.m_bOverwriteRHS != 0, "overwrite +RHS files");
    add(pair.m_bBothWays != 0, "both ways");
    add(pair.m_extras.bMirror, "mirror");
    add(pair.m_extras.bVerify, "verify copies");
    return strText.empty() ? "nothing ticked" : strText;
}

// The exclude text with the names added, each as an entry of its own.
std::string WithExcluded(std::string strExclude, const std::vector<std::string>& names) {
    for (const std::string& strName : names) {
        if (!strExclude.empty() && strExclude.back() != ';') {
            strExclude += ';';
        }
        strExclude += strName + ";";
    }
    return strExclude;
}

}  // namespace

void CFolvexDlg::OnPreview() {
    PreviewPairs(false);
}

void CFolvexDlg::OnPreviewGroup() {
    PreviewPairs(true);
}

void CFolvexDlg::PreviewPairs(bool bGroup) {
    UpdateData(true);  // what the fields show is what is previewed
    for (;;) {
        std::vector<CSyncPair*> pairs;
        if (bGroup) {
            if (CSyncGroup* pGroup = GroupAt(m_nCurGroup)) {
                for (CSyncPair& pair : pGroup->m_listPairs) {
                    pairs.push_back(&pair);
                }
            }
        } else if (CSyncPair* pPair = PairAt(m_nCurPair)) {
            pairs.push_back(pPair);
        }
        if (pairs.empty()) {
            return;
        }
        CPlanCollector plan;
        QString strHeader;
        {
            CSyncProgressDlg dlgProgress(this, m_services.tree, m_services.system);
            dlgProgress.m_pPlanSink = &plan;
            dlgProgress.m_options.bDryRun = true;
            dlgProgress.m_options.nKeepVersionDays = ReadSettings(SettingsFile()).nKeepVersionDays;
            uint16_t nPair = 0;
            for (CSyncPair* pPair : pairs) {
                plan.StartPair(++nPair, pPair->m_strSource, pPair->m_strDestination);
                dlgProgress.m_pPair = pPair;
                dlgProgress.DoModal();
                if (dlgProgress.RunCancelled()) {
                    m_lbLog->InsertString(0, std::string("User cancelled operation!"));
                    return;
                }
                strHeader +=
                    (strHeader.isEmpty() ? QString() : QStringLiteral("<br>")) +
                    (bGroup ? QStringLiteral("%1: ").arg(nPair) : QString()) +
                    QStringLiteral("<b>%1 -&gt; %2</b> (%3)")
                        .arg(QString::fromStdString(pPair->m_strSource).toHtmlEscaped(),
                             QString::fromStdString(pPair->m_strDestination).toHtmlEscaped(),
                             QString::fromStdString(OptionsText(*pPair)));
            }
        }
        CPreviewDlg dlgPreview(this, strHeader, plan.Notes(), std::move(plan.Rows()), plan.Totals(),
                               bGroup);
        const int nResult = dlgPreview.exec();
        if (nResult == CPreviewDlg::Start) {
            bGroup ? OnStartAll() : OnStart();
            return;
        }
        if (nResult != CPreviewDlg::Exclude || dlgPreview.ExcludePair() == 0 ||
            dlgPreview.ExcludePair() > pairs.size()) {
            return;
        }
        CSyncPair& pair = *pairs[dlgPreview.ExcludePair() - 1];
        bool bOk = false;
        const QString strExclude = QInputDialog::getText(
            this, tr("Exclude"),
            tr("The exclude text of %1 becomes (edit it if need be):")
                .arg(QString::fromStdString(pair.m_strSource)),
            QLineEdit::Normal,
            QString::fromStdString(WithExcluded(pair.m_strExclude, dlgPreview.ExcludeNames())),
            &bOk);
        if (!bOk) {
            return;
        }
        // Kept in the pair as an edit of the field is; the fields show it for the current pair.
        pair.m_strExclude = strExclude.toStdString();
        if (&pair == PairAt(m_nCurPair)) {
            m_settings.strExclude = pair.m_strExclude;
            UpdateData(false);
        }
    }
}
