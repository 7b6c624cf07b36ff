// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyscallCount.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "ExternalCommand.h"

// Words are split on whitespace. In both the data and total rows the call count is the fourth
// word, whether or not an errors column is present. The header ("% time") and the dashed rule do
// not start with a digit, so they are skipped. A repeated name is summed. A word that is not a
// number reads as 0.
std::optional<SyscallCounts> ParseStraceSummary(const std::string& strSummary) {
    SyscallCounts counts;
    bool bTotal = false;
    std::istringstream lines(strSummary);
    for (std::string strLine; std::getline(lines, strLine);) {
        std::istringstream words(strLine);
        std::vector<std::string> tokens;
        for (std::string strWord; words >> strWord;) {
            tokens.push_back(strWord);
        }
        // "% time  seconds  usecs/call  calls  [errors]  syscall", the total alike.
        if (tokens.size() >= 5 && tokens.back() == "total") {
            // nTotal is strace's own total, not the sum of byName.
            counts.nTotal = std::strtoull(tokens[3].c_str(), nullptr, 10);
            bTotal = true;
        } else if (tokens.size() >= 5 && std::isdigit(static_cast<unsigned char>(tokens[0][0]))) {
            counts.byName[tokens.back()] += std::strtoull(tokens[3].c_str(), nullptr, 10);
        }
    }
    if (!bTotal) {
        return std::nullopt;
    }
    return counts;
}

// Only names in counts are looked at. A name at or below its baseline count is dropped, and nTotal
// is rebuilt as the sum of the positive differences. E.g. openat 120 against 20 gives 100.
SyscallCounts Beyond(const SyscallCounts& counts, const SyscallCounts& baseline) {
    SyscallCounts beyond;
    for (const auto& [strName, nCalls] : counts.byName) {
        const auto found = baseline.byName.find(strName);
        const uint64_t nBase = found != baseline.byName.end() ? found->second : 0;
        if (nCalls > nBase) {
            beyond.byName[strName] = nCalls - nBase;
            beyond.nTotal += nCalls - nBase;
        }
    }
    return beyond;
}

std::string PerFileText(const SyscallCounts& counts, uint64_t nFiles) {
    // An nFiles of 0 is treated as 1, so nothing divides by zero.
    const double dFiles = static_cast<double>(std::max<uint64_t>(nFiles, 1));
    std::vector<std::pair<uint64_t, std::string>> sorted;
    for (const auto& [strName, nCalls] : counts.byName) {
        sorted.emplace_back(nCalls, strName);
    }
    // Sorting through reverse iterators orders by count, largest first, and breaks ties by name in
    // reverse order.
    std::sort(sorted.rbegin(), sorted.rend());
    char szNumber[32];
    // E.g. nTotal 910 over 100 files gives "9.1 per file:", followed by at most five names with
    // their own per-file figures.
    std::snprintf(szNumber, sizeof szNumber, "%.1f", static_cast<double>(counts.nTotal) / dFiles);
    std::string strText = std::string(szNumber) + " per file:";
    for (size_t n = 0; n < sorted.size() && n < 5; ++n) {
        std::snprintf(szNumber, sizeof szNumber, "%.1f",
                      static_cast<double>(sorted[n].first) / dFiles);
        strText += (n == 0 ? " " : ", ") + sorted[n].second + " " + szNumber;
    }
    return strText;
}

namespace {

std::optional<SyscallCounts> TracedRun(const std::string& strSelf, const std::string& strSource,
                                       const std::string& strDestination, unsigned nThreads,
                                       const std::string& strSummary) {
    // -f follows the engine's threads and children, -c gives the summary instead of a trace, and
    // -o writes that summary to strSummary. The traced program is this one in its --engine-run
    // mode, handled at the top of main.
    RunCommand({"strace", "-f", "-c", "-o", strSummary, "--", strSelf, "--engine-run", strSource,
                strDestination, std::to_string(nThreads)});
    std::ifstream in(strSummary);
    std::stringstream text;
    text << in.rdbuf();
    // A missing or empty summary file reads as empty text, and the parse then yields none.
    return ParseStraceSummary(text.str());
}

}  // namespace

std::optional<SyscallCounts> CountEngineSyscalls(const std::string& strSelf,
                                                 const std::string& strSource,
                                                 const std::string& strDestination,
                                                 unsigned nThreads, const std::string& strScratch,
                                                 std::string& strWhy) {
    namespace fs = std::filesystem;
    try {
        fs::create_directories(strScratch + "/empty");
        // The baseline run copies an empty folder, so what is left after Beyond is the work the
        // files cost.
        const std::optional<SyscallCounts> baseline =
            TracedRun(strSelf, strScratch + "/empty", strScratch + "/empty-copy", nThreads,
                      strScratch + "/baseline.txt");
        const std::optional<SyscallCounts> counts =
            TracedRun(strSelf, strSource, strDestination, nThreads, strScratch + "/counts.txt");
        // The scratch folder goes before the results are checked, so it is removed on the
        // no-summary path as well.
        fs::remove_all(strScratch);
        if (!baseline || !counts) {
            strWhy = "strace gave no summary";
            return std::nullopt;
        }
        return Beyond(*counts, *baseline);
    } catch (const std::exception& error) {
        strWhy = error.what();
        return std::nullopt;
    }
}
