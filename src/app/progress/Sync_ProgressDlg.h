// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window "Synchronize copying": it runs one sync pair on a worker thread, hears
// what the run tells and shows it (the folder, the file being copied with its size, its
// share as a bar, and the running totals in its spare line), passes the run's lines on to
// the log window, turns Cancel (the button, Escape, the window manager's close) into the
// run's cancel request, and ends only when the worker is done. The pair's record takes the
// run's outcome on the window's thread. One window object may run several pairs in a row
// (StartAll): its totals then span them all, so that they never fall back to nothing between
// two pairs. It also runs a backup check (a destination read back against its manifest) the
// same way: on the worker, its lines into the log window, Cancel stopping it.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "BackupCheck.h"
#include "CoalescedUpdate.h"
#include "CopyFocus.h"
#include "LocalServices.h"
#include "RunTotals.h"
#include "RunTypes.h"
#include "SyncGroup.h"

class CLogListBox;

// "45%": the share of nDone in nTotal, as the percent bar shows it (100% of nothing).
std::string PercentText(uint64_t nDone, uint64_t nTotal);

class CSyncProgressDlg : public QDialog, public IRunObserver {
    Q_OBJECT
public:
    // The pairs it runs work on the file tree and system given.
    explicit CSyncProgressDlg(QWidget* pParent = nullptr, IFileTree& tree = LocalFileTree(),
                              ISystem& system = LocalSystem());
    ~CSyncProgressDlg() override;

    // Runs m_pPair behind the modal window with m_options, its lines going to m_pLog. Returns
    // 1 when the pair's m_nErrors is zero or less when the run ends, else 0; also 0 when no
    // worker could be started.
    int DoModal() { return exec(); }
    int exec() override;

    // What the run tells, from the worker's threads: stored when the call returns, shown at
    // the window's next repaint.
    void OnLine(LineKind kind, const std::string& strText) override;
    void OnFolder(const std::string& strSource, const std::string& strDestination) override;
    void OnPlanStarted() override;
    void OnPlanStep(const CPlanStep& step) override;
    void OnPlanMade(uint64_t nFilesToCopy, uint64_t nBytesToCopy) override;
    void OnCopyStarted(uint64_t nCopy, const std::string& strSourceFolder,
                       const std::string& strDestinationFolder, const std::string& strDestination,
                       uint64_t nSize) override;
    void OnCopyProgress(uint64_t nCopy, uint64_t nDone, uint64_t nSize) override;
    void OnCopyEnded(uint64_t nCopy) override;
    void OnTotals(uint64_t nFilesChecked, uint64_t nFilesCopied, uint64_t nBytesCopied) override;
    void OnBytesDone(uint64_t nBytes) override;
    void OnFlushing() override;
    // The run reads its copies back: the count of files, and the bar over the bytes.
    void OnVerifying(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytesDone,
                     uint64_t nBytes) override;
    // Ask the user in a question box, default No, on the window's thread; the worker waits
    // for the answer.
    bool AskEmptyDestination(const std::string& strDestination) override;
    bool AskEmptySource(const std::string& strSource) override;
    bool AskMassRemoval(const std::string& strDestination, uint64_t nRemove,
                        uint64_t nFiles) override;

    // The text of a value field as last written.
    QString GetDlgItemText(int nId) const;

    // The cancel action: sets the run's cancel request, nothing else.
    void OnCancel();

    // The pair to run, where its lines go, and how: set by the caller before every run.
    CSyncPair* m_pPair = nullptr;  // not owned
    CLogListBox* m_pLog = nullptr;
    RunOptions m_options;
    // Instead of a pair (m_pPair then nullptr): the backup in this destination is checked
    // against its manifest. DoModal returns 1 when every file read back as it was put there.
    std::string m_strCheckDestination;
    std::string m_strCheckSource;  // shown as the folder the backup is of
    // Where set, the run's lines and plan steps also go there (a preview's dry run, which
    // leaves the pair's figures as they are).
    IRunObserver* m_pPlanSink = nullptr;
    bool RunCancelled() const { return m_outcome && m_outcome->bCancelled; }

    // What the last check found; its summary line; whether it was cancelled.
    const CBackupCheckFigures& CheckFigures() const { return m_checkFigures; }
    const std::string& CheckSummary() const { return m_strCheckSummary; }
    bool CheckCancelled() const { return m_bCheckCancelled; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* pEvent) override;
    // Starts the worker; false, with the reason, when it cannot be started.
    virtual bool StartWorker(std::string& strError);
    // The worker's work: the pair's run, then the end-of-run command.
    static void SyncThreadProc(CSyncProgressDlg& dlg, PairSettings settings, RunFigures figures);
    // The worker's work for a check: the check, then the end-of-run command.
    static void CheckThreadProc(CSyncProgressDlg& dlg, std::string strDestination);

private:
    void OnStart();
    // Queued by name from the worker, as CCoalescedUpdate::Deliver is.
    Q_INVOKABLE void OnEndOfRun();
    // Asks the question on the window's thread and waits for the answer (from the worker).
    bool AskOnWindowThread(QString strQuestion);
    Q_INVOKABLE void AskQuestionNow();
    // A check's progress, from the worker: files done of the manifest's, bytes read.
    void OnCheckProgress(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytes, int64_t nStartMs);
    bool Checking() const { return !m_strCheckDestination.empty(); }
    void SetField(int nId, std::string strText);
    void ApplyFieldTexts();
    void ClearFieldTexts();

    IFileTree& m_tree;
    ISystem& m_system;
    CancelToken m_cancel{0};
    std::jthread m_worker;
    // What the worker's run gave back, taken into the pair on the window's thread.
    std::optional<RunOutcome> m_outcome;
    // What the worker's check gave back, read on the window's thread after the join.
    CBackupCheckFigures m_checkFigures;
    std::string m_strCheckSummary;
    bool m_bCheckCancelled = false;
    mutable std::mutex m_fieldMutex;
    std::map<int, std::string> m_fieldTexts;  // under m_fieldMutex, as the rest below
    CRunTotals m_totals;
    CCopyFocus m_focus;
    CCoalescedUpdate m_fieldUpdate;
    // The time since the window was made; read by the worker too (QElapsedTimer's elapsed()
    // only reads the clock).
    QElapsedTimer m_runClock;
    // The worker's question (an empty destination or source, many files to remove), and the
    // user's answer.
    std::mutex m_questionMutex;
    std::condition_variable m_answered;
    QString m_strQuestion;
    std::optional<bool> m_answer;
};
