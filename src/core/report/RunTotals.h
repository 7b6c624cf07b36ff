// SPDX-License-Identifier: GPL-3.0-or-later
// The running totals of a run as the progress window and the runner's terminal line show
// them: the files checked and copied, as the engine applies them in walk order; the bytes
// of the plans done, as the copies write them (every copy under way, not only the file
// shown); and what the plans said would be copied, so that the run is seen as a whole.
// Every figure only ever grows: each is a sum of what the engine adds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The number at the start of a field text ("45%"), if any.
std::optional<double> PercentOf(std::string_view text);

class CRunTotals {
public:
    // What the engine adds to the totals.
    void AddFiles(uint64_t nFilesChecked, uint64_t nFilesCopied);
    void AddBytesDone(uint64_t nBytes);
    // A plan is being made; then it is made, with so many files and bytes to copy. The time
    // is the run's clock, in milliseconds.
    void PlanStarted();
    void PlanMade(uint64_t nFiles, uint64_t nBytes, int64_t nNowMs);
    // "Checking files... 1,204" while a plan is made; then "1,204 of 4,009 files, 1.1 GB of
    // 3.4 GB, about 2 min left", the time left from the bytes still to copy and the rate of
    // the last few seconds, once the copy has gone on for 2 seconds. Each call with a later
    // time takes a new sample of the rate.
    std::string WholeRunText(int64_t nNowMs);

    uint64_t FilesChecked() const { return m_nFilesChecked; }
    uint64_t FilesCopied() const { return m_nFilesCopied; }
    uint64_t BytesDone() const { return m_nBytesDone; }
    // Bytes per second, smoothed; 0 until the copy has gone on for a moment.
    double Rate() const { return m_dRate; }

private:
    void SampleRate(int64_t nNowMs);

    uint64_t m_nFilesChecked = 0;
    uint64_t m_nFilesCopied = 0;
    uint64_t m_nBytesDone = 0;
    bool m_bPlanning = false;
    uint64_t m_nCheckedBeforePlan = 0;
    uint64_t m_nFilesPlanned = 0;
    uint64_t m_nBytesPlanned = 0;
    int64_t m_nCopyStartMs = 0;  // when the copy of the latest plan started
    // The rate: an average of the bytes done per second that weighs the last seconds most,
    // from samples at least a quarter of a second apart.
    double m_dRate = 0.0;
    bool m_bRateSampled = false;
    int64_t m_nSampleMs = 0;
    uint64_t m_nSampleBytes = 0;
};

// "about 45 s left", "about 3 min left", "about 2 h 10 min left".
std::string FormatTimeLeft(double dSeconds);

// "Verifying copies... 12 of 40 files": a run reading its copies back after the flush.
std::string VerifyingText(uint64_t nFilesDone, uint64_t nFiles);
