// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's helpers: its command line, its statistics, the tree comparison that
// guards every copy, and the report format that scripts read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "BenchOptions.h"
#include "ResultTable.h"
#include "SyscallCount.h"
#include "Timing.h"
#include "TreeTools.h"
#include "WorkFolder.h"

namespace {

// Puts a program name in front of the given arguments so that ParseOptions sees the usual argv
// layout, with the flags starting at index 1. The char pointers point into the strings of args,
// which stay alive until ParseOptions returns.
BenchOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "folvex_bench");
    std::vector<char*> argv;
    for (std::string& strArg : args) {
        argv.push_back(strArg.data());
    }
    return ParseOptions(static_cast<int>(argv.size()), argv.data());
}

// With no flags, ParseOptions gives 5 small rounds, 3 large rounds and all three sections. A
// single --reps value sets both round counts, --only leaves exactly one section to run, and --dir
// is taken as given.
TEST(BenchOptionsTest, AcceptsTheDocumentedFlags) {
    const BenchOptions defaults = Parse({});
    EXPECT_EQ(defaults.nSmallRounds, 5);
    EXPECT_EQ(defaults.nLargeRounds, 3);
    EXPECT_TRUE(defaults.Runs(BenchSection::Small));
    EXPECT_TRUE(defaults.Runs(BenchSection::Large));
    EXPECT_TRUE(defaults.Runs(BenchSection::Gui));

    const BenchOptions chosen = Parse({"--reps", "7", "--only", "gui", "--dir", "/var/tmp"});
    EXPECT_EQ(chosen.nSmallRounds, 7);
    EXPECT_EQ(chosen.nLargeRounds, 7);
    EXPECT_TRUE(chosen.Runs(BenchSection::Gui));
    EXPECT_FALSE(chosen.Runs(BenchSection::Small));
    EXPECT_FALSE(chosen.Runs(BenchSection::Large));
    EXPECT_EQ(chosen.strParentFolder, "/var/tmp");

    EXPECT_TRUE(Parse({"--help"}).bHelp);
}

// Each of these command lines must throw std::invalid_argument: a missing value, zero, trailing
// characters, a negative count, 1001, an unknown section, an empty folder, an unknown flag and a
// bare word. The streamed args[0] names the failing case in the test output.
TEST(BenchOptionsTest, RefusesBadCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--reps"},       {"--reps", "0"},    {"--reps", "3x"},
        {"--reps", "-2"}, {"--reps", "1001"}, {"--only", "medium"},
        {"--dir", ""},    {"--fast"},         {"small"},
    };
    for (const auto& args : bad) {
        EXPECT_THROW(Parse(args), std::invalid_argument) << args[0];
    }
}

// The series are unsorted on purpose, so Median has to order them itself. Sorting {4,1,3,2} gives
// 1,2,3,4, and the two middle values average to 2.5; an empty series gives 0.
TEST(TimingTest, MedianOfOddEvenAndEmptySeries) {
    struct Case {
        std::vector<double> values;
        double dMedian;
    };
    const std::vector<Case> cases = {
        {{}, 0.0},
        {{4.0}, 4.0},
        {{3.0, 1.0, 2.0}, 2.0},
        {{4.0, 1.0, 3.0, 2.0}, 2.5},
        {{9.0, 1.0, 1.1, 1.2, 50.0}, 1.2},  // outliers do not move it
    };
    // In the last case the sorted order is 1, 1.1, 1.2, 9, 50, so the middle value is 1.2 however
    // far out 50 lies.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Median(c.values), c.dMedian);
    }
}

// Builds two identical trees under a temporary WorkFolder, each holding a.txt and sub/b.txt, so
// that any difference a test finds is one it made itself.
class TreeComparisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& strRoot : {m_strOriginal, m_strCopy}) {
            std::filesystem::create_directories(strRoot + "/sub");
            Write(strRoot + "/a.txt", "alpha");
            Write(strRoot + "/sub/b.txt", "bravo");
        }
        // Both files of a pair get the same modification time, as a faithful copy would.
        for (const char* szName : {"/a.txt", "/sub/b.txt"}) {
            const auto time = std::filesystem::last_write_time(m_strOriginal + szName);
            std::filesystem::last_write_time(m_strCopy + szName, time);
        }
    }

    // Write is static because the damage lambdas below capture nothing and have to convert to
    // plain function pointers.
    static void Write(const std::string& strPath, const std::string& strBytes) {
        std::ofstream(strPath, std::ios::binary) << strBytes;
    }

    // The declaration order matters here: m_work is initialised before the two paths that call
    // Child on it.
    WorkFolder m_work{std::filesystem::temp_directory_path().string()};
    std::string m_strOriginal = m_work.Child("original");
    std::string m_strCopy = m_work.Child("copy");
};

TEST_F(TreeComparisonTest, FaithfulCopyHasNoDifference) {
    EXPECT_EQ(FirstDifference(m_strOriginal, m_strCopy), "");
}

TEST_F(TreeComparisonTest, EveryKindOfDamageIsFound) {
    struct Damage {
        const char* szWhat;
        // apply is a plain function pointer, so each lambda given to it must capture nothing.
        void (*apply)(const std::string& strCopy);
        const char* szExpected;
    };
    const std::vector<Damage> damages = {
        {"missing file", [](const std::string& s) { std::filesystem::remove(s + "/a.txt"); },
         "missing"},
        {"missing folder", [](const std::string& s) { std::filesystem::remove_all(s + "/sub"); },
         "missing"},
        {"shorter file", [](const std::string& s) { Write(s + "/a.txt", "alph"); }, "size differs"},
        {"same size, other bytes",
         [](const std::string& s) {
             // Both "bravo" and "brave" are 5 bytes, and the old time is put back afterwards, so
             // only a comparison of the contents can tell the two files apart.
             const auto time = std::filesystem::last_write_time(s + "/sub/b.txt");
             Write(s + "/sub/b.txt", "brave");
             std::filesystem::last_write_time(s + "/sub/b.txt", time);
         },
         "content differs"},
        {"other modification time",
         [](const std::string& s) {
             // The file is moved back 10 seconds while its size and bytes stay the same, so only
             // the time check can report it.
             const auto time = std::filesystem::last_write_time(s + "/a.txt");
             std::filesystem::last_write_time(s + "/a.txt", time - std::chrono::seconds(10));
         },
         "modification time differs"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.szWhat);
        // Each damage starts from freshly rebuilt trees, so the damage from one case cannot hide
        // or cause the result of the next.
        std::filesystem::remove_all(m_strOriginal);
        std::filesystem::remove_all(m_strCopy);
        SetUp();
        damage.apply(m_strCopy);
        // Only a substring of the message from FirstDifference is checked: "missing" covers both a
        // missing file and a missing folder.
        EXPECT_NE(FirstDifference(m_strOriginal, m_strCopy).find(damage.szExpected),
                  std::string::npos);
    }
}

TEST(ResultTableTest, RatioLinesComeLastInTheirFixedForm) {
    ResultTable table;
    // The report is expected to contain this row's label.
    table.AddRow({"cp -a, full small", 5, 2.0, 1.5, 3.0, 1.9, 0.25, "10000 files/s"});
    table.AddRatio({"full_small_vs_cp", 1.0456, 1.10, 1.02});
    table.AddRatio({"noop_small_vs_rsync", 0.61, 0.50, 0.6});
    std::ostringstream out;
    table.Print(out);
    const std::string strText = out.str();

    EXPECT_NE(strText.find("cp -a, full small"), std::string::npos);
    EXPECT_NE(strText.find("target full_small_vs_cp <= 1.10: 1.046 met"), std::string::npos);
    EXPECT_NE(strText.find("target noop_small_vs_rsync <= 0.50: 0.610 MISSED"), std::string::npos);
    // The report must end with one RATIO line for each ratio, in the order they were added, so
    // that scripts can read the tail.
    const std::string strTail = "RATIO full_small_vs_cp 1.046\nRATIO noop_small_vs_rsync 0.610\n";
    // This guards substr against a start position below zero when the output is shorter than the
    // tail.
    ASSERT_GE(strText.size(), strTail.size());
    EXPECT_EQ(strText.substr(strText.size() - strTail.size()), strTail);
}

// strace's summary, with and without an errors column, less a baseline, per file.
TEST(SyscallCountTest, SummaryLessBaselinePerFile) {
    const std::string strSummary =
        "% time     seconds  usecs/call     calls    errors syscall\n"
        "------ ----------- ----------- --------- --------- ----------------\n"
        " 50.00    0.005000           1      4100       100 newfstatat\n"
        " 30.00    0.003000           1      2050           openat\n"
        " 20.00    0.002000           1      2000           close\n"
        "------ ----------- ----------- --------- --------- ----------------\n"
        "100.00    0.010000           1      8150       100 total\n";
    // Only newfstatat has an entry in the errors column, so rows with that column left blank must
    // parse too.
    const std::optional<SyscallCounts> counts = ParseStraceSummary(strSummary);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->nTotal, 8150u);
    EXPECT_EQ(counts->byName.at("newfstatat"), 4100u);
    SyscallCounts baseline;
    baseline.byName = {{"newfstatat", 100}, {"openat", 50}, {"mmap", 40}};
    // Each name loses its baseline count: newfstatat 4100−100=4000, openat 2050−50=2000, close
    // 2000−0. mmap does not appear in the summary and adds nothing, so the total is 8150−150=8000.
    const SyscallCounts beyond = Beyond(*counts, baseline);
    EXPECT_EQ(beyond.nTotal, 8000u);
    // Dividing by 1000 files gives 8000 → 8.0 and 4000 → 4.0, each shown with one decimal.
    EXPECT_EQ(PerFileText(beyond, 1000), "8.0 per file: newfstatat 4.0, openat 2.0, close 2.0");
    // Output that has no summary table yields nullopt rather than zero counts.
    EXPECT_FALSE(ParseStraceSummary("strace: exec failed\n"));
}

}  // namespace
