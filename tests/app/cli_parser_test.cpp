// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as data: every option as it is parsed, every usage error with its text,
// Qt's window options, and the window's own arguments. No program is started and no file is
// touched (runner_cli_test runs the program itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

using Command = CCommandLine::Command;
using Parsed = std::variant<CCommandLine, CUsageError>;

// Builds the argument list as a real start would: the program's name first, then each argument
// converted from std::string; the cases themselves list only what follows the name.
QStringList Arguments(const std::vector<std::string>& arguments) {
    QStringList list{QStringLiteral("folvex")};
    for (const std::string& strArgument : arguments) {
        list << QString::fromStdString(strArgument);
    }
    return list;
}

// Only for the failure message of a case. Every argument is followed by a space and none is
// quoted, so "2026-12-01 10:00" reads as two words; the text is for reading, not for parsing back.
std::string Joined(const std::vector<std::string>& arguments) {
    std::string strText;
    for (const std::string& strArgument : arguments) {
        strText += strArgument + " ";
    }
    return strText;
}

// One case: the arguments after the program's name and the whole result expected, either a parsed
// command line or a usage error with its exact text.
struct ParseCase {
    std::vector<std::string> arguments;
    Parsed expected;
};

// Lets a case give only the message of the usage error it expects.
CUsageError Usage(std::string strText) {
    return {std::move(strText)};
}

// The cases pin down that help wins over anything after it, strays included; a value may be given
// after = or as the next argument, and is taken as it stands even when it begins with '-'; the
// group stays text ("2" is kept as "2"), while the pair, threads, days and limits become numbers;
// --max-remove=0 gives the default; --export takes an optional file, and "--export=" is the same
// as none; --restore's paths are the arguments after its options.
TEST(CommandLineParser, EveryOptionIsTaken) {
    // Options may come before or after the command option, as the --list-file cases show.
    const ParseCase cases[] = {
        {{"--help"}, CCommandLine{.command = Command::Help}},
        {{"-?", "--list-file", "l.dat"},
         CCommandLine{.command = Command::Help, .listFile = "l.dat"}},
        {{"-h", "stray", "--run", "x"}, CCommandLine{.command = Command::Help}},  // help first
        {{"-V"}, CCommandLine{.command = Command::Version}},
        {{"--version"}, CCommandLine{.command = Command::Version}},
        {{"--list"}, CCommandLine{.command = Command::List}},
        {{"--list", "--list-file=l.dat"},
         CCommandLine{.command = Command::List, .listFile = "l.dat"}},
        // A value is the value, whatever it looks like.
        {{"--list", "--list-file", "-style"},
         CCommandLine{.command = Command::List, .listFile = "-style"}},
        {{"--run", "Daily"}, CCommandLine{.command = Command::Run, .strGroup = "Daily"}},
        {{"--run", "-reverse"}, CCommandLine{.command = Command::Run, .strGroup = "-reverse"}},
        {{"--run", "2", "--pair", "3", "--dry-run", "--allow-empty-destination", "--threads", "64",
          "--keep-days", "0", "-q", "--log-file", "run.log", "--json", "-", "--notify",
          "--list-file", "l.dat"},
         CCommandLine{.command = Command::Run,
                      .listFile = "l.dat",
                      .strGroup = "2",
                      .nPair = 3,
                      .bDryRun = true,
                      .bAllowEmptyDestination = true,
                      .nThreads = 64,
                      .keepDays = 0,
                      .bQuiet = true,
                      .strLogFile = "run.log",
                      .strJson = "-",
                      .bNotify = true}},
        {{"--run", "Daily", "--verbose", "--threads", "1", "--keep-days", "3650", "--json",
          "r.json"},
         CCommandLine{.command = Command::Run,
                      .strGroup = "Daily",
                      .nThreads = 1,
                      .keepDays = 3650,
                      .bVerbose = true,
                      .strJson = "r.json"}},
        {{"--run", "Daily", "--allow-empty-source", "--allow-mass-remove", "--max-remove", "500"},
         CCommandLine{.command = Command::Run,
                      .strGroup = "Daily",
                      .bAllowEmptySource = true,
                      .bAllowMassRemove = true,
                      .nMaxRemove = 500}},
        {{"--run", "Daily", "--verify"},
         CCommandLine{.command = Command::Run, .strGroup = "Daily", .bVerify = true}},
        {{"--run", "Daily", "--max-remove=0"},
         CCommandLine{.command = Command::Run, .strGroup = "Daily"}},
        {{"--check", "Daily", "--pair", "2", "--older-than", "30", "-v"},
         CCommandLine{.command = Command::Check,
                      .strGroup = "Daily",
                      .nPair = 2,
                      .nOlderThanDays = 30,
                      .bVerbose = true}},
        {{"--check", "Daily", "--against-source"},
         CCommandLine{.command = Command::Check, .strGroup = "Daily", .bAgainstSource = true}},
        {{"--restore", "Daily", "--pair", "1", "--as-of", "2026-12-01 10:00", "--to", "/tmp/r",
          "--dry-run", "Docs/a.txt", "Pictures"},
         CCommandLine{.command = Command::Restore,
                      .strGroup = "Daily",
                      .nPair = 1,
                      .bDryRun = true,
                      .paths = {"Docs/a.txt", "Pictures"},
                      .strAsOf = "2026-12-01 10:00",
                      .strTo = "/tmp/r"}},
        {{"--versions", "Daily", "--pair", "1", "Docs/a.txt"},
         CCommandLine{.command = Command::Versions,
                      .strGroup = "Daily",
                      .nPair = 1,
                      .paths = {"Docs/a.txt"}}},
        {{"--versions", "Daily", "--pair", "2"},
         CCommandLine{.command = Command::Versions, .strGroup = "Daily", .nPair = 2}},
        {{"--export"}, CCommandLine{.command = Command::Export}},
        {{"--export", "-"}, CCommandLine{.command = Command::Export, .strTextFile = "-"}},
        {{"--list-file", "l.dat", "--export", "a.json"},
         CCommandLine{.command = Command::Export, .listFile = "l.dat", .strTextFile = "a.json"}},
        {{"--export=a.json"}, CCommandLine{.command = Command::Export, .strTextFile = "a.json"}},
        {{"--export=", "--list-file", "l.dat"},
         CCommandLine{.command = Command::Export, .listFile = "l.dat"}},
        {{"--import", "-"}, CCommandLine{.command = Command::Import, .strTextFile = "-"}},
        {{"--import", "a.json"}, CCommandLine{.command = Command::Import, .strTextFile = "a.json"}},
    };
    // The whole result is compared, so every field a case leaves out must keep its default value;
    // the joined arguments name the case that failed.
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseCommandLine(Arguments(c.arguments)), c.expected) << Joined(c.arguments);
    }
}

// The texts are compared exactly. The cases show that an unknown option is named without its
// dashes; two command options, or none, give the same "give one of" line; an option of another
// command names the commands it goes with; Qt's window options are refused beside a command and
// must take their value as the next argument, never after =; "--" ends the options, so what
// follows is a stray argument; and the numbers are held to their ranges, threads 1 to 64, keep
// days 0 to 3650, a pair from 1, with --max-remove refusing a sign, words and a value of 20
// digits.
TEST(CommandLineParser, EveryMisuseIsSaid) {
    // "--list-file l.dat -style" shows that a Qt option alone still needs its value: with no value
    // after it, it is a missing value, not a stray.
    const ParseCase cases[] = {
        {{"--lsit"}, Usage("Unknown option 'lsit'.")},
        {{"--help-all"}, Usage("Unknown option 'help-all'.")},
        {{"--list-file"}, Usage("Missing value after '--list-file'.")},
        {{"--import"}, Usage("Missing value after '--import'.")},
        {{"--list", "--dry-run=yes"}, Usage("Unexpected value after '--dry-run'.")},
        {{"--list-file", "l.dat", "-style"}, Usage("Missing value after '-style'.")},
        {{"-platform=offscreen"},
         Usage("Qt's option '-platform=offscreen' takes its value as the next argument.")},
        {{"--list", "-style", "Fusion"},
         Usage("'-style' is one of Qt's options for the window; it does not go with --list, "
               "--run, --versions, --check, --export or --import.")},
        {{"-reverse", "--export"},
         Usage("'-reverse' is one of Qt's options for the window; it does not go with --list, "
               "--run, --versions, --check, --export or --import.")},
        {{"--list-file", "l.dat", "stray"}, Usage("unexpected argument stray")},
        {{"-style", "Fusion", "stray"}, Usage("unexpected argument stray")},
        {{"--list", "--", "--run"}, Usage("unexpected argument --run")},
        {{"--export", "--run", "Daily"},
         Usage("--export and --import take no option but --list-file")},
        {{"--export", "a.json", "b.json"}, Usage("unexpected argument b.json")},
        {{"--import", "a.json", "stray"}, Usage("unexpected argument stray")},
        {{"--export", "--import", "a.json"}, Usage("give either --export [FILE] or --import FILE")},
        {{},
         Usage("give one of --list, --run GROUP, --versions GROUP, --check GROUP or --restore "
               "GROUP")},
        {{"--pair", "1"},
         Usage("give one of --list, --run GROUP, --versions GROUP, --check GROUP or --restore "
               "GROUP")},
        {{"--list", "--run", "Daily"},
         Usage("give one of --list, --run GROUP, --versions GROUP, --check GROUP or --restore "
               "GROUP")},
        {{"--versions", "Daily", "--run", "Daily"},
         Usage("give one of --list, --run GROUP, --versions GROUP, --check GROUP or --restore "
               "GROUP")},
        {{"--versions", "Daily", "--dry-run"}, Usage("--dry-run goes with --run")},
        {{"--list", "--threads", "2"}, Usage("--threads goes with --run")},
        {{"--list", "--allow-empty-destination"},
         Usage("--allow-empty-destination goes with --run")},
        {{"--list", "--keep-days", "5"}, Usage("--keep-days goes with --run")},
        {{"--versions", "Daily", "--keep-days", "5"}, Usage("--keep-days goes with --run")},
        {{"--list", "--quiet"}, Usage("--quiet goes with --run")},
        {{"--list", "-v"}, Usage("--verbose goes with --run")},
        {{"--list", "--log-file", "a.log"}, Usage("--log-file goes with --run")},
        {{"--list", "--json", "-"}, Usage("--json goes with --run")},
        {{"--versions", "1", "--notify"}, Usage("--notify goes with --run")},
        {{"--list", "--pair", "1"}, Usage("--pair goes with --run, --versions or --check")},
        {{"--run", "Daily", "--older-than", "3"}, Usage("--older-than goes with --check")},
        {{"--check", "Daily", "--older-than", "x"}, Usage("--older-than takes a number of days")},
        {{"--run", "Daily", "--against-source"}, Usage("--against-source goes with --check")},
        {{"--restore", "Daily", "Docs"}, Usage("--restore needs --pair N")},
        {{"--restore", "Daily", "--pair", "1"},
         Usage("--restore takes the paths to bring back after the options")},
        {{"--run", "Daily", "--to", "/x"}, Usage("--to goes with --restore")},
        {{"--restore", "Daily", "--pair", "1", "--to", "x", "a"},
         Usage("--to takes a whole path, from /")},
        {{"--check", "Daily", "a"}, Usage("unexpected argument a")},
        {{"--check", "Daily", "--dry-run"}, Usage("--dry-run goes with --run")},
        {{"--run", "Daily", "--quiet", "--verbose"},
         Usage("--quiet and --verbose do not go together")},
        {{"--run", "Daily", "--threads", "0"}, Usage("--threads takes a number from 1 to 64")},
        {{"--run", "Daily", "--threads", "65"}, Usage("--threads takes a number from 1 to 64")},
        {{"--run", "Daily", "--threads", "all"}, Usage("--threads takes a number from 1 to 64")},
        {{"--run", "Daily", "--keep-days", "3651"},
         Usage("--keep-days takes a number from 0 to 3650")},
        {{"--run", "Daily", "--keep-days", "-1"},
         Usage("--keep-days takes a number from 0 to 3650")},
        {{"--run", "Daily", "--keep-days", "week"},
         Usage("--keep-days takes a number from 0 to 3650")},
        {{"--list", "--allow-empty-source"}, Usage("--allow-empty-source goes with --run")},
        {{"--versions", "1", "--allow-mass-remove"}, Usage("--allow-mass-remove goes with --run")},
        {{"--list", "--max-remove", "5"}, Usage("--max-remove goes with --run")},
        {{"--check", "Daily", "--verify"}, Usage("--verify goes with --run")},
        {{"--run", "Daily", "--verify", "--dry-run"},
         Usage("--verify and --dry-run do not go together")},
        {{"--run", "Daily", "--max-remove"}, Usage("Missing value after '--max-remove'.")},
        {{"--run", "Daily", "--max-remove", "-1"},
         Usage("--max-remove takes a number of files, from 0 (0: no limit)")},
        {{"--run", "Daily", "--max-remove", "+5"},
         Usage("--max-remove takes a number of files, from 0 (0: no limit)")},
        {{"--run", "Daily", "--max-remove", "many"},
         Usage("--max-remove takes a number of files, from 0 (0: no limit)")},
        {{"--run", "Daily", "--max-remove", "99999999999999999999"},
         Usage("--max-remove takes a number of files, from 0 (0: no limit)")},
        {{"--run", "Daily", "--pair", "0"}, Usage("--pair takes a pair's number, from 1")},
        {{"--versions", "Daily", "--pair", "one"}, Usage("--pair takes a pair's number, from 1")},
        {{"--run", "Daily", "--log-file="}, Usage("--log-file takes a path")},
        {{"--run", "Daily", "--json", ""}, Usage("--json takes a path, or - for standard output")},
    };
    // The same whole-result comparison as above, now against usage errors.
    for (const ParseCase& c : cases) {
        EXPECT_EQ(ParseCommandLine(Arguments(c.arguments)), c.expected) << Joined(c.arguments);
    }
}

// The window takes --list-file and leaves Qt's options, also those of another platform, to Qt.
TEST(CommandLineParser, WindowArguments) {
    using WindowParsed = std::variant<std::optional<std::string>, CUsageError>;
    // The window's result is the list file it was given (none when --list-file is absent) or a
    // usage error; options such as -display with ":9" are passed by without complaint, while the
    // runner's options are unknown to the window.
    const struct {
        std::vector<std::string> arguments;
        WindowParsed expected;
    } cases[] = {
        {{}, std::optional<std::string>()},
        {{"-display", ":9", "--list-file", "l.dat"}, std::optional<std::string>("l.dat")},
        {{"--list-file=-style"}, std::optional<std::string>("-style")},
        {{"stray"}, Usage("unexpected argument stray")},
        {{"--list-file"}, Usage("Missing value after '--list-file'.")},
        {{"--run", "Daily"}, Usage("Unknown option 'run'.")},
    };
    // Each case is checked against ParseWindowCommandLine rather than ParseCommandLine, with the
    // joined arguments naming the case that failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWindowCommandLine(Arguments(c.arguments)), c.expected)
            << Joined(c.arguments);
    }
}

}  // namespace
