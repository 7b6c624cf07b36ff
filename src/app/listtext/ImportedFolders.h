// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of a list that --import is about to take, checked as a run checks them, so
// that no text can make a pair that copies into its own source or that names another folder
// than the one shown.
#pragma once

#include <string>

#include "LocalServices.h"
#include "SyncGroup.h"

// Every pair's source and destination: no control character (a NUL would cut the path short
// in every system call), an absolute path or empty (a new pair's, which a run refuses
// itself), and two folders that are not the same nor one inside the other (by identity, as a
// run decides). False, with strError naming the group and pair and what is wrong.
bool CheckImportedFolders(const CSyncGroupList& list, std::string& strError,
                          IReadFileTree& tree = LocalFileTree());
