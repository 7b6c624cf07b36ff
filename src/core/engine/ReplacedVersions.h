// SPDX-License-Identifier: GPL-3.0-or-later
// The replaced versions a run keeps: each file that a copy replaces goes to
// <destination>/.folvex-versions/<run start, "YYYY-MM-DD HHMMSS">/<its path below the
// destination>, so that one run's versions share one folder, and removing old versions
// removes whole folders without looking at the history kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileTree.h"
#include "System.h"

// "2026-12-09 104512": the name of the versions folder of a run started at nTime (local time).
std::string VersionFolderName(ISystem& system, int64_t nTime);
// Whether a name is a run's versions folder: it starts with such a date (a run of the same
// second has a suffix after it).
bool IsVersionFolderName(std::string_view name);

// Files and their bytes in a folder tree, and the room on the disk that removing it frees:
// the blocks of the files that have no other name.
struct CTreeSize {
    uint64_t nFiles = 0;
    uint64_t nBytes = 0;
    uint64_t nRoom = 0;
};

// A run's versions folder, and what it holds.
struct CVersionFolder {
    std::string strName;
    CTreeSize size;
};

// The names of the run folders in an open versions folder, oldest first; false when it
// could not be read whole (the names read until then are kept).
bool VersionFolderNames(IReadFileTree& tree, int fdVersions, const std::string& strPath,
                        std::vector<std::string>& names);

// The versions folders of a destination, oldest first, with what each holds (unless
// bMeasure is false: then only their names, without looking into them). None when the
// destination has no versions folder; the reason when it cannot be read whole.
std::error_code ListVersionFolders(IReadFileTree& tree, const std::string& strDestination,
                                   std::vector<CVersionFolder>& folders, bool bMeasure = true);

// The folder of a file below a top folder ("a/b/c.txt": the top's "a/b"), opened from the
// top one name at a time, never through a link nor onto another mount.
std::error_code OpenFolderOf(IReadFileTree& tree, int fdTop, const std::string& strTop,
                             const std::string& strBelow, CFolder& folder);

// Opens a folder never through a link, and only where it lies on the same mount as the
// folder that holds it (at.fdFolder); EXDEV for another mount.
std::error_code OpenOnSameMount(IReadFileTree& tree, const CPathAt& at, CFolder& folder);

// A walk of a folder tree counts and removes only what lies on the mount of the folder that
// holds the tree (at.fdFolder): links are taken as themselves, never followed, and a folder
// on another mount (a disk or a bind mount inside) is neither entered nor removed. Such a
// folder makes the walk fail with EXDEV.
//
// Counts the files of a folder tree and their bytes.
bool MeasureTree(IReadFileTree& tree, const CPathAt& at, CTreeSize& size);
// Removes a folder tree; what it removed is added to removed. False, with the reason in
// nError, when something stayed.
bool RemoveTree(IFileTree& tree, const CPathAt& at, CTreeSize& removed, int32_t& nError);
