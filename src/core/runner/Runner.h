// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a group without a window, for schedulers: the group list is read, the group's pairs
// (or one of them) run as StartAll and Start run them, the log goes to standard output (and
// a log file) with a header and a summary line for each pair and a total for the group, and
// the figures of the pairs that ran are saved back under the list's lock. Also lists the
// groups, and the replaced versions that a group's pairs keep.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "GroupListLocation.h"
#include "LocalServices.h"
#include "RunReport.h"
#include "SyncGroup.h"

struct CRunnerOptions {
    // Versions: what the pairs keep of the files their runs replaced; only reads. Check: the
    // pairs' destinations read back against their manifests. Restore: what a pair's backup
    // holds of some paths brought back.
    enum class Command { List, Run, Versions, Check, Restore };
    Command command = Command::Run;
    std::string strListFile = {};
    std::string strGroup = {};  // a group's name (the first of that name) or its number from 1
    int32_t nPair = 0;          // a pair's number from 1; 0: every pair of the group
    bool bDryRun = false;
    // Copy into a destination folder that is empty although an earlier run copied files
    // there (without it, that is an error: the folder may be an unmounted disk's mount point).
    bool bAllowEmptyDestination = false;
    // A mirror pair removes what its source lacks even where the source folder is empty, or
    // where that is more than half of the destination's files; nMaxRemove: it removes nothing
    // when that is more files than this (0: no limit of its own). The runner asks no one.
    bool bAllowEmptySource = false;
    bool bAllowMassRemove = false;
    uint64_t nMaxRemove = 0;
    // Every pair reads its copies back after the flush, as a pair with verify on does.
    bool bVerify = false;
    // A check reads only the files not read back equal in this many days (0: all).
    uint32_t nOlderThanDays = 0;
    // A check also compares each file with the source's current content.
    bool bAgainstSource = false;
    // Restore (and Versions, where given): paths below the pair's source or inside it; the
    // time whose copies are restored ("YYYY-MM-DD HH:MM[:SS]"; "": the current ones); the
    // folder that receives them ("": the source).
    std::vector<std::string> paths = {};
    std::string strAsOf = {};
    std::string strTo = {};
    // Only errors, warnings, the hint and the summary and total lines.
    bool bQuiet = false;
    // Also a line for each file a run leaves alone, with the reason.
    bool bVerbose = false;
    // The lines are also appended to this file, each with a time stamp; "" for none.
    std::string strLogFile = {};
    unsigned nThreads = 0;  // files worked on at once; 0: the engine's default
    // Days that the files a run replaces are kept; 0 keeps none.
    uint32_t nKeepVersionDays = kDefaultKeepVersionDays;
    // How long the save waits for another program that holds the list's lock.
    std::chrono::milliseconds lockWait = kGroupListLockWait;
};

// While an object of this class exists, SIGINT and SIGTERM stop the run as Cancel does
// and the command ends with kExitInterrupted; the outermost object installs the handlers
// and an inner one changes nothing. Made before anything else of a command, so that no
// moment of it (reading the list, the final save) is ended by the signal itself.
class CRunnerInterrupts {
public:
    explicit CRunnerInterrupts(ITerminal& terminal = LocalTerminal());
    ~CRunnerInterrupts();
    CRunnerInterrupts(const CRunnerInterrupts&) = delete;
    CRunnerInterrupts& operator=(const CRunnerInterrupts&) = delete;

private:
    ITerminal& m_terminal;
};

// Carries out one command. Log lines and listings go to out; messages to err; the progress
// line to pProgress (a terminal), when given, which out shares when bSameScreen. A run
// fills pReport, when given, with what it did, whatever its end.
int RunCommandLine(const CRunnerOptions& options, std::ostream& out, std::ostream& err,
                   std::ostream* pProgress, bool bSameScreen = false,
                   CServices services = LocalServices(), CRunReport* pReport = nullptr);
