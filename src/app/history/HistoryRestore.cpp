// SPDX-License-Identifier: GPL-3.0-or-later
// The history window's "Restore" and "Restore to...": what is selected, asked for, then
// brought back on a thread of its own, its lines into the log, its summary in a box.
#include <QApplication>
#include <QFileInfo>
#include <QTableWidget>
#include <ostream>

#include "HistoryDlg.h"
#include "HistoryTimes.h"
#include "LineStream.h"
#include "ReplacedVersions.h"
#include "UserPrompts.h"

namespace {

// Whether a folder is another one or lies inside it, links followed.
bool InsideFolder(const QString& strFolder, const QString& strOuter) {
    const QString strInner = QFileInfo(strFolder).canonicalFilePath();
    const QString strTop = QFileInfo(strOuter).canonicalFilePath();
    return !strInner.isEmpty() && !strTop.isEmpty() &&
           (strInner == strTop || strInner.startsWith(strTop + "/"));
}

}  // namespace

bool CHistoryDlg::SelectedRequest(CRestoreRequest& request, QString& strWhat) {
    if (!m_bHaveSelection) {
        return false;
    }
    request.strSource = m_strSource;
    request.strDestination = m_strDestination;
    request.paths = {m_strSelected};
    const QString strPath = QString::fromStdString(
        m_strSelected.empty() ? m_strSource : m_strSource + "/" + m_strSelected);
    if (m_bSelectedFolder) {
        request.strAsOf = AsOfStamp();
        strWhat = request.strAsOf.empty()
                      ? QStringLiteral("%1 as the backup holds it now").arg(strPath)
                      : QStringLiteral("%1 as the backup held it on %2")
                            .arg(strPath, QString::fromStdString(DateTextOfStamp(request.strAsOf)));
        return true;
    }
    const QList<QTableWidgetItem*> picked = m_tblCopies->selectedItems();
    if (picked.isEmpty()) {
        return false;
    }
    const CHeldCopy& copy = m_copies.at(static_cast<size_t>(picked.front()->row()));
    if (copy.IsBackup()) {
        strWhat = QStringLiteral("the backup's copy of %1").arg(strPath);
        return true;
    }
    // A run keeps what it replaces: as of just before it, that is what the backup held.
    const std::optional<std::string> before = StampBeforeRun(copy.strRun);
    const std::optional<CHeldCopy> held =
        before ? m_history.AsOf(m_strSelected, *before) : std::nullopt;
    if (!held || held->strPath != copy.strPath) {
        // Another run of the same second kept a copy too: a time cannot tell them apart.
        ShowMessageBox(this,
                       QStringLiteral("This copy cannot be picked by its run's time. It is in\n%1")
                           .arg(QString::fromStdString(copy.strPath)),
                       MessageButtons::Ok, QMessageBox::Warning);
        return false;
    }
    request.strAsOf = *before;
    strWhat = QStringLiteral("the copy of %1 kept by the run of %2")
                  .arg(strPath, QString::fromStdString(DateTextOfStamp(copy.strRun)));
    return true;
}

void CHistoryDlg::OnRestore() {
    CRestoreRequest request;
    QString strWhat;
    if (m_bRestoring || m_strSource.empty() || !SelectedRequest(request, strWhat)) {
        return;
    }
    const QString strQuestion =
        QStringLiteral(
            "Restore %1 into the source?\n\nFiles there that are replaced are kept "
            "first in\n%2")
            .arg(strWhat, QString::fromStdString(m_strSource + "/" + kVersionsFolderName));
    if (ShowMessageBox(this, strQuestion, MessageButtons::YesNoDefaultNo, QMessageBox::Question) !=
        QMessageBox::Yes) {
        return;
    }
    StartRestore(std::move(request));
}

void CHistoryDlg::OnRestoreTo() {
    CRestoreRequest request;
    QString strWhat;
    if (m_bRestoring || !SelectedRequest(request, strWhat)) {
        return;
    }
    const QString strFolder = ChooseFolder(this, QStringLiteral("Restore to"));
    if (strFolder.isEmpty()) {
        return;
    }
    if (InsideFolder(strFolder, QString::fromStdString(m_strDestination))) {
        // Copies restored there would mix into the backup they came from.
        ShowMessageBox(this,
                       QStringLiteral("Choose a folder outside the backup\n%1")
                           .arg(QString::fromStdString(m_strDestination)),
                       MessageButtons::Ok, QMessageBox::Warning);
        return;
    }
    request.strTo = strFolder.toStdString();
    while (request.strTo.size() > 1 && request.strTo.back() == '/') {
        request.strTo.pop_back();
    }
    StartRestore(std::move(request));
}

void CHistoryDlg::StartRestore(CRestoreRequest request) {
    if (m_restoreThread.joinable()) {
        m_restoreThread.join();
    }
    if (m_log.reset) {
        m_log.reset();
    }
    m_bRestoring = true;
    m_cancel.store(0);
    UpdateButtons();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_restoreThread = std::thread([this, request = std::move(request)] {
        {
            CLineStreamBuf lines([this](const std::string& strLine) {
                m_strRestoreSummary = strLine;  // the last line is the summary
                if (m_log.line) {
                    m_log.line(strLine);
                }
            });
            std::ostream out(&lines);
            m_restoreFigures = Restore(request, m_fileTree, m_system, m_cancel, out);
        }
        // By name: Qt makes and frees the call under its own lock; what the restore left in
        // the members is read after the join.
        QMetaObject::invokeMethod(this, "OnRestoreDone", Qt::QueuedConnection);
    });
}

void CHistoryDlg::OnRestoreDone() {
    if (m_restoreThread.joinable()) {
        m_restoreThread.join();
    }
    const CRestoreFigures& figures = m_restoreFigures;
    const bool bCancelled = m_cancel.load() != 0;
    m_bRestoring = false;
    QApplication::restoreOverrideCursor();
    UpdateButtons();
    if (figures.nErrors != 0) {
        ShowErrorSummary(this);  // the log says what
        return;
    }
    QString strText = QString::fromStdString(m_strRestoreSummary);
    if (bCancelled) {
        strText = QStringLiteral("User cancelled operation!\n\n") + strText;
    }
    ShowMessageBox(this, strText, MessageButtons::Ok,
                   bCancelled ? QMessageBox::Warning : QMessageBox::Information);
}

void CHistoryDlg::reject() {
    if (m_bRestoring) {
        // The restore stops after the file it is at; its summary then says so.
        m_cancel.store(1);
        return;
    }
    QDialog::reject();
}
