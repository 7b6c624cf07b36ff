// SPDX-License-Identifier: GPL-3.0-or-later
// folvex_bench: times Folvex's engine and progress window against cp and rsync on
// deterministic trees and on the machine's own /usr/share, and prints a table and the
// ratios of paired runs.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "BenchOptions.h"
#include "BenchSections.h"
#include "EngineRun.h"
#include "FlushTiming.h"
#include "FreshFileSystem.h"
#include "GuiSyncRunner.h"
#include "Interruption.h"
#include "MachineLoad.h"
#include "MirrorSection.h"
#include "ProgressNote.h"
#include "ProofSection.h"
#include "ResultTable.h"
#include "Timing.h"
#include "TreeBuilder.h"
#include "WorkFolder.h"

namespace {

// Each goal pairs a ratio name with the bound it is held to. PlansFor hands them to the sections.
const RatioGoal kFullSmallGoal{"full_small_vs_cp", 0.72};
const RatioGoal kFullLargeGoal{"full_large_vs_cp", 0.80};
const RatioGoal kFullRealGoal{"full_real_vs_cp", 0.70};
const RatioGoal kUpToDateSmallGoal{"noop_small_vs_rsync", 0.30};
const RatioGoal kUpToDateRealGoal{"noop_real_vs_rsync", 0.40};
const RatioGoal kWindowGoal{"gui_vs_engine_small", 1.10};
const char* const kRealTree = "/usr/share";

enum class TreeKind { Small, Large, Real };

// A warning line when other benchmarks run, else empty.
std::string OtherBenchmarksWarning() {
    const std::vector<int> pids = OtherBenchmarkProcesses();
    if (pids.empty()) {
        return {};
    }
    std::string strWarning = "WARNING: other folvex_bench processes ran beside this one (pid";
    for (const int nPid : pids) {
        strWarning += " " + std::to_string(nPid);
    }
    return strWarning + "); the figures are disturbed";
}

std::string Label(TreeKind kind) {
    return kind == TreeKind::Small ? "small" : kind == TreeKind::Large ? "large" : "real";
}

// Builds the tree at strPath (the real tree is only read and measured).
TreeUnderTest MakeTree(TreeKind kind, const std::string& strPath) {
    TreeUnderTest tree;
    tree.strLabel = Label(kind);
    tree.unit = kind == TreeKind::Large ? RateUnit::MegabytesPerSecond : RateUnit::FilesPerSecond;
    if (kind == TreeKind::Real) {
        tree.strPath = kRealTree;
        tree.bFollowLinks = true;
        tree.size = WarmTree(tree.strPath);
    } else {
        ProgressNote("building the " + tree.strLabel + " tree");
        tree.strPath = strPath;
        tree.size = kind == TreeKind::Small ? BuildSmallTree(strPath) : BuildLargeTree(strPath);
    }
    ProgressNote("  " + tree.strLabel + " tree: " + std::to_string(tree.size.nFiles) + " files, " +
                 std::to_string(tree.size.nBytes) + " bytes");
    return tree;
}

// The bytes that one copy of a tree takes on disk, with room for small files' blocks.
uint64_t CopyBytes(TreeKind kind) {
    switch (kind) {
        case TreeKind::Small:
            return kSmallTreeBytes + kSmallTreeBytes / 4;
        case TreeKind::Large:
            return kLargeTreeBytes + (uint64_t{1} << 26);
        case TreeKind::Real:
            return uint64_t{3} << 29;  // /usr/share: about 1.1 GB in 64,000 files
    }
    return 0;
}

// Free space is rounded down to whole GiB and the need rounded up, e.g. a need of 3.2 GiB reads
// "about 4 GiB".
void ExpectRoom(const std::string& strFolder, uint64_t nNeeded) {
    const uint64_t nFree = FreeBytes(strFolder);
    if (nFree < nNeeded) {
        throw std::runtime_error(strFolder + " has " + std::to_string(nFree >> 30) +
                                 " GiB free; the copies need about " +
                                 std::to_string((nNeeded >> 30) + 1) +
                                 " GiB (choose another place with --dir, or fewer --reps)");
    }
}

// mkdir fails on an existing path, so each place starts empty. The path is returned so the call
// can sit inline.
std::string MakeFolder(const std::string& strPath) {
    if (::mkdir(strPath.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot create " + strPath + ": " + std::strerror(errno));
    }
    return strPath;
}

// The error_code form of remove_all, with any failure turned into an exception carrying the path.
void RemoveTree(const std::string& strRoot) {
    std::error_code error;
    std::filesystem::remove_all(strRoot, error);
    if (error) {
        throw std::runtime_error("cannot remove " + strRoot + ": " + error.message());
    }
}

// bUpToDate false drops the up-to-date section for that tree.
struct TreePlans {
    SectionPlan full;
    SectionPlan upToDate;
    bool bUpToDate = true;
};

// Small gets its tool goals and extra thread runs {2, 1} only when the Small section is asked for.
// Otherwise only the window is compared with the engine. The window runner is attached to the
// small full plan in both cases and may be null. Large has no up-to-date section, and Real has
// tool goals but no thread runs or window.
TreePlans PlansFor(TreeKind kind, const BenchOptions& options, IGuiSyncRunner* pWindowRunner) {
    TreePlans plans;
    switch (kind) {
        case TreeKind::Small:
            if (options.Runs(BenchSection::Small)) {
                plans.full.toolsGoal = kFullSmallGoal;
                plans.full.extraThreads = {2, 1};
                plans.full.strSpeedupRatio = "threads_speedup_small";
                plans.upToDate.toolsGoal = kUpToDateSmallGoal;
                plans.upToDate.extraThreads = {2, 1};
                plans.upToDate.strSpeedupRatio = "threads_speedup_noop_small";
            } else {
                plans.bUpToDate = false;  // only the window against the engine
            }
            plans.full.pWindowRunner = pWindowRunner;
            plans.full.windowGoal = kWindowGoal;
            break;
        case TreeKind::Large:
            plans.full.toolsGoal = kFullLargeGoal;
            plans.bUpToDate = false;
            break;
        case TreeKind::Real:
            plans.full.toolsGoal = kFullRealGoal;
            plans.upToDate.toolsGoal = kUpToDateRealGoal;
            break;
    }
    return plans;
}

// Large and Real both use nLargeRounds.
int Rounds(TreeKind kind, const BenchOptions& options) {
    return kind == TreeKind::Small ? options.nSmallRounds : options.nLargeRounds;
}

// Both sections of one tree: in the work folder, or each on a fresh file system.
void RunTree(TreeKind kind, const BenchOptions& options, const WorkFolder& work,
             IGuiSyncRunner* pWindowRunner, ResultTable& table) {
    const TreePlans plans = PlansFor(kind, options, pWindowRunner);
    const int nRounds = Rounds(kind, options);
    const std::string strLabel = Label(kind);
    // The references point into plans, which lives until RunTree returns.
    struct Section {
        const SectionPlan& plan;
        bool bFull;
    };
    std::vector<Section> sections = {{plans.full, true}};
    if (plans.bUpToDate) {
        sections.push_back({plans.upToDate, false});
    }
    // Each section gets its own file system, sized for its kept copies plus the source plus 1 GiB,
    // and the tree is built again inside it. E.g. 1 GiB per copy and 3 copies kept gives 5 GiB.
    if (options.bFreshFileSystems) {
        for (const Section& section : sections) {
            const int nCopies = CopiesKept(section.plan, nRounds, section.bFull) + 1;
            const uint64_t nBytes =
                CopyBytes(kind) * static_cast<uint64_t>(nCopies) + (uint64_t{1} << 30);
            ExpectRoom(work.Path(), nBytes);
            const FreshFileSystem fresh(work.Path(), nBytes);
            const TreeUnderTest tree = MakeTree(kind, fresh.Path() + "/source");
            if (section.bFull) {
                RunFullCopySection(tree, nRounds, section.plan, fresh.Path(), table);
            } else {
                RunUpToDateSection(tree, nRounds, section.plan, fresh.Path(), table);
            }
        }
        return;
    }
    // In the shared folder one source serves both sections, so the room is one source plus the
    // copies each section keeps.
    int nCopies = 1;
    for (const Section& section : sections) {
        nCopies += CopiesKept(section.plan, nRounds, section.bFull);
    }
    ExpectRoom(work.Path(), CopyBytes(kind) * static_cast<uint64_t>(nCopies));
    const TreeUnderTest tree = MakeTree(kind, work.Child("source-" + strLabel));
    for (const Section& section : sections) {
        const std::string strPlace =
            MakeFolder(work.Child((section.bFull ? "full-" : "uptodate-") + strLabel));
        if (section.bFull) {
            RunFullCopySection(tree, nRounds, section.plan, strPlace, table);
        } else {
            RunUpToDateSection(tree, nRounds, section.plan, strPlace, table);
        }
    }
    // The copies go before the next tree's are made, so the page cache never outgrows the
    // memory.
    ProgressNote("removing the " + strLabel + " tree's copies");
    for (const Section& section : sections) {
        RemoveTree(work.Child((section.bFull ? "full-" : "uptodate-") + strLabel));
    }
    // The real tree is /usr/share itself and is never removed.
    if (kind != TreeKind::Real) {
        RemoveTree(tree.strPath);
    }
    SettleFileSystem(work.Path());
}

// The mirror section, on a fresh file system where asked (its bytes written are counted
// only on ext4).
void RunMirror(const BenchOptions& options, const WorkFolder& work, ResultTable& table) {
    // Mirror room: 256 MiB trees times (3 × rounds + 3), plus 1 GiB. E.g. 5 rounds gives 18 × 256
    // MiB = 4.5 GiB, plus 1 GiB. The mirror uses the small-tree round count.
    const uint64_t nBytes =
        kMirrorTreeBytes * (3 * static_cast<uint64_t>(options.nSmallRounds) + 3) +
        (uint64_t{1} << 30);
    ExpectRoom(work.Path(), nBytes);
    if (options.bFreshFileSystems) {
        const FreshFileSystem fresh(work.Path(), nBytes);
        RunMirrorSection(options.nSmallRounds, fresh.Path(), table);
        return;
    }
    const std::string strPlace = MakeFolder(work.Child("mirror"));
    RunMirrorSection(options.nSmallRounds, strPlace, table);
    RemoveTree(strPlace);
}

// The proof section: verified copies and the check, on a fresh file system where asked.
void RunProof(const BenchOptions& options, const WorkFolder& work, ResultTable& table) {
    // At most 5 rounds, whatever nLargeRounds is.
    const int nRounds = std::min(options.nLargeRounds, 5);
    const uint64_t nBytes = ProofSectionBytes(nRounds);
    ExpectRoom(work.Path(), nBytes);
    if (options.bFreshFileSystems) {
        const FreshFileSystem fresh(work.Path(), nBytes);
        RunProofSection(nRounds, fresh.Path(), table);
        return;
    }
    const std::string strPlace = MakeFolder(work.Child("proof"));
    RunProofSection(nRounds, strPlace, table);
    RemoveTree(strPlace);
}

}  // namespace

int main(int argc, char** argv) {
    // One engine run and nothing else, for the count of its system calls (SyscallCount.h).
    if (argc == 5 && std::string(argv[1]) == "--engine-run") {
        const SyncOutcome outcome =
            RunEngineSync(argv[2], argv[3], static_cast<unsigned>(std::stoul(argv[4])));
        return outcome.nErrors == 0 ? 0 : 1;
    }
    try {
        const BenchOptions options = ParseOptions(argc, argv);
        if (options.bHelp) {
            std::cout << UsageText();
            return 0;
        }
        CatchInterruptions();
        const std::string strLoadBefore = LoadAverage();
        std::string strOthers = OtherBenchmarksWarning();
        if (!strOthers.empty()) {
            ProgressNote(strOthers);
        }
        const Stopwatch total;
        ResultTable table;
        std::unique_ptr<IGuiSyncRunner> pWindowRunner;
        // The window runner is made only when the Gui or Preview section is asked for, and may
        // still be null.
        if (options.Runs(BenchSection::Gui) || options.Runs(BenchSection::Preview)) {
            pWindowRunner = MakeGuiSyncRunner(argc, argv);
            if (!pWindowRunner) {
                ProgressNote("built without the desktop program: no progress window figures");
            }
        }
        const WorkFolder work(options.strParentFolder);
        ProgressNote("work folder " + work.Path() +
                     (options.bFreshFileSystems ? ", a fresh file system for each section" : ""));
        if (options.Runs(BenchSection::Large)) {
            RunTree(TreeKind::Large, options, work, nullptr, table);
        }
        // The small tree also runs for Gui alone. The window runner is passed only when Gui is
        // asked for.
        if (options.Runs(BenchSection::Small) || options.Runs(BenchSection::Gui)) {
            RunTree(TreeKind::Small, options, work,
                    options.Runs(BenchSection::Gui) ? pWindowRunner.get() : nullptr, table);
        }
        if (options.Runs(BenchSection::Real)) {
            RunTree(TreeKind::Real, options, work, nullptr, table);
        }
        if (options.Runs(BenchSection::Mirror)) {
            RunMirror(options, work, table);
        }
        if (options.Runs(BenchSection::Proof)) {
            RunProof(options, work, table);
        }
        // Preview needs the window runner, and is skipped silently when there is none.
        if (options.Runs(BenchSection::Preview) && pWindowRunner) {
            ProgressNote("preview: a plan of a million files in the preview window");
            pWindowRunner->MeasurePreview(1'000'000, table);
        }
        // Checked again only when the start found nothing, so the start's warning is kept.
        if (strOthers.empty()) {
            strOthers = OtherBenchmarksWarning();
        }
        std::cout << "folvex_bench: " << std::thread::hardware_concurrency()
                  << " cores, load average " << strLoadBefore << " at the start, " << LoadAverage()
                  << " at the end; " << static_cast<int>(total.Seconds()) << " s"
                  << (options.bFreshFileSystems ? "; each section on a fresh ext4 file system" : "")
                  << "\n";
        if (!strOthers.empty()) {
            std::cout << strOthers << "\n";
        }
        std::cout << "\n";
        table.Print(std::cout);
        std::cout.flush();
        // The work folder goes when `work` goes out of scope; that takes a while.
        ProgressNote("removing the work folder");
        return 0;
    } catch (const std::invalid_argument& error) {
        std::cerr << "folvex_bench: " << error.what() << "\n" << UsageText();
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "folvex_bench: error: " << error.what() << "\n";
        return 1;
    }
}
