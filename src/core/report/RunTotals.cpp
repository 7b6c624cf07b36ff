// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunTotals.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "DisplayText.h"

namespace {

// The time left is not guessed from the first moments of a copy.
constexpr int64_t kTimeLeftAfterMs = 2000;
// The rate is sampled at most this often, and a sample weighs less the older it is: after
// this many milliseconds it counts for 1/e of what it did.
constexpr int64_t kRateSampleMs = 250;
constexpr double kRateMemoryMs = 3000.0;

}  // namespace

std::optional<double> PercentOf(std::string_view text) {
    double dValue = 0.0;
    const auto [pEnd, error] = std::from_chars(text.data(), text.data() + text.size(), dValue);
    if (error != std::errc() || pEnd == text.data()) {
        return std::nullopt;
    }
    return dValue;
}

void CRunTotals::AddFiles(uint64_t nFilesChecked, uint64_t nFilesCopied) {
    m_nFilesChecked += nFilesChecked;
    m_nFilesCopied += nFilesCopied;
}

void CRunTotals::AddBytesDone(uint64_t nBytes) {
    m_nBytesDone += nBytes;
}

void CRunTotals::PlanStarted() {
    m_bPlanning = true;
    m_nCheckedBeforePlan = m_nFilesChecked;
}

void CRunTotals::PlanMade(uint64_t nFiles, uint64_t nBytes, int64_t nNowMs) {
    m_bPlanning = false;
    m_nFilesPlanned += nFiles;
    m_nBytesPlanned += nBytes;
    // Another plan may copy to another disk: its rate is measured afresh.
    m_nCopyStartMs = nNowMs;
    m_dRate = 0.0;
    m_bRateSampled = false;
    m_nSampleMs = nNowMs;
    m_nSampleBytes = m_nBytesDone;
}

void CRunTotals::SampleRate(int64_t nNowMs) {
    const int64_t nSinceMs = nNowMs - m_nSampleMs;
    if (nSinceMs < kRateSampleMs) {
        return;
    }
    const double dSampled =
        static_cast<double>(m_nBytesDone - m_nSampleBytes) * 1000.0 / static_cast<double>(nSinceMs);
    // The first sample stands alone; later ones move the rate by their weight.
    const double dWeight =
        m_bRateSampled ? 1.0 - std::exp(-static_cast<double>(nSinceMs) / kRateMemoryMs) : 1.0;
    m_dRate += dWeight * (dSampled - m_dRate);
    m_bRateSampled = true;
    m_nSampleMs = nNowMs;
    m_nSampleBytes = m_nBytesDone;
}

std::string CRunTotals::WholeRunText(int64_t nNowMs) {
    if (m_bPlanning) {
        return "Checking files... " + FormatCount(m_nFilesChecked - m_nCheckedBeforePlan);
    }
    SampleRate(nNowMs);
    std::string strText = FormatCount(m_nFilesCopied) + " of " + FormatCount(m_nFilesPlanned) +
                          " files, " + FormatBytes(static_cast<double>(m_nBytesDone)) + " of " +
                          FormatBytes(static_cast<double>(m_nBytesPlanned));
    if (nNowMs - m_nCopyStartMs >= kTimeLeftAfterMs && m_dRate > 0.0 &&
        m_nBytesPlanned > m_nBytesDone) {
        strText +=
            ", " + FormatTimeLeft(static_cast<double>(m_nBytesPlanned - m_nBytesDone) / m_dRate);
    }
    return strText;
}

std::string FormatTimeLeft(double dSeconds) {
    const auto nSeconds = static_cast<uint64_t>(dSeconds + 0.5);
    if (nSeconds < 60) {
        // In steps of 5 seconds, which a changing rate does not make jump about.
        return "about " + std::to_string(std::max<uint64_t>(5, (nSeconds + 4) / 5 * 5)) + " s left";
    }
    const uint64_t nMinutes = (nSeconds + 59) / 60;
    if (nMinutes < 60) {
        return "about " + std::to_string(nMinutes) + " min left";
    }
    return "about " + std::to_string(nMinutes / 60) + " h " + std::to_string(nMinutes % 60) +
           " min left";
}

std::string VerifyingText(uint64_t nFilesDone, uint64_t nFiles) {
    return "Verifying copies... " + FormatCount(nFilesDone) + " of " + FormatCount(nFiles) +
           (nFiles == 1 ? " file" : " files");
}
