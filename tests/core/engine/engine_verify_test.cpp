// SPDX-License-Identifier: GPL-3.0-or-later
// A run that verifies its copies reads each back from the disk after the flush: on a disk
// that silently loses what is written past some offset (a FUSE file system of the tests'
// making) it fails with "Copy did not read back the same", never "Succes", while a run that
// does not verify cannot tell. On a sound disk every copy reads back equal.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "EngineFixture.h"
#include "Synchronize.h"

namespace {

constexpr int64_t kTime = 1600000000;

bool Mounted(const std::string& strPath) {
    struct stat folder {};
    struct stat parent {};
    return ::stat(strPath.c_str(), &folder) == 0 &&
           ::stat((strPath + "/..").c_str(), &parent) == 0 && folder.st_dev != parent.st_dev;
}

class VerifyTest : public EngineTest {
protected:
    void TearDown() override {
        if (m_bMounted) {
            ::umount2(Disk().c_str(), MNT_DETACH);
        }
    }
    std::string Disk() const { return m_temp / "lossy"; }
    // The lossy disk: what is written at or past nAfter of a file lands as zeros.
    bool MountLossy(int64_t nAfter) {
        MakeFolders(m_temp / "backing");
        MakeFolders(Disk());
        const std::string strCommand = "/usr/bin/python3 " + std::string(FOLVEX_TEST_SUPPORT_DIR) +
                                       "/lossy_fuse.py " + (m_temp / "backing") + " " + Disk() +
                                       " " + std::to_string(nAfter) + " >/dev/null 2>&1 &";
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 ||
            std::system(strCommand.c_str()) != 0) {
            return false;
        }
        for (int n = 0; n < 100 && !Mounted(Disk()); ++n) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return m_bMounted = Mounted(Disk());
    }
    size_t Count(const std::string& strStart) const {
        const std::vector<std::string> lines = m_log.Lines();
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const auto& s) { return s.starts_with(strStart); }));
    }
    bool m_bMounted = false;
};

}  // namespace

TEST_F(VerifyTest, ALossyDiskIsNeverASuccess) {
    if (!MountLossy(65536)) {
        GTEST_SKIP() << "the lossy FUSE disk cannot be mounted here (root, /dev/fuse and "
                        "python3-fusepy are needed)";
    }
    BuildTree(Src(), {{"small.txt", "fits before the loss", kTime},
                      {"large.bin", std::string(200000, 'x'), kTime}});
    m_pair.m_strDestination = Disk() + "/backup";
    m_pair.m_bCheckDestDate = 1;
    EXPECT_EQ(DoSync(), 0);  // without verifying, the loss goes unseen
    EXPECT_NE(ReadFile(Disk() + "/backup/large.bin"), ReadFile(Src("large.bin")));
    CSyncPair verified;
    verified.m_strSource = Src();
    verified.m_strDestination = Disk() + "/verified";
    m_options.bVerify = true;
    m_log.Clear();
    RunContext context{m_tree, m_system, m_log, m_cancel, m_options};
    EXPECT_GT(::DoSync(verified, context), 0);
    EXPECT_EQ(Count("ERROR: Copy did not read back the same:" + Disk() + "/verified/large.bin"),
              1u);
    EXPECT_EQ(Count("ERROR: Copied again, and it still does not read back the same:"), 1u);
    EXPECT_EQ(Count("Succes"), 0u);
    EXPECT_EQ(verified.m_extras.nVerified, 1u);  // small.txt
}

TEST_F(VerifyTest, SoundCopiesReadBackEqual) {
    BuildTree(Src(), {{"a.txt", "a", kTime}, {"sub/b.bin", std::string(300000, 'b'), kTime}});
    m_pair.m_extras.bVerify = true;
    EXPECT_EQ(DoSync(), 0);
    EXPECT_EQ(m_pair.m_extras.nVerified, 2u);
    EXPECT_EQ(Count("ERROR"), 0u);
}
