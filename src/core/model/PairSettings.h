// SPDX-License-Identifier: GPL-3.0-or-later
// A pair as plain values: what the user set (the settings a run takes), and what its runs
// left (the figures a run starts from and gives back). Both are copied freely; the record
// CSyncPair keeps the same fields for the list file, and converts to and from these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "SyncGroup.h"

// The options are kept as the list file holds them: 0 or 1 as a rule, any other number of a
// list made by hand kept as it is.
struct PairSettings {
    std::string strSource;
    std::string strDestination;
    std::string strExclude;
    CTime32 timeLastCopy = 0;
    int32_t bSubFolders = 1;
    int32_t bCheckDestDate = 0;
    int32_t bOnlyNewer = 0;
    int32_t bOverwriteRHS = 0;
    int32_t bBothWays = 0;
    // Not in the list file: remove from the destination what the source no longer has; read
    // every copy back after the flush.
    bool bMirror = false;
    bool bVerify = false;

    bool operator==(const PairSettings&) const = default;
};

// What a pair's last run left: the figures the list file keeps, and beside them what it has
// no field for.
struct RunFigures {
    uint32_t nFilesFound = 0;
    uint32_t nDirectories = 0;
    uint32_t nFilesCopied = 0;
    uint32_t dwElapsedMs = 0;
    int32_t nErrors = 0;
    int32_t nLastError = 0;
    uint32_t dwBytesCopied = 0;
    uint32_t dwReserved = 0;
    // Not in the list file: the replaced files the run kept, and the destination the pair's
    // runs last filled (see CPairExtras).
    uint64_t nKeptVersions = 0;
    std::optional<std::string> writtenTo;
    // Not in the list file: what a mirror run removed from the destination (into its
    // versions folder) and moved there instead of copying.
    uint64_t nRemoved = 0;
    uint64_t nMoved = 0;
    uint64_t nVerified = 0;  // copies read back equal

    bool operator==(const RunFigures&) const = default;
};

PairSettings SettingsOf(const CSyncPair& pair);
void SetSettings(CSyncPair& pair, const PairSettings& settings);
RunFigures FiguresOf(const CSyncPair& pair);
void SetFigures(CSyncPair& pair, const RunFigures& figures);
