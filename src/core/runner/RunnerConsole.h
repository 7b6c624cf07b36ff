// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of a run without a window: the log lines go to standard output, oldest first
// (with --quiet only errors, warnings and the report's own notable lines), and to the log
// file with a time stamp each; the progress window is one line on a terminal, rewritten in
// place, with the whole run's progress and the file under way. It also counts what each
// pair did, for the report.
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "CopyFocus.h"
#include "RunLogFile.h"
#include "RunObserver.h"
#include "RunReport.h"
#include "RunTotals.h"
#include "Terminal.h"

// Where the lines go besides standard output, and which of them.
struct CConsoleLines {
    bool bQuiet = false;
    CRunLogFile* pLog = nullptr;
    std::ostream* pErr = nullptr;  // where a failing log file is told
};

// What the console counted of one pair, from the engine's totals and its lines.
struct CPairCounts {
    uint64_t nFilesChecked = 0;
    uint64_t nFilesCopied = 0;
    uint64_t nBytesCopied = 0;
    uint64_t nWarningLines = 0;
    uint64_t nErrorLines = 0;
    std::vector<std::string> problems;  // the first kReportedProblems of them
};

class CRunnerConsole : public IRunObserver {
public:
    // pProgress: where the progress line goes (a terminal), or nullptr for none.
    // bSameScreen: the lines go to that terminal too, so the progress line makes way for
    // each of them. The terminal tells its width.
    CRunnerConsole(std::ostream& out, std::ostream* pProgress, bool bSameScreen,
                   ITerminal& terminal, CConsoleLines lines = {})
        : m_out(out),
          m_pProgress(pProgress),
          m_bSameScreen(bSameScreen),
          m_terminal(terminal),
          m_lines(lines) {}
    ~CRunnerConsole() override { ClearProgress(); }

    // A line as the log window would show it; control characters are escaped, so no name
    // can make one line look like two. Errors and warnings are counted by their kind.
    void OnLine(LineKind kind, const std::string& strLine) override;
    void OnFolder(const std::string& strSource, const std::string& strDestination) override;
    void OnPlanStarted() override;
    void OnPlanMade(uint64_t nFilesToCopy, uint64_t nBytesToCopy) override;
    void OnCopyStarted(uint64_t nCopy, const std::string& strSourceFolder,
                       const std::string& strDestinationFolder, const std::string& strDestination,
                       uint64_t nSize) override;
    void OnCopyProgress(uint64_t nCopy, uint64_t nDone, uint64_t nSize) override;
    void OnCopyEnded(uint64_t nCopy) override;
    void OnTotals(uint64_t nFilesChecked, uint64_t nFilesCopied, uint64_t nBytesCopied) override;
    void OnBytesDone(uint64_t nBytes) override;
    void OnFlushing() override;
    void OnVerifying(uint64_t nFilesDone, uint64_t nFiles, uint64_t nBytesDone,
                     uint64_t nBytes) override;

    // Takes the progress line away, for example before the program ends.
    void ClearProgress();

    // A line of the report itself (a header, a summary); bNotable: shown even when quiet.
    void ReportLine(const std::string& strLine, bool bNotable);
    // The counts start afresh for a pair; then what it did.
    void BeginPair();
    CPairCounts EndPair();

private:
    void WriteLine(const std::string& strLine, bool bNotable);
    void DrawNowAndThen();
    void DrawProgress();
    void EraseProgress();
    int64_t ElapsedMs() const;

    std::mutex m_mutex;
    std::ostream& m_out;
    std::ostream* m_pProgress;
    bool m_bSameScreen;
    ITerminal& m_terminal;
    CConsoleLines m_lines;
    CPairCounts m_pair;
    // What the progress line shows besides the totals: the file being copied, or the folder
    // the walk is in before the first copy.
    std::string m_strFolder;
    std::string m_strFile;
    CCopyFocus m_focus;
    CRunTotals m_totals;
    bool m_bProgressShown = false;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDrawn;
};
