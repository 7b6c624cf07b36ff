// SPDX-License-Identifier: GPL-3.0-or-later
// The whole run's progress as the window and the runner's terminal line add it up, with four
// threads copying large and small files at once in both directions of a pair: the figures
// never fall, never pass what the plans said, count a file as copied only once its "OK
// Copied" line is in the log, and never lag behind the bytes of the files already logged.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>

#include "EngineFixture.h"
#include "RunTotals.h"
#include "Synchronize.h"

namespace {

// An observer that checks every figure the moment it changes.
class CheckingProgress : public IRunObserver {
public:
    explicit CheckingProgress(std::map<std::string, uint64_t> sizes) : m_sizes(std::move(sizes)) {}

    void OnLine(LineKind kind, const std::string& strLine) override {
        std::lock_guard lock(m_mutex);
        const std::string kCopied = "OK Copied: ";
        if (kind == LineKind::Copied) {
            ++m_nCopiedLines;
            m_nLoggedBytes += m_sizes.at(strLine.substr(kCopied.size()));
        }
    }
    void OnTotals(uint64_t nChecked, uint64_t nCopied, uint64_t /*nBytes*/) override {
        std::lock_guard lock(m_mutex);
        m_totals.AddFiles(nChecked, nCopied);
        Check("files told");
        // Told in walk order, right after the file's lines.
        if (m_totals.FilesCopied() > m_nCopiedLines || m_totals.BytesDone() < m_nLoggedBytes) {
            Fail("files told", "ahead of the log, or bytes behind it");
        }
    }
    void OnBytesDone(uint64_t nBytes) override {
        std::lock_guard lock(m_mutex);
        m_totals.AddBytesDone(nBytes);
        Check("bytes done");
    }
    void OnPlanStarted() override {
        std::lock_guard lock(m_mutex);
        m_totals.PlanStarted();
    }
    void OnPlanMade(uint64_t nFiles, uint64_t nBytes) override {
        std::lock_guard lock(m_mutex);
        m_nPlannedFiles += nFiles;
        m_nPlannedBytes += nBytes;
        m_totals.PlanMade(nFiles, nBytes, 0);
        Check("plan made");
    }

    std::vector<std::string> Faults() const {
        std::lock_guard lock(m_mutex);
        return m_faults;
    }
    // Files copied, lines, bytes done, bytes planned.
    std::vector<uint64_t> Ends() const {
        std::lock_guard lock(m_mutex);
        return {m_totals.FilesCopied(), m_nCopiedLines, m_totals.BytesDone(), m_nPlannedBytes};
    }

private:
    // Under the lock.
    void Check(const char* szWhen) {
        if (m_totals.FilesCopied() < m_nLastFiles || m_totals.BytesDone() < m_nLastBytes) {
            Fail(szWhen, "a figure fell");
        }
        if (m_totals.FilesCopied() > m_nPlannedFiles || m_totals.BytesDone() > m_nPlannedBytes) {
            Fail(szWhen, "beyond the plans");
        }
        m_nLastFiles = m_totals.FilesCopied();
        m_nLastBytes = m_totals.BytesDone();
    }
    void Fail(const char* szWhen, const char* szWhat) {
        if (m_faults.size() < 10) {
            m_faults.push_back(std::string(szWhen) + ": " + szWhat + " (files " +
                               std::to_string(m_totals.FilesCopied()) + ", lines " +
                               std::to_string(m_nCopiedLines) + ", bytes " +
                               std::to_string(m_totals.BytesDone()) + ", logged " +
                               std::to_string(m_nLoggedBytes) + ", planned " +
                               std::to_string(m_nPlannedBytes) + ")");
        }
    }

    mutable std::mutex m_mutex;
    const std::map<std::string, uint64_t> m_sizes;  // by destination path
    CRunTotals m_totals;
    uint64_t m_nCopiedLines = 0;
    uint64_t m_nLoggedBytes = 0;
    uint64_t m_nPlannedFiles = 0;
    uint64_t m_nPlannedBytes = 0;
    uint64_t m_nLastFiles = 0;
    uint64_t m_nLastBytes = 0;
    std::vector<std::string> m_faults;
};

TEST_F(EngineTest, WholeRunFiguresOnlyGrowWithFourThreads) {
    m_options.nThreads = 4;
    // Files of several chunks among many small ones, so that copies of every size overlap;
    // some lie only at the destination, for the way back.
    std::mt19937 random(24);
    std::map<std::string, uint64_t> sizes;
    uint64_t nBytes = 0;
    for (int i = 0; i < 160; ++i) {
        const bool bLarge = i % 40 == 7;
        const bool bBack = i % 9 == 4;
        const size_t nSize = bLarge ? (5u << 20) + random() % (4u << 20) : random() % 40000;
        const std::string strRelative = "d" + std::to_string(i % 6) + "/f" + std::to_string(i);
        WriteFile(bBack ? Dst(strRelative) : Src(strRelative), std::string(nSize, 'a' + i % 26));
        sizes[bBack ? Src(strRelative) : Dst(strRelative)] = nSize;
        nBytes += nSize;
    }
    m_pair.m_bBothWays = 1;
    m_pair.m_bCheckDestDate = 1;
    CheckingProgress progress(sizes);

    RunContext context{m_tree, m_system, progress, m_cancel, m_options};
    EXPECT_EQ(::DoSyncPair(m_pair, context), 0);
    EXPECT_EQ(progress.Faults(), std::vector<std::string>());
    EXPECT_EQ(progress.Ends(), (std::vector<uint64_t>{160, 160, nBytes, nBytes}));
}

}  // namespace
