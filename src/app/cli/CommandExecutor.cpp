// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandExecutor.h"

#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <variant>

#include "DesktopNotice.h"
#include "DisplayText.h"
#include "GroupListLocation.h"
#include "GroupListText.h"
#include "LocalServices.h"
#include "PosixHandles.h"
#include "RunReportJson.h"
#include "Runner.h"
#include "SettingsFile.h"

namespace {

// Turns a parsed command into work: help and version text are printed at once, export and import
// of the group list go to their own routines, and the other five commands become runner options
// that RunAndReport runs. Before such a run, a JSON report path other than standard output is
// checked by CheckReportFile, so a bad path fails before the work rather than after it.
// RunFromCommandLine parses the arguments inside a Qt core application and maps a usage error to
// kExitUsage. ParseWindowArguments gives the window the same default list path, which is derived
// from the executable's own path.
std::string DefaultListPath() {
    return DefaultGroupListPath(QCoreApplication::applicationFilePath().toStdString());
}

// Every usage error ends the same way: the parser's message on standard error, a pointer to
// --help, and kExitUsage as the status.
int UsageError(const std::string& strError) {
    std::cerr << "folvex: " << strError << "\nTry 'folvex --help' for more information.\n";
    return kExitUsage;
}

const char* const kReportProblems =
    "Report problems at https://folvex.example.org (see also /usr/share/doc/folvex).\n";

const char* const kVersionText =
    "folvex " FOLVEX_VERSION
    "\nCopyright (C) 2026 Folvex developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The JSON report's file is checked now, not after a long run: its folders made where
// missing, as mkdir -p would, no link of another user on the way, none of the list's own
// files, a folder that takes new files. The exit status for a file that will not do, or
// kExitClean.
int CheckReportFile(const std::string& strJson, const std::string& strListFile) {
    // Filled in by MakeFolders or CheckOutputFile with the reason that is shown after the path.
    std::string strWhy;
    // First, so that the check below sees the path as it will be written.
    if (!LocalUserFiles().MakeFolders(FolderOf(strJson), strWhy)) {
        std::cerr << "folvex: cannot write the JSON report " << EscapeControlCharacters(strJson)
                  << ": " << EscapeControlCharacters(strWhy) << '\n';
        return kExitErrors;
    }
    // OwnFile is the caller's mistake, so it gives kExitUsage because another path would do.
    // Unreachable and NotAFile are failures of the file system and give kExitErrors.
    switch (CheckOutputFile(strJson, strListFile, true, strWhy)) {
        case OutputFileCheck::OwnFile:
            std::cerr << "folvex: the JSON report " << EscapeControlCharacters(strJson) << ' '
                      << EscapeControlCharacters(strWhy) << "; give the report another file\n";
            return kExitUsage;
        case OutputFileCheck::Unreachable:
        case OutputFileCheck::NotAFile:
            std::cerr << "folvex: cannot write the JSON report " << EscapeControlCharacters(strJson)
                      << ": " << EscapeControlCharacters(strWhy) << '\n';
            return kExitErrors;
        case OutputFileCheck::Fine:
            break;
    }
    return kExitClean;
}

// Runs the command, then writes its JSON report and sends its notification as asked. With
// the JSON on standard output, the lines go to standard error.
int RunAndReport(const CRunnerOptions& options, const std::string& strJson, bool bNotify) {
    // With "-" the JSON takes standard output alone, so the readable log moves to standard error
    // and cannot mix into the document.
    const bool bJsonOut = strJson == "-";
    std::ostream& out = bJsonOut ? std::cerr : std::cout;
    // The runner gets standard error as its third stream only when that is a terminal. The flag
    // after it also needs the log's own stream at a terminal: that stream is standard error when
    // the JSON holds standard output, and standard output otherwise.
    const bool bTerminal = LocalTerminal().IsTerminal(STDERR_FILENO);
    CRunReport report;
    int nStatus =
        RunCommandLine(options, out, std::cerr, bTerminal ? &std::cerr : nullptr,
                       bTerminal && (bJsonOut || LocalTerminal().IsTerminal(STDOUT_FILENO)),
                       LocalServices(), &report);
    // A report whose nGroup is still 0 holds nothing from a run. In that case neither JSON nor a
    // notice is produced, and the runner's status is returned unchanged.
    if (report.nGroup == 0) {
        return nStatus;  // nothing ran
    }
    std::string strError;
    // An empty strJson means no --json was given. A failed write raises only a clean or
    // warnings-only status to kExitErrors, so warnings (3) become errors (1). Any other status,
    // such as an interrupt, is kept as it is.
    if (!strJson.empty() && !WriteRunReportJson(report, strJson, strError)) {
        std::cerr << "folvex: the JSON report was not written: " << strError << '\n';
        if (nStatus == kExitClean || nStatus == kExitWarnings) {
            nStatus = kExitErrors;
        }
    }
    if (bNotify) {
        NotifyDesktop(report, options.strLogFile);
    }
    return nStatus;
}

// The runner's options for --list, --run or --versions.
CRunnerOptions RunnerOptionsOf(const CCommandLine& command, const std::string& strListFile) {
    using Command = CCommandLine::Command;
    // Maps the parser's command onto the runner's own enum. Every case other than List, Run, Check
    // and Restore falls to Versions, and ExecuteCommand calls this only for those five commands.
    CRunnerOptions options{
        .command = command.command == Command::List      ? CRunnerOptions::Command::List
                   : command.command == Command::Run     ? CRunnerOptions::Command::Run
                   : command.command == Command::Check   ? CRunnerOptions::Command::Check
                   : command.command == Command::Restore ? CRunnerOptions::Command::Restore
                                                         : CRunnerOptions::Command::Versions,
        .strListFile = strListFile,
        .strGroup = command.strGroup,
        .nPair = command.nPair,
        .bDryRun = command.bDryRun,
        .bAllowEmptyDestination = command.bAllowEmptyDestination,
        .bAllowEmptySource = command.bAllowEmptySource,
        .bAllowMassRemove = command.bAllowMassRemove,
        .nMaxRemove = command.nMaxRemove,
        .bVerify = command.bVerify,
        .nOlderThanDays = command.nOlderThanDays,
        .bAgainstSource = command.bAgainstSource,
        .paths = command.paths,
        .strAsOf = command.strAsOf,
        .strTo = command.strTo,
        .bQuiet = command.bQuiet,
        .bVerbose = command.bVerbose,
        .strLogFile = command.strLogFile,
        .nThreads = command.nThreads};
    // An explicit --keep-days wins. Without it, only a run reads the settings beside the list, so
    // the other commands keep CRunnerOptions' default. Each line of a settings problem is printed
    // with the program's prefix, and the days those settings give are used anyway.
    if (command.keepDays) {
        options.nKeepVersionDays = *command.keepDays;
    } else if (command.command == Command::Run) {
        const CSettings settings = ReadSettings(SettingsPathBeside(strListFile));
        if (!settings.strProblem.isEmpty()) {
            for (const QString& strLine : settings.strProblem.split(QLatin1Char('\n'))) {
                std::cerr << "folvex: " << strLine.toStdString() << '\n';
            }
        }
        options.nKeepVersionDays = settings.nKeepVersionDays;
    }
    return options;
}

}  // namespace

int ExecuteCommand(const CCommandLine& command) {
    // Resolved once, so help, export, import and the runs all see the same list path.
    const std::string strListFile = command.listFile ? *command.listFile : DefaultListPath();
    switch (command.command) {
        case CCommandLine::Command::Help:
            // Help also shows the resolved list path and the settings path beside it, so a user
            // sees which files a command would use.
            std::cout << CommandLineHelp() << "Group list: " << strListFile
                      << "\nSettings:   " << SettingsPathBeside(strListFile) << '\n'
                      << kReportProblems;
            return kExitClean;
        case CCommandLine::Command::Version:
            std::cout << kVersionText;
            return kExitClean;
        case CCommandLine::Command::Export:
        case CCommandLine::Command::Import:
            // Ctrl+C ends a wait for the lock or for standard input at once; nothing is
            // written before then, and the import holds the signals back while it writes.
            LocalTerminal().SetInterruptHandler(nullptr);
            if (command.command == CCommandLine::Command::Import) {
                return ImportGroupList(strListFile, command.strTextFile, std::cin, std::cout,
                                       std::cerr);
            }
            return ExportGroupList(strListFile, command.strTextFile, std::cout, std::cerr);
        case CCommandLine::Command::List:
        case CCommandLine::Command::Run:
        case CCommandLine::Command::Versions:
        case CCommandLine::Command::Check:
        case CCommandLine::Command::Restore:
            break;
    }
    // The options are built before the report check, so a settings problem is printed even when
    // the report path then fails.
    const CRunnerOptions options = RunnerOptionsOf(command, strListFile);
    // Standard output needs no file check. An empty path means there is no report at all.
    if (!command.strJson.empty() && command.strJson != "-") {
        const int nStatus = CheckReportFile(command.strJson, strListFile);
        if (nStatus != kExitClean) {
            return nStatus;
        }
    }
    return RunAndReport(options, command.strJson, command.bNotify);
}

int RunFromCommandLine(int argc, char** argv) {
    const CRunnerInterrupts interrupts;  // an early interrupt ends the command with its status
    // QCoreApplication::arguments() needs this object alive, so parsing and the whole command
    // happen within its lifetime.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("folvex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FOLVEX_VERSION));
    const std::variant<CCommandLine, CUsageError> parsed =
        ParseCommandLine(QCoreApplication::arguments());
    if (const auto* pError = std::get_if<CUsageError>(&parsed)) {
        return UsageError(pError->strText);
    }
    return ExecuteCommand(std::get<CCommandLine>(parsed));
}

// Uses the same default as the command line when --list-file is absent, so the window and the
// command line open the same list. strListPath is set only on success.
bool ParseWindowArguments(const QStringList& arguments, std::string& strListPath,
                          std::string& strError) {
    const std::variant<std::optional<std::string>, CUsageError> parsed =
        ParseWindowCommandLine(arguments);
    if (const auto* pError = std::get_if<CUsageError>(&parsed)) {
        strError = pError->strText;
        return false;
    }
    const std::optional<std::string>& listFile = std::get<std::optional<std::string>>(parsed);
    strListPath = listFile ? *listFile : DefaultListPath();
    return true;
}
