// SPDX-License-Identifier: GPL-3.0-or-later
// `folvex --restore` and `folvex --versions ... PATH` for one pair: the paths given (below
// the pair's source, or whole paths inside it) made plain, what the backup holds of them
// listed file first, and brought back.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "FileTree.h"
#include "RunTypes.h"
#include "SyncGroup.h"
#include "System.h"

// A path as given, relative to the source or a whole path inside it, as a plain path below
// the source ("" for the source itself); false, with the reason, for one that leads out of
// it or holds "." or ".." parts.
bool PathBelowSource(const std::string& strSource, const std::string& strGiven,
                     std::string& strBelow, std::string& strWhy);

// Every copy that the pair's backup holds of each file at or below strBelow, file first:
// the current backup copy, then each version kept, newest first. False where the backup
// cannot be read or holds nothing of it.
bool PrintHeldCopies(const CSyncPair& pair, const std::string& strBelow, IReadFileTree& tree,
                     ISystem& system, std::ostream& out);
