// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContentHash.h"

#include <unistd.h>
#include <xxhash.h>
// On x86 the library picks the widest vector unit the processor has (AVX2, AVX-512) at run
// time; its plain functions keep to SSE2 and hash at half the speed or less. The hash is the
// same either way.
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

struct CContentHasher::State {
    XXH3_state_t* pState = XXH3_createState();
    ~State() { XXH3_freeState(pState); }
};

std::string CContentHash::Hex() const {
    char sz[33];
    std::snprintf(sz, sizeof sz, "%016llx%016llx", static_cast<unsigned long long>(nHigh),
                  static_cast<unsigned long long>(nLow));
    return sz;
}

CContentHasher::CContentHasher() : m_pState(std::make_unique<State>()) {
    if (m_pState->pState == nullptr) {
        throw std::bad_alloc();
    }
    Reset();
}

CContentHasher::~CContentHasher() = default;

void CContentHasher::Reset() {
    XXH3_128bits_reset(m_pState->pState);
}

void CContentHasher::Update(const void* pData, size_t nBytes) {
    XXH3_128bits_update(m_pState->pState, pData, nBytes);
}

void CContentHasher::UpdateZeros(uint64_t nBytes) {
    static const std::vector<char> zeros(size_t{64} << 10, '\0');
    while (nBytes > 0) {
        const size_t n = nBytes < zeros.size() ? static_cast<size_t>(nBytes) : zeros.size();
        Update(zeros.data(), n);
        nBytes -= n;
    }
}

CContentHash CContentHasher::Digest() const {
    const XXH128_hash_t hash = XXH3_128bits_digest(m_pState->pState);
    return {hash.low64, hash.high64};
}

bool HashOpenFile(int fd, CContentHash& hash, uint64_t& nBytes) {
    constexpr size_t kChunk = size_t{1} << 20;
    // One buffer for each thread, never cleared: a check or a verification hashes files by
    // the million, most of them small.
    thread_local const std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(kChunk);
    CContentHasher hasher;
    nBytes = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.get(), kChunk, static_cast<off_t>(nBytes));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        hasher.Update(buffer.get(), static_cast<size_t>(n));
        nBytes += static_cast<uint64_t>(n);
    }
    hash = hasher.Digest();
    return true;
}
