// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest's transactions: copies, renames and removals of whole folders (never of a
// sibling whose name only starts the same), paging through more entries than one page, and
// a transaction that is not committed leaving the manifest as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Manifest.h"
#include "PosixServices.h"
#include "TempFolder.h"

namespace {

CManifestChange Copied(const std::string& strPath, uint64_t nSize = 1) {
    CManifestChange change;
    change.entry.strPath = strPath;
    change.entry.nSize = nSize;
    change.entry.hash = {nSize, ~nSize};
    return change;
}

std::vector<std::string> Paths(CManifest& manifest) {
    std::vector<std::string> paths;
    std::string strError;
    EXPECT_TRUE(manifest.ForEach(
        "", [&](const CManifestEntry& entry) { return paths.push_back(entry.strPath), true; },
        strError));
    return paths;
}

}  // namespace

TEST(Manifest, TransactionsRenamesRemovalsAndPages) {
    TempFolder temp;
    PosixFileTree tree;
    const int fd = ::open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY);
    std::string strError;
    auto pManifest = CManifest::Open(tree, fd, CManifest::Mode::Create, strError);
    ASSERT_TRUE(pManifest) << strError;
    CManifestChange renamed;
    renamed.kind = CManifestChange::Kind::Renamed;
    renamed.entry.strPath = "a";
    renamed.strNewPath = "z";
    CManifestChange removed;
    removed.kind = CManifestChange::Kind::Removed;
    removed.entry.strPath = "b";
    ASSERT_TRUE(pManifest->Apply({Copied("a/1"), Copied("a/2/3"), Copied("ab"), Copied("b/x"),
                                  Copied("bc"), renamed, removed},
                                 strError))
        << strError;
    EXPECT_EQ(Paths(*pManifest), (std::vector<std::string>{"ab", "bc", "z/1", "z/2/3"}));

    // Not committed: as it was, after a rollback and after a connection that just went.
    ASSERT_TRUE(pManifest->Begin());
    ASSERT_TRUE(pManifest->Add(Copied("new")));
    pManifest->Rollback();
    ASSERT_TRUE(pManifest->Begin());
    ASSERT_TRUE(pManifest->Add(Copied("gone with the connection")));
    pManifest.reset();
    pManifest = CManifest::Open(tree, fd, CManifest::Mode::Write, strError);
    ASSERT_TRUE(pManifest) << strError;
    EXPECT_EQ(pManifest->Count(), 4u);

    std::vector<CManifestChange> many;
    for (int n = 0; n < 1300; ++n) {
        many.push_back(Copied("many/" + std::to_string(10000 + n), static_cast<uint64_t>(n)));
    }
    ASSERT_TRUE(pManifest->Apply(many, strError)) << strError;
    EXPECT_EQ(Paths(*pManifest).size(), 1304u);
    EXPECT_TRUE(pManifest->RecordChecks({{"ab", 0, true}}, strError));
    std::vector<std::string> rotten;
    EXPECT_TRUE(pManifest->RotPaths(rotten, strError));
    EXPECT_EQ(rotten, std::vector<std::string>{"ab"});
    pManifest.reset();
    ::close(fd);
}
