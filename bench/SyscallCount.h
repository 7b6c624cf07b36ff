// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls of one engine run, counted by strace in a child process, less those of a
// run over an empty folder (the program's own start and end), so that a section can say
// what a file costs and a regression shows its cause.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct SyscallCounts {
    uint64_t nTotal = 0;
    std::map<std::string, uint64_t> byName;
};

// The counts of strace's summary (`strace -c`); none when it holds no total line.
std::optional<SyscallCounts> ParseStraceSummary(const std::string& strSummary);

// What counts holds beyond what the baseline holds, name by name.
SyscallCounts Beyond(const SyscallCounts& counts, const SyscallCounts& baseline);

// "9.1 per file: newfstatat 2.0, openat 2.0, ..." with the five most frequent calls.
std::string PerFileText(const SyscallCounts& counts, uint64_t nFiles);

// Runs this program (strSelf) as `--engine-run SOURCE DESTINATION THREADS` under strace, and
// once more over an empty folder; the difference. None, with the reason in strWhy, when
// strace is missing or fails.
std::optional<SyscallCounts> CountEngineSyscalls(const std::string& strSelf,
                                                 const std::string& strSource,
                                                 const std::string& strDestination,
                                                 unsigned nThreads, const std::string& strScratch,
                                                 std::string& strWhy);
