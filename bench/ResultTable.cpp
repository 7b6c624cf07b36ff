// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultTable.h"

#include <algorithm>
#include <cstdio>

namespace {

// Output longer than 63 characters is cut off by snprintf.
std::string Format(const char* szFormat, double dValue) {
    char szText[64];
    std::snprintf(szText, sizeof szText, szFormat, dValue);
    return szText;
}

// Text at or beyond nWidth comes back unchanged, so a long cell pushes the rest of its line right
// rather than being cut.
std::string PadRight(const std::string& strText, size_t nWidth) {
    return strText + std::string(nWidth > strText.size() ? nWidth - strText.size() : 0, ' ');
}

std::string PadLeft(const std::string& strText, size_t nWidth) {
    return std::string(nWidth > strText.size() ? nWidth - strText.size() : 0, ' ') + strText;
}

}  // namespace

void ResultTable::Print(std::ostream& out) const {
    // The column starts at 7, the length of "command", and widens to the longest command.
    size_t nCommandWidth = 7;
    for (const ResultRow& row : m_rows) {
        nCommandWidth = std::max(nCommandWidth, row.strCommand.size());
    }
    // "  runs" is six characters wide, matching the PadLeft(..., 6) of the run counts below.
    out << PadRight("command", nCommandWidth) << "  runs" << PadLeft("median s", 10)
        << PadLeft("min s", 9) << PadLeft("max s", 9) << PadLeft("cpu s", 9)
        << PadLeft("flush s", 9) << PadLeft("rate", 16) << "\n";
    for (const ResultRow& row : m_rows) {
        out << PadRight(row.strCommand, nCommandWidth) << PadLeft(std::to_string(row.nRuns), 6)
            << PadLeft(Format("%.3f", row.dMedianSeconds), 10)
            << PadLeft(Format("%.3f", row.dMinSeconds), 9)
            << PadLeft(Format("%.3f", row.dMaxSeconds), 9)
            << PadLeft(Format("%.3f", row.dMedianCpuSeconds), 9)
            << PadLeft(Format("%.3f", row.dMedianFlushSeconds), 9) << PadLeft(row.strRate, 16)
            << "\n";
    }
    out << "\n";
    // Syscall and written lines come out together in the order they were added.
    for (const auto& [strWhat, strText] : m_syscalls) {
        // A leading \x01 marks the bytes written, kept in the same list to keep their order.
        const bool bWritten = !strWhat.empty() && strWhat[0] == '\x01';
        out << (bWritten ? "written " + strWhat.substr(1) : "syscalls " + strWhat) << ": "
            << strText << "\n";
    }
    if (!m_syscalls.empty()) {
        out << "\n";
    }
    for (const ResultRatio& ratio : m_ratios) {
        // Only ratios with a target get a line. "met" means the value is at or below the target,
        // e.g. 0.68 against 0.72.
        if (ratio.dTarget > 0.0) {
            out << "target " << ratio.strName << " <= " << Format("%.2f", ratio.dTarget) << ": "
                << Format("%.3f", ratio.dValue)
                << (ratio.dValue <= ratio.dTarget ? " met" : " MISSED") << " (ratio of CPU times "
                << Format("%.3f", ratio.dCpuValue) << ")\n";
        }
    }
    out << "\n";
    // Every ratio is listed here, with or without a target, one per line for easy parsing.
    for (const ResultRatio& ratio : m_ratios) {
        out << "RATIO " << ratio.strName << " " << Format("%.3f", ratio.dValue) << "\n";
    }
}
