// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProofSection.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "BackupCheck.h"
#include "EngineRun.h"
#include "ExternalCommand.h"
#include "FlushTiming.h"
#include "InterleavedSeries.h"
#include "LocalServices.h"
#include "ProgressNote.h"
#include "ResultTable.h"
#include "Timing.h"
#include "TreeBuilder.h"

namespace fs = std::filesystem;

namespace {

// Each runner gets its own destination per round, e.g. ("/p", "plain-small", 2) gives
// "/p/plain-small-2". The up-to-date runs and the check below reuse the round-0 folders, so they
// rely on the full series having made them first.
std::string RunFolder(const std::string& strPlace, const std::string& strWho, int nRound) {
    return strPlace + "/" + strWho + "-" + std::to_string(nRound);
}

// Whether the page cache could be dropped (root only), so that what follows reads the disk.
bool DropCaches() {
    // sync runs first because dropping the cache only frees clean pages. Writing "3" drops the
    // page cache together with dentries and inodes. When the file cannot be opened, as for a
    // non-root user, the write fails and the stream converts to false.
    RunCommand({"sync"});
    std::ofstream drop("/proc/sys/vm/drop_caches");
    return static_cast<bool>(drop << "3\n");
}

// A full copy with and without reading the copies back, and without the manifest (no hashing,
// no recording), round after round; then up-to-date runs with and without the manifest.
void CompareVerify(const std::string& strLabel, const std::string& strSource, const TreeSize& size,
                   RateUnit unit, int nRounds, const std::string& strPlace, ResultTable& table) {
    // The amount the rate is figured from: the file count for files per second, the byte count
    // otherwise.
    const uint64_t nAmount = unit == RateUnit::FilesPerSecond ? size.nFiles : size.nBytes;
    InterleavedSeries series("verify " + strLabel, strPlace);
    // Three runners share one interleaved series, and the indexes Add returns pick the pairs for
    // the ratios below. The lambdas capture size, strSource and strPlace by reference, which holds
    // up because series.Run finishes before this function returns. Each round copies into a new
    // folder such as plain-small-0, plain-small-1 and so on.
    const size_t nPlain = series.Add(
        {"folvex full " + strLabel, unit, nAmount, [&, strLabel](int nRound) {
             ExpectOutcome(
                 RunEngineSync(strSource, RunFolder(strPlace, "plain-" + strLabel, nRound)),
                 size.nFiles, kAllFound, "full run");
             return TakeEngineFlushSeconds();
         }});
    const size_t nVerified = series.Add(
        {"folvex full " + strLabel + ", verified", unit, nAmount, [&, strLabel](int nRound) {
             ExpectOutcome(
                 RunEngineSync(strSource, RunFolder(strPlace, "verified-" + strLabel, nRound), 0,
                               false, true),
                 size.nFiles, kAllFound, "verified run");
             return TakeEngineFlushSeconds();
         }});
    const size_t nBare = series.Add(
        {"folvex full " + strLabel + ", no manifest", unit, nAmount, [&, strLabel](int nRound) {
             ExpectOutcome(RunEngineSync(strSource, RunFolder(strPlace, "bare-" + strLabel, nRound),
                                         0, false, false, false),
                           size.nFiles, kAllFound, "run without the manifest");
             return TakeEngineFlushSeconds();
         }});
    series.Run(nRounds);
    series.AddRowsTo(table);
    // The target of 0.0 means Print shows no target line for the verify ratio, only its RATIO
    // line. The manifest ratio is held to at most 1.1.
    table.AddRatio({"verify_" + strLabel + "_vs_plain", series.MedianRatio(nVerified, nPlain), 0.0,
                    series.MedianCpuRatio(nVerified, nPlain)});
    table.AddRatio({"manifest_full_" + strLabel + "_vs_none", series.MedianRatio(nPlain, nBare),
                    1.1, series.MedianCpuRatio(nPlain, nBare)});

    // These runners ignore their round number and always sync into the round-0 folders that
    // already hold full copies. For that reason they expect 0 where the full runs expect
    // kAllFound, and every round repeats the same up-to-date run. This needs nRounds of at least
    // 1.
    InterleavedSeries upToDate("up to date " + strLabel, strPlace);
    const size_t nKept = upToDate.Add(
        {"folvex up to date " + strLabel, unit, nAmount, [&, strLabel](int) {
             ExpectOutcome(RunEngineSync(strSource, RunFolder(strPlace, "plain-" + strLabel, 0)),
                           size.nFiles, 0, "up-to-date run");
             return TakeEngineFlushSeconds();
         }});
    const size_t nNone = upToDate.Add(
        {"folvex up to date " + strLabel + ", no manifest", unit, nAmount, [&, strLabel](int) {
             ExpectOutcome(RunEngineSync(strSource, RunFolder(strPlace, "bare-" + strLabel, 0), 0,
                                         false, false, false),
                           size.nFiles, 0, "up-to-date run without the manifest");
             return TakeEngineFlushSeconds();
         }});
    upToDate.Run(nRounds);
    upToDate.AddRowsTo(table);
    table.AddRatio({"manifest_uptodate_" + strLabel + "_vs_none",
                    upToDate.MedianRatio(nKept, nNone), 1.05,
                    upToDate.MedianCpuRatio(nKept, nNone)});
}

}  // namespace

// Each CompareVerify keeps three copies per round of its tree, and the source is one more. For
// nRounds = 5 that is (small + large) × 16, plus a fifth of that, plus 2 GiB.
unsigned long long ProofSectionBytes(int nRounds) {
    // And a fifth more: the blocks small files round up to, and what ext4 keeps for root.
    const unsigned long long nCopies =
        (kSmallTreeBytes + kLargeTreeBytes) * (3ull * static_cast<unsigned>(nRounds) + 1);
    return nCopies + nCopies / 5 + (2ull << 30);
}

void RunProofSection(int nRounds, const std::string& strPlace, ResultTable& table) {
    ProgressNote("proof: full copies read back, and a check of the large files");
    const std::string strSmall = strPlace + "/small";
    const std::string strLarge = strPlace + "/large";
    const TreeSize small = BuildSmallTree(strSmall);
    const TreeSize large = BuildLargeTree(strLarge);
    CompareVerify("small", strSmall, small, RateUnit::FilesPerSecond, nRounds, strPlace, table);
    CompareVerify("large", strLarge, large, RateUnit::MegabytesPerSecond, nRounds, strPlace, table);

    // The check of the verified large copy against xxhsum over the same files, both from the
    // disk.
    const std::string strChecked = RunFolder(strPlace, "verified-large", 0);
    // Every regular file of the verified large copy is passed to one xxhsum call, except names
    // beginning with ".folvex-"; rfind(prefix, 0) == 0 is a starts-with test.
    std::vector<std::string> xxhsum = {"xxhsum", "-H2", "-q"};
    for (const auto& entry : fs::recursive_directory_iterator(strChecked)) {
        if (entry.is_regular_file() && entry.path().filename().string().rfind(".folvex-", 0) != 0) {
            xxhsum.push_back(entry.path().string());
        }
    }
    std::vector<double> checkSeconds;
    std::vector<double> xxhsumSeconds;
    // bDropped stays true only if every drop succeeded. DropCaches comes first in the && so it
    // still runs after an earlier failure.
    bool bDropped = true;
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        for (int nTurn = 0; nTurn < 2; ++nTurn) {
            bDropped = DropCaches() && bDropped;
            const Stopwatch stopwatch;
            // The order alternates by round: round 0 runs the check first, round 1 runs xxhsum
            // first, so neither tool is always second. Each round adds one time to each vector, so
            // back() below is valid.
            if ((nTurn + nRound) % 2 == 0) {
                std::ostringstream out;
                const CancelToken cancel{0};
                const CBackupCheckFigures figures = CheckBackup(
                    {.strDestination = strChecked}, LocalFileTree(), LocalSystem(), cancel, out);
                // The check must report clean and must have read exactly large.nBytes, or the
                // section stops with the check's own output.
                if (!figures.Clean() || figures.nBytes != large.nBytes) {
                    throw std::runtime_error("the check of " + strChecked +
                                             " is not clean: " + out.str());
                }
                checkSeconds.push_back(stopwatch.Seconds());
            } else {
                RunCommand(xxhsum);
                xxhsumSeconds.push_back(stopwatch.Seconds());
            }
        }
        ProgressNote("  round " + std::to_string(nRound + 1) + "/" + std::to_string(nRounds) +
                     ": folvex --check " + std::to_string(checkSeconds.back()) + " s, xxhsum -H2 " +
                     std::to_string(xxhsumSeconds.back()) + " s");
    }
    // A row has no CPU or flush figure. The rate is truncated to whole MB/s, e.g. 1e9 bytes in a 2
    // s median gives "500 MB/s". min_element and max_element are dereferenced, which needs at
    // least one round.
    const auto row = [&](const std::string& strName, const std::vector<double>& seconds) {
        const double dMedian = Median(seconds);
        table.AddRow(
            {strName, seconds.size(), dMedian, *std::min_element(seconds.begin(), seconds.end()),
             *std::max_element(seconds.begin(), seconds.end()), 0.0, 0.0,
             std::to_string(static_cast<int>(static_cast<double>(large.nBytes) / 1e6 / dMedian)) +
                 " MB/s"});
    };
    row(std::string("folvex --check, large") + (bDropped ? "" : " (caches not dropped)"),
        checkSeconds);
    row("xxhsum -H2, large", xxhsumSeconds);
    // The check's median time over xxhsum's median, targeted at 1.1 or less, with no CPU ratio.
    table.AddRatio({"check_vs_xxhsum", Median(checkSeconds) / Median(xxhsumSeconds), 1.1, 0.0});
}
