// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sync_ProgressDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "DialogBuilder.h"
#include "DisplayText.h"
#include "LogListBox.h"
#include "PairSettings.h"
#include "PercentBar.h"
#include "SyncGroup.h"
#include "Synchronize.h"
#include "UserPrompts.h"
#include "resources.h"

namespace {

// The fields that ClearFieldTexts empties before each pair.
constexpr int kValueFields[] = {IDC_PROGRESS_FOLDER, IDC_PROGRESS_DEST,    IDC_PROGRESS_FILE,
                                IDC_PROGRESS_BYTES,  IDC_PROGRESS_PERCENT, IDC_PROGRESS_SPARE};

// The percent field is a bar, which needs SetText so that its fill follows the text; a label just
// takes the text; any other control is left as it is.
void ShowFieldText(const QWidget& dialog, int nId, const QString& strText) {
    QWidget* pField = FindControl(dialog, nId);
    if (auto* pBar = qobject_cast<CPercentBar*>(pField)) {
        pBar->SetText(strText);
    } else if (auto* pLabel = qobject_cast<QLabel*>(pField)) {
        pLabel->setText(strText);
    }
}

}  // namespace

// Rounded to whole percents by "%.0f": 1 of 3 gives "33%", 2 of 3 gives "67%", and a total of 0
// gives "100%".
std::string PercentText(uint64_t nDone, uint64_t nTotal) {
    // 64-bit counts, so files of 4 GiB and more show a true share; nothing to do is done.
    const double dPercent =
        nTotal == 0 ? 100.0 : static_cast<double>(nDone) / static_cast<double>(nTotal) * 100.0;
    char szPercent[32];
    std::snprintf(szPercent, sizeof szPercent, "%.0f%%", dPercent);
    return szPercent;
}

CSyncProgressDlg::CSyncProgressDlg(QWidget* pParent, IFileTree& tree, ISystem& system)
    : QDialog(pParent),
      m_tree(tree),
      m_system(system),
      m_fieldUpdate(this, [this] { ApplyFieldTexts(); }) {
    // No close box: the window ends only on the end-of-run command.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The controls come from the dialog template, found later by their IDC_ numbers.
    BuildDialog(*this, ProgressDialogTemplate());
    // One clock for every pair the window runs: the totals span them all.
    m_runClock.start();
    connect(Control<QPushButton>(*this, IDC_PROGRESS_CANCEL), &QPushButton::clicked, this,
            &CSyncProgressDlg::OnCancel);
    connect(Control<QPushButton>(*this, IDC_PROGRESS_START), &QPushButton::clicked, this,
            &CSyncProgressDlg::OnStart);
}

CSyncProgressDlg::~CSyncProgressDlg() {
    // Only reached with a live worker if the window is destroyed outside its modal run.
    if (m_worker.joinable()) {
        m_cancel.store(1);
        m_worker.join();
    }
}

int CSyncProgressDlg::exec() {
    // A cancel pressed from now on, even before the worker reaches its first file, stops
    // this pair; one left from an earlier pair does not.
    m_cancel.store(0);
    // Every result of the last pair is reset, so that OnEndOfRun judges this pair only.
    m_outcome.reset();
    m_checkFigures = {};
    m_strCheckSummary.clear();
    m_bCheckCancelled = false;
    ClearFieldTexts();
    setWindowTitle(
        QString::fromLatin1(Checking() ? "Check backup" : ProgressDialogTemplate().szCaption));
    // The start command arrives inside the modal loop, once every control exists.
    QMetaObject::invokeMethod(this, &CSyncProgressDlg::OnStart, Qt::QueuedConnection);
    // Focus starts on Cancel.
    Control<QPushButton>(*this, IDC_PROGRESS_CANCEL)->setFocus();
    if (QWidget* pOwner = parentWidget()) {
        // The template places the window relative to its owner's client area.
        const CDialogTemplate& dlgTemplate = ProgressDialogTemplate();
        // The template's position in dialog units is turned into pixels and mapped from the
        // owner's coordinates to the screen.
        move(pOwner->mapToGlobal(
            DialogUnitsOf(*this).ToPixels(dlgTemplate.x, dlgTemplate.y, 0, 0).topLeft()));
    }
    return QDialog::exec();
}

void CSyncProgressDlg::SyncThreadProc(CSyncProgressDlg& dlg, PairSettings settings,
                                      RunFigures figures) {
    // The window is the run's observer, and its m_cancel the flag the run watches.
    RunContext context{dlg.m_tree, dlg.m_system, dlg, dlg.m_cancel, dlg.m_options};
    // m_outcome is written on the worker and read by OnEndOfRun only after the join.
    dlg.m_outcome = RunPair(settings, figures, context);
    QMetaObject::invokeMethod(&dlg, "OnEndOfRun", Qt::QueuedConnection);
}

bool CSyncProgressDlg::StartWorker(std::string& strError) {
    // std::jthread throws std::system_error when no thread can be started; std::ref makes the
    // thread work on this window and not on a copy of it.
    try {
        if (Checking()) {
            m_worker = std::jthread(&CSyncProgressDlg::CheckThreadProc, std::ref(*this),
                                    m_strCheckDestination);
        } else {
            // Settings and figures are taken from the pair now and passed to the thread by value.
            m_worker = std::jthread(&CSyncProgressDlg::SyncThreadProc, std::ref(*this),
                                    SettingsOf(*m_pPair), FiguresOf(*m_pPair));
        }
    } catch (const std::system_error& error) {
        strError = error.what();
        return false;
    }
    return true;
}

void CSyncProgressDlg::OnStart() {
    // OnStart comes both from the post in exec and from the Start button.
    if (m_pPair == nullptr && !Checking()) {
        done(0);  // nothing to run
        return;
    }
    // A second call while a worker is running or not yet joined starts nothing.
    if (m_worker.joinable()) {
        return;  // already running
    }
    std::string strError;
    if (!StartWorker(strError)) {
        // No end-of-run command will come: end now and say why in the log.
        OnLine(LineKind::Error, "ERROR: Could not start the synchronization: " + strError);
        // exec returns 0.
        done(0);
    }
}

void CSyncProgressDlg::OnEndOfRun() {
    // The worker's last act was the post, so the join is short.
    if (m_worker.joinable()) {
        // The join comes before any result is read, which makes the worker's writes visible to
        // this thread.
        m_worker.join();
    }
    ApplyFieldTexts();
    if (Checking()) {
        // A check returns 1 only when its figures are clean and it was not cancelled.
        done(m_checkFigures.Clean() && !m_bCheckCancelled ? 1 : 0);
        return;
    }
    // A dry run leaves the pair's figures and dates as they were.
    if (m_pPair != nullptr && m_outcome && !m_options.bDryRun) {
        ApplyOutcome(*m_pPair, *m_outcome);
    }
    // A dry run counts the errors of its outcome, since the pair's figures stay as they were; a
    // real run reads the pair's figures after ApplyOutcome; without a pair the count is 1, which
    // makes the result 0.
    const int32_t nErrors = m_outcome && m_options.bDryRun ? m_outcome->figures.nErrors
                            : m_pPair != nullptr           ? m_pPair->m_nErrors
                                                           : 1;
    // exec returns 1 only for a pair whose run ended without errors.
    done(m_pPair != nullptr && nErrors <= 0 ? 1 : 0);
}

bool CSyncProgressDlg::AskEmptyDestination(const std::string& strDestination) {
    return AskOnWindowThread(QStringLiteral("The destination folder is empty, although an earlier "
                                            "run copied files there. Is its disk mounted? Copy "
                                            "everything again?\n\n%1")
                                 .arg(QString::fromStdString(strDestination)));
}

bool CSyncProgressDlg::AskEmptySource(const std::string& strSource) {
    return AskOnWindowThread(
        QStringLiteral("The source folder %1 is empty, but its destination holds files. Is its "
                       "disk mounted?\n\nRemove the destination's files anyway? (They are kept "
                       "in the destination's versions folder.)")
            .arg(QString::fromStdString(strSource)));
}

bool CSyncProgressDlg::AskMassRemoval(const std::string& strDestination, uint64_t nRemove,
                                      uint64_t nFiles) {
    return AskOnWindowThread(
        QStringLiteral("This run would remove %1 of the %2 files in %3 (they are moved into the "
                       "destination's versions folder).\n\nRemove them?")
            .arg(QString::fromStdString(FormatCount(nRemove)),
                 QString::fromStdString(FormatCount(nFiles)),
                 QString::fromStdString(strDestination)));
}

// Called from the worker, which blocks here until the window's thread answers; if called on the
// window's thread it would wait for an event loop that it is itself blocking.
bool CSyncProgressDlg::AskOnWindowThread(QString strQuestion) {
    // The question and its answer pass under a lock of our own, not as arguments of the
    // queued call, so that the hand-over is one a thread checker can see.
    std::unique_lock lock(m_questionMutex);
    m_strQuestion = std::move(strQuestion);
    m_answer.reset();
    // The lock is let go before the post, so the window's thread can take it to read the question.
    lock.unlock();
    QMetaObject::invokeMethod(this, "AskQuestionNow", Qt::QueuedConnection);
    lock.lock();
    // The predicate is checked before waiting, so an answer given before the wait begins is not
    // missed, and a spurious wakeup does not end the wait.
    m_answered.wait(lock, [this] { return m_answer.has_value(); });
    return *m_answer;
}

void CSyncProgressDlg::AskQuestionNow() {
    // The question is copied out and the lock let go before the box is shown, since the box waits
    // for the user and runs events meanwhile.
    QString strQuestion;
    {
        std::lock_guard lock(m_questionMutex);
        strQuestion = m_strQuestion;
    }
    // No is the default button, so pressing Enter without reading answers no.
    const bool bYes = ShowMessageBox(this, strQuestion, MessageButtons::YesNoDefaultNo,
                                     QMessageBox::Question) == QMessageBox::Yes;
    std::lock_guard lock(m_questionMutex);
    // The answer is set under the lock before notifying, so the worker's predicate sees it.
    m_answer = bYes;
    m_answered.notify_all();
}

void CSyncProgressDlg::OnCancel() {
    // Only the flag is set; the run sees it and stops, and the window closes only when OnEndOfRun
    // comes.
    m_cancel.store(1);
}

void CSyncProgressDlg::reject() {
    // Escape cancels the run and does not close the window.
    OnCancel();
}

void CSyncProgressDlg::closeEvent(QCloseEvent* pEvent) {
    // The close is refused; it only cancels the run, the same as Cancel.
    pEvent->ignore();
    OnCancel();
}

// Called on the worker; each line goes to the plan sink first when one is set, then to the top of
// the log, so the newest line comes first.
void CSyncProgressDlg::OnLine(LineKind kind, const std::string& strText) {
    if (m_pPlanSink != nullptr) {
        m_pPlanSink->OnLine(kind, strText);
    }
    if (m_pLog != nullptr) {
        m_pLog->InsertString(0, strText);
    }
}

void CSyncProgressDlg::OnPlanStep(const CPlanStep& step) {
    if (m_pPlanSink != nullptr) {
        m_pPlanSink->OnPlanStep(step);
    }
}

// Under the lock.
void CSyncProgressDlg::SetField(int nId, std::string strText) {
    // The text is only stored; ApplyFieldTexts shows it later, on the window's thread.
    m_fieldTexts[nId] = std::move(strText);
}

void CSyncProgressDlg::OnFolder(const std::string& strSource, const std::string& strDestination) {
    {
        std::lock_guard lock(m_fieldMutex);
        SetField(IDC_PROGRESS_FOLDER, strSource);
        SetField(IDC_PROGRESS_DEST, strDestination);
    }
    m_fieldUpdate.Request();
}

namespace {

// The file shown's fields: its folders, its path at the destination and its size, the true
// size also for files of 2 GiB and more.
void ShowCopy(const CCopyShown& shown, std::map<int, std::string>& fields) {
    char szBytes[48];
    // PRIu64 prints the whole 64-bit size; 48 characters hold its 20 digits and the words.
    std::snprintf(szBytes, sizeof szBytes, "%" PRIu64 " bytes to copy", shown.nSize);
    fields[IDC_PROGRESS_FOLDER] = shown.strSourceFolder;
    fields[IDC_PROGRESS_DEST] = shown.strDestinationFolder;
    fields[IDC_PROGRESS_FILE] = shown.strDestination;
    fields[IDC_PROGRESS_BYTES] = szBytes;
}

}  // namespace

void CSyncProgressDlg::OnCopyStarted(uint64_t nCopy, const std::string& strSourceFolder,
                                     const std::string& strDestinationFolder,
                                     const std::string& strDestination, uint64_t nSize) {
    {
        std::lock_guard lock(m_fieldMutex);
        // The fields are filled from what m_focus.Started returns for this copy.
        ShowCopy(
            m_focus.Started(nCopy, {strSourceFolder, strDestinationFolder, strDestination, nSize}),
            m_fieldTexts);
    }
    m_fieldUpdate.Request();
}

void CSyncProgressDlg::OnCopyProgress(uint64_t nCopy, uint64_t nDone, uint64_t nSize) {
    {
        std::lock_guard lock(m_fieldMutex);
        bool bNewlyShown = false;
        const CCopyShown* pShown = m_focus.Progress(nCopy, bNewlyShown);
        // Returning inside the block releases the lock and requests no update when m_focus returns
        // nothing to show.
        if (pShown == nullptr) {
            return;
        }
        // The file's own fields are written again only when this copy has just become the one
        // shown; the percent is written on every call.
        if (bNewlyShown) {
            ShowCopy(*pShown, m_fieldTexts);
        }
        SetField(IDC_PROGRESS_PERCENT, PercentText(nDone, nSize));
    }
    m_fieldUpdate.Request();
}

// Only m_focus changes here, so no update is requested.
void CSyncProgressDlg::OnCopyEnded(uint64_t nCopy) {
    std::lock_guard lock(m_fieldMutex);
    m_focus.Ended(nCopy);
}

void CSyncProgressDlg::OnFlushing() {
    {
        std::lock_guard lock(m_fieldMutex);
        SetField(IDC_PROGRESS_FILE, "Flushing to disk...");
    }
    m_fieldUpdate.Request();
}

void CSyncProgressDlg::OnVerifying(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytesDone,
                                   uint64_t nBytes) {
    {
        std::lock_guard lock(m_fieldMutex);
        SetField(IDC_PROGRESS_FILE, VerifyingText(nFilesDone, nFiles));
        SetField(IDC_PROGRESS_BYTES, FormatBytes(static_cast<double>(nBytesDone)) + " of " +
                                         FormatBytes(static_cast<double>(nBytes)) + " read back");
        // The percent follows bytes read back, not files.
        SetField(IDC_PROGRESS_PERCENT, PercentText(nBytesDone, nBytes));
    }
    m_fieldUpdate.Request();
}

// The bytes come through OnBytesDone, as the copies write them.
void CSyncProgressDlg::OnTotals(uint64_t nFilesChecked, uint64_t nFilesCopied,
                                uint64_t /*nBytesCopied*/) {
    {
        std::lock_guard lock(m_fieldMutex);
        // File counts only; bytes arrive through OnBytesDone.
        m_totals.AddFiles(nFilesChecked, nFilesCopied);
    }
    m_fieldUpdate.Request();
}

void CSyncProgressDlg::OnBytesDone(uint64_t nBytes) {
    {
        std::lock_guard lock(m_fieldMutex);
        m_totals.AddBytesDone(nBytes);
    }
    m_fieldUpdate.Request();
}

void CSyncProgressDlg::OnPlanStarted() {
    {
        std::lock_guard lock(m_fieldMutex);
        m_totals.PlanStarted();
    }
    m_fieldUpdate.Request();
}

void CSyncProgressDlg::OnPlanMade(uint64_t nFilesToCopy, uint64_t nBytesToCopy) {
    {
        std::lock_guard lock(m_fieldMutex);
        // The plan's size is stored with the clock's time when the plan was made.
        m_totals.PlanMade(nFilesToCopy, nBytesToCopy, m_runClock.elapsed());
    }
    m_fieldUpdate.Request();
}

// Reads the stored text and not the widget, so a caller sees the latest field even before it has
// been shown.
QString CSyncProgressDlg::GetDlgItemText(int nId) const {
    std::lock_guard lock(m_fieldMutex);
    const auto it = m_fieldTexts.find(nId);
    return it == m_fieldTexts.end() ? QString() : QString::fromStdString(it->second);
}

void CSyncProgressDlg::ApplyFieldTexts() {
    std::map<int, std::string> texts;
    std::string strWholeRun;
    {
        std::lock_guard lock(m_fieldMutex);
        // The texts are copied under the lock and shown after it is let go, so the worker never
        // waits on widget updates.
        texts = m_fieldTexts;
        if (!Checking()) {
            // The text for the whole run is made from totals that span every pair on the one
            // clock.
            strWholeRun = m_totals.WholeRunText(m_runClock.elapsed());
        }
    }
    for (const auto& [nId, strText] : texts) {
        // Only fields that have a stored text are touched.
        ShowFieldText(*this, nId, QString::fromStdString(strText));
    }
    // A check writes its own spare line.
    if (!Checking()) {
        ShowFieldText(*this, IDC_PROGRESS_SPARE, QString::fromStdString(strWholeRun));
    }
}

void CSyncProgressDlg::ClearFieldTexts() {
    {
        std::lock_guard lock(m_fieldMutex);
        // The stored texts and the shown ones are both emptied, so no field of the last pair is
        // shown again.
        m_fieldTexts.clear();
    }
    for (int nId : kValueFields) {
        ShowFieldText(*this, nId, QString());
    }
}
