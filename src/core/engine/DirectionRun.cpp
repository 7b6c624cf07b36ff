// SPDX-License-Identifier: GPL-3.0-or-later
#include "DirectionRun.h"

#include <algorithm>

#include "DisplayText.h"
#include "MirrorCarryOut.h"
#include "MirrorPlan.h"
#include "PathOverlap.h"
#include "SyncText.h"

namespace {

// How often the observer hears the running totals of files only checked: every so many
// files, and at least this often.
constexpr uint64_t kStepsPerTotals = 256;
constexpr auto kTotalsInterval = std::chrono::milliseconds(50);
constexpr uint64_t kMiB = uint64_t{1} << 20;
// What a run leaves free on a file system besides what it needs: 1% of its size, at most
// 64 MiB, so that a full disk does not stop the run at its last files.
constexpr uint64_t kMostMargin = 64 * kMiB;

std::string RefusalLine(FolderOverlap overlap, const std::string& strSource,
                        const std::string& strDestination) {
    // In the order of FolderOverlap.
    static constexpr const char* kReasons[] = {
        "",
        "ERROR: Source or destination folder not set!",
        "ERROR: Source and destination are the same folder!",
        "ERROR: Destination folder lies inside the source folder!",
        "ERROR: Source folder lies inside the destination folder!",
        "ERROR: Source or destination folder holds a NUL character!",
    };
    return std::string(kReasons[static_cast<int>(overlap)]) + " Not copied from \"" + strSource +
           "\" to \"" + strDestination + "\"";
}

}  // namespace

unsigned ThreadsFor(const RunOptions& options, ISystem& system) {
    return options.nThreads != 0 ? options.nThreads : std::clamp(system.ProcessorCount(), 1u, 8u);
}

// While files are copied the kernel writes them out on a processor of its own (the copies
// ask for that as they go), so by default the copies leave it one.
unsigned CopyThreadsFor(const RunOptions& options, ISystem& system) {
    return options.nThreads != 0 ? options.nThreads
                                 : std::clamp(system.ProcessorCount(), 2u, 9u) - 1;
}

// What is done with the plan once it is made: carried out, or described. The one place where
// a run and a dry run differ.
class CDirectionRun::CWork {
public:
    virtual ~CWork() = default;
    // Where file systems that their type cannot vouch for are probed; none: judged without
    // writing.
    virtual IFileTree* Probe() = 0;
    virtual IPlanSteps& Steps() = 0;
    virtual IRunFolderRemoval& Removal() = 0;
    // After the plan and the room check: the plan carried out where there is room.
    virtual void AfterPlan(CDirectionRun& run, bool bRoom) = 0;
    // Once every step is done: the flush of what was written.
    virtual void Finish(CDirectionRun& run) = 0;
    // The closing line of a run that was not cancelled.
    virtual void Close(CDirectionRun& run, std::optional<uint32_t>& timeLastCopy,
                       bool bMoveDate) = 0;
};

class CDirectionRun::CCarryOutWork : public CWork {
public:
    CCarryOutWork(IFileTree& tree, bool bTellSkips)
        : m_tree(tree), m_steps(bTellSkips), m_removal(tree) {}
    IFileTree* Probe() override { return &m_tree; }
    IPlanSteps& Steps() override { return m_steps; }
    IRunFolderRemoval& Removal() override { return m_removal; }

    void AfterPlan(CDirectionRun& run, bool bRoom) override {
        if (!bRoom) {
            // Nothing was copied: the next run must not take the walk's figures for a
            // destination that was once filled.
            run.m_result.bRefused = true;
            return;
        }
        run.m_context.observer.OnPlanMade(run.m_plan.nFiles, run.m_plan.nBytes);
        for (auto& [nDevice, pDevice] : run.m_devices.All()) {
            if (run.m_context.options.bKeepManifest &&
                (pDevice->nRoomTaken != 0 || !run.m_plan.moves.empty())) {
                CDestinationDevices::MarkRunBegun(*pDevice, run.m_result.timeStarted);
            }
        }
        CCarryOut carryOut(run.m_direction.strDestination, run.m_context, run.m_devices,
                           run.m_versions, run.m_plan, run.m_path);
        CMirrorCarryOut mirror(m_tree, run.m_versions, run.m_plan, *run.m_path.Top().handles);
        carryOut.SetMirror(&mirror);
        const int32_t nErrorsBefore = run.m_result.nErrors;
        const auto pipeline = run.MakePipeline(
            run.m_nCopyThreads,
            [&carryOut](const CFileTask& task, CStepOutcome& step) { carryOut.Copy(task, step); });
        carryOut.Run(*pipeline);
        run.TellTotals();
        // What a mirror removes goes only once every copy is done and none failed.
        if (!run.m_plan.removals.empty() && !run.Cancelled()) {
            CStepOutcome removed;
            if (run.m_result.nErrors == nErrorsBefore) {
                mirror.RemoveAll(run.m_context.cancel, removed);
            } else {
                removed.Line("Nothing removed, as not every copy succeeded:" +
                             run.m_direction.strDestination);
            }
            run.ApplyStep(removed);
        }
        run.m_result.nMoved = mirror.Moved();
        run.m_result.nRemoved = mirror.Removed();
        CStepOutcome kept;
        run.m_result.nKeptVersions += run.m_versions.TellKept(run.m_devices, kept);
        run.ApplyStep(kept);
    }

    void Finish(CDirectionRun& run) override {
        CStepOutcome flushed;
        run.m_devices.Finish(m_tree, run.m_context.cancel, run.m_context.observer, flushed);
        run.ApplyStep(flushed);
        run.m_result.nVerified = run.m_devices.Verified();
    }

    void Close(CDirectionRun& run, std::optional<uint32_t>& timeLastCopy, bool bMoveDate) override {
        if (run.m_result.nErrors != 0) {
            return;
        }
        run.Tell(LineKind::Summary,
                 "Succes: Copied " +
                     std::to_string(static_cast<int32_t>(run.m_result.nFilesCopied)) +
                     " files from " + run.m_direction.strSource + " to " +
                     run.m_direction.strDestination);
        if (bMoveDate) {
            timeLastCopy = run.m_result.timeStarted;
        }
    }

private:
    IFileTree& m_tree;
    CPlanKeeper m_steps;
    CRunFolderRemover m_removal;
};

class CDirectionRun::CDescribeWork : public CWork {
public:
    CDescribeWork(IReadFileTree& tree, CPlanOverlay* pRecordCopies)
        : m_steps(tree, pRecordCopies), m_removal(tree) {}
    IFileTree* Probe() override { return nullptr; }
    IPlanSteps& Steps() override { return m_steps; }
    IRunFolderRemoval& Removal() override { return m_removal; }
    void AfterPlan(CDirectionRun& run, bool /*bRoom*/) override {
        uint64_t nFree = 0;
        uint64_t nTotal = 0;
        const CDestinationDevice* pTop = run.m_path.Top().handles->pDevice;
        if (pTop != nullptr && run.FreeSpaceOn(*pTop, nFree, nTotal) && nTotal != 0) {
            m_strFreeText =
                "; " + FormatBytes(static_cast<double>(nFree)) + " free on the destination";
        }
        m_bWalked = true;
        DescribeMirror(run);
    }
    void Finish(CDirectionRun& run) override { run.m_result.bOnlyDescribed = true; }
    void Close(CDirectionRun& run, std::optional<uint32_t>& /*timeLastCopy*/,
               bool /*bMoveDate*/) override {
        if (!m_bWalked) {
            return;
        }
        run.Tell(LineKind::Summary, "Dry run: would copy " +
                                        CountOf(run.m_result.nFilesCopied, "file", "files") + " (" +
                                        FormatBytes(static_cast<double>(run.m_plan.nBytes)) +
                                        ") from " + run.m_direction.strSource + " to " +
                                        run.m_direction.strDestination + m_strFreeText);
    }

private:
    // A mirror's moves (which the run makes where the bytes prove equal) and removals.
    static void DescribeMirror(CDirectionRun& run) {
        CCopyPlan& plan = run.m_plan;
        const std::string& strTop = run.m_direction.strDestination;
        CStepOutcome step;
        for (const CPlannedFolder& folder : plan.folders) {
            if (folder.nMovedFrom != UINT32_MAX) {
                const CPlannedRemoval& removal = plan.removals[folder.nMovedFrom];
                step.Line(LineKind::Planned,
                          "Would move: " + plan.DestinationPath(strTop, removal.nFolder) + "/" +
                              removal.strName + " -> " +
                              plan.DestinationPath(
                                  strTop, static_cast<uint32_t>(&folder - plan.folders.data())));
            }
        }
        for (const CPlannedAction& action : plan.actions) {
            if (action.nMove == UINT32_MAX) {
                continue;
            }
            --run.m_result.nFilesCopied;
            plan.nBytes -= action.nSize;
            ++run.m_result.nMoved;
            if (plan.folders[action.nFolder].nWholeMove != UINT32_MAX) {
                continue;  // its folder moves whole
            }
            step.Line(LineKind::Planned,
                      "Would move: " +
                          CMirrorCarryOut::MoveFromPath(plan, strTop, plan.moves[action.nMove]) +
                          " -> " + plan.DestinationPath(strTop, action.nFolder) + "/" +
                          std::string(plan.NameOf(action)));
        }
        // A removal that a move takes whole (a folder, or a file) is said as the move.
        std::vector<bool> movedWhole(plan.removals.size(), false);
        for (const CPlannedFolder& folder : plan.folders) {
            if (folder.nMovedFrom != UINT32_MAX) {
                movedWhole[folder.nMovedFrom] = true;
            }
        }
        for (const CMoveFrom& from : plan.moves) {
            if (from.strBelow.empty()) {
                movedWhole[from.nRemoval] = true;
            }
        }
        for (const CPlannedRemoval& removal : plan.removals) {
            if (movedWhole[static_cast<size_t>(&removal - plan.removals.data())]) {
                continue;  // it moves, whole
            }
            step.Line(LineKind::Planned, "Would remove (not in source): " +
                                             plan.DestinationPath(strTop, removal.nFolder) + "/" +
                                             removal.strName);
            ++run.m_result.nRemoved;
        }
        run.ApplyStep(step);
    }

    CPlanDescriber m_steps;
    CRunFolderForeseer m_removal;
    std::string m_strFreeText;
    bool m_bWalked = false;
};

CDirectionRun::CDirectionRun(const CRunDirection& direction, RunContext& context,
                             uint32_t timeVersions)
    : m_direction(direction),
      m_context(context),
      m_nThreads(ThreadsFor(context.options, context.system)),
      m_nCopyThreads(CopyThreadsFor(context.options, context.system)),
      m_pWork(context.options.bDryRun
                  ? std::unique_ptr<CWork>(
                        std::make_unique<CDescribeWork>(context.tree, direction.pRecordCopies))
                  : std::make_unique<CCarryOutWork>(context.tree, context.options.bTellSkips)),
      m_devices(context.tree, m_pWork->Probe()),
      m_versions(context.tree, context.system, context.options.nKeepVersionDays, timeVersions),
      m_path(m_nThreads, context.system.OpenFileLimit()) {
    ISystem& system = context.system;
    const auto startThread = [&system](std::function<void()> work) {
        return system.StartThread(std::move(work));
    };
    if (!context.options.bDryRun && context.options.bKeepManifest) {
        // Recording every copy costs a copy thread about a tenth of its time: a thread of
        // its own does it beside them.
        m_devices.RecordAside(startThread);
    }
    if (direction.bVerify || context.options.bVerify) {
        // Reading back is waiting for the disk: more reads at once than there are cores.
        m_devices.VerifyCopies(startThread, std::max(m_nThreads, 4u));
    }
}

CDirectionRun::~CDirectionRun() = default;

CDirectionResult CDirectionRun::Run(std::optional<uint32_t>& timeLastCopy, bool bMoveDate) {
    ISystem& system = m_context.system;
    const uint32_t nTickStarted = system.TickCount();
    // The date a clean run records: files changed while the walk was elsewhere are then
    // copied by the next run.
    m_result.timeStarted = system.Now();
    m_versions.Started(m_result.timeStarted);
    if (RefuseOverlappingFolders()) {
        m_result.dwElapsedMs = system.TickCount() - nTickStarted;
        return m_result;
    }
    if (Plan() && !Cancelled()) {
        CStepOutcome room;  // old versions removed to make room, or the refusal
        const bool bRoom = HasRoom(m_pWork->Removal(), room);
        ApplyStep(room);
        m_pWork->AfterPlan(*this, bRoom);
    }
    if (!Cancelled()) {
        CStepOutcome pruned;
        m_versions.PruneByAge(m_devices, m_pWork->Removal(), pruned);
        ApplyStep(pruned);
    }
    m_pWork->Finish(*this);
    m_path.Clear();
    // Unsigned arithmetic keeps the duration right across a wrap of the tick.
    m_result.dwElapsedMs = system.TickCount() - nTickStarted;
    m_result.bCancelled = Cancelled();
    if (m_result.bCancelled) {
        Tell(LineKind::Cancelled, "User cancelled operation!");
        ++m_result.nErrors;
    } else {
        m_pWork->Close(*this, timeLastCopy, bMoveDate);
    }
    return m_result;
}

bool CDirectionRun::RefuseOverlappingFolders() {
    const FolderOverlap overlap =
        CheckFolderOverlap(m_direction.strSource, m_direction.strDestination, m_context.tree);
    if (overlap == FolderOverlap::None) {
        return false;
    }
    Tell(LineKind::Error, RefusalLine(overlap, m_direction.strSource, m_direction.strDestination));
    m_result.nErrors = 1;
    return true;
}

std::unique_ptr<CFilePipeline> CDirectionRun::MakePipeline(unsigned nThreads,
                                                           CFilePipeline::Examine examine) {
    ISystem& system = m_context.system;
    return std::make_unique<CFilePipeline>(
        nThreads, m_context.cancel, std::move(examine),
        [this](CStepOutcome& step) { ApplyStep(step); },
        [&system](std::function<void()> work) { return system.StartThread(std::move(work)); });
}

// The plan: the whole source walked and every file decided, nothing written. False when the
// run could not walk at all.
bool CDirectionRun::Plan() {
    m_context.observer.OnPlanStarted();
    CWalk walk(m_direction, m_context, m_context.tree, m_devices, m_plan, m_path);
    const auto pipeline = MakePipeline(
        m_nThreads,
        [&walk](const CFileTask& task, CStepOutcome& step) { walk.Decide(task, step); });
    std::optional<CMirrorPlanner> mirror;
    if (m_direction.bMirror) {
        walk.SetMirror(&mirror.emplace(m_direction, m_context, m_context.tree));
    }
    bool bWalked = false;
    if (!Cancelled()) {
        CStepOutcome top;
        bWalked = walk.OpenTop(top, m_result.bRefused);
        pipeline->AddDone(top);
    }
    if (bWalked) {
        walk.Run(*pipeline);
    }
    pipeline->Finish();
    if (mirror && bWalked && !Cancelled()) {
        CStepOutcome removals;
        mirror->Finish(m_plan, removals);
        ApplyStep(removals);
    }
    TellTotals();
    return bWalked;
}

// Whether each device of the destination side has room for what the plan puts on it: what
// it copies there, less what replacing frees, and a margin. Where one has not, the oldest
// replaced versions on it make room first. False, with an error line for each device that
// still lacks room: nothing is copied then.
bool CDirectionRun::HasRoom(IRunFolderRemoval& removal, CStepOutcome& step) {
    bool bRoom = true;
    for (const auto& [nDevice, pDevice] : m_devices.All()) {
        const CDestinationDevice& device = *pDevice;
        if (device.nRoomTaken <= device.nRoomFreed) {
            continue;
        }
        uint64_t nFree = 0;
        uint64_t nTotal = 0;
        // Unknown (some FUSE file systems tell nothing): the copies say it if it fills up.
        if (!FreeSpaceOn(device, nFree, nTotal) || nTotal == 0) {
            continue;
        }
        const uint64_t nNeeded =
            device.nRoomTaken - device.nRoomFreed + std::min(kMostMargin, nTotal / 100);
        if (nNeeded <= nFree || m_versions.MakeRoom(device, nNeeded, nFree, removal, step)) {
            continue;
        }
        const bool bTop = &device == m_path.Top().handles->pDevice;
        step.Error(
            "ERROR: Not enough free space on the destination: the run needs " +
            FormatBytes(static_cast<double>(nNeeded)) + ", " +
            FormatBytes(static_cast<double>(nFree)) + " is free:" +
            (bTop || !device.root ? m_direction.strDestination : device.root->strDestination));
        bRoom = false;
    }
    return bRoom;
}

// The room on a device of the destination side; for the destination's own device, on its
// parent's where the run is still to make the destination.
bool CDirectionRun::FreeSpaceOn(const CDestinationDevice& device, uint64_t& nFree,
                                uint64_t& nTotal) {
    IReadFileTree& read = m_context.tree;
    if (device.root && device.root->destination.Valid()) {
        return !read.FreeSpace(device.root->destination.Get(), nFree, nTotal);
    }
    if (&device != m_path.Top().handles->pDevice) {
        return false;
    }
    const std::string strParent = FolderOf(m_direction.strDestination);
    CFolder parent;
    return !read.OpenFolder(CPathAt::Whole(strParent), true, parent) &&
           !read.FreeSpace(parent.Get(), nFree, nTotal);
}

// One step, in walk order: what becomes of it in the plan, then its lines go to the log and
// its figures to the run's.
void CDirectionRun::ApplyStep(CStepOutcome& step) {
    m_pWork->Steps().OnStep(step, m_plan);
    if (step.decided) {
        m_context.observer.OnPlanStep(step.decided->step);
    }
    for (const auto& [kind, strLine] : step.lines) {
        Tell(kind, strLine);
    }
    m_result.nErrors += step.nErrors;
    if (step.nLastError) {
        m_result.nLastError = *step.nLastError;
    }
    m_result.nFilesFound += step.nFilesFound;
    m_result.nDirectories += step.nDirectories;
    m_result.nFilesCopied += step.nFilesCopied;
    // The stored figure is 32-bit and wraps, as the group list file keeps it.
    m_result.dwBytesCopied += static_cast<uint32_t>(step.nBytesCopied);
    if (step.pRoomDevice != nullptr) {
        step.pRoomDevice->nRoomTaken += step.nRoomTaken;
        step.pRoomDevice->nRoomFreed += step.nRoomFreed;
    }
    m_untold.nFilesChecked += step.nFilesFound;
    m_untold.nFilesCopied += step.nFilesCopied;
    m_untold.nBytesCopied += step.nBytesCopied;
    // A copy is told at once: it may well be followed by a long one, during which nothing
    // else is applied. Files only checked are told in batches.
    if (step.nFilesCopied != 0 || ++m_untold.nSteps >= kStepsPerTotals ||
        std::chrono::steady_clock::now() - m_lastTold >= kTotalsInterval) {
        TellTotals();
    }
}

// The observer hears the running totals now and then, not for every file.
void CDirectionRun::TellTotals() {
    if (m_untold.nFilesChecked != 0 || m_untold.nFilesCopied != 0) {
        m_context.observer.OnTotals(m_untold.nFilesChecked, m_untold.nFilesCopied,
                                    m_untold.nBytesCopied);
    }
    m_untold = {};
    m_lastTold = std::chrono::steady_clock::now();
}
