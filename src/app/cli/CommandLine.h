// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line as data: `folvex` starts the window, `folvex --run GROUP`,
// `--list`, `--versions`, `--export` and `--import` work without one. The arguments go in;
// the command with its options, or a usage error with its text, comes out. Nothing here
// writes, reads a file or asks the system anything; CommandExecutor carries the command out.
#pragma once

#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A command of the command line, as given.
struct CCommandLine {
    enum class Command { Help, Version, List, Run, Versions, Check, Restore, Export, Import };
    Command command = Command::Help;
    std::optional<std::string> listFile = {};  // --list-file; without it, the default list
    std::string strGroup = {};  // --run's, --versions' or --check's group: a name or a number
    int32_t nPair = 0;          // --pair; 0: every pair of the group
    bool bDryRun = false;
    bool bAllowEmptyDestination = false;
    bool bAllowEmptySource = false;         // a mirror removes even when its source folder is empty
    bool bAllowMassRemove = false;          // a mirror removes even more than half the destination
    uint64_t nMaxRemove = 0;                // --max-remove; 0: no limit of its own
    bool bVerify = false;                   // every pair reads its copies back
    uint32_t nOlderThanDays = 0;            // --older-than; 0: a check reads every file
    bool bAgainstSource = false;            // --against-source
    std::vector<std::string> paths = {};    // --restore's paths; --versions' path
    std::string strAsOf = {};               // --as-of, as given
    std::string strTo = {};                 // --to
    unsigned nThreads = 0;                  // --threads; 0: the engine's default
    std::optional<uint32_t> keepDays = {};  // --keep-days; without it, the days of the settings
    bool bQuiet = false;
    bool bVerbose = false;
    std::string strLogFile = {};  // "" for none
    std::string strJson = {};     // "" for none, "-" for standard output
    bool bNotify = false;
    std::string strTextFile = {};  // --export's file ("" or "-": standard output), --import's

    bool operator==(const CCommandLine&) const = default;
};

// A misuse of the command line: the text said after "folvex: ".
struct CUsageError {
    std::string strText = {};

    bool operator==(const CUsageError&) const = default;
};

// Whether the arguments ask for the command line rather than the window. The choice is made
// before any window object exists, so that the command line needs no display.
bool WantsCommandLine(int argc, char** argv);

// The command line's arguments (the program's name first), with Qt's window options among
// them refused.
std::variant<CCommandLine, CUsageError> ParseCommandLine(const QStringList& arguments);

// What --help prints before the files in use: the usage, every option and the exit
// statuses. Asks the running application for the program's name.
std::string CommandLineHelp();

// The window's own arguments (--list-file PATH; Qt's window options are Qt's): the list file
// given, if any.
std::variant<std::optional<std::string>, CUsageError> ParseWindowCommandLine(
    const QStringList& arguments);
