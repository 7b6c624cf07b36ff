// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacedVersions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

// IsVersionFolderName checks only this many leading characters, so whatever follows them, such as
// a suffix for a second run in the same second, is accepted.
constexpr size_t kDateLength = 17;  // "YYYY-MM-DD HHMMSS"

}  // namespace

// The folder is opened first, then the status of the holding folder (at.fdFolder) and of the
// folder just opened are compared. Device and mount must both match: equal devices alone would let
// a second mount of the same file system through.
std::error_code OpenOnSameMount(IReadFileTree& tree, const CPathAt& at, CFolder& folder) {
    CFileStatus above;
    CFileStatus inner;
    std::error_code error = tree.OpenFolder(at, false, folder);
    if (!error) {
        error = tree.Status({at.fdFolder, "", at.strPath}, true, above);
    }
    if (!error) {
        error = tree.Status({folder.Get(), "", at.strPath}, true, inner);
    }
    if (!error && (inner.m_nDevice != above.m_nDevice || inner.m_nMount != above.m_nMount)) {
        error = SystemError(EXDEV);
    }
    // On any failure the caller is left holding no open folder.
    if (error) {
        folder = CFolder();
    }
    return error;
}

namespace {

// Walks a folder tree below an open folder: every file (links included) is handed to
// onFile, every folder to onFolder after what it holds. The first reason something could
// not be walked or handled goes into nError.
template <class OnFile, class OnFolder>
bool WalkTree(IReadFileTree& tree, const CPathAt& at, OnFile onFile, OnFolder onFolder,
              int32_t& nError) {
    // An open or read failure of this folder ends its walk with that reason, before anything in it
    // is handed on.
    CFolder folder;
    std::vector<CDirEntry> entries;
    std::error_code error = OpenOnSameMount(tree, at, folder);
    if (!error) {
        error = tree.ReadFolder(folder.Get(), at.strPath, entries);
    }
    if (error) {
        nError = error.value();
        return false;
    }
    bool bWhole = true;
    for (const CDirEntry& entry : entries) {
        const std::string strPath = at.strPath + "/" + entry.m_strName;
        const CPathAt inner{folder.Get(), entry.m_strName.c_str(), strPath};
        // A sub-folder goes to onFolder only after its whole inside was walked; the short circuit
        // means a folder that still holds something is never handed on, and so is never removed.
        const bool bDone = entry.m_bIsDirectory ? WalkTree(tree, inner, onFile, onFolder, nError) &&
                                                      onFolder(inner, nError)
                                                : onFile(inner, nError);
        // The loop goes on after a failure, so the remaining entries are still counted or removed;
        // a single failure makes the result false.
        bWhole = bDone && bWhole;
    }
    return bWhole;
}

// A file's bytes, and the room that removing it frees.
CTreeSize SizeOf(IReadFileTree& tree, const CPathAt& at) {
    CFileStatus status;
    // A failed status, or anything that is not a regular file (a link, for example), counts as one
    // file with no bytes and no room.
    if (tree.Status(at, false, status) || status.m_kind != FileKind::Regular) {
        return {1, 0, 0};
    }
    // Some FUSE file systems tell no blocks: the size stands in.
    const uint64_t nRoom = status.m_nRoom != 0 ? status.m_nRoom : status.m_size64;
    // A file with more than one name frees nothing when this name goes: a 4096-byte file with two
    // links gives {1, 4096, 0}.
    return {1, status.m_size64, status.m_nLinks <= 1 ? nRoom : 0};
}

bool WalkMeasure(IReadFileTree& tree, const CPathAt& at, CTreeSize& size, int32_t& nError);

void Add(CTreeSize& total, const CTreeSize& more) {
    total.nFiles += more.nFiles;
    total.nBytes += more.nBytes;
    total.nRoom += more.nRoom;
}

}  // namespace

std::string VersionFolderName(ISystem& system, int64_t nTime) {
    std::tm local{};
    // When local time cannot be had, the name falls back to the fields of 1 January 1970,
    // midnight.
    if (!system.LocalTime(nTime, local)) {
        local = std::tm{};
        local.tm_year = 70;
        local.tm_mday = 1;
    }
    char szName[96];  // room for any int the fields may hold
    std::snprintf(szName, sizeof szName, "%04d-%02d-%02d %02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return szName;
}

bool IsVersionFolderName(std::string_view name) {
    if (name.size() < kDateLength) {
        return false;
    }
    static constexpr std::string_view kShape = "0000-00-00 000000";
    // Where kShape holds '0' the name needs a digit; anywhere else it needs that same character.
    // So "0000-00-00 000000" itself passes, and a name with a letter among its first 17 characters
    // fails.
    for (size_t n = 0; n < kDateLength; ++n) {
        const bool bDigit = std::isdigit(static_cast<unsigned char>(name[n])) != 0;
        if (kShape[n] == '0' ? !bDigit : name[n] != kShape[n]) {
            return false;
        }
    }
    return true;
}

bool VersionFolderNames(IReadFileTree& tree, int fdVersions, const std::string& strPath,
                        std::vector<std::string>& names) {
    std::vector<CDirEntry> entries;
    // Entries read before a failure are still scanned, so a partial read keeps its names. names is
    // appended to, not cleared, and then sorted whole.
    const bool bRead = !tree.ReadFolder(fdVersions, strPath, entries);
    for (const CDirEntry& entry : entries) {
        if (entry.m_bIsDirectory && IsVersionFolderName(entry.m_strName)) {
            names.push_back(entry.m_strName);
        }
    }
    // Zero-padded fixed-width digits make plain string order the same as time order, so the oldest
    // comes first.
    std::sort(names.begin(), names.end());
    return bRead;
}

std::error_code ListVersionFolders(IReadFileTree& tree, const std::string& strDestination,
                                   std::vector<CVersionFolder>& folders, bool bMeasure) {
    folders.clear();
    const std::string strVersions = strDestination + "/" + kVersionsFolderName;
    CFolder versions;
    if (const std::error_code error =
            tree.OpenFolder(CPathAt::Whole(strVersions), false, versions)) {
        // A destination without a versions folder gives an empty list and no error.
        return error.value() == ENOENT ? std::error_code() : error;
    }
    std::vector<CDirEntry> entries;
    const std::error_code read = tree.ReadFolder(versions.Get(), strVersions, entries);
    for (const CDirEntry& entry : entries) {
        if (entry.m_bIsDirectory && IsVersionFolderName(entry.m_strName)) {
            folders.push_back({entry.m_strName, {}});
        }
    }
    std::sort(folders.begin(), folders.end(), [](const CVersionFolder& a, const CVersionFolder& b) {
        return a.strName < b.strName;
    });
    // On a read failure the partial, sorted list is returned with its reason, and nothing is
    // measured.
    if (read || !bMeasure) {
        return read;
    }
    for (CVersionFolder& folder : folders) {
        const std::string strPath = strVersions + "/" + folder.strName;
        int32_t nError = 0;
        // The first folder that cannot be measured stops the listing; folders before it keep their
        // sizes, and those after it stay unmeasured.
        if (!WalkMeasure(tree, {versions.Get(), folder.strName.c_str(), strPath}, folder.size,
                         nError) &&
            nError != 0) {
            return SystemError(nError);
        }
    }
    return {};
}

bool MeasureTree(IReadFileTree& tree, const CPathAt& at, CTreeSize& size) {
    int32_t nError = 0;
    return WalkMeasure(tree, at, size, nError);
}

namespace {

// Neither callback ever fails, so false comes only from a folder that could not be opened or read.
bool WalkMeasure(IReadFileTree& tree, const CPathAt& at, CTreeSize& size, int32_t& nError) {
    return WalkTree(
        tree, at,
        [&](const CPathAt& file, int32_t&) {
            Add(size, SizeOf(tree, file));
            return true;
        },
        [](const CPathAt&, int32_t&) { return true; }, nError);
}

}  // namespace

bool RemoveTree(IFileTree& tree, const CPathAt& at, CTreeSize& removed, int32_t& nError) {
    nError = 0;
    // The first reason something stayed is the one told.
    const auto removedIt = [&nError](const std::error_code& error) {
        if (error && nError == 0) {
            nError = error.value();
        }
        return !error;
    };
    const bool bInside = WalkTree(
        tree, at,
        [&](const CPathAt& file, int32_t&) {
            const CTreeSize size = SizeOf(tree, file);
            if (!removedIt(tree.RemoveFile(file))) {
                return false;
            }
            Add(removed, size);
            return true;
        },
        [&](const CPathAt& folder, int32_t&) { return removedIt(tree.RemoveFolder(folder)); },
        nError);
    // The top folder is removed only when everything below it was.
    return bInside && removedIt(tree.RemoveFolder(at));
}

std::error_code OpenFolderOf(IReadFileTree& tree, int fdTop, const std::string& strTop,
                             const std::string& strBelow, CFolder& folder) {
    // The top is opened through "." relative to fdTop. Each name before a '/' is then opened in
    // turn, and the part after the last '/' (the file's own name) is never opened; a strBelow with
    // no '/' yields the top itself.
    std::error_code error = tree.OpenFolder({fdTop, ".", strTop}, false, folder);
    std::string strAt = strTop;
    for (size_t nStart = 0, nEnd;
         !error && (nEnd = strBelow.find('/', nStart)) != std::string::npos; nStart = nEnd + 1) {
        const std::string strName = strBelow.substr(nStart, nEnd - nStart);
        strAt += "/" + strName;
        CFolder inner;
        error = OpenOnSameMount(tree, {folder.Get(), strName.c_str(), strAt}, inner);
        // The folder is replaced on every step, so after a failure the caller holds no folder at
        // all.
        folder = std::move(inner);
    }
    return error;
}
