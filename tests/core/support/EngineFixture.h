// SPDX-License-Identifier: GPL-3.0-or-later
// A sync pair with a recording observer, a source and a destination folder in a fresh
// temporary folder, the fault-injecting file tree and the system with clocks of the test's
// choosing. The engine works with the number of threads that FOLVEX_TEST_THREADS names (its
// default when unset).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiskFiles.h"
#include "FakeSystem.h"
#include "FaultFileTree.h"
#include "FileTree.h"
#include "Invariants.h"
#include "Recorders.h"
#include "RunTypes.h"
#include "SyncGroup.h"
#include "TempFolder.h"

class EngineTest : public testing::Test {
protected:
    EngineTest();
    // The threads the suite runs the engine with; 0: the engine's default.
    static unsigned Threads();

    // Paths below the source and the destination folder ("" gives the folder itself).
    std::string Src(const std::string& strRelative = "") const;
    std::string Dst(const std::string& strRelative = "") const;
    // Replaces "{S}", "{D}" and "{V}" (the run's versions folder) in an expected line.
    std::vector<std::string> Expand(const std::vector<std::string>& lines) const;
    // The pair's run on the fixture's tree, system and observer, with m_options: one way
    // (DoSync), or as Start runs it (DoSyncPair); the pair's m_nErrors after it.
    int32_t DoSync();
    int32_t DoSyncPair(bool bDryRun = false);
    // Runs DoSync and checks the invariants afterwards.
    int32_t RunChecked();

    TempFolder m_temp;
    FaultFileTree m_tree;
    FakeSystem m_system;
    RecordingObserver m_log;
    CancelToken m_cancel{0};
    RunOptions m_options;
    CSyncPair m_pair;
};
