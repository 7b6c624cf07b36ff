// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunReport.h"

#include <algorithm>

#include "DisplayText.h"
#include "SyncGroup.h"

namespace {

// What a mirror removed and moved: said where a mirror ran or anything was removed or moved,
// so that the lines of other pairs stay as they were.
std::string MirrorText(const CRunFigures& figures, bool bDryRun, bool bMirror) {
    // A pair that is no mirror and removed and moved nothing gets no text, so its line reads as
    // before; a non-mirror that still removed 3 gets ", 3 removed, 0 moved".
    if (!bMirror && figures.nRemoved == 0 && figures.nMoved == 0) {
        return {};
    }
    return ", " + FormatCount(figures.nRemoved) + (bDryRun ? " to remove, " : " removed, ") +
           FormatCount(figures.nMoved) + (bDryRun ? " to move" : " moved");
}

// What a run read back equal: said where the run verified or anything was verified, so that
// the lines of other pairs stay as they were.
std::string VerifiedText(const CRunFigures& figures, bool bVerify) {
    // The verified part is shown whenever the run verified, even as ", 0 verified", and otherwise
    // only once something was verified.
    if (!bVerify && figures.nVerified == 0) {
        return {};
    }
    return ", " + FormatCount(figures.nVerified) + " verified";
}

// The one figures text for both a pair's summary and the group total, always in this order:
// checked, copied with bytes, versions kept, the optional mirror and verified parts, warnings,
// errors, duration and, outside a dry run, the rate.
std::string FiguresText(const CRunFigures& figures, bool bDryRun, bool bMirror, bool bVerify) {
    const double dBytes = static_cast<double>(figures.nBytesCopied);
    // The rate divides by the elapsed milliseconds, so 0 or fewer counts as 1 ms; 2,048 bytes in 0
    // ms give 2,048,000 bytes per second. The duration still uses the elapsed time as it is.
    const int64_t nMs = figures.nElapsedMs > 0 ? figures.nElapsedMs : 1;
    return CountOf(figures.nFilesChecked, "file checked", "files checked") + ", " +
           FormatCount(figures.nFilesCopied) + (bDryRun ? " to copy (" : " copied (") +
           CountOf(figures.nBytesCopied, "byte", "bytes") + ", " + FormatBytes(dBytes) + "), " +
           CountOf(figures.nKeptVersions, "version kept", "versions kept") +
           MirrorText(figures, bDryRun, bMirror) + VerifiedText(figures, bVerify) + ", " +
           CountOf(figures.nWarnings, "warning", "warnings") + ", " +
           CountOf(figures.nErrors, "error", "errors") + ", " + FormatDuration(figures.nElapsedMs) +
           // A dry run copies nothing: a rate would only divide what it would copy by the walk.
           (bDryRun ? "" : ", " + FormatBytes(dBytes * 1000.0 / static_cast<double>(nMs)) + "/s");
}

}  // namespace

bool CopiesEverything(const CSyncPair& pair) {
    // Only when both ticks are zero does the pair compare no dates.
    return pair.m_bCheckDestDate == 0 && pair.m_bOnlyNewer == 0;
}

const char* ResultName(RunResult result) {
    switch (result) {
        case RunResult::Clean:
            return "clean";
        case RunResult::Warnings:
            return "warnings";
        case RunResult::Errors:
            return "errors";
        case RunResult::Interrupted:
            return "interrupted";
    }
    // Reached only by a value outside the four enumerators, such as one cast from an int; it then
    // reads as errors.
    return "errors";
}

void CRunFigures::Add(const CRunFigures& other) {
    nFilesChecked += other.nFilesChecked;
    nFilesCopied += other.nFilesCopied;
    nBytesCopied += other.nBytesCopied;
    nKeptVersions += other.nKeptVersions;
    nRemoved += other.nRemoved;
    nMoved += other.nMoved;
    nVerified += other.nVerified;
    nWarnings += other.nWarnings;
    nErrors += other.nErrors;
    // Elapsed times add up too, so a group's total duration is the sum of its pairs' times.
    nElapsedMs += other.nElapsedMs;
}

std::string PairHeaderLine(const std::string& strDateTime, const std::string& strGroup,
                           size_t nPairs, const CPairReport& pair) {
    // nPair counts from 1 and nPairs is the group's count, giving "pair 1 of 2".
    return strDateTime + "  " + strGroup + ", pair " + std::to_string(pair.nPair) + " of " +
           std::to_string(nPairs) + ": " + pair.strSource + " -> " + pair.strDestination + " (" +
           pair.strOptions + ")";
}

std::string PairSummaryLine(const std::string& strGroup, const CPairReport& pair, bool bDryRun) {
    return strGroup + ", pair " + std::to_string(pair.nPair) + (bDryRun ? " (dry run) " : " ") +
           ResultName(pair.result) + ": " +
           FiguresText(pair.figures, bDryRun, pair.bMirror, pair.bVerify);
}

std::string GroupTotalLine(const CRunReport& report) {
    // The totals mix all pairs, so the removed and moved part appears when any pair is a mirror,
    // and the verified part when any pair verified.
    const bool bAnyMirror = std::any_of(report.pairs.begin(), report.pairs.end(),
                                        [](const CPairReport& pair) { return pair.bMirror; });
    const bool bAnyVerify = std::any_of(report.pairs.begin(), report.pairs.end(),
                                        [](const CPairReport& pair) { return pair.bVerify; });
    // A note that the figures were not saved goes after the figures.
    return "Group \"" + report.strGroup + "\"" + (report.bDryRun ? " (dry run) " : " ") +
           ResultName(report.result) + ": " + CountOf(report.pairs.size(), "pair", "pairs") + ", " +
           FiguresText(report.totals, report.bDryRun, bAnyMirror, bAnyVerify) +
           (report.bNotSaved ? "; the figures were not saved" : "");
}

std::string FormatDuration(int64_t nMs) {
    // A negative time shows as "0.0 s".
    if (nMs < 0) {
        nMs = 0;
    }
    // Tenths round half up: 234 ms gives (234 + 50) / 100 = 2 tenths, "0.2 s"; 59,949 ms gives
    // "59.9 s". At 59,950 ms rounding would give 600 tenths, "60.0 s", so the minute form takes
    // over there.
    if (nMs < 59950) {  // below that, tenths of a second
        const int64_t nTenths = (nMs + 50) / 100;
        return std::to_string(nTenths / 10) + "." + std::to_string(nTenths % 10) + " s";
    }
    const int64_t nSeconds = nMs / 1000;
    // Seconds are cut, not rounded: 192,500 ms is 192 s, "3 min 12 s"; from an hour on, minutes
    // are cut too: 3,840,000 ms is "1 h 4 min".
    if (nSeconds < 3600) {
        return std::to_string(nSeconds / 60) + " min " + std::to_string(nSeconds % 60) + " s";
    }
    return std::to_string(nSeconds / 3600) + " h " + std::to_string(nSeconds % 3600 / 60) + " min";
}
