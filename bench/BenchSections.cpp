// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchSections.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "EngineRun.h"
#include "ExternalCommand.h"
#include "FlushTiming.h"
#include "GuiSyncRunner.h"
#include "Interruption.h"
#include "ProgressNote.h"
#include "ResultTable.h"
#include "Synchronize.h"
#include "SyscallCount.h"

namespace {

// Gives the quantity that a row's rate is measured in: the file count for a files-per-second tree,
// the byte count for any other unit.
uint64_t Amount(const TreeUnderTest& tree) {
    return tree.unit == RateUnit::FilesPerSecond ? tree.size.nFiles : tree.size.nBytes;
}

// Gives each runner and round its own destination. For example, place /w, who folvex0 and round 2
// give /w/folvex0-2, so no run ever writes into another run's copy.
std::string RunFolder(const std::string& strPlace, const std::string& strWho, int nRound) {
    return strPlace + "/" + strWho + "-" + std::to_string(nRound);
}

// FirstDifference returns empty text when the two trees match; any other text becomes the error
// message.
void ExpectSameTree(const std::string& strOriginal, const std::string& strCopy) {
    ProgressNote("  comparing " + strCopy + " with its source");
    const std::string strDifference = FirstDifference(strOriginal, strCopy);
    if (!strDifference.empty()) {
        throw std::runtime_error("the copy in " + strCopy + " is wrong: " + strDifference);
    }
}

// Reports row nA against row nB under the goal's name and target, together with the series' CPU
// ratio for the same two rows.
void AddRatio(ResultTable& table, const RatioGoal& goal, const InterleavedSeries& series, size_t nA,
              size_t nB) {
    table.AddRatio(
        {goal.strName, series.MedianRatio(nA, nB), goal.dTarget, series.MedianCpuRatio(nA, nB)});
}

// 0: the engine's own choice, as users run it.
std::string ThreadsText(unsigned nThreads) {
    // Examples: 0 gives "default threads", 1 gives "1 thread" and 4 gives "4 threads".
    if (nThreads == 0) {
        return "default threads";
    }
    return nThreads == 1 ? "1 thread" : std::to_string(nThreads) + " threads";
}

std::string ToolText(const char* szTool, const TreeUnderTest& tree) {
    return std::string(szTool) + (tree.bFollowLinks ? " -aL" : " -a");
}

// Files the tree holds as the walk sees them: for the real tree, what Folvex found.
uint64_t Files(const TreeUnderTest& tree) {
    // With links followed, kAnyCount makes ExpectOutcome accept whatever count the run found.
    // Otherwise the found count must equal the tree's measured file count.
    return tree.bFollowLinks ? kAnyCount : tree.size.nFiles;
}

struct FolvexRow {
    unsigned nThreads;
    size_t nRow;  // in the series
};

// Folvex with its default threads first, then the other thread counts.
std::vector<FolvexRow> AddFolvexRows(InterleavedSeries& series, const SectionPlan& plan,
                                     const std::string& strName, RateUnit unit, uint64_t nAmount,
                                     const std::function<void(unsigned, int)>& run) {
    // Thread count 0 always comes first, so rows.front() is the default-threads row that every
    // ratio compares against. The extra counts follow in plan order, and a duplicate count adds a
    // second row.
    std::vector<unsigned> counts = {0};
    counts.insert(counts.end(), plan.extraThreads.begin(), plan.extraThreads.end());
    std::vector<FolvexRow> rows;
    for (const unsigned nThreads : counts) {
        // The lambda holds its own copies of run and nThreads. For each round it runs once, then
        // returns the engine flush seconds gathered since the previous take.
        const size_t nRow = series.Add({"folvex " + ThreadsText(nThreads) + ", " + strName, unit,
                                        nAmount, [run, nThreads](int nRound) {
                                            run(nThreads, nRound);
                                            return TakeEngineFlushSeconds();
                                        }});
        // nRow is kept so the ratios can find this row in the series later.
        rows.push_back({nThreads, nRow});
    }
    return rows;
}

// One more run of Folvex with its default threads, under strace: the system calls it made
// per file.
void AddSyscalls(ResultTable& table, const std::string& strWhat, const TreeUnderTest& tree,
                 const std::string& strDestination, const std::string& strPlace) {
    // Runs this same executable again, found through /proc/self/exe, with thread count 0 into
    // strDestination. A scratch folder inside strPlace is passed for its work.
    ProgressNote("  counting the system calls of one more run");
    std::string strWhy;
    const std::optional<SyscallCounts> counts =
        CountEngineSyscalls(std::filesystem::read_symlink("/proc/self/exe").string(), tree.strPath,
                            strDestination, 0, strPlace + "/strace-scratch", strWhy);
    // When no counts come back, strWhy holds the reason, and the table shows that reason in place
    // of a per-file figure.
    table.AddSyscalls("folvex " + ThreadsText(0) + ", " + strWhat,
                      counts ? PerFileText(*counts, tree.size.nFiles) : "not counted: " + strWhy);
}

// (one thread) / (default threads), where both ran.
void AddSpeedup(ResultTable& table, const SectionPlan& plan, const InterleavedSeries& series,
                const std::vector<FolvexRow>& rows) {
    // An empty ratio name means the section reports no speedup.
    if (plan.strSpeedupRatio.empty()) {
        return;
    }
    for (const FolvexRow& row : rows) {
        // Only a 1-thread row that is not the default row itself yields the ratio, one ratio per
        // such row. If extraThreads holds no 1, nothing is added.
        if (row.nThreads == 1 && row.nRow != rows.front().nRow) {
            table.AddRatio({plan.strSpeedupRatio, series.MedianRatio(row.nRow, rows.front().nRow),
                            0.0, series.MedianCpuRatio(row.nRow, rows.front().nRow)});
        }
    }
}

}  // namespace

// Example: a full section with extraThreads {1}, a tools goal, a window runner and 5 rounds keeps
// (2 + 2 + 1) * 5 + 1 = 26 copies. A section that is not full keeps 1, since all its runs share
// one destination.
int CopiesKept(const SectionPlan& plan, int nRounds, bool bFull) {
    const int nFolvex = 1 + static_cast<int>(plan.extraThreads.size());
    // cp and rsync keep copies only in a full section.
    const int nTools = plan.toolsGoal ? (bFull ? 2 : 0) : 0;
    const int nWindow = plan.pWindowRunner != nullptr ? 1 : 0;
    // And one more run of Folvex, under strace.
    return bFull ? (nFolvex + nTools + nWindow) * nRounds + 1 : 1;
}

void RunFullCopySection(const TreeUnderTest& tree, int nRounds, const SectionPlan& plan,
                        const std::string& strPlace, ResultTable& table) {
    ProgressNote("full copy of the " + tree.strLabel + " tree");
    StopIfInterrupted();
    // The source is warmed before any timed round.
    WarmTree(tree.strPath);
    InterleavedSeries series("full " + tree.strLabel, strPlace);
    // The destination name carries the thread count, so folvex0-0 is the default-threads copy from
    // round 0, which is checked after the rounds. The lambda holds tree by reference, so tree must
    // outlive series.Run.
    const std::vector<FolvexRow> rows = AddFolvexRows(
        series, plan, "full " + tree.strLabel, tree.unit, Amount(tree),
        [&tree, strPlace](unsigned nThreads, int nRound) {
            const std::string strWho = "folvex" + std::to_string(nThreads);
            // kAllFound applies because each destination starts empty: every file found must be
            // copied.
            ExpectOutcome(
                RunEngineSync(tree.strPath, RunFolder(strPlace, strWho, nRound), nThreads),
                Files(tree), kAllFound, "full run");
        });
    size_t nWindow = 0;
    if (plan.pWindowRunner != nullptr) {
        IGuiSyncRunner& runner = *plan.pWindowRunner;
        nWindow = series.Add(
            {"folvex progress window, full " + tree.strLabel, tree.unit, Amount(tree),
             [&tree, &runner, strPlace](int nRound) {
                 ExpectOutcome(runner.Run(tree.strPath, RunFolder(strPlace, "window", nRound)),
                               Files(tree), kAllFound, "window run");
                 return TakeEngineFlushSeconds();
             }});
    }
    size_t nCp = 0;
    if (plan.toolsGoal) {
        // The same flags serve both cp and rsync.
        const std::string strCp = tree.bFollowLinks ? "-aL" : "-a";
        nCp = series.Add(
            {ToolText("cp", tree) + ", full " + tree.strLabel, tree.unit, Amount(tree),
             [&tree, strPlace, strCp](int nRound) {
                 const std::string strCopy = RunFolder(strPlace, "cp", nRound);
                 // strCopy does not exist yet, so cp creates it as the copy of the tree. rsync
                 // gets trailing slashes on both paths, so it copies the tree's contents into its
                 // destination.
                 return RunCommandThenFlush({"cp", strCp, tree.strPath, strCopy}, strCopy);
             }});
        series.Add({ToolText("rsync", tree) + ", full " + tree.strLabel, tree.unit, Amount(tree),
                    [&tree, strPlace, strCp](int nRound) {
                        const std::string strCopy = RunFolder(strPlace, "rsync", nRound);
                        return RunCommandThenFlush(
                            {"rsync", strCp, tree.strPath + "/", strCopy + "/"}, strCopy);
                    }});
    }
    // The copies are compared only after every round has run, which keeps the comparison out of
    // the timed part.
    series.Run(nRounds);
    ExpectSameTree(tree.strPath, RunFolder(strPlace, "folvex0", 0));
    series.AddRowsTo(table);
    // The strace run writes into its own folder, strace-0, beside the timed copies.
    AddSyscalls(table, "full " + tree.strLabel, tree, RunFolder(strPlace, "strace", 0), strPlace);
    if (plan.toolsGoal) {
        // The ratio is Folvex with default threads over cp.
        AddRatio(table, *plan.toolsGoal, series, rows.front().nRow, nCp);
    }
    AddSpeedup(table, plan, series, rows);
    if (plan.pWindowRunner != nullptr) {
        ExpectSameTree(tree.strPath, RunFolder(strPlace, "window", 0));
        // The ratio is the window run over Folvex alone with default threads.
        AddRatio(table, plan.windowGoal, series, nWindow, rows.front().nRow);
    }
}

void RunUpToDateSection(const TreeUnderTest& tree, int nRounds, const SectionPlan& plan,
                        const std::string& strPlace, ResultTable& table) {
    ProgressNote("up-to-date re-sync of the " + tree.strLabel + " tree");
    // A pending interruption stops the section before its untimed preparation starts.
    StopIfInterrupted();
    WarmTree(tree.strPath);
    const std::string strDestination = strPlace + "/up-to-date";
    const std::string strRsync = tree.bFollowLinks ? "-aL" : "-a";
    // One full copy, then one rsync pass, which also gives the folders their source times,
    // so that neither command finds anything to do in the timed rounds.
    ExpectOutcome(RunEngineSync(tree.strPath, strDestination), Files(tree), kAllFound,
                  "preparing run");
    RunCommand({"rsync", strRsync, tree.strPath + "/", strDestination + "/"});
    // This run must copy nothing. It confirms that, after the rsync pass, the timed rounds start
    // from a destination with nothing to do.
    ExpectOutcome(RunEngineSync(tree.strPath, strDestination), Files(tree), 0, "warm-up re-sync");
    TakeEngineFlushSeconds();  // the preparing runs' flushes are no timed run's
    ProgressNote("  destination prepared");

    InterleavedSeries series("up-to-date " + tree.strLabel, strPlace);
    const std::vector<FolvexRow> rows =
        AddFolvexRows(series, plan, "up-to-date " + tree.strLabel, RateUnit::FilesPerSecond,
                      tree.size.nFiles, [&tree, strDestination](unsigned nThreads, int) {
                          ExpectOutcome(RunEngineSync(tree.strPath, strDestination, nThreads),
                                        Files(tree), 0, "up-to-date run");
                      });
    const size_t nRsync = series.Add(
        {ToolText("rsync", tree) + ", up-to-date " + tree.strLabel, RateUnit::FilesPerSecond,
         tree.size.nFiles, [&tree, strDestination, strRsync](int) {
             // The flush also covers this one shared destination.
             return RunCommandThenFlush(
                 {"rsync", strRsync, tree.strPath + "/", strDestination + "/"}, strDestination);
         }});
    series.Run(nRounds);
    // The destination is checked once, after all rounds, because every run has reused it.
    ExpectSameTree(tree.strPath, strDestination);
    series.AddRowsTo(table);
    AddSyscalls(table, "up-to-date " + tree.strLabel, tree, strDestination, strPlace);
    if (plan.toolsGoal) {
        // The ratio is Folvex with default threads over rsync on the same unchanged destination.
        AddRatio(table, *plan.toolsGoal, series, rows.front().nRow, nRsync);
    }
    AddSpeedup(table, plan, series, rows);
}
