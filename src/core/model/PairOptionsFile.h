// SPDX-License-Identifier: GPL-3.0-or-later
// What pairs have beyond the fields of Synclist.dat, which keeps its format byte for byte:
// kept beside it in Synclist.options.json, written in the same save. Each entry follows the
// groups and pairs in order and carries its pair's source and destination as a check; an
// entry that no longer matches its pair (another program changed the list, or the file was
// lost) is dropped, and what it held is then unknown: an option that removes files (mirror)
// is off then, as it is wherever the entry does not say true.
#pragma once

#include <string>
#include <string_view>

#include "SyncGroup.h"

// "Synclist.options.json" beside "Synclist.dat" (a list file not ending in ".dat" gets
// ".options.json" added).
std::string PairOptionsPathBeside(const std::string& strListPath);

// The side file's text for a list.
std::string StorePairOptions(const CSyncGroupList& list);

// Gives the pairs of a list what the side file's text holds for them. How many entries were
// dropped because they no longer match their pair, or -1 when the text cannot be read as a
// side file at all (then nothing is taken).
int ApplyPairOptions(std::string_view text, CSyncGroupList& list);
