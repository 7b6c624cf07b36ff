// SPDX-License-Identifier: GPL-3.0-or-later
// What only the real system shows, beyond the contract every file tree keeps: nanosecond
// times and sizes past 4 GiB, the copy's chunks, holes, special files, a destination that
// appears, a full disk, a source that changes, leftover temporary files, folder identities,
// the user's own files reached through links, and the clocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "ChunkCopier.h"
#include "DiskFiles.h"
#include "Invariants.h"
#include "PosixHandles.h"
#include "PosixServices.h"
#include "TempFolder.h"
#include "WritebackPacer.h"

namespace {

// Collects the copy's progress reports (bytes done, of so many), and sets the cancel flag
// once nCancelAfter reports have been seen.
struct ProgressProbe : ICopyProgress {
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    size_t nCancelAfter = 0;
    std::atomic<int32_t>* pCancel = nullptr;
    std::function<void()> onFirstReport;
    std::function<void()> onEachStart;  // at the first report of every attempt

    void CopyProgress(uint64_t nDone, uint64_t nTotal) override {
        reports.emplace_back(nDone, nTotal);
        if (reports.size() == 1 && onFirstReport) {
            onFirstReport();
        }
        if (nDone == 0 && onEachStart) {
            onEachStart();
        }
        if (pCancel != nullptr && reports.size() == nCancelAfter) {
            pCancel->store(1);
        }
    }
};

class PlatformTest : public testing::Test {
protected:
    // The copy's error (empty when it copied).
    std::error_code Copy(const std::string& strFrom, const std::string& strTo,
                         ProgressProbe* pProbe = nullptr, uint32_t nFlags = COPY_FILE_DEFAULT) {
        ProgressProbe unused;
        CCopyRequest request;
        request.nFlags = nFlags;
        request.pCancel = &m_cancel;
        request.pProgress = pProbe != nullptr ? pProbe : &unused;
        return m_tree.Copy(CPathAt::Whole(strFrom), CPathAt::Whole(strTo), request);
    }
    std::error_code Status(const std::string& strPath, CFileStatus& status) {
        return m_tree.Status(CPathAt::Whole(strPath), true, status);
    }

    TempFolder m_temp;
    PosixFileTree m_tree;
    PosixUserFiles m_files;
    std::atomic<int32_t> m_cancel{0};
};

TEST_F(PlatformTest, StatusGivesSecondsNanosecondsLow32BitSizeAndAttributes) {
    WriteFile(m_temp / "file", "12345");
    SetMtime(m_temp / "file", 1000000000, 900000000);
    CFileStatus status;
    ASSERT_FALSE(Status(m_temp / "file", status));
    EXPECT_EQ(status.m_mtime, 1000000000);
    EXPECT_EQ(status.m_mtimeNs, 900000000);
    EXPECT_EQ(status.m_kind, FileKind::Regular);
    EXPECT_EQ(status.m_size, 5);
    EXPECT_EQ(status.m_size64, 5u);
    EXPECT_EQ(status.m_attribute, 0);

    SetMode(m_temp / "file", 0444);
    ASSERT_FALSE(Status(m_temp / "file", status));
    EXPECT_EQ(status.m_attribute, ATTR_READONLY);

    MakeFolders(m_temp / "sub");
    ASSERT_FALSE(Status(m_temp / "sub", status));
    EXPECT_EQ(status.m_attribute, ATTR_DIRECTORY);
    EXPECT_EQ(status.m_kind, FileKind::Folder);

    // 6 GiB + 7 bytes: the low 32 bits are 0x80000007, negative as a signed count.
    const uint64_t nHuge = (uint64_t{6} << 30) + 7;
    WriteSparseFile(m_temp / "huge", nHuge);
    ASSERT_FALSE(Status(m_temp / "huge", status));
    EXPECT_EQ(status.m_size64, nHuge);
    EXPECT_EQ(status.m_size, static_cast<int32_t>(0x80000007u));
}

// The copy carries the time to the nanosecond, and no set-user-id bit.
TEST_F(PlatformTest, CopyCarriesNanosecondTimeButNoSetUserId) {
    WriteFile(m_temp / "src", "data");
    SetMtime(m_temp / "src", 1234567890, 987654321);
    SetMode(m_temp / "src", 04750);
    ASSERT_FALSE(Copy(m_temp / "src", m_temp / "dst"));
    EXPECT_EQ(MtimeNs(m_temp / "dst"), 1234567890987654321);
    EXPECT_EQ(Mode(m_temp / "dst"), 0750u);
}

TEST_F(PlatformTest, ProgressIsReportedBeforeTheFirstAndAfterEveryChunk) {
    const uint64_t nSize = (uint64_t{10} << 20) + 5;  // three chunks of at most 4 MiB
    WriteFile(m_temp / "src", std::string(static_cast<size_t>(nSize), 'd'));
    ProgressProbe probe;
    ASSERT_FALSE(Copy(m_temp / "src", m_temp / "dst", &probe));
    ASSERT_GE(probe.reports.size(), 4u);
    EXPECT_EQ(probe.reports.front().first, 0u);
    EXPECT_EQ(probe.reports.back().first, nSize);
    for (size_t i = 1; i < probe.reports.size(); ++i) {
        EXPECT_EQ(probe.reports[i].second, nSize);
        EXPECT_GT(probe.reports[i].first, probe.reports[i - 1].first);
        EXPECT_LE(probe.reports[i].first - probe.reports[i - 1].first, uint64_t{8} << 20);
    }

    WriteFile(m_temp / "empty", "");
    ProgressProbe empty;
    ASSERT_FALSE(Copy(m_temp / "empty", m_temp / "empty-copy", &empty));
    ASSERT_EQ(empty.reports.size(), 1u);
    EXPECT_EQ(empty.reports[0].second, 0u);
    EXPECT_TRUE(Exists(m_temp / "empty-copy"));
}

// A sparse file keeps its holes: only its data moves, and the progress runs over its whole
// size.
TEST_F(PlatformTest, SparseFileStaysSparse) {
    const uint64_t nSize = uint64_t{64} << 20;
    WriteSparseFile(m_temp / "src", nSize);
    {
        posix::FileDescriptor fd(::open((m_temp / "src").c_str(), O_WRONLY));
        for (const off_t nAt : {off_t{0}, off_t{32} << 20, static_cast<off_t>(nSize) - 4096}) {
            ASSERT_EQ(::pwrite(fd.Get(), std::string(4096, 'd').data(), 4096, nAt), 4096);
        }
    }
    ProgressProbe probe;
    ASSERT_FALSE(Copy(m_temp / "src", m_temp / "dst", &probe));
    EXPECT_EQ(ReadFile(m_temp / "dst"), ReadFile(m_temp / "src"));
    struct stat st {};
    ASSERT_EQ(::stat((m_temp / "dst").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), nSize);
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
    EXPECT_EQ(probe.reports.back().first, nSize);
}

// The chunk copier on its own: a file that ends in a hole keeps its size, holes stay holes,
// and a cancel between chunks stops it with ECANCELED.
TEST_F(PlatformTest, ChunkCopierKeepsHolesAndStopsAtACancel) {
    const int64_t nSize = int64_t{24} << 20;
    WriteSparseFile(m_temp / "src", static_cast<uint64_t>(nSize));
    {
        posix::FileDescriptor fd(::open((m_temp / "src").c_str(), O_WRONLY));
        ASSERT_EQ(::pwrite(fd.Get(), "data", 4, off_t{8} << 20), 4);
    }
    for (const bool bCancel : {false, true}) {
        posix::FileDescriptor source(::open((m_temp / "src").c_str(), O_RDONLY));
        posix::FileDescriptor target(
            ::open((m_temp / "dst").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        std::atomic<int32_t> cancel{bCancel ? 1 : 0};
        ProgressProbe probe;
        ChunkCopier copier(source.Get(), target.Get(), nSize, &probe, &cancel);
        EXPECT_EQ(copier.Run(true), !bCancel);
        if (bCancel) {
            EXPECT_EQ(errno, ECANCELED);
            continue;
        }
        struct stat st {};
        ASSERT_EQ(::fstat(target.Get(), &st), 0);
        EXPECT_EQ(st.st_size, nSize);
        EXPECT_LT(st.st_blocks * 512, 1 << 20);
        EXPECT_EQ(ReadFile(m_temp / "dst"), ReadFile(m_temp / "src"));
        EXPECT_EQ(probe.reports.back().first, static_cast<uint64_t>(nSize));
    }
}

// The hash a copy gives is that of the bytes on the disk afterwards, however it copied them
// (in the kernel, by read and write, sparse or holes written out, hashed where it was
// written), and XXH3-128's own.
TEST_F(PlatformTest, CopyHashesWhatItWrote) {
    CContentHasher empty;
    EXPECT_EQ(empty.Digest().Hex(), "99aa06d3014798d86001c324468d497f");
    const uint64_t nSize = uint64_t{9} << 20;
    WriteSparseFile(m_temp / "sparse", nSize);
    {
        posix::FileDescriptor fd(::open((m_temp / "sparse").c_str(), O_WRONLY));
        ASSERT_EQ(::pwrite(fd.Get(), "data", 4, off_t{5} << 20), 4);
    }
    WriteFile(m_temp / "plain", std::string(300000, 'p'));
    // Into /dev/shm: another file system, which the kernel does not copy into; read and write.
    const std::string strOther = "/dev/shm/folvex-hash-" + std::to_string(::getpid());
    ::mkdir(strOther.c_str(), 0700);
    for (const std::string& strInto : {m_temp.Path(), strOther}) {
        for (const char* szName : {"sparse", "plain"}) {
            for (const uint32_t nFlags :
                 {uint32_t{COPY_FILE_DEFAULT}, uint32_t{COPY_FILE_NO_HOLES},
                  uint32_t{COPY_FILE_HASH_MAPPED}, COPY_FILE_HASH_MAPPED | COPY_FILE_NO_HOLES}) {
                CContentHash hash;
                int64_t nMtimeNs = -1;
                CCopyRequest request;
                request.nFlags = nFlags;
                request.pHash = &hash;
                request.pMtimeNs = &nMtimeNs;
                const std::string strTo = strInto + "/" + szName + ".copy";
                ::unlink(strTo.c_str());
                ASSERT_FALSE(
                    m_tree.Copy(CPathAt::Whole(m_temp / szName), CPathAt::Whole(strTo), request));
                CFileStatus status;
                CContentHash onDisk;
                ASSERT_FALSE(m_tree.HashFile(CPathAt::Whole(strTo), true, status, onDisk));
                EXPECT_EQ(hash, onDisk) << szName << " into " << strInto;
                EXPECT_EQ(nMtimeNs, MtimeNs(strTo));
                ::unlink(strTo.c_str());
            }
        }
    }
    ::rmdir(strOther.c_str());
}

// Special files fail at once, and leave the destination as it was and no temporary file
// behind (the other failures are the contract's).
struct FailureCase {
    const char* szName;
    std::function<void(const TempFolder&, std::atomic<int32_t>&, ProgressProbe&)> prepare;
    std::string strSource;
    std::string strDestination;
    int nErrno;
};

void PrintTo(const FailureCase& c, std::ostream* pOut) {
    *pOut << c.szName;
}

class CopyFailureTest : public PlatformTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFailureTest, LeavesDestinationAsItWas) {
    const FailureCase& c = GetParam();
    WriteSparseFile(m_temp / "src/big", uint64_t{9} << 20);
    WriteFile(m_temp / "src/small", "new");
    WriteFile(m_temp / "dst/file", "old", 1000000000);
    ProgressProbe probe;
    c.prepare(m_temp, m_cancel, probe);
    const InvariantChecker invariants(m_temp / "src", m_temp / "dst");

    EXPECT_EQ(Copy(m_temp / c.strSource, m_temp / c.strDestination, &probe), SystemError(c.nErrno));
    EXPECT_EQ(ReadFile(m_temp / "dst/file"), "old");
    EXPECT_TRUE(invariants.Check());
}

INSTANTIATE_TEST_SUITE_P(
    Platform, CopyFailureTest,
    testing::Values(FailureCase{"FifoDoesNotBlock",
                                [](const TempFolder& t, std::atomic<int32_t>&, ProgressProbe&) {
                                    ASSERT_EQ(::mkfifo((t / "src/fifo").c_str(), 0644), 0);
                                },
                                "src/fifo", "dst/file", ENOTSUP},
                    FailureCase{"SocketDoesNotBlock",
                                [](const TempFolder& t, std::atomic<int32_t>&, ProgressProbe&) {
                                    // The socket stays bound (and its descriptor open) for the
                                    // test.
                                    static int fd = -1;
                                    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                    sockaddr_un address{};
                                    address.sun_family = AF_UNIX;
                                    const std::string strPath = t / "src/socket";
                                    strPath.copy(address.sun_path, sizeof address.sun_path - 1);
                                    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address),
                                                     sizeof address),
                                              0);
                                },
                                "src/socket", "dst/file", ENXIO}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.szName; });

// A destination that appears while its new copy is written is replaced once the copy is
// complete, unless it is read-only.
TEST_F(PlatformTest, DestinationAppearingDuringTheCopy) {
    WriteFile(m_temp / "src", "new data");
    for (const bool bReadOnly : {false, true}) {
        const std::string strTarget = m_temp / (bReadOnly ? "read-only" : "writable");
        ProgressProbe probe;
        probe.onFirstReport = [&] {
            WriteFile(strTarget, "appeared");
            if (bReadOnly) {
                SetMode(strTarget, 0444);
            }
        };
        EXPECT_EQ(Copy(m_temp / "src", strTarget, &probe),
                  bReadOnly ? SystemError(EACCES) : std::error_code());
        EXPECT_EQ(ReadFile(strTarget), bReadOnly ? "appeared" : "new data");
    }
    EXPECT_EQ(ListTree(m_temp.Path()), (std::vector<std::string>{"read-only", "src", "writable"}));
}

// A write that fails half way (here: over the file size limit, as a full disk would), over
// an existing destination and into a new one.
TEST_F(PlatformTest, WriteFailureHalfWayLeavesDestinationAsItWas) {
    WriteSparseFile(m_temp / "src", uint64_t{12} << 20);
    WriteFile(m_temp / "dst", "old", 1000000000);
    const InvariantChecker invariants(m_temp.Path(), m_temp.Path());

    // The limit's signal would end the process; the copy ignores it and sees EFBIG.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limit = previous;
    limit.rlim_cur = rlim_t{6} << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::error_code error = Copy(m_temp / "src", m_temp / "dst");
    const std::error_code errorNew = Copy(m_temp / "src", m_temp / "new");
    ::setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(error, SystemError(EFBIG));
    EXPECT_EQ(errorNew, SystemError(EFBIG));
    EXPECT_EQ(ReadFile(m_temp / "dst"), "old");
    EXPECT_TRUE(invariants.Check());
}

// Between file systems that refuse copy_file_range the copy reads and writes instead.
TEST_F(PlatformTest, CopyAcrossFileSystemsFallsBackToReadAndWrite) {
    struct stat st {};
    if (::stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) {
        GTEST_SKIP() << "no /dev/shm";
    }
    const std::string strShm = "/dev/shm/folvex-test-" + std::to_string(::getpid());
    std::string strData(1 << 20, '\0');
    for (size_t i = 0; i < strData.size(); ++i) {
        strData[i] = static_cast<char>(i * 7);
    }
    WriteFile(strShm, strData, 1000000000);
    ProgressProbe probe;
    const std::error_code error = Copy(strShm, m_temp / "dst", &probe);
    ::unlink(strShm.c_str());
    ASSERT_FALSE(error);
    EXPECT_EQ(ReadFile(m_temp / "dst"), strData);
    EXPECT_EQ(MtimeNs(m_temp / "dst"), 1000000000000000000);
    EXPECT_EQ(probe.reports.back().first, uint64_t{1} << 20);
}

// A source that changes while it is copied is copied again; if it changes again, the copy
// fails and the destination stays as it was.
TEST_F(PlatformTest, SourceChangingDuringTheCopy) {
    for (const bool bEveryTime : {false, true}) {
        const std::string strSource = m_temp / "growing";
        const std::string strTarget = m_temp / (bEveryTime ? "failed" : "copied");
        WriteFile(strSource, std::string(100000, 'a'));
        WriteFile(strTarget, "old");
        int nChanges = 0;
        ProgressProbe probe;
        probe.onEachStart = [&] {
            if (bEveryTime || nChanges == 0) {
                ++nChanges;
                WriteFile(strSource, std::string(100000 + nChanges, 'b'));
            }
        };
        EXPECT_EQ(Copy(strSource, strTarget, &probe),
                  bEveryTime ? std::error_code(kErrorSourceChanged, std::generic_category())
                             : std::error_code());
        EXPECT_EQ(nChanges, bEveryTime ? 2 : 1);
        if (bEveryTime) {
            EXPECT_EQ(ReadFile(strTarget), "old");
        } else {
            EXPECT_EQ(ReadFile(strTarget), ReadFile(strSource));
        }
    }
    EXPECT_EQ(ListTree(m_temp.Path()), (std::vector<std::string>{"copied", "failed", "growing"}));
}

// A copy that takes the source from the plan: a source that is not as planned any more
// (other size, time or bits) is copied as it is now, without an error; a destination the
// plan did not find is still never replaced unchecked.
TEST_F(PlatformTest, CopyFromThePlanCopiesTheSourceAsItIsNow) {
    WriteFile(m_temp / "src", "as it is now");
    SetMode(m_temp / "src", 0640);
    CFileStatus now;
    ASSERT_FALSE(Status(m_temp / "src", now));
    now.m_nMode = 0640;
    struct Case {
        const char* szName;
        uint64_t nSize;
        int64_t nMtime;
        uint16_t nMode;
        const char* szThere;  // what stands at the destination already, if anything
        bool bReadOnly;
    };
    const Case cases[] = {
        {"same", now.m_size64, now.m_mtime, 0640, nullptr, false},
        {"shorter", 3, now.m_mtime, 0640, nullptr, false},
        {"longer", now.m_size64 + 100000, now.m_mtime, 0640, nullptr, false},
        {"older", now.m_size64, now.m_mtime - 100, 0600, nullptr, false},
        {"appeared", now.m_size64, now.m_mtime, 0640, "appeared", false},
        {"appeared-read-only", now.m_size64, now.m_mtime, 0640, "appeared", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string strTarget = m_temp / c.szName;
        if (c.szThere != nullptr) {
            WriteFile(strTarget, c.szThere);
            SetMode(strTarget, c.bReadOnly ? 0444 : 0644);
        }
        CFileStatus planned = now;
        planned.m_size64 = c.nSize;
        planned.m_mtime = c.nMtime;
        planned.m_nMode = c.nMode;
        planned.m_nRoom = c.nSize;
        ProgressProbe probe;
        CCopyRequest request;
        request.nFlags = COPY_FILE_NEW;
        request.pCancel = &m_cancel;
        request.pProgress = &probe;
        request.pKnownSource = &planned;
        EXPECT_EQ(m_tree.Copy(CPathAt::Whole(m_temp / "src"), CPathAt::Whole(strTarget), request),
                  c.bReadOnly ? SystemError(EACCES) : std::error_code());
        EXPECT_EQ(ReadFile(strTarget), c.bReadOnly ? "appeared" : "as it is now");
        if (!c.bReadOnly) {
            CFileStatus copied;
            ASSERT_FALSE(Status(strTarget, copied));
            EXPECT_EQ(copied.m_mtime, now.m_mtime);
            EXPECT_EQ(copied.m_nMode, 0640);
        }
    }
}

// The background flush starts after each step of bytes, one at a time, on a descriptor of
// its own.
TEST_F(PlatformTest, WritebackPacerFlushesEachStepOnceAtATime) {
    std::mutex mutex;
    std::condition_variable changed;
    int nStarted = 0;
    bool bRelease = false;
    std::vector<int> descriptors;
    {
        WritebackPacer pacer([&](int fd) {
            std::unique_lock<std::mutex> lock(mutex);
            descriptors.push_back(fd);
            ++nStarted;
            changed.notify_all();
            changed.wait(lock, [&] { return bRelease; });
        });
        posix::FileDescriptor folder(::open(m_temp.Path().c_str(), O_RDONLY | O_DIRECTORY));
        pacer.Written(folder.Get(), WritebackPacer::kStepBytes - 1);
        pacer.Written(folder.Get(), 1);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return nStarted == 1; });
        lock.unlock();
        // While that one runs, more steps start none.
        pacer.Written(folder.Get(), 3 * WritebackPacer::kStepBytes);
        lock.lock();
        EXPECT_EQ(nStarted, 1);
        ASSERT_EQ(descriptors.size(), 1u);
        EXPECT_NE(descriptors[0], folder.Get());
        bRelease = true;
        changed.notify_all();
    }
    EXPECT_EQ(nStarted, 1);
}

// A large file's chunks reach the pacer while it is copied (kernel copy or read and write):
// its flush need not wait for the file's end. A small file alone is less than a step.
TEST_F(PlatformTest, ChunkCopierPacesLargeFilesAsItGoes) {
    const auto nLarge = static_cast<int64_t>(WritebackPacer::kStepBytes + (1 << 20));
    WriteFile(m_temp / "large", std::string(static_cast<size_t>(nLarge), 'L'));
    WriteFile(m_temp / "small", std::string(64 << 10, 's'));
    const std::string strShm = "/dev/shm/folvex-pace-" + std::to_string(::getpid());
    for (const auto& [szName, nSize, strTarget, nFlushes] :
         {std::tuple{"large", nLarge, m_temp / "copy", 1}, std::tuple{"large", nLarge, strShm, 1},
          std::tuple{"small", int64_t{64 << 10}, m_temp / "copy", 0}}) {
        std::atomic<int> nFlushed{0};
        {
            WritebackPacer pacer([&](int) { ++nFlushed; });
            posix::FileDescriptor folder(::open(m_temp.Path().c_str(), O_RDONLY | O_DIRECTORY));
            posix::FileDescriptor source(::open((m_temp / szName).c_str(), O_RDONLY));
            posix::FileDescriptor target(
                ::open(strTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            ChunkCopier copier(source.Get(), target.Get(), nSize, nullptr, nullptr);
            copier.PaceWith(&pacer, folder.Get());
            EXPECT_TRUE(copier.Run(false));
            // The flush runs on the pacer's thread: it is waited for (a pacer that ends first
            // leaves it to the run's own flush).
            for (int n = 0; n < 1000 && nFlushed.load() < nFlushes; ++n) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        EXPECT_EQ(nFlushed.load(), nFlushes) << szName << " into " << strTarget;
        EXPECT_EQ(ReadFile(strTarget), ReadFile(m_temp / szName));
        ::unlink(strTarget.c_str());
    }
}

// Temporary files of processes that have ended (a killed one that nobody has reaped yet
// included) go; those of running ones, and names that only look alike, stay.
TEST_F(PlatformTest, LeftoverTempFilesOfEndedProcessesAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);  // a zombie now
    const std::string strEnded = ".folvex-tmp-" + std::to_string(child) + "-3";
    const std::string strRunning = ".folvex-tmp-" + std::to_string(::getpid()) + "-7";
    BuildTree(m_temp.Path(), {{strEnded, "x"}, {strRunning, "y"}, {".folvex-tmp-notes", "z"}});
    EXPECT_TRUE(IsCopyTempName(strEnded));
    EXPECT_FALSE(IsCopyTempName(".folvex-tmp-notes"));
    EXPECT_FALSE(IsCopyTempName(".folvex-tmp-12-"));

    CFolder folder;
    ASSERT_FALSE(m_tree.OpenFolder(CPathAt::Whole(m_temp.Path()), true, folder));
    m_tree.RemoveLeftoverTemps(folder.Get(), m_temp.Path());
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(ListTree(m_temp.Path()), (std::vector<std::string>{strRunning, ".folvex-tmp-notes"}));
}

// The same folder has the same identity whatever the path to it; a path that does not
// exist yet is judged by its deepest folder that does.
TEST_F(PlatformTest, FolderAncestryByIdentity) {
    MakeFolders(m_temp / "real/inside");
    ASSERT_EQ(::symlink((m_temp / "real").c_str(), (m_temp / "alias").c_str()), 0);
    const CFolderAncestry real = m_tree.Ancestry(m_temp / "real");
    ASSERT_TRUE(real.bExists);
    ASSERT_GE(real.chain.size(), 3u);
    EXPECT_EQ(m_tree.Ancestry(m_temp / "alias/").chain, real.chain);
    EXPECT_EQ(m_tree.Ancestry(m_temp / "alias/inside/..").chain, real.chain);
    const CFolderAncestry missing = m_tree.Ancestry(m_temp / "alias/not/yet");
    EXPECT_FALSE(missing.bExists);
    EXPECT_EQ(missing.chain, real.chain);
    EXPECT_EQ(m_tree.Ancestry(m_temp / "gone/../real").chain, real.chain);
    EXPECT_EQ(m_tree.Ancestry(m_temp / "real/inside").chain.at(1), real.chain.at(0));
}

// Where the destination cannot keep permission bits the copy does not set them.
// A path the user gave is written, appended to and located through a link only where no
// other user controls it: the link's owner, its folder's owner and the folder's mode decide,
// for a link on the way as for one at the end. A refused link leaves what it leads to as
// it was, and no file is made where it leads.
TEST_F(PlatformTest, UserPathsFollowOnlyLinksNoOtherUserControls) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another user";
    }
    const std::string strSecret = m_temp / "secret";
    for (const auto& [szFolder, nMode] : {std::pair{"sticky", 01777}, std::pair{"open", 0777},
                                          std::pair{"private", 0700}, std::pair{"theirs", 0755}}) {
        MakeFolders(m_temp / szFolder);
        SetMode(m_temp / szFolder, static_cast<unsigned>(nMode));
    }
    ASSERT_EQ(::chown((m_temp / "theirs").c_str(), kOtherUser, 0), 0);
    const struct {
        const char* szLink;
        unsigned nOwner;
        std::string strTarget;
        const char* szWritten;  // the path given, through the link
        const char* szLandsIn;  // the file in secret/ it leads to
        bool bFollowed;
    } cases[] = {
        {"sticky/theirs", kOtherUser, strSecret + "/file", "sticky/theirs", "file", false},
        {"sticky/theirs-new", kOtherUser, strSecret + "/new", "sticky/theirs-new", "new", false},
        {"sticky/dir", kOtherUser, strSecret, "sticky/dir/file", "file", false},
        {"private/theirs", kOtherUser, strSecret + "/file", "private/theirs", "file", false},
        {"open/mine", 0, strSecret + "/file", "open/mine", "file", false},
        {"theirs/mine", 0, strSecret + "/file", "theirs/mine", "file", false},
        {"sticky/mine", 0, strSecret + "/file", "sticky/mine", "file", true},
        {"private/mine", 0, "../secret/file", "private/mine", "file", true},
        {"private/mine-new", 0, "../secret/new", "private/mine-new", "new", true},
        {"private/dir", 0, "../sticky/../secret", "private/dir/file", "file", true},
    };
    for (const auto& c : cases) {
        WriteFile(strSecret + "/file", "secret");
        ::unlink((strSecret + "/new").c_str());
        MakeLinkOf(c.nOwner, c.strTarget, m_temp / c.szLink);
        const std::string strGiven = m_temp / c.szWritten;
        const std::string strLandsIn = strSecret + "/" + c.szLandsIn;

        std::string strError;
        EXPECT_EQ(m_files.WriteFileAtomically(strGiven, "new", strError), c.bFollowed)
            << c.szLink << ": " << strError;
        EXPECT_EQ(ReadFile(strLandsIn), c.bFollowed             ? "new"
                                        : c.szLandsIn[0] == 'f' ? "secret"
                                                                : "")
            << c.szLink;
        EXPECT_EQ(Exists(strSecret + "/new"), c.bFollowed && c.szLandsIn[0] == 'n') << c.szLink;
        EXPECT_EQ(m_files.OpenFileToAppend(strGiven, strError) != nullptr, c.bFollowed) << c.szLink;
        CFileLocation location;
        EXPECT_EQ(m_files.LocateFile(strGiven, location, strError), c.bFollowed) << c.szLink;
        if (c.bFollowed) {
            EXPECT_EQ(location.strFolder + "/" + location.strName, strLandsIn) << c.szLink;
        } else {
            EXPECT_NE(strError.find(" is a symbolic link "), std::string::npos) << strError;
        }
        struct stat st {};
        ASSERT_EQ(::lstat((m_temp / c.szLink).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.szLink;
    }
}

// Outputs never replace what is no regular file (a device, a FIFO), and a text read whole
// stops one byte past its limit.
TEST_F(PlatformTest, WholeFilesAreRegularAndWithinTheirLimit) {
    ASSERT_EQ(::mkfifo((m_temp / "fifo").c_str(), 0600), 0);
    std::string strError;
    EXPECT_FALSE(m_files.WriteFileAtomically(m_temp / "fifo", "x", strError));
    EXPECT_NE(strError.find("not a regular file"), std::string::npos) << strError;
    EXPECT_EQ(m_files.OpenFileToAppend(m_temp / "fifo", strError), nullptr);  // no reader
    struct stat st {};
    ASSERT_EQ(::lstat((m_temp / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    WriteFile(m_temp / "text", "abcdef");
    std::string bytes;
    int nErrno = 0;
    EXPECT_TRUE(m_files.ReadWholeFile(m_temp / "text", bytes, nErrno, 6));
    EXPECT_EQ(bytes, "abcdef");
    EXPECT_FALSE(m_files.ReadWholeFile(m_temp / "text", bytes, nErrno, 5));
    EXPECT_EQ(nErrno, EFBIG);
}

TEST_F(PlatformTest, CopyWithoutPermissionBits) {
    WriteFile(m_temp / "src", "x");
    SetMode(m_temp / "src", 0777);
    const mode_t previous = ::umask(022);
    ASSERT_FALSE(Copy(m_temp / "src", m_temp / "with"));
    ASSERT_FALSE(Copy(m_temp / "src", m_temp / "without", nullptr, COPY_FILE_NO_PERMISSIONS));
    ::umask(previous);
    EXPECT_EQ(Mode(m_temp / "with"), 0777u);
    EXPECT_EQ(Mode(m_temp / "without"), 0755u);
}

TEST_F(PlatformTest, TickAndClockMove) {
    PosixSystem system;
    const uint32_t nStart = system.TickCount();
    ::usleep(20000);
    const uint32_t nElapsed = system.TickCount() - nStart;
    EXPECT_GE(nElapsed, 19u);
    EXPECT_LT(nElapsed, 5000u);
    EXPECT_NEAR(static_cast<double>(system.Now()), static_cast<double>(::time(nullptr)), 2.0);
}

}  // namespace
