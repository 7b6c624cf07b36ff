// SPDX-License-Identifier: GPL-3.0-or-later
// What proof costs: a full copy that reads every copy back against the same copy without,
// for the small tree and the large files, and `folvex --check` of the large files against
// `xxhsum -H2` over the same files, each read from the disk (the caches dropped first).
#pragma once

#include <string>

class ResultTable;

// Builds both trees inside strPlace and runs nRounds rounds of each comparison.
void RunProofSection(int nRounds, const std::string& strPlace, ResultTable& table);

// The room the section needs for nRounds rounds.
unsigned long long ProofSectionBytes(int nRounds);
