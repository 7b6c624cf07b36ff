// SPDX-License-Identifier: GPL-3.0-or-later
// Copies the data of one open file into another in chunks, reporting progress after each
// and watching the cancel request between them. A sparse file is copied region by region:
// only its data moves, its holes stay holes, and the progress runs over its whole size.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ContentHash.h"
#include "FileTree.h"

class WritebackPacer;

class ChunkCopier {
public:
    // copy_file_range moves at most this much per call, so progress and the cancel request
    // are seen between chunks at a cost of well under 1%.
    static constexpr size_t kChunkBytes = size_t{4} << 20;
    // Chunks of at least this size go to the disk as soon as they are copied.
    static constexpr size_t kEarlyWritebackBytes = size_t{1} << 20;
    // The read/write fallback's buffer; larger buffers are slower on these machines.
    static constexpr size_t kBufferBytes = size_t{128} << 10;
    // Bytes the kernel copied are read again for their hash in pieces of at most this.
    static constexpr size_t kHashBytes = size_t{1} << 20;

    // nTotal: the source's size. pProgress (when given) hears of every chunk.
    ChunkCopier(int fdSource, int fdTarget, int64_t nTotal, ICopyProgress* pProgress,
                const std::atomic<int32_t>* pCancel)
        : m_fdSource(fdSource),
          m_fdTarget(fdTarget),
          m_nTotal(nTotal),
          m_pProgress(pProgress),
          m_pCancel(pCancel) {}

    // Hashes what is copied, holes as zeros: the source's bytes, read back from the cache
    // where the kernel copied them. bFromTarget: the target is this process's own unnamed
    // file, opened for reading too, whose copied bytes are hashed where they lie.
    void HashWith(CContentHasher* pHasher, bool bFromTarget = false) {
        m_pHasher = pHasher;
        m_bHashTarget = bFromTarget;
    }

    // Every chunk is counted in pPacer as it is written, so that the file system's writeback
    // does not wait for a large file's end; fdFolder: any folder on the target's file
    // system.
    void PaceWith(WritebackPacer* pPacer, int fdFolder) {
        m_pPacer = pPacer;
        m_fdPaceFolder = fdFolder;
    }

    // False, with the last error set, when the copy failed or was cancelled (ECANCELED).
    bool Run(bool bSparse);

private:
    bool CopyRange(int64_t nStart, int64_t nEnd);
    ssize_t ReadWriteChunk(loff_t& nIn, loff_t& nOut, size_t nWant);
    bool WriteZeros(int64_t nEnd);
    bool Report();
    bool HashCopied(int64_t nStart, int64_t nEnd, bool bInBuffer);
    bool HashMappedTarget(int64_t nStart, int64_t nEnd);

    int m_fdSource;
    int m_fdTarget;
    int64_t m_nTotal;
    int64_t m_nDone = 0;
    ICopyProgress* m_pProgress;
    const std::atomic<int32_t>* m_pCancel;
    bool m_bUseRange = true;
    char* m_pBuffer = nullptr;  // the thread's read/write buffer, once needed
    CContentHasher* m_pHasher = nullptr;
    bool m_bHashTarget = false;
    WritebackPacer* m_pPacer = nullptr;
    int m_fdPaceFolder = -1;
    std::unique_ptr<char[]> m_pHashBuffer;
    size_t m_nHashBuffer = 0;
    int64_t m_nHashed = 0;  // the hash holds the bytes before this
};
