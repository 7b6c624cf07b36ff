// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window's running totals: the whole run's figures, the time left from the
// rate of the last seconds, and their wording.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "RunTotals.h"

namespace {

constexpr uint64_t kMB = 1'000'000;

// A stretch of the copy: so many seconds at so many bytes per second, drawn every 100 ms.
struct Stretch {
    int64_t nSeconds;
    uint64_t nBytesPerSecond;
};

struct TimeLeftCase {
    const char* szName;
    uint64_t nPlannedBytes;
    std::vector<Stretch> stretches;
    const char* szText;  // the whole run's text after the last stretch
};

class TimeLeftTest : public testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeftTest, FollowsTheRateOfTheLastSeconds) {
    const TimeLeftCase& c = GetParam();
    CRunTotals totals;
    totals.PlanStarted();
    totals.PlanMade(4, c.nPlannedBytes, 1000);
    int64_t nNowMs = 1000;
    for (const Stretch& stretch : c.stretches) {
        for (int64_t n = 0; n < stretch.nSeconds * 10; ++n) {
            nNowMs += 100;
            totals.AddBytesDone(stretch.nBytesPerSecond / 10);
            totals.WholeRunText(nNowMs);
        }
    }
    EXPECT_EQ(totals.WholeRunText(nNowMs), c.szText);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TimeLeftTest,
    testing::Values(
        // Not guessed from the first moments.
        TimeLeftCase{
            "NotInTheFirstTwoSeconds", 100 * kMB, {{1, 10 * kMB}}, "0 of 4 files, 10 MB of 100 MB"},
        TimeLeftCase{"SteadyRate",
                     100 * kMB,
                     {{5, 10 * kMB}},
                     "0 of 4 files, 50 MB of 100 MB, about 5 s left"},
        // A long slow start does not make the last second look like minutes.
        TimeLeftCase{"FasterAtTheEnd",
                     1'700 * kMB,
                     {{300, 2 * kMB}, {10, 100 * kMB}},
                     "0 of 4 files, 1.6 GB of 1.7 GB, about 5 s left"},
        // Nor does a fast start hide that the disk has slowed down.
        TimeLeftCase{"SlowerAtTheEnd",
                     1'200 * kMB,
                     {{10, 100 * kMB}, {20, 1 * kMB}},
                     "0 of 4 files, 1.0 GB of 1.2 GB, about 3 min left"},
        // Everything done: no time left, also while the disk is flushed.
        TimeLeftCase{"Done", 30 * kMB, {{3, 10 * kMB}, {5, 0}}, "0 of 4 files, 30 MB of 30 MB"}),
    [](const auto& info) { return std::string(info.param.szName); });

// The run as a whole: the files checked while a plan is made, then the files applied and
// the bytes done of what the plans said.
TEST(RunTotalsTest, TheWholeRun) {
    CRunTotals totals;
    totals.PlanStarted();
    totals.AddFiles(1204, 0);
    EXPECT_EQ(totals.WholeRunText(0), "Checking files... 1,204");
    totals.PlanMade(4009, 3'400'000'000, 1000);
    totals.AddFiles(0, 1204);
    totals.AddBytesDone(1'100'000'000);
    EXPECT_EQ(totals.WholeRunText(2000), "1,204 of 4,009 files, 1.1 GB of 3.4 GB");
    // The other direction of "Both ways" counts its files checked afresh, its plan on top,
    // and its time left only after two seconds of its own copy.
    totals.PlanStarted();
    totals.AddFiles(7, 0);
    EXPECT_EQ(totals.WholeRunText(13000), "Checking files... 7");
    totals.PlanMade(1, 100'000'000, 14000);
    totals.AddBytesDone(10'000'000);
    EXPECT_EQ(totals.WholeRunText(15000), "1,204 of 4,010 files, 1.1 GB of 3.5 GB");
}

TEST(RunTotalsTest, Wording) {
    const std::vector<std::pair<double, std::string>> times = {{0.4, "about 5 s left"},
                                                               {43, "about 45 s left"},
                                                               {61, "about 2 min left"},
                                                               {7800, "about 2 h 10 min left"}};
    for (const auto& [dSeconds, strText] : times) {
        EXPECT_EQ(FormatTimeLeft(dSeconds), strText) << dSeconds;
    }
}

}  // namespace
