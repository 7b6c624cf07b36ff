// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineRun.h"

#include <stdexcept>

#include "FlushTiming.h"
#include "LocalServices.h"
#include "RecordingSinks.h"
#include "SyncGroup.h"
#include "Synchronize.h"

// The progress-window runner also uses this, so engine-only runs and window runs are configured
// alike. Fields not set here keep whatever values CSyncPair starts with.
void ConfigureBenchPair(CSyncPair& pair, const std::string& strSource,
                        const std::string& strDestination) {
    pair.m_strSource = strSource;
    pair.m_strDestination = strDestination;
    pair.m_bSubFolders = 1;
    pair.m_bCheckDestDate = 1;
    pair.m_bOnlyNewer = 0;
    pair.m_bOverwriteRHS = 0;
    pair.m_bBothWays = 0;
}

SyncOutcome RunEngineSync(const std::string& strSource, const std::string& strDestination,
                          unsigned nThreads, bool bMirror, bool bVerify, bool bKeepManifest) {
    // lines collects the run's log. Its newest line goes into the outcome, so a failed expectation
    // can show it.
    LineCounter lines;
    CSyncPair pair;
    ConfigureBenchPair(pair, strSource, strDestination);
    pair.m_extras.bMirror = bMirror;
    pair.m_extras.bVerify = bVerify;
    const CancelToken cancel{0};
    // Flushes go through FlushTimedTree, so the flush time of this run can be collected with
    // TakeEngineFlushSeconds once DoSync returns.
    RunContext context{FlushTimedTree(),
                       LocalSystem(),
                       lines,
                       cancel,
                       {.nThreads = nThreads, .bKeepManifest = bKeepManifest}};
    DoSync(pair, context);
    return OutcomeOf(pair, lines.m_strNewest);
}

SyncOutcome OutcomeOf(const CSyncPair& pair, std::string strNewestLogLine) {
    SyncOutcome outcome;
    outcome.nFilesFound = pair.m_nFilesFound;
    outcome.nFilesCopied = pair.m_nFilesCopied;
    outcome.nErrors = pair.m_nErrors;
    outcome.strNewestLogLine = std::move(strNewestLogLine);
    return outcome;
}

void ExpectOutcome(const SyncOutcome& outcome, uint64_t nFound, uint64_t nCopied,
                   const std::string& strWhat) {
    // The sentinels are resolved against the outcome itself. With kAnyCount the found check always
    // passes. With kAllFound, a run that found 120 files must have copied 120.
    const uint64_t nWantFound = nFound == kAnyCount ? outcome.nFilesFound : nFound;
    const uint64_t nWantCopied = nCopied == kAllFound ? outcome.nFilesFound : nCopied;
    if (outcome.nFilesFound == nWantFound && outcome.nFilesCopied == nWantCopied &&
        outcome.nErrors == 0) {
        return;
    }
    throw std::runtime_error(strWhat + ": expected " + std::to_string(nWantFound) + " found and " +
                             std::to_string(nWantCopied) + " copied without errors, got " +
                             std::to_string(outcome.nFilesFound) + " found, " +
                             std::to_string(outcome.nFilesCopied) + " copied, " +
                             std::to_string(outcome.nErrors) +
                             " errors; last log line: " + outcome.strNewestLogLine);
}
