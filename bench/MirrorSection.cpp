// SPDX-License-Identifier: GPL-3.0-or-later
#include "MirrorSection.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "EngineRun.h"
#include "ExternalCommand.h"
#include "FlushTiming.h"
#include "InterleavedSeries.h"
#include "ProgressNote.h"
#include "ResultTable.h"
#include "TreeTools.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kPhotos = 500;
constexpr size_t kPhotoBytes = 43 * 1024;  // the photos hold about a fifth of the bytes
// Every written file gets this same time, so the old tree and every copy of it carry identical
// modification times.
constexpr int64_t kTreeTime = 1600000000;

// The content is fixed by nSeed: each byte is the top byte of a 64-bit linear congruential state
// advanced once per byte, so the same seed always gives the same bytes.
void WriteTreeFile(const std::string& strPath, size_t nBytes, uint64_t nSeed) {
    std::string bytes(nBytes, '\0');
    for (size_t n = 0; n < nBytes; ++n) {
        nSeed = nSeed * 6364136223846793005ull + 1442695040888963407ull;
        bytes[n] = static_cast<char>(nSeed >> 56);
    }
    // The temporary stream is closed at the end of this statement, before utimes runs, so closing
    // the file cannot alter the time set next.
    std::ofstream(strPath, std::ios::binary) << bytes;
    const struct timeval times[2] = {{kTreeTime, 0}, {kTreeTime, 0}};
    if (::utimes(strPath.c_str(), times) != 0) {
        throw std::runtime_error("cannot set the time of " + strPath);
    }
}

// Yesterday's tree: 100 folders of 100 files of 1 to 16 KiB, and 500 photos.
void BuildOldTree(const std::string& strRoot) {
    for (int nFolder = 0; nFolder < kFolders; ++nFolder) {
        const std::string strFolder = strRoot + "/f" + std::to_string(nFolder);
        fs::create_directories(strFolder);
        for (int nFile = 0; nFile < kFilesPerFolder; ++nFile) {
            // Example: folder 3, file 7 gives seed 307. Then 307 * 7919 = 2431133, which leaves
            // 4253 modulo 15360, so the file holds 1024 + 4253 = 5277 bytes. Sizes range from 1024
            // to 16383 bytes.
            const uint64_t nSeed = static_cast<uint64_t>(nFolder * kFilesPerFolder + nFile);
            WriteTreeFile(strFolder + "/n" + std::to_string(nFile) + ".dat",
                          1024 + (nSeed * 7919) % (15 * 1024), nSeed);
        }
    }
    fs::create_directories(strRoot + "/photos");
    for (int nPhoto = 0; nPhoto < kPhotos; ++nPhoto) {
        // Photo seeds start at 1,000,000, well above the largest small-file seed of 9999, so no
        // photo repeats a small file's bytes.
        WriteTreeFile(strRoot + "/photos/p" + std::to_string(nPhoto) + ".jpg", kPhotoBytes,
                      1'000'000 + static_cast<uint64_t>(nPhoto));
    }
}

// Today's: one file of each folder deleted (1% of the files), and the photos renamed.
void MakeTodaysTree(const std::string& strOld, const std::string& strNew) {
    // cp -a keeps the times, so today's tree differs from yesterday's only by what is deleted and
    // renamed below.
    RunCommand({"cp", "-a", strOld, strNew});
    for (int nFolder = 0; nFolder < kFolders; ++nFolder) {
        // Removing n50.dat from each of the 100 folders deletes 100 of the 10,000 small files,
        // which is 1%.
        fs::remove(strNew + "/f" + std::to_string(nFolder) + "/n50.dat");
    }
    fs::rename(strNew + "/photos", strNew + "/photos 2024");
}

// What the file system has written to its disk since it was mounted, in KiB (ext4 keeps the
// count); none elsewhere.
std::optional<uint64_t> WrittenKiB(const std::string& strPath) {
    // Follows the folder's device through /sys/dev/block/major:minor to the block device's name,
    // then reads ext4's write counter for that device. Any step that fails gives nullopt.
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path device = fs::read_symlink("/sys/dev/block/" + std::to_string(major(st.st_dev)) +
                                                 ":" + std::to_string(minor(st.st_dev)),
                                             error);
    std::ifstream counter("/sys/fs/ext4/" + device.filename().string() + "/lifetime_write_kbytes");
    uint64_t nKiB = 0;
    if (error || !(counter >> nKiB)) {
        return std::nullopt;
    }
    return nKiB;
}

// Anything in the mirror that the source lacks, Folvex's own entries aside.
std::string FirstExtra(const std::string& strSource, const std::string& strMirror) {
    // Maps each mirror entry to the path it should have in the source. symlink_status is used, so
    // a link whose target is missing still counts as present.
    for (auto entry = fs::recursive_directory_iterator(strMirror);
         entry != fs::recursive_directory_iterator(); ++entry) {
        // Folvex's own: its versions folder and its manifest.
        if (entry->path().filename().string().starts_with(".folvex-")) {
            // For Folvex's own folders, this stops the walk from going inside them. For a file of
            // that name it has no effect.
            entry.disable_recursion_pending();
            continue;
        }
        // Example: source /w/today, mirror /w/folvex-0 and entry /w/folvex-0/f3/n1.dat give
        // /w/today/f3/n1.dat.
        const std::string strTwin = strSource + entry->path().string().substr(strMirror.size());
        if (!fs::exists(fs::symlink_status(strTwin))) {
            return "not in the source: " + entry->path().string();
        }
    }
    return {};
}

std::string Destination(const std::string& strPlace, const std::string& strWho, int nRound) {
    return strPlace + "/" + strWho + "-" + std::to_string(nRound);
}

}  // namespace

void RunMirrorSection(int nRounds, const std::string& strPlace, ResultTable& table) {
    ProgressNote("mirror: 1% of the files deleted, the folder with a fifth of the bytes renamed");
    const std::string strOld = strPlace + "/yesterday";
    const std::string strNew = strPlace + "/today";
    BuildOldTree(strOld);
    MakeTodaysTree(strOld, strNew);
    const TreeSize size = WarmTree(strNew);
    const std::vector<std::string> who = {"folvex", "rsync", "rclone"};
    ProgressNote("  making the destinations: yesterday's tree, once for every run");
    // All nRounds × 3 destinations are made before any timed run, so no copying happens between
    // the timed runs.
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        for (const std::string& strWho : who) {
            RunCommand({"cp", "-a", strOld, Destination(strPlace, strWho, nRound)});
        }
    }
    std::map<std::string, std::vector<uint64_t>> written;
    // Reads the file system's write counter around one run, so the figure covers everything
    // written to the file system holding strPlace during it. A round is recorded only when both
    // readings succeed, and a runner with no recorded round gets no written row.
    const auto measured = [&written, strPlace](const std::string& strWho, auto run) {
        const std::optional<uint64_t> before = WrittenKiB(strPlace);
        const double dFlush = run();
        const std::optional<uint64_t> after = WrittenKiB(strPlace);
        if (before && after) {
            written[strWho].push_back(*after - *before);
        }
        return dFlush;
    };
    InterleavedSeries series("mirror", strPlace);
    const size_t nFolvex =
        series.Add({"folvex mirror", RateUnit::FilesPerSecond, size.nFiles, [&](int nRound) {
                        return measured("folvex mirror", [&] {
                            const SyncOutcome outcome = RunEngineSync(
                                strNew, Destination(strPlace, "folvex", nRound), 0, true);
                            // Every file must be found and none copied, so the renamed photos must
                            // arrive without being counted as copies. Any copy or error fails the
                            // run.
                            ExpectOutcome(outcome, size.nFiles, 0, "mirror run");
                            return TakeEngineFlushSeconds();
                        });
                    }});
    const size_t nRsync =
        series.Add({"rsync -a --delete", RateUnit::FilesPerSecond, size.nFiles, [&](int nRound) {
                        const std::string strTo = Destination(strPlace, "rsync", nRound);
                        return measured("rsync -a --delete", [&] {
                            return RunCommandThenFlush(
                                {"rsync", "-a", "--delete", strNew + "/", strTo + "/"}, strTo);
                        });
                    }});
    const size_t nRclone = series.Add(
        {"rclone sync", RateUnit::FilesPerSecond, size.nFiles, [&](int nRound) {
             const std::string strTo = Destination(strPlace, "rclone", nRound);
             return measured("rclone sync", [&] {
                 // With --config /dev/null, rclone runs without reading any user configuration.
                 return RunCommandThenFlush(
                     {"rclone", "sync", "--config", "/dev/null", "-q", strNew, strTo}, strTo);
             });
         }});
    series.Run(nRounds);
    // Only round 0's mirror of each tool is checked. FirstDifference finds anything missing or
    // differing, and FirstExtra finds deleted files left behind.
    for (const std::string& strWho : who) {
        const std::string strMirror = Destination(strPlace, strWho, 0);
        std::string strWrong = FirstDifference(strNew, strMirror);
        if (strWrong.empty()) {
            strWrong = FirstExtra(strNew, strMirror);
        }
        if (!strWrong.empty()) {
            throw std::runtime_error(strWho + "'s mirror is wrong: " + strWrong);
        }
    }
    series.AddRowsTo(table);
    for (auto& [strWho, kibs] : written) {
        // After sorting, the middle element is taken. For 4 rounds that is index 2, the upper of
        // the two middle values. Dividing by 1024 truncates KiB to whole MiB.
        std::sort(kibs.begin(), kibs.end());
        table.AddWritten(strWho, std::to_string(kibs[kibs.size() / 2] / 1024) +
                                     " MiB (median of the rounds, journal included)");
    }
    // Both ratios are reported without a target (0.0), with Folvex as the numerator.
    table.AddRatio({"mirror_vs_rsync_delete", series.MedianRatio(nFolvex, nRsync), 0.0,
                    series.MedianCpuRatio(nFolvex, nRsync)});
    table.AddRatio({"mirror_vs_rclone_sync", series.MedianRatio(nFolvex, nRclone), 0.0,
                    series.MedianCpuRatio(nFolvex, nRclone)});
}
