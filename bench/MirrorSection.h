// SPDX-License-Identifier: GPL-3.0-or-later
// The mirror comparison: a destination made from yesterday's tree, today's source with 1% of
// its files deleted and the folder holding a fifth of its bytes renamed, made the source's
// image by Folvex's mirror, `rsync -a --delete` and `rclone sync`: their times and the bytes
// each wrote to the disk.
#pragma once

#include <string>

class ResultTable;

// Builds the trees inside strPlace (a fresh file system, for the bytes written) and runs
// nRounds rounds.
void RunMirrorSection(int nRounds, const std::string& strPlace, ResultTable& table);

// The bytes in the section's two trees, for the room it needs.
inline constexpr unsigned long long kMirrorTreeBytes =
    256ull << 20;  // with room for the inodes of its files
