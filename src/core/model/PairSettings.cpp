// SPDX-License-Identifier: GPL-3.0-or-later
#include "PairSettings.h"

// Copies the pair's list-file fields and its side-file options (mirror, verify, from m_extras)
// into one value, in the order PairSettings declares them; the run figures are left out.
PairSettings SettingsOf(const CSyncPair& pair) {
    return {pair.m_strSource,    pair.m_strDestination, pair.m_strExclude,
            pair.m_timeLastCopy, pair.m_bSubFolders,    pair.m_bCheckDestDate,
            pair.m_bOnlyNewer,   pair.m_bOverwriteRHS,  pair.m_bBothWays,
            pair.m_extras.bMirror, pair.m_extras.bVerify};
}

// The reverse of SettingsOf, field by field: afterwards SettingsOf(pair) equals settings.
void SetSettings(CSyncPair& pair, const PairSettings& settings) {
    pair.m_strSource = settings.strSource;
    // Goes through ChangeDestination rather than a plain assignment. If the destination changes
    // while the pair has no writtenTo but its figures show files found, the old destination is
    // kept as the one its runs filled. An equal destination leaves writtenTo as it is.
    ChangeDestination(pair, settings.strDestination);
    pair.m_strExclude = settings.strExclude;
    pair.m_timeLastCopy = settings.timeLastCopy;
    pair.m_bSubFolders = settings.bSubFolders;
    pair.m_bCheckDestDate = settings.bCheckDestDate;
    pair.m_bOnlyNewer = settings.bOnlyNewer;
    pair.m_bOverwriteRHS = settings.bOverwriteRHS;
    pair.m_bBothWays = settings.bBothWays;
    pair.m_extras.bMirror = settings.bMirror;
    pair.m_extras.bVerify = settings.bVerify;
}

// Gathers what the last run left, including m_nKeptVersions and the extras' counts, which the list
// file has no field for.
RunFigures FiguresOf(const CSyncPair& pair) {
    RunFigures figures;
    figures.nFilesFound = pair.m_nFilesFound;
    figures.nDirectories = pair.m_nDirectories;
    figures.nFilesCopied = pair.m_nFilesCopied;
    figures.dwElapsedMs = pair.m_dwElapsedMs;
    figures.nErrors = pair.m_nErrors;
    figures.nLastError = pair.m_nLastError;
    figures.dwBytesCopied = pair.m_dwBytesCopied;
    figures.dwReserved = pair.m_dwReserved;
    figures.nKeptVersions = pair.m_nKeptVersions;
    figures.writtenTo = pair.m_extras.writtenTo;
    figures.nRemoved = pair.m_extras.nRemoved;
    figures.nMoved = pair.m_extras.nMoved;
    figures.nVerified = pair.m_extras.nVerified;
    return figures;
}

void SetFigures(CSyncPair& pair, const RunFigures& figures) {
    pair.m_nFilesFound = figures.nFilesFound;
    pair.m_nDirectories = figures.nDirectories;
    pair.m_nFilesCopied = figures.nFilesCopied;
    pair.m_dwElapsedMs = figures.dwElapsedMs;
    pair.m_nErrors = figures.nErrors;
    pair.m_nLastError = figures.nLastError;
    pair.m_dwBytesCopied = figures.dwBytesCopied;
    pair.m_dwReserved = figures.dwReserved;
    pair.m_nKeptVersions = figures.nKeptVersions;
    // writtenTo is taken as given, even when it is none; SetSettings only touches it through
    // ChangeDestination.
    pair.m_extras.writtenTo = figures.writtenTo;
    pair.m_extras.nRemoved = figures.nRemoved;
    pair.m_extras.nMoved = figures.nMoved;
    pair.m_extras.nVerified = figures.nVerified;
}
