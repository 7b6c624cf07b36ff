// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultFileTree.h"

#include <algorithm>
#include <cerrno>

// Every fault and counter goes through here under m_mutex, so engine threads can call it at once.
// The hooks run while the mutex is held, so a hook must not call CopyCount, FlushCount,
// LastCopyFlags or CreatedFolders. Paths are matched whole and exactly.
std::error_code FaultFileTree::Fault(Call call, const std::string& strPath,
                                     const std::string& strTo) {
    std::lock_guard lock(m_mutex);
    switch (call) {
        case Call::OpenFolder:
            return m_unreadableFolders.count(strPath) != 0 ? SystemError(EACCES)
                                                           : std::error_code();
        case Call::ReadFolder:
            return m_folderReadsFailing.count(strPath) != 0 ? SystemError(EIO) : std::error_code();
        case Call::Status:
            if (m_beforeStatus) {
                m_beforeStatus(strPath);
            }
            return m_failStatusPaths.count(strPath) != 0 ? SystemError(ENOENT) : std::error_code();
        case Call::MakeFolder:
            // Every attempt is recorded, including the ones the test makes fail.
            m_created.push_back(strPath);
            return m_uncreatableFolders.count(strPath) != 0 ? SystemError(EACCES)
                                                            : std::error_code();
        case Call::Copy: {
            // The count rises before any check, so copies are numbered from 1 and an
            // m_nFailCopyNumber of 0 never matches. Example: with 3, the third copy fails with
            // m_nFailCopyErrno whatever its path.
            const int nCopy = ++m_nCopies;
            if (m_beforeCopy) {
                m_beforeCopy(strPath, strTo);
            }
            if (nCopy == m_nFailCopyNumber) {
                return SystemError(m_nFailCopyErrno);
            }
            return m_failCopyPaths.count(strPath) != 0 ? SystemError(EACCES) : std::error_code();
        }
        case Call::Flush:
            ++m_nFlushes;
            return m_nFlushErrno != 0 ? SystemError(m_nFlushErrno) : std::error_code();
    }
    return {};
}

std::error_code FaultFileTree::OpenFolder(const CPathAt& at, bool bFollowLink, CFolder& folder) {
    if (const std::error_code fault = Fault(Call::OpenFolder, at.strPath)) {
        // The out-parameter is reset, so the caller holds no folder when the open fails.
        folder = CFolder();
        return fault;
    }
    return m_inner.OpenFolder(at, bFollowLink, folder);
}

std::error_code FaultFileTree::ReadFolder(int fdFolder, const std::string& strPath,
                                          std::vector<CDirEntry>& entries) {
    // The real read happens first; the fault then trims what it returned.
    const std::error_code read = m_inner.ReadFolder(fdFolder, strPath, entries);
    if (read) {
        return read;
    }
    const std::error_code fault = Fault(Call::ReadFolder, strPath);
    if (fault) {
        // Keeping at most the first entry imitates a read that fails part-way: five entries become
        // one, and an empty folder stays empty.
        entries.resize(std::min<size_t>(entries.size(), 1));
    }
    return fault;
}

std::error_code FaultFileTree::Status(const CPathAt& at, bool bFollowLink, CFileStatus& status) {
    if (const std::error_code fault = Fault(Call::Status, at.strPath)) {
        return fault;
    }
    return m_inner.Status(at, bFollowLink, status);
}

std::error_code FaultFileTree::FreeSpace(int fdFolder, uint64_t& nFree, uint64_t& nTotal) {
    // m_freeBytesNow takes precedence over the fixed value; either way the total reported is 2 to
    // the 40th bytes.
    if (m_nFreeBytes || m_freeBytesNow) {
        nFree = m_freeBytesNow ? m_freeBytesNow() : *m_nFreeBytes;
        nTotal = uint64_t{1} << 40;
        return {};
    }
    return m_inner.FreeSpace(fdFolder, nFree, nTotal);
}

std::error_code FaultFileTree::MakeFolder(const CPathAt& at) {
    if (const std::error_code fault = Fault(Call::MakeFolder, at.strPath)) {
        return fault;
    }
    return m_inner.MakeFolder(at);
}

std::error_code FaultFileTree::Copy(const CPathAt& from, const CPathAt& to,
                                    const CCopyRequest& request) {
    {
        std::lock_guard lock(m_mutex);
        // The flags are recorded before the fault check, so a copy made to fail still shows what
        // it asked for.
        m_nLastCopyFlags = request.nFlags;
    }
    if (const std::error_code fault = Fault(Call::Copy, from.strPath, to.strPath)) {
        return fault;
    }
    // The fake copy reports three steps, for 7 bytes 0, 3 and 7 of 7, and checks cancellation only
    // after the first. It never reaches the real copy, and it needs request to carry a progress
    // sink and a cancel flag.
    if (m_nFakeCopySize) {
        const auto nSize = static_cast<uint64_t>(*m_nFakeCopySize);
        ICopyProgress* pProgress = request.pProgress;
        pProgress->CopyProgress(0, nSize);
        if (request.pCancel->load() != 0) {
            return SystemError(ECANCELED);
        }
        pProgress->CopyProgress(nSize / 2, nSize);
        pProgress->CopyProgress(nSize, nSize);
        return {};
    }
    return m_inner.Copy(from, to, request);
}

std::error_code FaultFileTree::Flush(int fdFolder) {
    // Flushes are not chosen by path, so an empty one is passed.
    if (const std::error_code fault = Fault(Call::Flush, {})) {
        return fault;
    }
    return m_inner.Flush(fdFolder);
}

int FaultFileTree::CopyCount() const {
    std::lock_guard lock(m_mutex);
    return m_nCopies;
}

int FaultFileTree::FlushCount() const {
    std::lock_guard lock(m_mutex);
    return m_nFlushes;
}

uint32_t FaultFileTree::LastCopyFlags() const {
    std::lock_guard lock(m_mutex);
    return m_nLastCopyFlags;
}

std::vector<std::string> FaultFileTree::CreatedFolders() const {
    std::lock_guard lock(m_mutex);
    return m_created;
}
