// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunnerConsole.h"

#include <unistd.h>

#include <utility>

#include "DisplayText.h"

namespace {

// The progress line is drawn at most this often.
constexpr auto kDrawInterval = std::chrono::milliseconds(100);

// Back to the start of the line, and the line cleared.
constexpr const char* kEraseLine = "\r\033[K";

}  // namespace

// Counts each error and warning line into the current pair's counts, keeping the texts of only the
// first kReportedProblems of them, then writes the line; errors and warnings go in as notable, so
// they are shown even with quiet on.
void CRunnerConsole::OnLine(LineKind kind, const std::string& strLine) {
    std::lock_guard lock(m_mutex);
    const bool bError = kind == LineKind::Error;
    const bool bWarning = kind == LineKind::Warning;
    if (bError || bWarning) {
        // The conditional picks which counter to raise; BeginPair and EndPair set both back to
        // zero.
        ++(bError ? m_pair.nErrorLines : m_pair.nWarningLines);
        if (m_pair.problems.size() < kReportedProblems) {
            m_pair.problems.push_back(strLine);
        }
    }
    WriteLine(strLine, bError || bWarning);
}

void CRunnerConsole::ReportLine(const std::string& strLine, bool bNotable) {
    std::lock_guard lock(m_mutex);
    WriteLine(strLine, bNotable);
}

void CRunnerConsole::BeginPair() {
    std::lock_guard lock(m_mutex);
    m_pair = {};
}

// std::exchange returns the pair's counts and leaves zeroed ones in one step under the lock, so a
// line that arrives just after is counted for the next pair and not lost in between.
CPairCounts CRunnerConsole::EndPair() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_pair, {});
}

// Under the lock.
void CRunnerConsole::WriteLine(const std::string& strLine, bool bNotable) {
    // With quiet on, a line that is not notable goes nowhere, neither to standard output nor to
    // the log file.
    if (m_lines.bQuiet && !bNotable) {
        return;
    }
    const std::string strShown = EscapeControlCharacters(strLine);
    // When the lines share the progress line's terminal, the progress line is erased first so that
    // the log line does not start after its text; the next draw puts it back below.
    if (m_bSameScreen) {
        EraseProgress();
    }
    m_out << strShown << '\n';
    // Flushed after every line, so that what out shows stays in step with the progress line and
    // with err.
    m_out.flush();
    std::string strError;
    // A log file that fails is told on err, after the progress line is erased, each time a write
    // fails; the line has already reached standard output.
    if (m_lines.pLog != nullptr && !m_lines.pLog->WriteLine(strShown, strError) &&
        m_lines.pErr != nullptr) {
        EraseProgress();
        *m_lines.pErr << "folvex: " << strError << '\n';
    }
}

// Without a progress line, folder and copy events do nothing, and the lock is not even taken.
void CRunnerConsole::OnFolder(const std::string& strSource, const std::string& /*strDestination*/) {
    if (m_pProgress == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_strFolder = strSource;
    DrawNowAndThen();
}

void CRunnerConsole::OnCopyStarted(uint64_t nCopy, const std::string& strSourceFolder,
                                   const std::string& strDestinationFolder,
                                   const std::string& strDestination, uint64_t nSize) {
    if (m_pProgress == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // The focus decides which of the copies under way is named; Started returns the one now shown.
    m_strFile =
        m_focus.Started(nCopy, {strSourceFolder, strDestinationFolder, strDestination, nSize})
            .strDestination;
    DrawNowAndThen();
}

void CRunnerConsole::OnCopyProgress(uint64_t nCopy, uint64_t /*nDone*/, uint64_t /*nSize*/) {
    if (m_pProgress == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    bool bNewlyShown = false;
    // The name changes, and a draw is tried, only when the focus has newly switched to another
    // copy; progress of the copy already shown draws nothing by itself.
    if (const CCopyShown* pShown = m_focus.Progress(nCopy, bNewlyShown); pShown && bNewlyShown) {
        m_strFile = pShown->strDestination;
        DrawNowAndThen();
    }
}

void CRunnerConsole::OnCopyEnded(uint64_t nCopy) {
    if (m_pProgress == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // m_strFile keeps the ended copy's name until the next start or switch.
    m_focus.Ended(nCopy);
}

void CRunnerConsole::OnFlushing() {
    if (m_pProgress == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_strFile = "Flushing to disk...";
    DrawNowAndThen();
}

void CRunnerConsole::OnVerifying(uint64_t nFilesDone, uint64_t nFiles, uint64_t /*nBytesDone*/,
                                 uint64_t /*nBytes*/) {
    if (m_pProgress == nullptr) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_strFile = VerifyingText(nFilesDone, nFiles);
    DrawNowAndThen();
}

// No early return here: the pair's counts are needed for the report whether or not a progress line
// exists, and DrawNowAndThen does nothing without one.
void CRunnerConsole::OnTotals(uint64_t nFilesChecked, uint64_t nFilesCopied,
                              uint64_t nBytesCopied) {
    std::lock_guard lock(m_mutex);
    m_totals.AddFiles(nFilesChecked, nFilesCopied);
    m_pair.nFilesChecked += nFilesChecked;
    m_pair.nFilesCopied += nFilesCopied;
    m_pair.nBytesCopied += nBytesCopied;
    DrawNowAndThen();
}

void CRunnerConsole::OnBytesDone(uint64_t nBytes) {
    if (m_pProgress == nullptr) {
        return;  // only the progress line shows them
    }
    std::lock_guard lock(m_mutex);
    m_totals.AddBytesDone(nBytes);
    DrawNowAndThen();
}

void CRunnerConsole::OnPlanStarted() {
    std::lock_guard lock(m_mutex);
    m_totals.PlanStarted();
}

void CRunnerConsole::OnPlanMade(uint64_t nFilesToCopy, uint64_t nBytesToCopy) {
    std::lock_guard lock(m_mutex);
    m_totals.PlanMade(nFilesToCopy, nBytesToCopy, ElapsedMs());
}

int64_t CRunnerConsole::ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_started)
        .count();
}

// Under the lock.
void CRunnerConsole::DrawNowAndThen() {
    // Draws at most once per kDrawInterval; events in between only change the state, so the line
    // can be up to 100 ms behind. m_lastDrawn starts at the clock's epoch, so the first event
    // draws at once.
    const auto now = std::chrono::steady_clock::now();
    if (m_pProgress != nullptr && now - m_lastDrawn >= kDrawInterval) {
        m_lastDrawn = now;
        DrawProgress();
    }
}

void CRunnerConsole::ClearProgress() {
    std::lock_guard lock(m_mutex);
    EraseProgress();
}

// Under the lock.
void CRunnerConsole::EraseProgress() {
    // Writes only when a line is shown, so a console with no progress line never dereferences
    // m_pProgress here.
    if (m_bProgressShown) {
        *m_pProgress << kEraseLine << std::flush;
        m_bProgressShown = false;
    }
}

// "<the whole run: files, bytes, time left>  <file, or the folder before the first file>",
// cut at the left to the terminal's width.
void CRunnerConsole::DrawProgress() {
    // m_strFile stays empty until the first copy, flush or verify, so the walk's folder is shown
    // until then.
    std::string strWhere = EscapeControlCharacters(m_strFile.empty() ? m_strFolder : m_strFile);
    const std::string strHead = m_totals.WholeRunText(ElapsedMs()) + "  ";
    // The progress line goes to standard error (see CommandExecutor.cpp).
    const int nWidth = m_terminal.TerminalWidth(STDERR_FILENO);
    // A width of 10 or less counts as 80; one column is kept free so the line never wraps.
    // Example: width 40, head 20 characters, place 30: room 39, 50 > 39, keep 39 - 20 - 3 = 16, so
    // "..." and the place's last 16 characters are shown.
    const size_t nRoom = static_cast<size_t>(nWidth > 10 ? nWidth : 80) - 1;
    if (strHead.size() + strWhere.size() > nRoom) {
        // When the head alone fills the room, nKeep is 0 and only "..." follows the head.
        const size_t nKeep = nRoom > strHead.size() + 3 ? nRoom - strHead.size() - 3 : 0;
        strWhere = "..." + strWhere.substr(strWhere.size() - nKeep);
    }
    *m_pProgress << kEraseLine << strHead << strWhere << std::flush;
    m_bProgressShown = true;
}
