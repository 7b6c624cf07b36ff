// SPDX-License-Identifier: GPL-3.0-or-later
// The manifest's recorder: every change handed on is written once, each copying thread's in
// the order it handed them on, before Stop returns; without a thread of its own, and after
// Stop, a change is written at once by the thread that hands it on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "DestinationDevices.h"
#include "ManifestRecorder.h"

namespace {

struct Written {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<std::thread::id> by;
};

CManifestRecorder::Write Into(Written& written) {
    return [&written](CDestinationDevice& /*device*/, const CManifestChange& change) {
        std::lock_guard lock(written.mutex);
        written.paths.push_back(change.entry.strPath);
        written.by.push_back(std::this_thread::get_id());
    };
}

CManifestChange Change(const std::string& strPath) {
    CManifestChange change;
    change.entry.strPath = strPath;
    return change;
}

// Far past the batch and the most it holds, from two threads at once.
TEST(ManifestRecorderTest, WritesEveryChangeOnceInEachThreadsOrder) {
    constexpr int kEach = 100'000;
    Written written;
    CDestinationDevice device;
    CManifestRecorder recorder(
        Into(written), [](std::function<void()> run) { return std::thread(std::move(run)); });
    std::vector<std::thread> copiers;
    for (const char* szThread : {"a/", "b/"}) {
        copiers.emplace_back([&recorder, &device, szThread] {
            for (int n = 0; n < kEach; ++n) {
                recorder.Add(device, Change(szThread + std::to_string(n)));
            }
        });
    }
    std::vector<std::thread::id> copierIds;
    for (std::thread& copier : copiers) {
        copierIds.push_back(copier.get_id());
        copier.join();
    }
    recorder.Stop();
    ASSERT_EQ(written.paths.size(), size_t{2 * kEach});
    std::map<char, int> next;
    for (size_t i = 0; i < written.paths.size(); ++i) {
        const std::string& strPath = written.paths[i];
        EXPECT_EQ(strPath.substr(2), std::to_string(next[strPath[0]]++)) << i;
        EXPECT_NE(written.by[i], copierIds[0]);
        EXPECT_NE(written.by[i], copierIds[1]);
    }
    recorder.Add(device, Change("after"));
    EXPECT_EQ(written.paths.back(), "after");
    EXPECT_EQ(written.by.back(), std::this_thread::get_id());
}

TEST(ManifestRecorderTest, WithoutAThreadWritesAtOnce) {
    Written written;
    CDestinationDevice device;
    CManifestRecorder recorder(Into(written), [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    for (const char* szPath : {"x", "y", "z"}) {
        recorder.Add(device, Change(szPath));
        EXPECT_EQ(written.paths.back(), szPath);
    }
    EXPECT_EQ(written.by, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

}  // namespace
