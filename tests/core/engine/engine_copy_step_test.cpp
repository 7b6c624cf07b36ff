// SPDX-License-Identifier: GPL-3.0-or-later
// The copy step of one file: the order of its tests and every outcome, exclude matching,
// and what its copy events tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "EngineFixture.h"
#include "Synchronize.h"

namespace {

// Source f.txt always has this mtime in seconds; destination times are set relative to it.
constexpr int64_t kSourceTime = 1600000000;

// One source file f.txt against a destination in a given state, with given options.
struct OutcomeCase {
    const char* szName;
    // Options.
    int32_t bCheckDestDate = 0;
    // These option fields are copied straight onto m_pair before the run.
    int32_t bOnlyNewer = 0;
    int32_t bOverwriteRHS = 0;
    // A run with no errors is expected to replace this with 1700000000; a run with any error must
    // leave the given value.
    CTime32 timeLastCopy = 0;
    std::string strExclude = {};
    // The destination: absent unless bDestExists.
    bool bDestExists = false;
    // "old" has three bytes like the source's "new", so the sizes match unless a case changes the
    // content.
    std::string strDestContent = "old";
    // With nDestNewerBy of 5 nothing is copied and no error is counted. At 6 the run logs a
    // warning and counts one error.
    int64_t nDestNewerBy = 0;  // seconds; negative: older
    bool bDestReadOnly = false;
    // Faults.
    bool bSourceStatusFails = false;
    // Zero means no fault; otherwise the first copy, the only one here, fails with this errno.
    int nFailCopyErrno = 0;
    // Expected: log lines newest first ({S}, {D} are the folders), errors, copied.
    std::vector<std::string> lines = {};
    // The run's return value, which must match this count.
    int32_t nErrors = 0;
    bool bCopied = false;
    // Expected m_nLastError: the errno of the failing copy, or kErrorSourceChanged; it stays zero
    // for a status failure or a warning.
    int32_t nLastError = 0;
};

void PrintTo(const OutcomeCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class CopyStepOutcome : public EngineTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(CopyStepOutcome, LogLinesCountsAndFiles) {
    const OutcomeCase& c = GetParam();
    WriteFile(Src("f.txt"), "new", kSourceTime);
    if (c.bDestExists) {
        WriteFile(Dst("f.txt"), c.strDestContent, kSourceTime + c.nDestNewerBy);
        if (c.bDestReadOnly) {
            // Mode 0444 makes the destination read-only, so replacing it needs bOverwriteRHS.
            SetMode(Dst("f.txt"), 0444);
        }
    }
    m_pair.m_bCheckDestDate = c.bCheckDestDate;
    m_pair.m_bOnlyNewer = c.bOnlyNewer;
    m_pair.m_bOverwriteRHS = c.bOverwriteRHS;
    m_pair.m_timeLastCopy = c.timeLastCopy;
    m_pair.m_strExclude = c.strExclude;
    if (c.bSourceStatusFails) {
        m_tree.m_failStatusPaths.insert(Src("f.txt"));
    }
    if (c.nFailCopyErrno != 0) {
        m_tree.m_nFailCopyNumber = 1;
        m_tree.m_nFailCopyErrno = c.nFailCopyErrno;
    }

    EXPECT_EQ(RunChecked(), c.nErrors);
    EXPECT_EQ(m_log.Lines(), Expand(c.lines));
    // f.txt is counted as found in every case, even when excluded or unreadable.
    EXPECT_EQ(m_pair.m_nFilesFound, 1u);
    EXPECT_EQ(m_pair.m_nFilesCopied, c.bCopied ? 1u : 0u);
    // Three bytes, the length of "new".
    EXPECT_EQ(m_pair.m_dwBytesCopied, c.bCopied ? 3u : 0u);
    EXPECT_EQ(m_pair.m_nLastError, c.nLastError);
    EXPECT_EQ(m_pair.m_timeLastCopy, c.nErrors == 0 ? 1700000000u : c.timeLastCopy);
    if (c.bCopied) {
        EXPECT_EQ(ReadFile(Dst("f.txt")), "new");
        // The copy keeps the source's mtime to the nanosecond: kSourceTime times 1e9.
        EXPECT_EQ(MtimeNs(Dst("f.txt")), kSourceTime * 1000000000);
    } else if (c.bDestExists) {
        // A file that is not copied keeps its old content, even when the copy failed after
        // attributes were cleared.
        EXPECT_EQ(ReadFile(Dst("f.txt")), c.strDestContent);
    }
}

// Summary lines as the engine writes them; Expand fills in {S}, {D} and {V}.
const char* const kNone = "Succes: Copied 0 files from {S} to {D}";
const char* const kOne = "Succes: Copied 1 files from {S} to {D}";
// Logged in every case where an existing destination file is replaced.
const char* const kKept = "Kept 1 replaced file in:{V}";

INSTANTIATE_TEST_SUITE_P(
    Engine, CopyStepOutcome,
    testing::Values(
        OutcomeCase{.szName = "Copied", .lines = {kOne, "OK Copied: {D}/f.txt"}, .bCopied = true},
        OutcomeCase{.szName = "Excluded", .strExclude = ".TXT", .lines = {kNone}},
        OutcomeCase{.szName = "SourceStatusFails",
                    .bSourceStatusFails = true,
                    .lines = {"ERROR: Couldn't get status for source:{S}/f.txt (No such file or "
                              "directory)"},
                    .nErrors = 1},
        OutcomeCase{.szName = "OlderThanLastCopy",
                    .bOnlyNewer = 1,
                    .timeLastCopy = kSourceTime + 1,
                    .lines = {kNone}},
        OutcomeCase{.szName = "SameSecondAsLastCopy",
                    .bOnlyNewer = 1,
                    .timeLastCopy = kSourceTime,
                    .lines = {kOne, "OK Copied: {D}/f.txt"},
                    .bCopied = true},
        OutcomeCase{.szName = "SameTimeAsDestination",
                    .bCheckDestDate = 1,
                    .bDestExists = true,
                    .lines = {kNone}},
        OutcomeCase{.szName = "SameTimeOtherSize",
                    .bCheckDestDate = 1,
                    .bDestExists = true,
                    .strDestContent = "ne",  // cut short
                    .lines = {kOne, kKept, "OK Copied: {D}/f.txt"},
                    .bCopied = true},
        OutcomeCase{.szName = "SourceChangedWhileCopying",
                    .nFailCopyErrno = kErrorSourceChanged,
                    .lines = {"ERROR: Source changed while copying:{S}/f.txt"},
                    .nErrors = 1,
                    .nLastError = kErrorSourceChanged},
        OutcomeCase{.szName = "DestinationNewerByFiveSeconds",
                    .bCheckDestDate = 1,
                    .bDestExists = true,
                    .nDestNewerBy = 5,
                    .lines = {kNone}},
        OutcomeCase{.szName = "DestinationNewerBySixSeconds",
                    .bCheckDestDate = 1,
                    .bDestExists = true,
                    .nDestNewerBy = 6,
                    .lines = {"WARNING! Destination file is newer! Skipped:{S}/f.txt"},
                    .nErrors = 1},
        OutcomeCase{.szName = "DestinationOlder",
                    .bCheckDestDate = 1,
                    .bDestExists = true,
                    .nDestNewerBy = -1,
                    .lines = {kOne, kKept, "OK Copied: {D}/f.txt"},
                    .bCopied = true},
        OutcomeCase{.szName = "NewerDestinationReplacedWithoutDateCheck",
                    .bDestExists = true,
                    .nDestNewerBy = 100,
                    .lines = {kOne, kKept, "OK Copied: {D}/f.txt"},
                    .bCopied = true},
        OutcomeCase{.szName = "ReadOnlyDestinationRefused",
                    .bDestExists = true,
                    .bDestReadOnly = true,
                    .lines = {"ERROR: Copying file: {D}/f.txt (Permission denied)"},
                    .nErrors = 1,
                    .nLastError = EACCES},
        OutcomeCase{.szName = "ReadOnlyDestinationMadeWritable",
                    .bOverwriteRHS = 1,
                    .bDestExists = true,
                    .bDestReadOnly = true,
                    .lines = {kOne, kKept, "OK Copied: {D}/f.txt", "ATTRIB -RHS: {D}/f.txt"},
                    .bCopied = true},
        OutcomeCase{.szName = "WritableDestinationNeedsNoAttributeChange",
                    .bOverwriteRHS = 1,
                    .bDestExists = true,
                    .lines = {kOne, kKept, "OK Copied: {D}/f.txt"},
                    .bCopied = true},
        OutcomeCase{.szName = "AttributesClearedThenCopyFails",
                    .bOverwriteRHS = 1,
                    .bDestExists = true,
                    .bDestReadOnly = true,
                    .nFailCopyErrno = ENOSPC,
                    .lines = {"ERROR: Copying file: {D}/f.txt (No space left on device)",
                              "ATTRIB -RHS: {D}/f.txt"},
                    .nErrors = 1,
                    .nLastError = ENOSPC}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.szName; });

// Which of a set of files an exclude text lets through.
struct ExcludeCase {
    const char* szName;
    std::string strExclude = {};
    // The expected files, given as paths relative to the destination.
    std::vector<std::string> copied;  // relative to the destination, sorted
};

void PrintTo(const ExcludeCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class ExcludeMatching : public EngineTest, public testing::WithParamInterface<ExcludeCase> {};

// kLongFile is 200 + 1 + 100 + 4 = 305 characters, past the 260-character cut tested below.
const std::string kLongFolder(200, 'a');
const std::string kLongFile = kLongFolder + "/" + std::string(100, 'b') + ".txt";

TEST_P(ExcludeMatching, CopiesExactlyTheFilesNotExcluded) {
    const ExcludeCase& c = GetParam();
    // In these seven files, case differs (a.TMP), a name contains a pattern (c.tmp.txt), and a
    // folder name extends another (old against older). There is also a path longer than 260
    // characters.
    BuildTree(Src(), {{"a.TMP", "1"},
                      {"x/old/b.txt", "2"},
                      {"c.tmp.txt", "3"},
                      {"d.txt", "4"},
                      {"older/e.txt", "5"},
                      {kLongFile, "6"},
                      {kLongFolder + "/c.txt", "7"}});
    m_pair.m_strExclude = c.strExclude;
    EXPECT_EQ(RunChecked(), 0);
    std::vector<std::string> copied;
    for (const std::string& strPath : ListTree(Dst())) {
        // ListTree marks folders with a trailing "/"; only files are compared.
        if (strPath.back() != '/') {
            copied.push_back(strPath);
        }
    }
    std::vector<std::string> expected = c.copied;
    // ListTree's order is compared as it comes, so the expected names are sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(copied, expected);
    // Excluded files still count as found: all seven, for every exclude text.
    EXPECT_EQ(m_pair.m_nFilesFound, 7u);
    EXPECT_EQ(m_pair.m_nFilesCopied, expected.size());
}

const std::vector<std::string> kAllFiles = {
    "a.TMP", "x/old/b.txt", "c.tmp.txt", "d.txt", "older/e.txt", kLongFile, kLongFolder + "/c.txt"};

// The cases show how an entry matches. ".tmp;/OLD/" drops a.TMP, c.tmp.txt and x/old/b.txt, yet
// keeps older/e.txt. "*.tmp" drops only a.TMP, since a pattern must match a whole name. The
// 260-character entry excludes kLongFile but not kLongFolder/c.txt.
INSTANTIATE_TEST_SUITE_P(
    Engine, ExcludeMatching,
    testing::Values(
        ExcludeCase{"Empty", "", kAllFiles},
        ExcludeCase{"TwoEntriesCaseIgnored",
                    ".tmp;/OLD/",
                    {"d.txt", "older/e.txt", kLongFile, kLongFolder + "/c.txt"}},
        // A pattern matches a whole name on the path, or with "/" a path from the
        // top; "*" and "?" never cross a "/".
        ExcludeCase{"PatternMatchesAName",
                    "*.tmp",
                    {"x/old/b.txt", "c.tmp.txt", "d.txt", "older/e.txt", kLongFile,
                     kLongFolder + "/c.txt"}},
        ExcludeCase{"PatternWithAFolder", "x/*;?.txt", {"a.TMP", "c.tmp.txt", kLongFile}},
        ExcludeCase{
            "PatternStarStaysInItsName",
            "o*/b.txt;*/e.txt;x/*.txt",
            {"a.TMP", "x/old/b.txt", "c.tmp.txt", "d.txt", kLongFile, kLongFolder + "/c.txt"}},
        // Empty entries match nothing: only the others count.
        ExcludeCase{"LeadingSeparatorIgnored",
                    ";.tmp",
                    {"x/old/b.txt", "d.txt", "older/e.txt", kLongFile, kLongFolder + "/c.txt"}},
        ExcludeCase{"DoubleSeparatorIgnored", "zzz;;yyy", kAllFiles},
        ExcludeCase{"TrailingSeparatorAddsNoEntry", "zzz;", kAllFiles},
        // The last entry counts with its first 260 characters only.
        ExcludeCase{
            "LastEntryCutAt260",
            "/" + kLongFile.substr(0, 259) + "-no-such-ending",
            {"a.TMP", "x/old/b.txt", "c.tmp.txt", "d.txt", "older/e.txt", kLongFolder + "/c.txt"}}),
    [](const testing::TestParamInfo<ExcludeCase>& info) { return info.param.szName; });

TEST_F(EngineTest, ExcludeTextIsStoredFolded) {
    // The run lowercases the stored text; the backslashes are kept.
    m_pair.m_strExclude = "*.TMP;\\Old\\";
    DoSync();
    EXPECT_EQ(m_pair.m_strExclude, "*.tmp;\\old\\");
}

TEST_F(EngineTest, CopyEventsTellDestinationSizeAndBytesDone) {
    WriteFile(Src("thousand.bin"), std::string(1000, 'x'));
    WriteFile(Src("empty"), "");
    // With one thread, the final progress event is the last copy's last one, which the check below
    // expects to be complete.
    m_options.nThreads = 1;
    EXPECT_EQ(RunChecked(), 0);
    auto started = m_log.CopiesStarted();
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<std::pair<std::string, uint64_t>>{
                           {Dst("empty"), 0}, {Dst("thousand.bin"), 1000}}));
    for (const auto& [nDone, nSize] : m_log.CopyProgress()) {
        // No progress event reports more bytes done than the file's size.
        EXPECT_LE(nDone, nSize);
    }
    EXPECT_EQ(m_log.CopyProgress().back().first, m_log.CopyProgress().back().second);
    // The whole run is expected to flush once.
    EXPECT_EQ(m_tree.FlushCount(), 1);
}

// Files of 4 GiB and more: the sizes told are the true ones, and the stored byte figure keeps
// its 32-bit wrapping sum. The copy is simulated.
TEST_F(EngineTest, HugeFilesTellTrueSizes) {
    const uint64_t nHuge = (uint64_t{3} << 31) + 1000;  // 6 GiB + 1000
    // Sparse files reach the size without using its disk space.
    WriteSparseFile(Src("huge1"), nHuge);
    WriteSparseFile(Src("huge2"), nHuge);
    // Copies are simulated at this size instead of moving the bytes.
    m_tree.m_nFakeCopySize = static_cast<int64_t>(nHuge);

    EXPECT_EQ(DoSync(), 0);
    for (const auto& copy : m_log.CopiesStarted()) {
        // Every started copy reports the full 64-bit size, not a value cut to 32 bits.
        EXPECT_EQ(copy.second, nHuge);
    }
    EXPECT_EQ(m_log.CopyProgress().size(), 6u);
    // Each file adds its low 32 bits (0x80000000 + 1000); two of them wrap past 2^32.
    EXPECT_EQ(m_pair.m_dwBytesCopied, 2000u);
}

}  // namespace
