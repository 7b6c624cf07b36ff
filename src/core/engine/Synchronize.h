// SPDX-License-Identifier: GPL-3.0-or-later
// A run is a call: RunPair(settings, figures, context) runs a pair as Start runs it, one way
// or both ways with one result, or, as a dry run, tells what it would do and changes
// nothing; it gives back the pair's figures and date after it. DoSync and DoSyncPair run a
// record of the list and take the outcome into it.
#pragma once

#include <cstdint>

#include "PairSettings.h"
#include "RunTypes.h"
#include "SyncGroup.h"

RunOutcome RunPair(const PairSettings& settings, const RunFigures& figures, RunContext& context);
// One direction only, from the pair's source to its destination.
RunOutcome RunOneWay(const PairSettings& settings, const RunFigures& figures, RunContext& context);

// The outcome of a run taken into the pair's record.
void ApplyOutcome(CSyncPair& pair, const RunOutcome& outcome);

// A run of the record: one way (DoSync) or as Start runs it (DoSyncPair); the pair's
// m_nErrors after it.
int32_t DoSync(CSyncPair& pair, RunContext& context);
int32_t DoSyncPair(CSyncPair& pair, RunContext& context);
