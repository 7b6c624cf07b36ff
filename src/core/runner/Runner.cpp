// SPDX-License-Identifier: GPL-3.0-or-later
#include "Runner.h"

#include <atomic>
#include <ctime>
#include <optional>
#include <vector>

#include "BackupCheck.h"
#include "DisplayText.h"
#include "GroupListFile.h"
#include "GroupListLocation.h"
#include "GroupListMerge.h"
#include "PairHistory.h"
#include "PairSettings.h"
#include "Restore.h"
#include "RestoreCommand.h"
#include "RunLogFile.h"
#include "RunnerConsole.h"
#include "SyncGroup.h"
#include "Synchronize.h"
#include "VersionsListing.h"

namespace {

// SIGINT and SIGTERM stop the run as Cancel does. Both flags are lock-free atomics, which a
// signal handler may write.
std::atomic<bool> g_bInterrupted{false};
// Points at the cancel token of the pair, check or restore running now, and is null between them.
// The handler stores 1 through it, so the pointer must be cleared before that token goes out of
// scope.
std::atomic<std::atomic<int32_t>*> g_pCancel{nullptr};
// Counts nested CRunnerInterrupts objects, so only the outermost one installs and removes the
// handler.
int g_nInterruptsDepth = 0;  // objects of CRunnerInterrupts; the main thread's alone

// The signal handler does only atomic stores. It sets the sticky flag first, so code that starts
// after this signal sees it, and then cancels whatever token is current.
void OnInterrupt(int) {
    g_bInterrupted.store(true);
    if (std::atomic<int32_t>* pCancel = g_pCancel.load()) {
        pCancel->store(1);
    }
}

// A hang-up (a closed terminal) while the list is written takes effect once the file is in
// place; SIGINT and SIGTERM only set the flag anyway.
class DeferredHangup {
public:
    // Holds hang-ups for the object's lifetime; the destructor releases the hold, so a hang-up
    // that came meanwhile takes effect only then.
    explicit DeferredHangup(ITerminal& terminal) : m_terminal(terminal) {
        m_terminal.HoldHangup(true);
    }
    ~DeferredHangup() { m_terminal.HoldHangup(false); }
    DeferredHangup(const DeferredHangup&) = delete;
    DeferredHangup& operator=(const DeferredHangup&) = delete;

private:
    ITerminal& m_terminal;
};

// The first group of that name.
CSyncGroup* FindGroupByName(const CSyncGroupList& list, const std::string& strName) {
    // Scans in list order, so of several groups with the same name the earliest one is returned.
    for (CSyncGroup& group : list) {
        if (group.m_strName == strName) {
            return &group;
        }
    }
    return nullptr;
}

// The group of that name, or else of that number.
CSyncGroup* FindGroup(const CSyncGroupList& list, const std::string& strGroup) {
    // A name wins over a number: a group named "2" is found by its name before the number is tried
    // as the second group.
    if (CSyncGroup* pGroup = FindGroupByName(list, strGroup)) {
        return pGroup;
    }
    // Only strings of 1 to 9 digits are converted, so std::stoi cannot overflow. "3" gives index
    // 2, and "0" gives index -1, which is passed to GroupAtIndex as is.
    if (strGroup.empty() || strGroup.size() > 9 ||
        strGroup.find_first_not_of("0123456789") != std::string::npos) {
        return nullptr;
    }
    return GroupAtIndex(list, std::stoi(strGroup) - 1);
}

// One command of the runner, with where its output goes and the seams it works on.
class CCommandRun {
public:
    // Keeps references to the options and streams, so the caller must keep them alive while this
    // object is used.
    CCommandRun(const CRunnerOptions& options, std::ostream& out, std::ostream& err,
                std::ostream* pProgress, bool bSameScreen, CServices services)
        : m_options(options),
          m_out(out),
          m_err(err),
          m_pProgress(pProgress),
          m_bSameScreen(bSameScreen),
          m_services(services) {}

    void ListGroups(const CSyncGroupList& list) const;
    int RunGroup(CSyncGroup& group, int32_t nGroup, CRunLogFile* pLog, CRunReport& report) const;
    int ListVersions(CSyncGroup& group) const;
    int CheckBackups(CSyncGroup& group) const;
    int RestoreFiles(CSyncGroup& group) const;

private:
    // The pairs that --pair chose, or every pair; false, with the message, for no such pair.
    bool ChosenPairs(CSyncGroup& group, std::vector<CSyncPair*>& pairs) const;
    CPairReport RunPair(CSyncPair& pair, int32_t nPair, const std::string& strGroup, size_t nPairs,
                        CRunnerConsole& console) const;
    std::string DateText(uint32_t nTime) const;
    std::string OptionsText(const CSyncPair& pair) const;
    std::string FiguresText(const CSyncPair& pair) const;
    void PrintUnsavedFigures(const std::string& strGroup, const CSyncPair& pair,
                             CRunnerConsole& console) const;
    bool WriteBackRunPairs(const std::vector<const CSyncPair*>& ran,
                           std::vector<const CSyncPair*>& unsaved, CRunnerConsole& console) const;
    bool SaveRunPairs(const std::string& strGroup, const std::vector<const CSyncPair*>& ran,
                      CRunnerConsole& console) const;

    const CRunnerOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    std::ostream* m_pProgress;
    bool m_bSameScreen;
    CServices m_services;
};

}  // namespace

// Minute precision for list and summary text, unlike the seconds of DateTimeText; "" when the time
// cannot be made local.
std::string CCommandRun::DateText(uint32_t nTime) const {
    std::tm local{};
    char szText[32] = "";
    if (m_services.system.LocalTime(nTime, local)) {
        std::strftime(szText, sizeof szText, "%Y-%m-%d %H:%M", &local);
    }
    return szText;
}

// Joins the pair's enabled options with ", ". For example, sub-folders and mirror give
// "sub-folders, mirror", and a pair with none gives "no options". Any non-zero integer counts as
// set.
std::string CCommandRun::OptionsText(const CSyncPair& pair) const {
    std::string strText;
    const auto add = [&strText](const std::string& strOption) {
        strText += (strText.empty() ? "" : ", ") + strOption;
    };
    if (pair.m_bSubFolders != 0) {
        add("sub-folders");
    }
    if (pair.m_bCheckDestDate != 0) {
        add("check destination date");
    }
    if (pair.m_bOnlyNewer != 0) {
        add("only newer than " + DateText(pair.m_timeLastCopy));
    }
    if (pair.m_bOverwriteRHS != 0) {
        add("overwrite read-only");
    }
    if (pair.m_bBothWays != 0) {
        add("both ways");
    }
    if (pair.m_extras.bMirror) {
        add("mirror");
    }
    if (pair.m_extras.bVerify) {
        add("verify");
    }
    if (!pair.m_strExclude.empty()) {
        add("exclude \"" + pair.m_strExclude + "\"");
    }
    return strText.empty() ? "no options" : strText;
}

// Groups and pairs are numbered from 1, the same numbers that FindGroup and --pair accept.
void CCommandRun::ListGroups(const CSyncGroupList& list) const {
    int nGroup = 0;
    for (const CSyncGroup& group : list) {
        m_out << ++nGroup << ". " << EscapeControlCharacters(group.m_strName) << '\n';
        int nPair = 0;
        for (const CSyncPair& pair : group.m_listPairs) {
            m_out << "   " << ++nPair << ". " << EscapeControlCharacters(pair.m_strSource) << " -> "
                  << EscapeControlCharacters(pair.m_strDestination) << "\n      "
                  << EscapeControlCharacters(OptionsText(pair)) << '\n';
            // A zero last-copy time means the pair has never copied, so the line is left out.
            if (pair.m_timeLastCopy != 0) {
                m_out << "      last copy " << DateText(pair.m_timeLastCopy) << '\n';
            }
            if (CopiesEverything(pair)) {
                m_out << "      " << kCopiesEverythingHint << '\n';
            }
        }
        if (nPair == 0) {
            m_out << "   (no pairs)\n";
        }
    }
}

// One line of the figures a run stores in the pair. The removed, moved and verified parts appear
// only when their option is on or their count is non-zero, so plain pairs get a short line.
std::string CCommandRun::FiguresText(const CSyncPair& pair) const {
    std::string strText =
        "last copy " + (pair.m_timeLastCopy != 0 ? DateText(pair.m_timeLastCopy) : "none") +
        ", found " + CountOf(pair.m_nFilesFound, "file", "files") + " in " +
        CountOf(pair.m_nDirectories, "folder", "folders") + ", copied " +
        CountOf(pair.m_nFilesCopied, "file", "files") + " (" +
        CountOf(pair.m_dwBytesCopied, "byte", "bytes") + ") in " +
        std::to_string(pair.m_dwElapsedMs) + " ms, " + std::to_string(pair.m_nErrors) +
        (pair.m_nErrors == 1 ? " error" : " errors");
    if (pair.m_nLastError != 0) {
        strText += ", last error " + std::to_string(pair.m_nLastError);
    }
    if (pair.m_extras.bMirror || pair.m_extras.nRemoved != 0 || pair.m_extras.nMoved != 0) {
        strText += ", removed " + std::to_string(pair.m_extras.nRemoved) + ", moved " +
                   std::to_string(pair.m_extras.nMoved);
    }
    if (pair.m_extras.bVerify || pair.m_extras.nVerified != 0) {
        strText += ", verified " + std::to_string(pair.m_extras.nVerified);
    }
    return strText;
}

// The figures that did not reach the list, so that they are not lost from view.
void CCommandRun::PrintUnsavedFigures(const std::string& strGroup, const CSyncPair& pair,
                                      CRunnerConsole& console) const {
    // The pair number comes from where the pair was read in the list (m_origin), plus one to count
    // from 1.
    console.ReportLine("Not saved: group \"" + strGroup + "\", pair " +
                           std::to_string(pair.m_origin.nPair + 1) + ", " + pair.m_strSource +
                           " -> " + pair.m_strDestination + ": " + FiguresText(pair),
                       true);
}

// Reads the list again under its lock and writes back the date and figures of the pairs
// that ran, each found where it was read and checked by its folders, so that whatever else
// changed in the list meanwhile (an exclude text edited in the window included) stays. The
// pairs it could not find again go into unsaved.
bool CCommandRun::WriteBackRunPairs(const std::vector<const CSyncPair*>& ran,
                                    std::vector<const CSyncPair*>& unsaved,
                                    CRunnerConsole& console) const {
    const std::string& strPath = m_options.strListFile;
    // An optional, so the lock can be built a second time: first with no wait at all, and only if
    // that fails, after telling the user, with the configured wait.
    std::optional<CGroupListLock> lock;
    lock.emplace(strPath, std::chrono::milliseconds(0), m_services.files);
    if (lock->TimedOut()) {
        m_err << "folvex: waiting for another folvex to finish with " << strPath << '\n';
        lock.emplace(strPath, m_options.lockWait, m_services.files);
    }
    // Still timed out after the full wait. This goes through the console, not only to err, so it
    // reaches the report and the log.
    if (lock->TimedOut()) {
        console.ReportLine("ERROR: The group list is locked by another folvex:" + strPath, true);
        return false;
    }
    // Not timed out, yet not locked, means the lock itself failed; its error text says why.
    if (!lock->Locked()) {
        m_err << "folvex: figures not saved: " << lock->Error() << '\n';
        return false;
    }
    CSyncGroupList current;
    // The list is read again under the lock, so edits made since the run started are kept;
    // anything short of a whole load saves nothing.
    if (LoadGroupListFile(strPath, current, {}, nullptr, m_services.files) != LoadOutcome::Loaded) {
        m_err << "folvex: figures not saved: " << strPath << " can no longer be read whole\n";
        return false;
    }
    // Passed to FindPairAgain so that two pairs that ran with the same folders are not both
    // matched to one entry of the reread list.
    std::vector<const CSyncPair*> taken;
    for (const CSyncPair* pRan : ran) {
        CSyncPair* pFound = FindPairAgain(current, pRan->m_origin, pRan->m_strSource,
                                          pRan->m_strDestination, taken);
        if (pFound == nullptr) {
            m_err << "folvex: the pair " << EscapeControlCharacters(pRan->m_strSource) << " -> "
                  << EscapeControlCharacters(pRan->m_strDestination)
                  << " is no longer in the list; its figures are not saved\n";
            unsaved.push_back(pRan);
            continue;
        }
        taken.push_back(pFound);
        CopyRunFigures(*pRan, *pFound);
    }
    std::string strError;
    // When no pair was found, nothing is written and true is returned; every pair is then in
    // unsaved.
    if (!taken.empty() && !SaveGroupList(strPath, current, strError, m_services.files)) {
        m_err << "folvex: figures not saved: " << strError << '\n';
        return false;
    }
    return true;
}

// Saves the pairs that ran and prints the figures of those it could not save.
bool CCommandRun::SaveRunPairs(const std::string& strGroup,
                               const std::vector<const CSyncPair*>& ran,
                               CRunnerConsole& console) const {
    std::vector<const CSyncPair*> unsaved;
    bool bSaved = false;
    {
        // The block limits the hang-up hold to the writing of the list; the figures are printed
        // after it is released.
        const DeferredHangup deferred(m_services.terminal);
        bSaved = WriteBackRunPairs(ran, unsaved, console);
    }
    // If the write failed, every pair that ran is printed; otherwise only those that were no
    // longer in the list.
    for (const CSyncPair* pPair : bSaved ? unsaved : ran) {
        PrintUnsavedFigures(strGroup, *pPair, console);
    }
    return bSaved && unsaved.empty();
}

// One pair, between its header line and its summary line.
CPairReport CCommandRun::RunPair(CSyncPair& pair, int32_t nPair, const std::string& strGroup,
                                 size_t nPairs, CRunnerConsole& console) const {
    CPairReport report;
    report.nPair = nPair;
    report.strSource = pair.m_strSource;
    report.strDestination = pair.m_strDestination;
    report.strOptions = OptionsText(pair);
    report.bCopiesEverything = CopiesEverything(pair);
    report.bMirror = pair.m_extras.bMirror;
    // A dry run reads nothing back.
    report.bVerify = !m_options.bDryRun && (pair.m_extras.bVerify || m_options.bVerify);
    report.timeStarted = m_services.system.Now();
    console.ReportLine(PairHeaderLine(DateTimeText(m_services.system, report.timeStarted), strGroup,
                                      nPairs, report),
                       false);
    if (report.bCopiesEverything) {
        // Named, since --quiet leaves out the header it follows.
        console.ReportLine(
            strGroup + ", pair " + std::to_string(nPair) + ": " + kCopiesEverythingHint, true);
    }
    console.BeginPair();
    // A steady clock measures the pair's elapsed time, so a change of the wall clock during the
    // run does not skew it.
    const auto started = std::chrono::steady_clock::now();
    // The handler is shown the pair's cancel request before the flag is looked at: a signal
    // at any moment either reaches the request or is seen here.
    CancelToken cancel{0};
    // The token is published before the flag is read. A signal before the store sets the flag,
    // which is seen here; a signal after it reaches the token.
    g_pCancel.store(&cancel);
    if (g_bInterrupted.load()) {
        cancel.store(1);
    }
    RunContext context{m_services.tree, m_services.system, console, cancel,
                       RunOptions{.nThreads = m_options.nThreads,
                                  .bDryRun = m_options.bDryRun,
                                  .nKeepVersionDays = m_options.nKeepVersionDays,
                                  .bTellSkips = m_options.bVerbose,
                                  .bAllowEmptyDestination = m_options.bAllowEmptyDestination,
                                  .bAllowEmptySource = m_options.bAllowEmptySource,
                                  .bAllowMassRemove = m_options.bAllowMassRemove,
                                  .nMaxRemove = m_options.nMaxRemove,
                                  .bVerify = m_options.bVerify}};
    // The engine's outcome is written into the pair; these figures are the ones SaveRunPairs later
    // writes back.
    ApplyOutcome(pair, ::RunPair(SettingsOf(pair), FiguresOf(pair), context));
    // Cleared while the token is still in scope, so the handler never stores through a pointer to
    // a destroyed object.
    g_pCancel.store(nullptr);

    const CPairCounts counts = console.EndPair();
    CRunFigures& figures = report.figures;
    figures.nFilesChecked = counts.nFilesChecked;
    figures.nFilesCopied = counts.nFilesCopied;
    figures.nBytesCopied = counts.nBytesCopied;
    figures.nKeptVersions = pair.m_nKeptVersions;
    figures.nRemoved = pair.m_extras.nRemoved;
    figures.nMoved = pair.m_extras.nMoved;
    figures.nVerified = pair.m_extras.nVerified;
    figures.nElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    // The engine counts a warning, and a cancel, as an error too; what it counted beyond the
    // lines seen is an error all the same.
    const bool bCancelled = cancel.load() != 0;
    // A negative engine count is taken as zero.
    const uint64_t nCounted = pair.m_nErrors > 0 ? static_cast<uint64_t>(pair.m_nErrors) : 0;
    // Warning lines and a cancel are taken away from the engine's count. Example: engine 5, 2
    // warning lines, cancelled gives 5 - 3 = 2 errors, or more if more error lines were seen;
    // engine 2 against 3 gives 0, not an underflow.
    const uint64_t nNotErrors = counts.nWarningLines + (bCancelled ? 1 : 0);
    figures.nWarnings = counts.nWarningLines;
    figures.nErrors =
        std::max(counts.nErrorLines, nCounted > nNotErrors ? nCounted - nNotErrors : 0);
    // Precedence: a cancel outranks errors, errors outrank warnings.
    report.result = bCancelled              ? RunResult::Interrupted
                    : figures.nErrors > 0   ? RunResult::Errors
                    : figures.nWarnings > 0 ? RunResult::Warnings
                                            : RunResult::Clean;
    report.problems = counts.problems;
    console.ReportLine(PairSummaryLine(strGroup, report, m_options.bDryRun), true);
    return report;
}

// Starts from every pair. A --pair number from 1 to the count narrows it to that one pair; any
// other non-zero number is a usage error.
bool CCommandRun::ChosenPairs(CSyncGroup& group, std::vector<CSyncPair*>& pairs) const {
    for (CSyncPair& pair : group.m_listPairs) {
        pairs.push_back(&pair);
    }
    if (m_options.nPair != 0) {
        if (m_options.nPair < 0 || static_cast<size_t>(m_options.nPair) > pairs.size()) {
            m_err << "folvex: the group \"" << EscapeControlCharacters(group.m_strName)
                  << "\" has no pair " << m_options.nPair << " (it has " << pairs.size() << ")\n";
            return false;
        }
        pairs = {pairs[static_cast<size_t>(m_options.nPair) - 1]};
    }
    return true;
}

// Each chosen pair's destination against its manifest: 0 when every file read back as it
// was put there, 1 for anything rotten, changed or missing (or a manifest that cannot be
// read), 130 when interrupted.
int CCommandRun::CheckBackups(CSyncGroup& group) const {
    std::vector<CSyncPair*> pairs;
    if (!ChosenPairs(group, pairs)) {
        return kExitUsage;
    }
    int nStatus = kExitClean;
    // The header number starts at the chosen pair's number, so a single --pair 3 prints "Pair 3".
    int nPair = m_options.nPair != 0 ? m_options.nPair : 1;
    for (const CSyncPair* pPair : pairs) {
        // As for a run: a signal at any moment reaches the request or is seen here.
        CancelToken cancel{0};
        g_pCancel.store(&cancel);
        // An interrupt stops before the next pair is checked, and the function then returns the
        // interrupted status.
        if (g_bInterrupted.load()) {
            break;
        }
        m_out << "Pair " << nPair++ << ": " << pPair->m_strDestination << "\n";
        const CBackupCheckFigures figures =
            CheckBackup({.strDestination = pPair->m_strDestination,
                         .strSource = m_options.bAgainstSource ? pPair->m_strSource : "",
                         .nOlderThanDays = m_options.nOlderThanDays,
                         .bListUnknown = m_options.bVerbose},
                        m_services.tree, m_services.system, cancel, m_out);
        g_pCancel.store(nullptr);
        // A pair that is not clean sets status 1, but the remaining pairs are still checked.
        if (!figures.Clean()) {
            nStatus = kExitErrors;
        }
    }
    return g_bInterrupted.load() ? kExitInterrupted : nStatus;
}

// What the chosen pair's backup holds of the paths, brought back into its source or another
// folder: 0 when everything was restored, 1 on any error, 2 for paths outside the source,
// 130 when interrupted.
int CCommandRun::RestoreFiles(CSyncGroup& group) const {
    std::vector<CSyncPair*> pairs;
    if (!ChosenPairs(group, pairs)) {
        return kExitUsage;
    }
    // Only the count is tested, so a group that holds a single pair needs no --pair.
    if (pairs.size() != 1) {
        m_err << "folvex: --restore needs --pair\n";
        return kExitUsage;
    }
    const CSyncPair& pair = *pairs.front();
    CRestoreRequest request{.strSource = pair.m_strSource,
                            .strDestination = pair.m_strDestination,
                            .paths = {},
                            .strAsOf = {},
                            .strTo = m_options.strTo,
                            .bDryRun = m_options.bDryRun};
    // Every path is made plain before anything is restored; the first one that leads out of the
    // source ends the command with a usage error.
    for (const std::string& strGiven : m_options.paths) {
        std::string strBelow;
        std::string strWhy;
        if (!PathBelowSource(pair.m_strSource, strGiven, strBelow, strWhy)) {
            m_err << "folvex: " << EscapeControlCharacters(strWhy) << "\n";
            return kExitUsage;
        }
        request.paths.push_back(strBelow);
    }
    // --as-of is turned into stamp form; text that cannot be read that way is a usage error.
    if (!m_options.strAsOf.empty()) {
        const std::optional<std::string> stamp = StampOfDateText(m_options.strAsOf);
        if (!stamp) {
            m_err << "folvex: --as-of takes a local date and time, \"YYYY-MM-DD HH:MM[:SS]\"\n";
            return kExitUsage;
        }
        request.strAsOf = *stamp;
    }
    CancelToken cancel{0};
    g_pCancel.store(&cancel);
    const CRestoreFigures figures =
        Restore(request, m_services.tree, m_services.system, cancel, m_out);
    g_pCancel.store(nullptr);
    // An interrupt outranks errors in the exit status.
    return g_bInterrupted.load()  ? kExitInterrupted
           : figures.nErrors != 0 ? kExitErrors
                                  : kExitClean;
}

int CCommandRun::ListVersions(CSyncGroup& group) const {
    std::vector<CSyncPair*> pairs;
    if (!ChosenPairs(group, pairs)) {
        return kExitUsage;
    }
    if (!m_options.paths.empty()) {
        // File first: every copy the pair's backup holds of the path.
        std::string strBelow;
        std::string strWhy;
        // With paths, only the first path is listed, and only for exactly one pair.
        if (pairs.size() != 1 || !PathBelowSource(pairs.front()->m_strSource,
                                                  m_options.paths.front(), strBelow, strWhy)) {
            m_err << "folvex: "
                  << EscapeControlCharacters(
                         pairs.size() != 1 ? "--versions with a path needs --pair" : strWhy)
                  << "\n";
            return kExitUsage;
        }
        return PrintHeldCopies(*pairs.front(), strBelow, m_services.tree, m_services.system, m_out)
                   ? kExitClean
                   : kExitErrors;
    }
    int nStatus = kExitClean;
    int nPair = m_options.nPair != 0 ? m_options.nPair : 1;
    // Each pair is listed even after an earlier one failed; any failure makes the status 1.
    for (const CSyncPair* pPair : pairs) {
        if (!PrintPairVersions(nPair++, *pPair, m_out, m_services.tree)) {
            nStatus = kExitErrors;
        }
    }
    if (pairs.empty()) {
        m_out << "(no pairs)\n";
    }
    return nStatus;
}

int CCommandRun::RunGroup(CSyncGroup& group, int32_t nGroup, CRunLogFile* pLog,
                          CRunReport& report) const {
    std::vector<CSyncPair*> pairs;
    if (!ChosenPairs(group, pairs)) {
        return kExitUsage;
    }
    // The group's full pair count, not the number chosen, goes into the header lines.
    const auto nPairs = static_cast<size_t>(group.m_listPairs.GetCount());
    const int32_t nFirst = m_options.nPair != 0 ? m_options.nPair : 1;
    report.strGroup = group.m_strName;
    report.nGroup = nGroup;
    report.bDryRun = m_options.bDryRun;
    report.timeStarted = m_services.system.Now();
    std::vector<const CSyncPair*> ran;
    CRunnerConsole console(m_out, m_pProgress, m_bSameScreen, m_services.terminal,
                           {.bQuiet = m_options.bQuiet, .pLog = pLog, .pErr = &m_err});
    // The flag is checked before each pair, so an interrupt stops the loop after the pair that was
    // running, and that pair is cancelled through its token.
    for (size_t i = 0; i < pairs.size() && !g_bInterrupted.load(); ++i) {
        report.pairs.push_back(
            RunPair(*pairs[i], nFirst + static_cast<int32_t>(i), group.m_strName, nPairs, console));
        report.totals.Add(report.pairs.back().figures);
        // The interrupted pair is kept in ran too, so its figures are still saved.
        ran.push_back(pairs[i]);
        // A separator goes between pairs only when the whole group runs.
        if (m_options.nPair == 0) {
            console.OnLine(LineKind::Note, kPairSeparatorLine);
        }
    }
    // A dry run saves nothing. A failed or partial save makes the group result Errors.
    if (!m_options.bDryRun && !ran.empty() && !SaveRunPairs(group.m_strName, ran, console)) {
        report.bNotSaved = true;
    }
    report.timeEnded = m_services.system.Now();
    const CRunFigures& totals = report.totals;
    report.result = g_bInterrupted.load()                    ? RunResult::Interrupted
                    : totals.nErrors > 0 || report.bNotSaved ? RunResult::Errors
                    : totals.nWarnings > 0                   ? RunResult::Warnings
                                                             : RunResult::Clean;
    console.ReportLine(GroupTotalLine(report), true);
    // Interrupted leaves the switch and falls through to the interrupted exit status below.
    switch (report.result) {
        case RunResult::Clean:
            return kExitClean;
        case RunResult::Warnings:
            return kExitWarnings;
        case RunResult::Errors:
            return kExitErrors;
        case RunResult::Interrupted:
            break;
    }
    return kExitInterrupted;
}

// Only the outermost object clears any earlier interrupt and installs the handler; nested ones
// only count.
CRunnerInterrupts::CRunnerInterrupts(ITerminal& terminal) : m_terminal(terminal) {
    if (g_nInterruptsDepth++ > 0) {
        return;
    }
    g_bInterrupted.store(false);
    m_terminal.SetInterruptHandler(OnInterrupt);
}

// The last object clears g_pCancel before removing the handler, so no stale token is left behind.
CRunnerInterrupts::~CRunnerInterrupts() {
    if (--g_nInterruptsDepth > 0) {
        return;
    }
    g_pCancel.store(nullptr);
    m_terminal.SetInterruptHandler(nullptr);
}

int RunCommandLine(const CRunnerOptions& options, std::ostream& out, std::ostream& err,
                   std::ostream* pProgress, bool bSameScreen, CServices services,
                   CRunReport* pReport) {
    // Built first, so a signal during the loading below is already caught and checked afterwards.
    const CRunnerInterrupts interrupts(services.terminal);  // first of all
    const CCommandRun command(options, out, err, pProgress, bSameScreen, services);
    // The log is opened before anything else: one that cannot be written ends the command
    // at once, rather than a scheduled run going unlogged. Its missing folders are made
    // first, as mkdir -p would, so that the check of the list's own files sees the path as
    // it will be opened.
    CRunLogFile log(services.files, services.system);
    std::string strLogError;
    // The log's folders are made before the check below, so that check sees the path as it will be
    // opened.
    if (!options.strLogFile.empty() &&
        !services.files.MakeFolders(FolderOf(options.strLogFile), strLogError)) {
        err << "folvex: cannot open the log file " << EscapeControlCharacters(options.strLogFile)
            << ": " << EscapeControlCharacters(strLogError) << '\n';
        return kExitErrors;
    }
    // A log path that is one of the list's own files is refused as a usage error before anything
    // is opened.
    if (!options.strLogFile.empty() &&
        CheckOutputFile(options.strLogFile, options.strListFile, false, strLogError,
                        services.files) == OutputFileCheck::OwnFile) {
        err << "folvex: the log file " << EscapeControlCharacters(options.strLogFile) << ' '
            << EscapeControlCharacters(strLogError) << "; give the log another file\n";
        return kExitUsage;
    }
    if (!options.strLogFile.empty() && !log.Open(options.strLogFile, strLogError)) {
        err << "folvex: " << EscapeControlCharacters(strLogError) << '\n';
        return kExitErrors;
    }
    // Sends a message to err and to the log. WriteLine does nothing when no log is open, and its
    // error is left alone here.
    const auto tell = [&err, &log](const std::string& strLine) {
        const std::string strShown = "folvex: " + EscapeControlCharacters(strLine);
        err << strShown << '\n';
        std::string strError;
        log.WriteLine(strShown, strError);
    };
    CSyncGroupList list;
    // Messages from loading are split on newlines and told one line each: "a\nb" gives two lines,
    // and a trailing "\n" gives a final empty one.
    const LoadOutcome outcome = LoadGroupListFile(
        options.strListFile, list,
        [&tell](const std::string& strMessage) {
            // A line each, so that a message of several lines reads as one.
            size_t nStart = 0;
            for (size_t nEnd; (nEnd = strMessage.find('\n', nStart)) != std::string::npos;
                 nStart = nEnd + 1) {
                tell(strMessage.substr(nStart, nEnd - nStart));
            }
            tell(strMessage.substr(nStart));
        },
        nullptr, services.files);
    if (outcome != LoadOutcome::Loaded) {
        tell("cannot read the group list " + options.strListFile);
        return kExitUsage;
    }
    // An interrupt during loading ends the command before it does anything.
    if (g_bInterrupted.load()) {
        return kExitInterrupted;
    }
    // --list needs no group, so it is handled before the group is looked up.
    if (options.command == CRunnerOptions::Command::List) {
        command.ListGroups(list);
        return kExitClean;
    }
    CSyncGroup* pGroup = FindGroup(list, options.strGroup);
    if (pGroup == nullptr) {
        tell("no group \"" + options.strGroup + "\" in " + options.strListFile +
             " (folvex --list shows the groups)");
        return kExitUsage;
    }
    if (options.command == CRunnerOptions::Command::Versions) {
        return command.ListVersions(*pGroup);
    }
    if (options.command == CRunnerOptions::Command::Check) {
        return command.CheckBackups(*pGroup);
    }
    if (options.command == CRunnerOptions::Command::Restore) {
        return command.RestoreFiles(*pGroup);
    }
    // The figures are saved where no other user's link leads: known now, not after the run.
    CFileLocation where;
    std::string strWhy;
    // Checked before any pair runs, so a run whose figures could not be saved never starts. A dry
    // run saves nothing and skips this.
    if (!options.bDryRun && !services.files.LocateFile(options.strListFile, where, strWhy)) {
        tell("cannot save the figures to " + options.strListFile + ": " + strWhy +
             "; nothing was run");
        return kExitErrors;
    }
    // The group's number, counted from 1, is found by comparing addresses.
    int32_t nGroup = 1;
    for (const CSyncGroup& group : list) {
        if (&group == pGroup) {
            break;
        }
        ++nGroup;
    }
    CRunReport report;
    int nStatus = command.RunGroup(*pGroup, nGroup, log.IsOpen() ? &log : nullptr, report);
    // A log that lacks lines is no clean run for a scheduler; the reason went to err.
    if (log.Failed() && (nStatus == kExitClean || nStatus == kExitWarnings)) {
        nStatus = kExitErrors;
    }
    report.nExitStatus = nStatus;
    // The report is moved out only when the caller asked for it.
    if (pReport != nullptr) {
        *pReport = std::move(report);
    }
    return nStatus;
}
