// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window's backup check: CheckBackup on the worker, each line it writes into the
// log window as it is written, its progress into the window's fields.
#include <streambuf>

#include "DisplayText.h"
#include "RunTotals.h"
#include "Sync_ProgressDlg.h"
#include "resources.h"

namespace {

// A check's output stream cut into lines, each handed on whole as its end arrives.
class CLineBuffer : public std::streambuf {
public:
    // No put area is ever set, so the stream hands every character to overflow or xsputn and
    // nothing waits in a buffer.
    explicit CLineBuffer(std::function<void(const std::string&)> online)
        : m_online(std::move(online)) {}

protected:
    int_type overflow(int_type c) override {
        // An end-of-file value writes nothing and is reported as success.
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        // A newline ends the line and is not part of the text handed on; the string is cleared for
        // the next line.
        if (traits_type::to_char_type(c) == '\n') {
            m_online(m_strLine);
            m_strLine.clear();
        } else {
            m_strLine += traits_type::to_char_type(c);
        }
        return c;
    }
    // Each character passes through overflow, so lines are split the same way whichever call
    // writes them; reporting all nCount as written keeps the stream from failing.
    std::streamsize xsputn(const char* pText, std::streamsize nCount) override {
        for (std::streamsize n = 0; n < nCount; ++n) {
            overflow(traits_type::to_int_type(pText[n]));
        }
        return nCount;
    }

private:
    std::function<void(const std::string&)> m_online;
    std::string m_strLine;
};

LineKind KindOfCheckLine(const std::string& strLine) {
    for (const char* szProblem : {"ROT: ", "CHANGED: ", "MISSING: ", "ERROR: "}) {
        // rfind from position 0 tests whether the line starts with the prefix; "MISSING: a.txt" is
        // an Error, "Checked 10 files" a Summary, and anything else a Note.
        if (strLine.rfind(szProblem, 0) == 0) {
            return LineKind::Error;
        }
    }
    return strLine.rfind("Checked ", 0) == 0 ? LineKind::Summary : LineKind::Note;
}

// A check's time left is told after this long, from the share of files done.
constexpr int64_t kTimeLeftAfterMs = 2000;

}  // namespace

// Runs on the worker thread; the fields are written under m_fieldMutex, and Request asks for them
// to be shown.
void CSyncProgressDlg::CheckThreadProc(CSyncProgressDlg& dlg, std::string strDestination) {
    const int64_t nStartMs = dlg.m_runClock.elapsed();
    {
        std::lock_guard lock(dlg.m_fieldMutex);
        dlg.SetField(IDC_PROGRESS_FOLDER, dlg.m_strCheckSource);
        dlg.SetField(IDC_PROGRESS_DEST, strDestination);
        dlg.SetField(IDC_PROGRESS_FILE, "Reading the manifest...");
    }
    dlg.m_fieldUpdate.Request();
    std::string strSummary;
    // Called on the worker for each whole line; the last summary line the check writes is the one
    // kept.
    CLineBuffer lines([&dlg, &strSummary](const std::string& strLine) {
        const LineKind kind = KindOfCheckLine(strLine);
        if (kind == LineKind::Summary) {
            strSummary = strLine;
        }
        dlg.OnLine(kind, strLine);
    });
    std::ostream out(&lines);
    // Each progress report from CheckBackup goes to OnCheckProgress with the check's start time,
    // so its time left counts from this check only.
    const CBackupCheckFigures figures =
        CheckBackup({.strDestination = strDestination}, dlg.m_tree, dlg.m_system, dlg.m_cancel, out,
                    [&dlg, nStartMs](uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytes) {
                        dlg.OnCheckProgress(nFilesDone, nFiles, nBytes, nStartMs);
                    });
    // The flag is read after CheckBackup has returned, so a cancel pressed while it ran is seen
    // here.
    const bool bCancelled = dlg.m_cancel.load() != 0;
    if (bCancelled) {
        dlg.OnLine(LineKind::Cancelled, "User cancelled operation!");
    }
    // Read by the window's thread after it joined this one.
    dlg.m_checkFigures = figures;
    dlg.m_strCheckSummary = strSummary;
    dlg.m_bCheckCancelled = bCancelled;
    // Queued by name onto the window's thread, where OnEndOfRun joins this thread and then reads
    // the results set above.
    QMetaObject::invokeMethod(&dlg, "OnEndOfRun", Qt::QueuedConnection);
}

void CSyncProgressDlg::OnCheckProgress(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytes,
                                       int64_t nStartMs) {
    // Time left is elapsed time times the files still to do over those done: 4000 ms with 100 of
    // 500 done gives 4 × 400 / 100 = 16 seconds.
    const int64_t nElapsedMs = m_runClock.elapsed() - nStartMs;
    std::string strLeft;
    // Before 2 seconds, with no file done yet, or once all are done, the spare line is left empty.
    if (nElapsedMs >= kTimeLeftAfterMs && nFilesDone > 0 && nFiles > nFilesDone) {
        strLeft = FormatTimeLeft(static_cast<double>(nElapsedMs) / 1000.0 *
                                 static_cast<double>(nFiles - nFilesDone) /
                                 static_cast<double>(nFilesDone));
    }
    {
        std::lock_guard lock(m_fieldMutex);
        SetField(IDC_PROGRESS_FILE, "Checking backup... " + FormatCount(nFilesDone) + " of " +
                                        FormatCount(nFiles) + (nFiles == 1 ? " file" : " files"));
        SetField(IDC_PROGRESS_BYTES, FormatBytes(static_cast<double>(nBytes)) + " read");
        SetField(IDC_PROGRESS_PERCENT, PercentText(nFilesDone, nFiles));
        SetField(IDC_PROGRESS_SPARE, strLeft);
    }
    m_fieldUpdate.Request();
}
