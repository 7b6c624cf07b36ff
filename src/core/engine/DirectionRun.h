// SPDX-License-Identifier: GPL-3.0-or-later
// One direction of a pair's run, from its source to its destination: the plan (the whole
// source walked and every file decided, nothing written), what can be known before the
// first byte (the room on every disk), then the plan carried out (or, in a dry run,
// described), old versions pruned, and what was written flushed to disk.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CarryOut.h"
#include "DestinationDevices.h"
#include "FolderPath.h"
#include "PlanSteps.h"
#include "RunTypes.h"
#include "VersionsPolicy.h"
#include "Walk.h"

// What one direction gives back.
struct CDirectionResult {
    uint32_t nFilesFound = 0;
    uint32_t nDirectories = 0;
    uint32_t nFilesCopied = 0;
    int32_t nErrors = 0;
    std::optional<int32_t> nLastError;
    uint32_t dwBytesCopied = 0;  // 32 bits, wrapping, as the list file keeps it
    uint32_t dwElapsedMs = 0;
    uint64_t nKeptVersions = 0;
    uint64_t nRemoved = 0;   // a mirror's: entries removed (in a dry run: to remove)
    uint64_t nMoved = 0;     // a mirror's: files moved instead of copied
    uint64_t nVerified = 0;  // copies read back equal
    uint32_t timeStarted = 0;
    // Nothing was copied because the destination looked like an unmounted disk's, or lacked
    // room: the figures of the earlier run stay.
    bool bRefused = false;
    bool bCancelled = false;
    // The plan was only told (a dry run): nothing on disk changed.
    bool bOnlyDescribed = false;
};

class CDirectionRun {
public:
    // timeVersions: when the pair started, which names the folder that keeps what the run
    // replaces (0: this direction's start).
    CDirectionRun(const CRunDirection& direction, RunContext& context, uint32_t timeVersions);
    ~CDirectionRun();
    CDirectionRun(const CDirectionRun&) = delete;
    CDirectionRun& operator=(const CDirectionRun&) = delete;

    // bMoveDate: a clean run says "Succes" and tells its start (timeLastCopy); the second
    // direction of "Both ways" moves the date only with the first.
    CDirectionResult Run(std::optional<uint32_t>& timeLastCopy, bool bMoveDate);

private:
    class CWork;
    class CCarryOutWork;
    class CDescribeWork;

    bool Cancelled() const { return m_context.cancel.load() != 0; }
    bool RefuseOverlappingFolders();
    bool Plan();
    bool HasRoom(IRunFolderRemoval& removal, CStepOutcome& step);
    bool FreeSpaceOn(const CDestinationDevice& device, uint64_t& nFree, uint64_t& nTotal);
    void ApplyStep(CStepOutcome& step);
    void TellTotals();
    void Tell(LineKind kind, const std::string& strText) {
        m_context.observer.OnLine(kind, strText);
    }
    std::unique_ptr<CFilePipeline> MakePipeline(unsigned nThreads, CFilePipeline::Examine examine);

    const CRunDirection& m_direction;
    RunContext& m_context;
    unsigned m_nThreads;      // while it plans
    unsigned m_nCopyThreads;  // while it copies
    CDirectionResult m_result;
    std::unique_ptr<CWork> m_pWork;
    CDestinationDevices m_devices;
    CVersionsPolicy m_versions;
    CCopyPlan m_plan;
    CFolderPath m_path;
    // The running totals not yet told to the observer.
    struct Totals {
        uint64_t nFilesChecked = 0;
        uint64_t nFilesCopied = 0;
        uint64_t nBytesCopied = 0;
        uint64_t nSteps = 0;
    } m_untold;
    std::chrono::steady_clock::time_point m_lastTold = std::chrono::steady_clock::now();
};

// The number of files the engine works on at once for these options: as set, else the
// system's processors (at most 8) while it plans, and one fewer (at least one) while it
// copies.
unsigned ThreadsFor(const RunOptions& options, ISystem& system);
unsigned CopyThreadsFor(const RunOptions& options, ISystem& system);
