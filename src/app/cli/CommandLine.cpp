// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QCommandLineParser>
#include <algorithm>
#include <string_view>
#include <vector>

#include "QtWindowOptions.h"
#include "SettingsFile.h"

namespace {

// Turns the program's arguments into a CCommandLine or a CUsageError, and decides beforehand
// whether they call for the command line at all. WantsCommandLine looks only at raw argv.
// ParseCommandLine first rewrites --export=FILE, then removes Qt's window options with
// ScanQtWindowOptions, then runs QCommandLineParser over the options COptions declares. It then
// checks the combinations one by one and returns at the first problem. --export and --import
// branch off to ParseListTextCommand. ParseWindowCommandLine reuses the same scan, so the window
// takes only --list-file besides Qt's options. CommandLineHelp builds its text from the same
// COptions that parsing uses.
const QCommandLineOption kListFileOption(QStringLiteral("list-file"),
                                         QStringLiteral("Use the group list in <path> instead of "
                                                        "the default one."),
                                         QStringLiteral("path"));

// This option has no value name, so the parser treats --export as a flag and its file arrives as a
// positional argument, which ParseListTextCommand picks up.
const QCommandLineOption kExportOption(
    QStringLiteral("export"),
    QStringLiteral("Write the whole group list as JSON text to the [file] given after it "
                   "(--export [file]); without one, or with -, to standard output."));
const QCommandLineOption kImportOption(
    QStringLiteral("import"),
    QStringLiteral("Check the JSON text in <file> (- for standard input; 64 MiB at most) "
                   "whole, its folders as a run would, then make it the group list, keeping "
                   "the previous list as Synclist.dat.bak."),
    QStringLiteral("file"));

// "--export=FILE" as "--export FILE": the parser takes no value for an option whose value
// may be left out.
QStringList WithExportValueSplit(QStringList arguments) {
    const QString strPrefix = QStringLiteral("--export=");
    // Index 0 is the program name. The scan stops at "--", so a later argument that only looks
    // like --export= stays untouched as a positional value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--")) {
            break;
        }
        if (arguments[i].startsWith(strPrefix)) {
            const QString strFile = arguments[i].mid(strPrefix.size());
            arguments[i] = QStringLiteral("--export");
            // For example, [prog, --export=a.json] becomes [prog, --export, a.json]. The ++i steps
            // past the inserted file so it is not tested again. "--export=" inserts an empty
            // argument, which gives the same empty file name as --export alone.
            arguments.insert(++i, strFile);
        }
    }
    return arguments;
}

const char* const kHelpFooter =
    "\nWithout --list, --run, --versions, --check, --export or --import, folvex starts its\n"
    "window, one per list, which also takes Qt's own options (-style NAME, -platform NAME,\n"
    "-reverse, ...).\n"
    "Exit status: 0 every pair ran clean, 1 a pair had an error (or the log file or the\n"
    "JSON report cannot be written, before the run or during it), 2 bad command line,\n"
    "unknown group or pair, a group list that cannot be read, a report, log or export\n"
    "aimed at the list's own files, or a text that --import refuses (then nothing is\n"
    "changed), 3 no errors but warnings (a destination file newer than its source), 130\n"
    "interrupted by SIGINT or SIGTERM.\n";

const QString kDescription = QStringLiteral(
    "Folvex keeps folders in step by one-way copying. Without a window it lists the "
    "groups of sync pairs, or runs one group (or one pair of it) as the window's "
    "StartAll (Start) does, and prints the log oldest first; or it writes the group list "
    "as JSON text and reads such text back.");

// The command line's options, in the order --help lists them.
struct COptions {
    // Not addHelpOption(): it also offers --help-all for Qt's own options, which the
    // command line does not take.
    const QCommandLineOption help{
        {QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
        QStringLiteral("Displays help on commandline options.")};
    // -V as GNU tools and rsync have it; -v is --verbose.
    const QCommandLineOption version{{QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information.")};
    const QCommandLineOption list{QStringLiteral("list"),
                                  QStringLiteral("Print the groups and their pairs, numbered.")};
    const QCommandLineOption run{
        QStringLiteral("run"),
        QStringLiteral("Run every pair of <group> in order; <group> is a group's name (the "
                       "first of that name) or its number."),
        QStringLiteral("group")};
    const QCommandLineOption versions{
        QStringLiteral("versions"),
        QStringLiteral("List the replaced versions that the pairs of <group> keep: each "
                       "pair's versions folder, then each run's dated folder in it, oldest "
                       "first, with its files and their size."),
        QStringLiteral("group")};
    const QCommandLineOption check{
        QStringLiteral("check"),
        QStringLiteral("Read every file that the pairs of <group> copied to their destinations "
                       "back from the disk and compare it with what was copied: ROT (the "
                       "bytes changed while size and time stayed), CHANGED, MISSING. Exit "
                       "status 1 when any is found. The next run copies rotten files again."),
        QStringLiteral("group")};
    // Its value is checked to be 0 to 36500 days in ParseCommandLine.
    const QCommandLineOption olderThan{
        QStringLiteral("older-than"),
        QStringLiteral("With --check: only the files not read back equal in the last <days> "
                       "days, so that a check stopped midway goes on where it stopped."),
        QStringLiteral("days")};
    const QCommandLineOption restore{
        QStringLiteral("restore"),
        QStringLiteral("Bring back what the backup of pair <n> (--pair) of <group> holds of "
                       "the paths given after the options (below the pair's source, or inside "
                       "it): files, or folders whole, into the source, where each file it "
                       "replaces is kept first in the source's .folvex-versions folder."),
        QStringLiteral("group")};
    const QCommandLineOption asOf{
        QStringLiteral("as-of"),
        QStringLiteral("With --restore: the copies the backup held at that local time, "
                       "\"YYYY-MM-DD HH:MM[:SS]\" (without it, the current ones)."),
        QStringLiteral("time")};
    const QCommandLineOption to{
        QStringLiteral("to"),
        QStringLiteral("With --restore: into <folder> instead of the source, replacing "
                       "nothing there."),
        QStringLiteral("folder")};
    const QCommandLineOption againstSource{
        QStringLiteral("against-source"),
        QStringLiteral("With --check: also compare each file with the source's current "
                       "content: SOURCE DIFFERS where size and time are the backup's but the "
                       "bytes are not (exit status 1), SOURCE CHANGED, SOURCE MISSING.")};
    const QCommandLineOption pair{
        QStringLiteral("pair"),
        QStringLiteral("Run (or list the versions of, or check) only pair <n> of the group."),
        QStringLiteral("n")};
    const QCommandLineOption dryRun{
        QStringLiteral("dry-run"),
        QStringLiteral("Tell for every file what the run would do and why, and whether the "
                       "destination has room; create, copy and change nothing, not even the "
                       "group list.")};
    // Its value is checked to be 1 to 64 in ParseCommandLine.
    const QCommandLineOption threads{
        QStringLiteral("threads"),
        QStringLiteral("Work on <n> files at once (default: the number of cores, at most 8, "
                       "while checking, and one fewer while copying; 1 works one file at a "
                       "time)."),
        QStringLiteral("n")};
    const QCommandLineOption allowEmpty{
        QStringLiteral("allow-empty-destination"),
        QStringLiteral("Copy into a destination folder that is empty although an earlier run "
                       "copied files there. Without it that is an error, since the folder may "
                       "be the mount point of a disk that is not mounted.")};
    const QCommandLineOption allowEmptySource{
        QStringLiteral("allow-empty-source"),
        QStringLiteral("Let a mirror pair remove the destination's files although its source "
                       "folder is empty. Without it that pair removes nothing and ends with an "
                       "error, since the source may be the mount point of a disk that is not "
                       "mounted.")};
    // Only a string of plain digits is accepted, as checked in ParseCommandLine.
    const QCommandLineOption maxRemove{
        QStringLiteral("max-remove"),
        QStringLiteral("A mirror pair whose run would remove more than <n> files from its "
                       "destination removes nothing and ends with an error (0, the default: no "
                       "limit but the half of the destination's files)."),
        QStringLiteral("n")};
    const QCommandLineOption allowMassRemove{
        QStringLiteral("allow-mass-remove"),
        QStringLiteral("Let a mirror pair remove more than half of its destination's files "
                       "(and more than 20). Without it such a pair removes nothing and ends "
                       "with an error. What a mirror removes is kept in the destination's "
                       "versions folder.")};
    const QCommandLineOption verify{
        QStringLiteral("verify"),
        QStringLiteral("Read every copy back from the disk after the run's flush and compare it "
                       "with what was copied, for every pair (as a pair with Verify copies on "
                       "does); a copy that differs is an error.")};
    const QCommandLineOption quiet{
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("Print only errors, warnings and each pair's and the group's summary.")};
    const QCommandLineOption verbose{
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("Also print a line for each file the run leaves alone, with the reason "
                       "(Skipped (same time): <path>); with --check, one for each file at the "
                       "destination that the manifest does not know (UNKNOWN: <path>).")};
    const QCommandLineOption logFile{
        QStringLiteral("log-file"),
        QStringLiteral("Also append the output to <path>, each line after a time stamp. A new "
                       "file is readable by you alone; one that cannot be opened, or lies "
                       "behind a link that another user controls, ends the command before "
                       "anything runs."),
        QStringLiteral("path")};
    const QCommandLineOption json{
        QStringLiteral("json"),
        QStringLiteral("Write the run's figures as one JSON document to <path> (replaced "
                       "whole; never through a link that another user controls, nor over the "
                       "group list's own files), or to standard output for -, the log then "
                       "going to standard error."),
        QStringLiteral("path")};
    const QCommandLineOption notify{
        QStringLiteral("notify"),
        QStringLiteral("When the run ends with errors or warnings, say so in a desktop "
                       "notification (nothing without a desktop session, as under cron).")};
    const QCommandLineOption keepDays{
        QStringLiteral("keep-days"),
        QStringLiteral("Keep the files this run replaces, and remove kept versions older than "
                       "<n> days (0 to 3650; 0 keeps none). Without it, the days set in the "
                       "window's Settings, else 30."),
        QStringLiteral("n")};

    // The options after --help and --version.
    QList<QCommandLineOption> Commands() const {
        // AddTo registers exactly these options plus help and version. ParseCommandLine collects
        // from this list the names of options that take a value, so the Qt scan never takes such a
        // value for a Qt option.
        return {list,
                run,
                versions,
                check,
                olderThan,
                againstSource,
                restore,
                asOf,
                to,
                pair,
                dryRun,
                allowEmpty,
                allowEmptySource,
                maxRemove,
                allowMassRemove,
                verify,
                threads,
                keepDays,
                quiet,
                verbose,
                logFile,
                json,
                notify,
                kListFileOption,
                kExportOption,
                kImportOption};
    }
    // Help and version are added first, so --help lists them at the top.
    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(kDescription);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOptions(Commands());
    }
};

// The views point into the given strings, so that vector must outlive the result. In
// ScanQtWindowOptions both are locals of the same scope.
std::vector<std::string_view> ArgumentViews(const std::vector<std::string>& arguments) {
    return {arguments.begin(), arguments.end()};
}

// The command line's arguments with Qt's window options taken out, the first of them, and the
// first one left in since its value is missing (the parser would read "-style" as the
// one-letter options s, t, y, l, e). Values of the command line's own options are passed
// over, whatever they look like.
struct CQtOptionScan {
    // Arguments handed on to the parser: the program name first, and everything from "--" onward
    // kept as it is.
    QStringList rest;
    // The first Qt window option removed; it is used to refuse mixing it with the command line's
    // options.
    QString strFirstTaken;
    // The first argument that names a Qt option but got no length from QtWindowOptionLength; it is
    // used to explain a parse failure.
    QString strFirstLeft;
};

CQtOptionScan ScanQtWindowOptions(const QStringList& arguments, const QStringList& valueOptions) {
    // QtWindowOptionLength and NamesQtWindowOption work on string_view, so the arguments are
    // converted once and held in strings while the views are in use.
    std::vector<std::string> strings;
    for (const QString& strArgument : arguments) {
        strings.push_back(strArgument.toStdString());
    }
    const std::vector<std::string_view> views = ArgumentViews(strings);
    CQtOptionScan scan;
    for (size_t i = 0; i < views.size(); ++i) {
        const QString& strArgument = arguments[static_cast<qsizetype>(i)];
        // Index 0, the program name, is never taken as a Qt option.
        const size_t nQtLength = i == 0 ? 0 : QtWindowOptionLength(views, i);
        if (strArgument == QLatin1String("--")) {
            scan.rest << arguments.mid(static_cast<qsizetype>(i));
            break;
        }
        if (nQtLength > 0) {
            if (scan.strFirstTaken.isEmpty()) {
                scan.strFirstTaken = strArgument;
            }
            // nQtLength counts the option together with its values. The loop's ++i covers one of
            // them, so an option with one value (length 2) skips both arguments.
            i += nQtLength - 1;
            continue;
        }
        scan.rest << strArgument;
        // It names a Qt option yet was not taken, as when its value is missing. The first such
        // argument is kept for QtOptionLeftError.
        if (i > 0 && NamesQtWindowOption(views[i]) && scan.strFirstLeft.isEmpty()) {
            scan.strFirstLeft = strArgument;
        }
        // A value option of the command line takes the next argument as it stands, so "--list-file
        // -style" keeps "-style" as a path instead of removing it as Qt's option.
        if (strArgument.startsWith(QLatin1String("--")) &&
            valueOptions.contains(strArgument.mid(2)) && i + 1 < views.size()) {
            scan.rest << arguments[static_cast<qsizetype>(++i)];
        }
    }
    return scan;
}

// An argument with '=' got no length from the scan, so the message asks for the value as a
// separate argument. Without '=', the value was simply absent.
std::string QtOptionLeftError(const QString& strOption) {
    return strOption.contains(QLatin1Char('='))
               ? "Qt's option '" + strOption.toStdString() +
                     "' takes its value as the next argument."
               : "Missing value after '" + strOption.toStdString() + "'.";
}

// --export [FILE] and --import FILE, which take no option but --list-file.
std::variant<CCommandLine, CUsageError> ParseListTextCommand(const QCommandLineParser& parser,
                                                             CCommandLine command) {
    // Each option here has a single name, so names().front() is that name. Any option given
    // besides these three, such as --dry-run, is refused.
    for (const QString& strName : parser.optionNames()) {
        if (strName != kExportOption.names().front() && strName != kImportOption.names().front() &&
            strName != kListFileOption.names().front()) {
            return CUsageError{"--export and --import take no option but --list-file"};
        }
    }
    // This is reached only when at least one of the two is set, so equal values mean both were
    // given.
    if (parser.isSet(kExportOption) == parser.isSet(kImportOption)) {
        return CUsageError{"give either --export [FILE] or --import FILE"};
    }
    // Only --export takes a file of its own, as an argument after it.
    const QStringList positional = parser.positionalArguments();
    // Export may take one positional file; import takes none, because its file is the option's
    // value. For example, "--export a b" reports b.
    const qsizetype nAllowed = parser.isSet(kExportOption) ? 1 : 0;
    if (positional.size() > nAllowed) {
        return CUsageError{"unexpected argument " + positional.at(nAllowed).toStdString()};
    }
    if (parser.isSet(kImportOption)) {
        command.command = CCommandLine::Command::Import;
        command.strTextFile = parser.value(kImportOption).toStdString();
    } else {
        command.command = CCommandLine::Command::Export;
        // value(0) is empty when no file follows --export.
        command.strTextFile = positional.value(0).toStdString();
    }
    return command;
}

}  // namespace

bool WantsCommandLine(int argc, char** argv) {
    // Only the window's own option and Qt's options for windows, with their values, open the
    // window: anything else (a typo included) is for the command line, which needs no
    // display to say what is wrong.
    const std::vector<std::string_view> arguments(argv, argv + argc);
    // Starts at 1 to skip the program name. Each branch advances i by what it consumed.
    for (size_t i = 1; i < arguments.size();) {
        // A --list-file that is the last argument skips this branch and is left to the checks
        // below.
        if (arguments[i] == "--list-file" && i + 1 < arguments.size()) {
            i += 2;  // its value is a path, whatever it looks like
        } else if (arguments[i].rfind("--list-file=", 0) == 0) {
            ++i;
        } else if (const size_t nLength = QtWindowOptionLength(arguments, i); nLength > 0) {
            i += nLength;
        } else {
            return true;
        }
    }
    // Only the window's option and Qt's window options (or no arguments at all): the window
    // starts.
    return false;
}

std::variant<CCommandLine, CUsageError> ParseCommandLine(const QStringList& arguments) {
    const COptions options;
    QCommandLineParser parser;
    options.AddTo(parser);
    // Both short and long names of value-taking options are listed, so the scan passes over their
    // values.
    QStringList valueOptions;
    for (const QCommandLineOption& option : options.Commands()) {
        if (!option.valueName().isEmpty()) {
            valueOptions << option.names();
        }
    }
    // --export=FILE is split before the scan, so the parser receives the file as a separate
    // argument.
    const CQtOptionScan scan = ScanQtWindowOptions(WithExportValueSplit(arguments), valueOptions);
    // When a Qt option was left in place, the parser's error comes from it being read as
    // one-letter options, so the message names that option instead.
    if (!parser.parse(scan.rest)) {
        return CUsageError{scan.strFirstLeft.isEmpty() ? parser.errorText().toStdString()
                                                       : QtOptionLeftError(scan.strFirstLeft)};
    }
    // Qt's options with the window's alone are refused below for what else is wrong.
    const QStringList given = parser.optionNames();
    const bool bCommandLineOptions = std::any_of(
        given.begin(), given.end(),
        [](const QString& strName) { return strName != kListFileOption.names().front(); });
    // For example, "-reverse --list" has -reverse removed and list set, so this error names
    // -reverse.
    if (!scan.strFirstTaken.isEmpty() && bCommandLineOptions) {
        return CUsageError{"'" + scan.strFirstTaken.toStdString() +
                           "' is one of Qt's options for the window; it does not go with --list, "
                           "--run, --versions, --check, --export or --import."};
    }
    CCommandLine command;
    if (parser.isSet(kListFileOption)) {
        command.listFile = parser.value(kListFileOption).toStdString();
    }
    // Help, then version, win over any other option, once the checks above have passed.
    if (parser.isSet(options.help)) {
        command.command = CCommandLine::Command::Help;
        return command;
    }
    if (parser.isSet(options.version)) {
        command.command = CCommandLine::Command::Version;
        return command;
    }
    if (parser.isSet(kExportOption) || parser.isSet(kImportOption)) {
        return ParseListTextCommand(parser, command);
    }
    const bool bList = parser.isSet(options.list);
    const bool bRun = parser.isSet(options.run);
    const bool bVersions = parser.isSet(options.versions);
    const bool bCheck = parser.isSet(options.check);
    const bool bRestore = parser.isSet(options.restore);
    // Paths: those to restore, or the one whose versions are listed.
    const QStringList positional = parser.positionalArguments();
    // Restore takes any number of paths, --versions at most one, and the other commands none. For
    // example, "--versions G a b" reports b.
    const qsizetype nMostPaths = bRestore ? positional.size() : bVersions ? 1 : 0;
    if (positional.size() > nMostPaths) {
        return CUsageError{"unexpected argument " + positional.at(nMostPaths).toStdString()};
    }
    // Exactly one of the five commands must be set: none and two or more are refused alike.
    if ((bList ? 1 : 0) + (bRun ? 1 : 0) + (bVersions ? 1 : 0) + (bCheck ? 1 : 0) +
            (bRestore ? 1 : 0) !=
        1) {
        return CUsageError{
            "give one of --list, --run GROUP, --versions GROUP, --check GROUP or --restore GROUP"};
    }
    if (bRestore && positional.isEmpty()) {
        return CUsageError{"--restore takes the paths to bring back after the options"};
    }
    // A path given to --versions, the only other case with positional arguments, also needs
    // --pair.
    if ((bRestore || !positional.isEmpty()) && !parser.isSet(options.pair)) {
        return CUsageError{bRestore ? "--restore needs --pair N"
                                    : "--versions with a path needs --pair N"};
    }
    for (const QString& strPath : positional) {
        command.paths.push_back(strPath.toStdString());
    }
    // names().back() is the long name, used the same way in the messages below.
    for (const QCommandLineOption* pOption : {&options.asOf, &options.to}) {
        if (!bRestore && parser.isSet(*pOption)) {
            return CUsageError{"--" + pOption->names().back().toStdString() +
                               " goes with --restore"};
        }
    }
    command.strAsOf = parser.value(options.asOf).toStdString();
    command.strTo = parser.value(options.to).toStdString();
    // --to must be absolute, which is checked here as beginning with '/'; an explicitly empty
    // value is refused too.
    if (parser.isSet(options.to) && (command.strTo.empty() || command.strTo.front() != '/')) {
        return CUsageError{"--to takes a whole path, from /"};
    }
    if (!bCheck && parser.isSet(options.olderThan)) {
        return CUsageError{"--older-than goes with --check"};
    }
    if (!bCheck && parser.isSet(options.againstSource)) {
        return CUsageError{"--against-source goes with --check"};
    }
    command.bAgainstSource = parser.isSet(options.againstSource);
    if (parser.isSet(options.olderThan)) {
        bool bNumber = false;
        const int nDays = parser.value(options.olderThan).toInt(&bNumber);
        // toInt fails on non-numbers and overflow; the range allowed is 0 to 36500 days.
        if (!bNumber || nDays < 0 || nDays > 36500) {
            return CUsageError{"--older-than takes a number of days"};
        }
        command.nOlderThanDays = static_cast<uint32_t>(nDays);
    }
    // These options belong to --run and are refused for every other command, with the two
    // exceptions below.
    if (!bRun) {
        for (const QCommandLineOption* pOption :
             {&options.dryRun, &options.threads, &options.allowEmpty, &options.allowEmptySource,
              &options.maxRemove, &options.allowMassRemove, &options.verify, &options.keepDays,
              &options.quiet, &options.verbose, &options.logFile, &options.json, &options.notify}) {
            // A check says with --verbose which files the manifest does not know; a restore
            // may be a dry run.
            if ((bCheck && pOption == &options.verbose) ||
                (bRestore && pOption == &options.dryRun)) {
                continue;
            }
            if (parser.isSet(*pOption)) {
                return CUsageError{"--" + pOption->names().back().toStdString() +
                                   " goes with --run"};
            }
        }
    }
    // --pair is refused only with --list here; restore's need for it was checked above.
    if (bList && parser.isSet(options.pair)) {
        return CUsageError{"--pair goes with --run, --versions or --check"};
    }
    if (parser.isSet(options.quiet) && parser.isSet(options.verbose)) {
        return CUsageError{"--quiet and --verbose do not go together"};
    }
    // A dry run writes nothing, so it has nothing to read back.
    if (parser.isSet(options.verify) && parser.isSet(options.dryRun)) {
        return CUsageError{"--verify and --dry-run do not go together"};
    }
    if (parser.isSet(options.threads)) {
        bool bNumber = false;
        const int nThreads = parser.value(options.threads).toInt(&bNumber);
        if (!bNumber || nThreads < 1 || nThreads > 64) {
            return CUsageError{"--threads takes a number from 1 to 64"};
        }
        command.nThreads = static_cast<unsigned>(nThreads);
    }
    if (parser.isSet(options.keepDays)) {
        bool bNumber = false;
        const int nDays = parser.value(options.keepDays).toInt(&bNumber);
        // kMostKeepVersionDays is the upper end of the range named in the message.
        if (!bNumber || nDays < 0 || nDays > static_cast<int>(kMostKeepVersionDays)) {
            return CUsageError{"--keep-days takes a number from 0 to 3650"};
        }
        command.keepDays = static_cast<uint32_t>(nDays);
    }
    if (parser.isSet(options.maxRemove)) {
        const QString strValue = parser.value(options.maxRemove);
        bool bNumber = false;
        // toULongLong sets bNumber false on overflow. The digit test also refuses forms it would
        // take, so "+5" fails and "05" gives 5.
        const qulonglong nMost = strValue.toULongLong(&bNumber);
        // Digits only: "+5" or " 5" is not what a script meant to pass.
        if (!bNumber || strValue.isEmpty() ||
            std::any_of(strValue.begin(), strValue.end(),
                        [](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); })) {
            return CUsageError{"--max-remove takes a number of files, from 0 (0: no limit)"};
        }
        command.nMaxRemove = nMost;
    }
    // Exactly one command is set by now, so Versions is the only case left.
    command.command = bList      ? CCommandLine::Command::List
                      : bRun     ? CCommandLine::Command::Run
                      : bCheck   ? CCommandLine::Command::Check
                      : bRestore ? CCommandLine::Command::Restore
                                 : CCommandLine::Command::Versions;
    // Each command's group is the value of its own option; --list has none, and for it this reads
    // --versions' value, which is empty.
    command.strGroup = (bRun       ? parser.value(options.run)
                        : bCheck   ? parser.value(options.check)
                        : bRestore ? parser.value(options.restore)
                                   : parser.value(options.versions))
                           .toStdString();
    command.bDryRun = parser.isSet(options.dryRun);
    command.bAllowEmptyDestination = parser.isSet(options.allowEmpty);
    command.bAllowEmptySource = parser.isSet(options.allowEmptySource);
    command.bAllowMassRemove = parser.isSet(options.allowMassRemove);
    command.bVerify = parser.isSet(options.verify);
    if (parser.isSet(options.pair)) {
        bool bNumber = false;
        // toInt fails on non-numbers and overflow. 0 and negative numbers are refused, since pairs
        // count from 1.
        command.nPair = parser.value(options.pair).toInt(&bNumber);
        if (!bNumber || command.nPair < 1) {
            return CUsageError{"--pair takes a pair's number, from 1"};
        }
    }
    command.bQuiet = parser.isSet(options.quiet);
    command.bVerbose = parser.isSet(options.verbose);
    // value() is empty when the option is unset, so only an explicitly empty path such as
    // --log-file= is refused.
    command.strLogFile = parser.value(options.logFile).toStdString();
    if (parser.isSet(options.logFile) && command.strLogFile.empty()) {
        return CUsageError{"--log-file takes a path"};
    }
    // As with the log file, only a set but empty value is refused; "-" is kept and means standard
    // output.
    command.strJson = parser.value(options.json).toStdString();
    if (parser.isSet(options.json) && command.strJson.empty()) {
        return CUsageError{"--json takes a path, or - for standard output"};
    }
    command.bNotify = parser.isSet(options.notify);
    return command;
}

// Builds the help from a fresh COptions, the same list that parsing uses, and appends the
// exit-status footer.
std::string CommandLineHelp() {
    QCommandLineParser parser;
    COptions().AddTo(parser);
    return parser.helpText().toStdString() + kHelpFooter;
}

std::variant<std::optional<std::string>, CUsageError> ParseWindowCommandLine(
    const QStringList& arguments) {
    // Qt's options for another platform than the one in use (-display on Wayland) are still
    // there; they are Qt's, not the window's.
    const QStringList windowArguments =
        ScanQtWindowOptions(arguments, kListFileOption.names()).rest;
    QCommandLineParser parser;
    parser.addOption(kListFileOption);
    if (!parser.parse(windowArguments)) {
        return CUsageError{parser.errorText().toStdString()};
    }
    if (!parser.positionalArguments().isEmpty()) {
        return CUsageError{"unexpected argument " +
                           parser.positionalArguments().front().toStdString()};
    }
    // An empty optional means no --list-file was given, and the caller picks the default list.
    if (!parser.isSet(kListFileOption)) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(parser.value(kListFileOption).toStdString());
}
