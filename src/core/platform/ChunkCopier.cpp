// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChunkCopier.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "PosixHandles.h"
#include "WritebackPacer.h"
#include "posix_internal.h"

using posix_internal::Fail;

namespace {

bool HolesRefused(int nErrno) {
    return nErrno == EPERM || nErrno == EOPNOTSUPP || nErrno == EINVAL || nErrno == ENOSYS;
}

bool RangeCopyRefused(int nErrno) {
    return nErrno == EXDEV || nErrno == EINVAL || nErrno == ENOSYS || nErrno == EOPNOTSUPP ||
           nErrno == EPERM || nErrno == EBADF;
}

}  // namespace

bool ChunkCopier::Run(bool bSparse) {
    if (!Report()) {
        return false;
    }
    if (!bSparse) {
        return CopyRange(0, m_nTotal);
    }
    for (int64_t nPos = 0; nPos < m_nTotal;) {
        const off_t nData = ::lseek(m_fdSource, nPos, SEEK_DATA);
        if (nData < 0) {
            if (errno == ENXIO) {
                break;  // only a hole is left
            }
            return errno == EINVAL ? CopyRange(nPos, m_nTotal) : Fail();
        }
        off_t nHole = ::lseek(m_fdSource, nData, SEEK_HOLE);
        if (nHole < 0 || nHole > m_nTotal) {
            nHole = static_cast<off_t>(m_nTotal);
        }
        if (nData > m_nDone) {
            m_nDone = nData;
            if (!Report()) {
                return false;
            }
        }
        if (!CopyRange(nData, nHole)) {
            return false;
        }
        nPos = nHole;
    }
    // A file that ends in a hole gets its whole size; a file system that cannot make one
    // (FAT through FUSE refuses ftruncate) gets the zeros written out.
    if (::ftruncate(m_fdTarget, static_cast<off_t>(m_nTotal)) != 0 &&
        !(HolesRefused(errno) && WriteZeros(m_nTotal))) {
        return Fail();
    }
    if (m_pHasher != nullptr && m_nHashed < m_nTotal) {
        m_pHasher->UpdateZeros(static_cast<uint64_t>(m_nTotal - m_nHashed));
        m_nHashed = m_nTotal;
    }
    if (m_nDone < m_nTotal) {
        m_nDone = m_nTotal;
        return Report();
    }
    return true;
}

// Copies [nStart, nEnd) to the same place in the target. The size that fstat gave is
// copied, and no more: that spares the call that would only report the end (a file
// that grew or shrank meanwhile is caught afterwards). An empty file is read to its
// end, since pseudo files report the size 0 and yet hold data.
bool ChunkCopier::CopyRange(int64_t nStart, int64_t nEnd) {
    // A small file that is hashed is read once into the buffer, hashed there and written
    // from it: the kernel's copy would cost a call of its own and a second read to hash.
    if (m_pHasher != nullptr && m_nTotal > 0 && m_nTotal <= static_cast<int64_t>(kBufferBytes)) {
        m_bUseRange = false;
    }
    loff_t nIn = nStart;
    loff_t nOut = nStart;
    for (;;) {
        if (m_nTotal > 0 && nIn >= nEnd) {
            return true;
        }
        const size_t nWant = m_nTotal > 0
                                 ? static_cast<size_t>(std::min<int64_t>(kChunkBytes, nEnd - nIn))
                                 : kChunkBytes;
        ssize_t n = 0;
        if (m_bUseRange) {
            n = ::copy_file_range(m_fdSource, &nIn, m_fdTarget, &nOut, nWant, 0);
            // Refused, or nothing from a file that should hold data (some pseudo file
            // systems): read and write instead.
            if ((n < 0 && nIn == nStart && RangeCopyRefused(errno)) || (n == 0 && nIn == 0)) {
                m_bUseRange = false;
                continue;
            }
        } else {
            n = ReadWriteChunk(nIn, nOut, nWant);
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail();
        }
        if (n == 0) {
            return true;  // the file ended early: it shrank, which is caught afterwards
        }
        if (m_pHasher != nullptr && !HashCopied(nIn - n, nIn, !m_bUseRange)) {
            return Fail();
        }
        // The disk starts on a large chunk while the next one is copied, so that the
        // flush at the end of the run has less left to do. Small files are left to the
        // flush: starting each one alone costs more than it saves. A failure here costs
        // nothing.
        if (static_cast<size_t>(n) >= kEarlyWritebackBytes) {
            ::sync_file_range(m_fdTarget, nOut - n, n, SYNC_FILE_RANGE_WRITE);
        }
        // The pacer's flush also reaches what lies below this file system (the image file
        // behind a loop device, a disk's own cache), which the range's writeback leaves
        // waiting for the flush at the end.
        if (m_pPacer != nullptr) {
            m_pPacer->Written(m_fdPaceFolder, static_cast<uint64_t>(n));
        }
        m_nDone = nIn;
        if (!Report()) {
            return false;
        }
    }
}

// Writes zeros from the target's end up to nEnd, for a file system that keeps no holes.
bool ChunkCopier::WriteZeros(int64_t nEnd) {
    const off_t nAt = ::lseek(m_fdTarget, 0, SEEK_END);
    if (nAt < 0) {
        return false;
    }
    const std::vector<char> zeros(static_cast<size_t>(std::min<int64_t>(kBufferBytes, nEnd)), 0);
    for (int64_t nPos = nAt; nPos < nEnd;) {
        const auto nWant = static_cast<size_t>(std::min<int64_t>(zeros.size(), nEnd - nPos));
        if (!posix::WriteAll(m_fdTarget, zeros.data(), nWant, nPos)) {
            return false;
        }
        nPos += static_cast<int64_t>(nWant);
    }
    return true;
}

ssize_t ChunkCopier::ReadWriteChunk(loff_t& nIn, loff_t& nOut, size_t nWant) {
    if (m_pBuffer == nullptr) {
        // One for each thread, kept: a buffer of this size is mapped and unmapped by every
        // allocation, which for a small file costs as much as its copy.
        thread_local const std::unique_ptr<char[]> t_buffer =
            std::make_unique_for_overwrite<char[]>(kBufferBytes);
        m_pBuffer = t_buffer.get();
    }
    const ssize_t nRead = ::pread(m_fdSource, m_pBuffer, std::min(nWant, kBufferBytes), nIn);
    if (nRead <= 0) {
        return nRead;
    }
    if (!posix::WriteAll(m_fdTarget, m_pBuffer, static_cast<size_t>(nRead), nOut)) {
        return -1;
    }
    nIn += nRead;
    nOut += nRead;
    return nRead;
}

// Adds [nStart, nEnd) of the source to the hash (the holes before it as zeros): from the
// read/write buffer, which holds it, or read again where the kernel copied it.
bool ChunkCopier::HashCopied(int64_t nStart, int64_t nEnd, bool bInBuffer) {
    if (nStart > m_nHashed) {
        m_pHasher->UpdateZeros(static_cast<uint64_t>(nStart - m_nHashed));
    }
    if (bInBuffer) {
        m_pHasher->Update(m_pBuffer, static_cast<size_t>(nEnd - nStart));
        m_nHashed = nEnd;
        return true;
    }
    if (m_bHashTarget && HashMappedTarget(nStart, nEnd)) {
        m_nHashed = nEnd;
        return true;
    }
    // Read again from the cache in pieces of a chunk at most, which cost fewer calls than
    // the copy's own buffer. (Not mapped: a source cut short meanwhile would end the
    // process with SIGBUS.)
    const size_t nPiece = std::min<size_t>(kHashBytes, static_cast<size_t>(nEnd - nStart));
    if (m_nHashBuffer < nPiece) {
        m_pHashBuffer = std::make_unique_for_overwrite<char[]>(nPiece);
        m_nHashBuffer = nPiece;
    }
    for (int64_t nAt = nStart; nAt < nEnd;) {
        const size_t nWant = static_cast<size_t>(std::min<int64_t>(m_nHashBuffer, nEnd - nAt));
        const ssize_t n = ::pread(m_fdSource, m_pHashBuffer.get(), nWant, nAt);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? false : Fail(EIO);  // shorter than it was a moment ago
        }
        m_pHasher->Update(m_pHashBuffer.get(), static_cast<size_t>(n));
        nAt += n;
    }
    m_nHashed = nEnd;
    return true;
}

// Hashes [nStart, nEnd) where the copy put it, in the target's cache, mapped rather than
// read into a buffer: that spares copying every byte once more. Only the target, which no
// other process has a name for, is mapped, so nothing can cut it short meanwhile. False
// when it cannot be mapped; the bytes are then read from the source.
bool ChunkCopier::HashMappedTarget(int64_t nStart, int64_t nEnd) {
    static const int64_t nPage = std::max<long>(::sysconf(_SC_PAGESIZE), 1);
    const int64_t nMapStart = nStart / nPage * nPage;
    const auto nLength = static_cast<size_t>(nEnd - nMapStart);
    void* pMap = ::mmap(nullptr, nLength, PROT_READ, MAP_SHARED | MAP_POPULATE, m_fdTarget,
                        static_cast<off_t>(nMapStart));
    if (pMap == MAP_FAILED) {
        m_bHashTarget = false;
        return false;
    }
    m_pHasher->Update(static_cast<const char*>(pMap) + (nStart - nMapStart),
                      static_cast<size_t>(nEnd - nStart));
    ::munmap(pMap, nLength);
    return true;
}

// Reports progress, then looks at the cancel request.
bool ChunkCopier::Report() {
    if (m_pProgress != nullptr) {
        m_pProgress->CopyProgress(static_cast<uint64_t>(m_nDone), static_cast<uint64_t>(m_nTotal));
    }
    if (m_pCancel != nullptr && m_pCancel->load(std::memory_order_relaxed) != 0) {
        return Fail(ECANCELED);
    }
    return true;
}
