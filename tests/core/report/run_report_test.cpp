// SPDX-License-Identifier: GPL-3.0-or-later
// The report's summary and total lines: what a mirror removed and moved is told where a mirror
// ran or anything was removed or moved, what a run verified where it verified or anything was
// verified, and every other line stays as it was.
#include <gtest/gtest.h>

#include "RunReport.h"

namespace {

constexpr const char* kBefore =
    "Daily, pair 1 clean: 4 files checked, 1 copied (10 bytes, 10 B), "
    "0 versions kept";
constexpr const char* kAfter = ", 0 warnings, 0 errors, 1.0 s, 10 B/s";

TEST(RunReport, RemovedAndMovedAreToldForMirrorsAndWhereAny) {
    const struct {
        bool bMirror;
        uint64_t nRemoved;
        uint64_t nMoved;
        const char* szMiddle;
        bool bVerify = false;
        uint64_t nVerified = 0;
    } kCases[] = {
        {false, 0, 0, ""},
        {true, 0, 0, ", 0 removed, 0 moved"},
        {true, 1234, 1, ", 1,234 removed, 1 moved"},
        {false, 0, 2, ", 0 removed, 2 moved"},
        {false, 0, 0, ", 0 verified", true, 0},
        {true, 0, 0, ", 0 removed, 0 moved, 1,000 verified", true, 1000},
        {false, 0, 0, ", 7 verified", false, 7},
    };
    CRunReport report;
    report.strGroup = "Daily";
    for (const auto& c : kCases) {
        CPairReport pair;
        pair.nPair = 1;
        pair.bMirror = c.bMirror;
        pair.bVerify = c.bVerify;
        pair.figures = {.nFilesChecked = 4,
                        .nFilesCopied = 1,
                        .nBytesCopied = 10,
                        .nRemoved = c.nRemoved,
                        .nMoved = c.nMoved,
                        .nVerified = c.nVerified,
                        .nElapsedMs = 1000};
        EXPECT_EQ(PairSummaryLine("Daily", pair, false),
                  std::string(kBefore) + c.szMiddle + kAfter);
        report.pairs.push_back(pair);
        report.totals.Add(pair.figures);
    }
    EXPECT_NE(GroupTotalLine(report).find(
                  "0 versions kept, 1,234 removed, 3 moved, 1,007 verified, 0 warnings"),
              std::string::npos)
        << GroupTotalLine(report);

    // Without a mirror nor anything removed or verified, the total is as it always was.
    CRunReport plain;
    plain.strGroup = "Daily";
    plain.pairs = {report.pairs[0]};
    plain.totals = report.pairs[0].figures;
    EXPECT_NE(GroupTotalLine(plain).find("0 versions kept, 0 warnings"), std::string::npos);

    report.pairs[1].figures.nRemoved = 3;
    EXPECT_NE(PairSummaryLine("Daily", report.pairs[1], true).find(", 3 to remove, 0 to move, "),
              std::string::npos);
}

}  // namespace
