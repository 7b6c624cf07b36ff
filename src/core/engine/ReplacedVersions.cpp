// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacedVersions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "PosixHandles.h"

namespace {

constexpr size_t kDateLength = 17;  // "YYYY-MM-DD HHMMSS"

}  // namespace

int OpenOnSameMount(IPlatform& platform, const CPathAt& at, int32_t& nError) {
    posix::FileDescriptor folder(platform.OpenFolder(at, false));
    CFileStatus above;
    CFileStatus inner;
    if (!folder.Valid() || !platform.GetStatus({at.fdFolder, "", at.strPath}, true, above) ||
        !platform.GetStatus({folder.Get(), "", at.strPath}, true, inner)) {
        nError = platform.GetLastError();
        return -1;
    }
    if (inner.m_nDevice != above.m_nDevice || inner.m_nMount != above.m_nMount) {
        nError = EXDEV;
        return -1;
    }
    return folder.Release();
}

namespace {

// Walks a folder tree below an open folder: every file (links included) is handed to
// onFile, every folder to onFolder after what it holds. The first reason something could
// not be walked or handled goes into nError.
template <class OnFile, class OnFolder>
bool WalkTree(IPlatform& platform, const CPathAt& at, OnFile onFile, OnFolder onFolder,
              int32_t& nError) {
    const posix::FileDescriptor folder(OpenOnSameMount(platform, at, nError));
    std::vector<CDirEntry> entries;
    if (!folder.Valid()) {
        return false;
    }
    if (!platform.ReadFolder(folder.Get(), at.strPath, entries)) {
        nError = platform.GetLastError();
        return false;
    }
    bool bWhole = true;
    for (const CDirEntry& entry : entries) {
        const std::string strPath = at.strPath + "/" + entry.m_strName;
        const CPathAt inner{folder.Get(), entry.m_strName.c_str(), strPath};
        const bool bDone =
            entry.m_bIsDirectory
                ? WalkTree(platform, inner, onFile, onFolder, nError) && onFolder(inner)
                : onFile(inner);
        if (!bDone && nError == 0) {
            nError = platform.GetLastError();
        }
        bWhole = bDone && bWhole;
    }
    return bWhole;
}

// A file's bytes, and the room that removing it frees.
CTreeSize SizeOf(IPlatform& platform, const CPathAt& at) {
    CFileStatus status;
    if (!platform.GetStatus(at, false, status) || status.m_kind != FileKind::Regular) {
        return {1, 0, 0};
    }
    // Some FUSE file systems tell no blocks: the size stands in.
    const uint64_t nRoom = status.m_nRoom != 0 ? status.m_nRoom : status.m_size64;
    return {1, status.m_size64, status.m_nLinks <= 1 ? nRoom : 0};
}

void Add(CTreeSize& total, const CTreeSize& more) {
    total.nFiles += more.nFiles;
    total.nBytes += more.nBytes;
    total.nRoom += more.nRoom;
}

}  // namespace

bool IsOwnFolderName(std::string_view name, bool bIgnoresCase) {
    for (const std::string_view own : {kVersionsFolderName, kStagingFolderName}) {
        if (name.size() == own.size() &&
            std::equal(name.begin(), name.end(), own.begin(), [&](char a, char b) {
                return a == b || (bIgnoresCase && std::tolower(static_cast<unsigned char>(a)) == b);
            })) {
            return true;
        }
    }
    return false;
}

std::string VersionFolderName(IPlatform& platform, int64_t nTime) {
    std::tm local{};
    if (!platform.LocalTime(nTime, local)) {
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
    for (size_t n = 0; n < kDateLength; ++n) {
        const bool bDigit = std::isdigit(static_cast<unsigned char>(name[n])) != 0;
        if (kShape[n] == '0' ? !bDigit : name[n] != kShape[n]) {
            return false;
        }
    }
    return true;
}

bool VersionFolderNames(IPlatform& platform, int fdVersions, const std::string& strPath,
                        std::vector<std::string>& names) {
    std::vector<CDirEntry> entries;
    const bool bRead = platform.ReadFolder(fdVersions, strPath, entries);
    for (const CDirEntry& entry : entries) {
        if (entry.m_bIsDirectory && IsVersionFolderName(entry.m_strName)) {
            names.push_back(entry.m_strName);
        }
    }
    std::sort(names.begin(), names.end());
    return bRead;
}

bool ListVersionFolders(IPlatform& platform, const std::string& strDestination,
                        std::vector<CVersionFolder>& folders, bool bMeasure) {
    folders.clear();
    const std::string strVersions = strDestination + "/" + kVersionsFolderName;
    const posix::FileDescriptor versions(platform.OpenFolder(CPathAt::Whole(strVersions), false));
    if (!versions.Valid()) {
        return platform.GetLastError() == ENOENT;
    }
    std::vector<std::string> names;
    if (!VersionFolderNames(platform, versions.Get(), strVersions, names)) {
        return false;
    }
    for (std::string& strName : names) {
        folders.push_back({std::move(strName), {}});
    }
    if (!bMeasure) {
        return true;
    }
    bool bWhole = true;
    for (CVersionFolder& folder : folders) {
        const std::string strPath = strVersions + "/" + folder.strName;
        bWhole =
            MeasureTree(platform, {versions.Get(), folder.strName.c_str(), strPath}, folder.size) &&
            bWhole;
    }
    return bWhole;
}

bool MeasureTree(IPlatform& platform, const CPathAt& at, CTreeSize& size) {
    int32_t nError = 0;
    return WalkTree(
        platform, at,
        [&](const CPathAt& file) {
            Add(size, SizeOf(platform, file));
            return true;
        },
        [](const CPathAt&) { return true; }, nError);
}

bool RemoveTree(IPlatform& platform, const CPathAt& at, CTreeSize& removed, int32_t& nError) {
    nError = 0;
    const bool bInside = WalkTree(
        platform, at,
        [&](const CPathAt& file) {
            const CTreeSize size = SizeOf(platform, file);
            if (!platform.RemoveFile(file)) {
                return false;
            }
            Add(removed, size);
            return true;
        },
        [&](const CPathAt& folder) { return platform.RemoveFolder(folder); }, nError);
    if (!bInside) {
        return false;
    }
    if (!platform.RemoveFolder(at)) {
        nError = platform.GetLastError();
        return false;
    }
    return true;
}
