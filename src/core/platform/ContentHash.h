// SPDX-License-Identifier: GPL-3.0-or-later
// The hash of a file's content, XXH3 with 128 bits: what the manifest keeps of every file a
// run copied, and what a check or a verification compares the file on the disk with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct CContentHash {
    uint64_t nLow = 0;
    uint64_t nHigh = 0;
    bool operator==(const CContentHash&) const = default;
    // 32 hexadecimal digits, high half first (as xxhsum -H2 writes it).
    std::string Hex() const;
};

// Hashes a content handed over piece by piece, in order.
class CContentHasher {
public:
    CContentHasher();
    ~CContentHasher();
    CContentHasher(const CContentHasher&) = delete;
    CContentHasher& operator=(const CContentHasher&) = delete;

    void Reset();
    void Update(const void* pData, size_t nBytes);
    // nBytes of zeros: a hole of a sparse file.
    void UpdateZeros(uint64_t nBytes);
    CContentHash Digest() const;

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// The hash of the bytes of an open file from its start to its end, read with pread in
// chunks; false, with errno set, when it cannot be read.
bool HashOpenFile(int fd, CContentHash& hash, uint64_t& nBytes);
