// SPDX-License-Identifier: GPL-3.0-or-later
// Pairs whose folders are empty, the same, or one inside the other are refused: such a run
// would write into the root, over its own source, or into what it walks; so is a folder
// text with a NUL, which every system call would cut short to another folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "EngineFixture.h"
#include "PathOverlap.h"
#include "PosixServices.h"
#include "Synchronize.h"

namespace {

// One row of the overlap table: the two folder texts, which are filled in before the check, and
// the FolderOverlap value that CheckFolderOverlap must return for them.
struct OverlapCase {
    const char* szName;
    std::string strSource;  // "{T}" is the temporary folder, which holds a/ and alias -> a
    std::string strDestination;
    FolderOverlap expected;
};

// Google Test finds this overload by argument lookup when it prints a parameter, so a failing case
// is shown by its name rather than as raw bytes.
void PrintTo(const OverlapCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class FolderOverlapCheck : public testing::TestWithParam<OverlapCase> {};

// Only the first "{T}" is replaced, and a text without one comes back unchanged: "" stays "" and
// "/" stays "/". With a temporary folder "/tmp/x", "{T}/a" becomes "/tmp/x/a".
std::string Fill(std::string strText, const std::string& strTemp) {
    const size_t n = strText.find("{T}");
    return n == std::string::npos ? strText : strText.replace(n, 3, strTemp);
}

// Each case gets a fresh tree of a/inner plus the link alias -> a. Cases reached through alias,
// "..", "." or doubled separators only pass if the folders are compared after resolving them.
// "{T}/alias/new/deeper" shows that a tail which does not exist yet still counts.
TEST_P(FolderOverlapCheck, ComparesWholeResolvedComponents) {
    const OverlapCase& c = GetParam();
    TempFolder temp;
    MakeFolders(temp / "a/inner");
    // The case stops here if the link cannot be made, since the link cases would otherwise fail
    // for the wrong reason.
    ASSERT_EQ(::symlink((temp / "a").c_str(), (temp / "alias").c_str()), 0);
    PosixFileTree tree;
    EXPECT_EQ(CheckFolderOverlap(Fill(c.strSource, temp.Path()),
                                 Fill(c.strDestination, temp.Path()), tree),
              c.expected);
}

// The explicit lengths keep the embedded NUL: "{T}/a/inner\0/../../b" is 3 + 8 + 1 + 8 = 20
// characters, whereas without the count the text would end at "{T}/a/inner". "/" as a source holds
// every folder, hence DestinationInsideSource.
INSTANTIATE_TEST_SUITE_P(
    Engine, FolderOverlapCheck,
    testing::Values(
        OverlapCase{"EmptySource", "", "{T}/b", FolderOverlap::EmptyFolder},
        OverlapCase{"EmptyDestination", "{T}/a", "", FolderOverlap::EmptyFolder},
        OverlapCase{"Same", "{T}/a", "{T}/a", FolderOverlap::SameFolder},
        OverlapCase{"SameWithTrailingSeparator", "{T}/a/", "{T}/a", FolderOverlap::SameFolder},
        OverlapCase{"SameThroughLink", "{T}/a", "{T}/alias", FolderOverlap::SameFolder},
        OverlapCase{"SameWithDoubledSeparator", "{T}//a", "{T}/./a", FolderOverlap::SameFolder},
        OverlapCase{"DestinationInside", "{T}/a", "{T}/a/inner",
                    FolderOverlap::DestinationInsideSource},
        OverlapCase{"NewDestinationInsideThroughLink", "{T}/a", "{T}/alias/new/deeper",
                    FolderOverlap::DestinationInsideSource},
        OverlapCase{"DestinationInsideAfterDotDot", "{T}/a", "{T}/b/../a/x",
                    FolderOverlap::DestinationInsideSource},
        OverlapCase{"SourceInside", "{T}/alias/inner", "{T}/a",
                    FolderOverlap::SourceInsideDestination},
        OverlapCase{"RootSource", "/", "{T}/b", FolderOverlap::DestinationInsideSource},
        OverlapCase{"SharedPrefixIsNoOverlap", "{T}/a", "{T}/ab", FolderOverlap::None},
        OverlapCase{"Siblings", "{T}/a/inner", "{T}/b", FolderOverlap::None},
        OverlapCase{"NulCutsTheDestinationShort", "{T}/a", std::string("{T}/a/inner\0/../../b", 20),
                    FolderOverlap::NulCharacter}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return info.param.szName; });

// strReason is the start of the single log line the refusal must write, and the quoted folders
// follow it.
struct RefusalCase {
    const char* szName;
    std::string strSource;  // "{T}" is the temporary folder; {T}/src exists
    std::string strDestination;
    std::string strReason;
};

void PrintTo(const RefusalCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class RefusedRun : public EngineTest, public testing::WithParamInterface<RefusalCase> {};

// The snapshot covers the whole temporary folder, so a write anywhere under it, not just in the
// destination, makes the final comparison fail.
TEST_P(RefusedRun, CopiesNothingAndNamesBothFolders) {
    const RefusalCase& c = GetParam();
    BuildTree(Src(), {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    m_pair.m_strSource = Fill(c.strSource, m_temp.Path());
    m_pair.m_strDestination = Fill(c.strDestination, m_temp.Path());
    // 77 is a marker value: a refused run must leave the last-copy time as it was.
    m_pair.m_timeLastCopy = 77;
    const TreeSnapshot before = Snapshot(m_temp.Path());

    // A refusal counts as exactly one error and writes exactly one line, which names both folders
    // as they stand after Fill.
    EXPECT_EQ(DoSync(), 1);
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{c.strReason + " Not copied from \"" + m_pair.m_strSource +
                                        "\" to \"" + m_pair.m_strDestination + "\""}));
    EXPECT_EQ(m_pair.m_nErrors, 1);
    EXPECT_EQ(m_pair.m_nFilesFound, 0u);
    EXPECT_EQ(m_pair.m_timeLastCopy, 77u);
    EXPECT_TRUE(m_tree.CreatedFolders().empty());
    EXPECT_EQ(Snapshot(m_temp.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RefusedRun,
    testing::Values(
        RefusalCase{"EmptySource", "", "{T}/dst", "ERROR: Source or destination folder not set!"},
        RefusalCase{"EmptyDestination", "{T}/src", "",
                    "ERROR: Source or destination folder not set!"},
        RefusalCase{"SameFolder", "{T}/src", "{T}/src/",
                    "ERROR: Source and destination are the same folder!"},
        RefusalCase{"DestinationInsideSource", "{T}/src", "{T}/src/backup",
                    "ERROR: Destination folder lies inside the source folder!"},
        RefusalCase{"SourceInsideDestination", "{T}/src/sub", "{T}",
                    "ERROR: Source folder lies inside the destination folder!"},
        RefusalCase{"NulInTheDestination", "{T}/src", std::string("{T}/src/sub\0/../../dst", 22),
                    "ERROR: Source or destination folder holds a NUL character!"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.szName; });

// With the destination inside the source and both ways set, each direction is checked with the
// folders' roles swapped. Going forward the destination lies inside the source, and going back the
// source lies inside the destination.
TEST_F(EngineTest, BothDirectionsOfABothWaysPairAreChecked) {
    BuildTree(Src(), {{"a.txt", "a"}});
    m_pair.m_strDestination = Src("mirror");
    m_pair.m_bBothWays = 1;
    DoSyncPair();
    const std::string strInside = "\"" + Src() + "\" to \"" + Src("mirror") + "\"";
    const std::string strOutside = "\"" + Src("mirror") + "\" to \"" + Src() + "\"";
    EXPECT_EQ(m_log.Lines(),
              (std::vector<std::string>{
                  "ERROR: Source folder lies inside the destination folder! Not copied from " +
                      strOutside,
                  "ERROR: Destination folder lies inside the source folder! Not copied from " +
                      strInside}));
    // One pair, one result: the refusals of both directions count.
    EXPECT_EQ(m_pair.m_nErrors, 2);
    // The refused destination is never created, and checking the reversed direction leaves the
    // pair's own source as it was.
    EXPECT_FALSE(Exists(Src("mirror")));
    EXPECT_EQ(m_pair.m_strSource, Src());
}

}  // namespace
