// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineFixture.h"

#include <cstdlib>

#include "ReplacedVersions.h"
#include "Synchronize.h"

// An unset variable and a value atoi cannot read both give 0, the engine's own default.
unsigned EngineTest::Threads() {
    const char* szThreads = std::getenv("FOLVEX_TEST_THREADS");
    return szThreads != nullptr ? static_cast<unsigned>(std::atoi(szThreads)) : 0;
}

EngineTest::EngineTest() {
    m_options.nThreads = Threads();
    // Only the source is made here; the destination path is set, and the test or the run creates
    // it.
    MakeFolders(Src());
    m_pair.m_strSource = Src();
    m_pair.m_strDestination = Dst();
    // A fixed current time makes the run's versions folder name predictable, so Expand can build
    // it.
    m_system.m_nCurrentTime = 1700000000;
}

std::string EngineTest::Src(const std::string& strRelative) const {
    return strRelative.empty() ? m_temp / "src" : m_temp / ("src/" + strRelative);
}

std::string EngineTest::Dst(const std::string& strRelative) const {
    return strRelative.empty() ? m_temp / "dst" : m_temp / ("dst/" + strRelative);
}

std::vector<std::string> EngineTest::Expand(const std::vector<std::string>& lines) const {
    std::vector<std::string> expanded;
    // The run's versions folder, named by its start in local time.
    PosixSystem posix;
    // VersionFolderName gets the same fixed time the run sees, or 0 when the test cleared it.
    const std::string strVersions = Dst() + "/" + kVersionsFolderName + "/" +
                                    VersionFolderName(posix, m_system.m_nCurrentTime.value_or(0));
    for (std::string strLine : lines) {
        for (const auto& [szMark, strFolder] :
             {std::pair{"{S}", Src()}, std::pair{"{D}", Dst()}, std::pair{"{V}", strVersions}}) {
            for (size_t n = strLine.find(szMark); n != std::string::npos;
                 n = strLine.find(szMark)) {
                // Each mark is three characters long. Every occurrence is replaced, so "{D}/a and
                // {D}/b" names the destination twice.
                strLine.replace(n, 3, strFolder);
            }
        }
        expanded.push_back(strLine);
    }
    return expanded;
}

int32_t EngineTest::DoSync() {
    RunContext context{m_tree, m_system, m_log, m_cancel, m_options};
    return ::DoSync(m_pair, context);
}

int32_t EngineTest::DoSyncPair(bool bDryRun) {
    // The dry-run flag goes on a copy, so m_options stays as the test set it for later runs.
    RunOptions options = m_options;
    options.bDryRun = bDryRun;
    RunContext context{m_tree, m_system, m_log, m_cancel, options};
    return ::DoSyncPair(m_pair, context);
}

int32_t EngineTest::RunChecked() {
    // The checker takes its snapshots before the run. Old files are required to be kept in
    // versions folders only when the options keep versions.
    const InvariantChecker invariants(Src(), Dst(), m_temp.Path());
    const int32_t nErrors = DoSync();
    EXPECT_TRUE(invariants.Check(m_options.nKeepVersionDays > 0));
    return nErrors;
}
