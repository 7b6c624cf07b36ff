// SPDX-License-Identifier: GPL-3.0-or-later
#include "Synchronize.h"

#include <utility>

#include "DirectionRun.h"
#include "DisplayText.h"

namespace {

// What the pair's stored figures and date tell one direction. Whether an earlier run filled
// the destination is asked of this very destination: a pair whose destination was changed
// (an edit, a pair copied in the list's text, an import) is not held back by another
// folder's history. For a list from before that was kept, the figures tell.
CRunDirection DirectionOf(const PairSettings& settings, const std::string& strExclude,
                          const RunFigures& figures) {
    CRunDirection direction;
    direction.strSource = settings.strSource;
    direction.strDestination = settings.strDestination;
    direction.strExclude = strExclude;
    direction.bSubFolders = settings.bSubFolders != 0;
    direction.bOnlyNewer = settings.bOnlyNewer != 0;
    direction.bCheckDestDate = settings.bCheckDestDate != 0;
    direction.bOverwriteRHS = settings.bOverwriteRHS != 0;
    // Removing in both directions would need the state both sides last shared.
    direction.bMirror = settings.bMirror && settings.bBothWays == 0;
    direction.bVerify = settings.bVerify;
    direction.timeReference = settings.timeLastCopy;
    const std::optional<std::string>& writtenTo = figures.writtenTo;
    const bool bHasRunBefore = figures.nFilesFound != 0 || figures.nDirectories != 0 ||
                               figures.nFilesCopied != 0 || figures.dwBytesCopied != 0;
    const bool bFilledBefore = writtenTo
                                   ? !writtenTo->empty() && *writtenTo == settings.strDestination
                                   : figures.nFilesFound != 0;
    direction.bMayCreateDestination = writtenTo ? !bFilledBefore : !bHasRunBefore;
    direction.bFoundFilesBefore = bFilledBefore;
    return direction;
}

// One direction run, its result taken into the figures: what a refused run found stays as
// the earlier run left it, since it is what tells the next run to look before it copies.
CDirectionResult RunDirection(const CRunDirection& direction, RunContext& context,
                              uint32_t timeVersions, bool bMoveDate, RunOutcome& outcome) {
    std::optional<uint32_t> timeLastCopy;
    CDirectionRun run(direction, context, timeVersions);
    const CDirectionResult result = run.Run(timeLastCopy, bMoveDate);
    RunFigures& figures = outcome.figures;
    if (!result.bRefused) {
        figures.nFilesFound = result.nFilesFound;
        figures.nDirectories = result.nDirectories;
        figures.nFilesCopied = result.nFilesCopied;
        figures.dwBytesCopied = result.dwBytesCopied;
    }
    figures.nErrors = result.nErrors;
    figures.dwReserved = 0;
    figures.dwElapsedMs = result.dwElapsedMs;
    if (result.nLastError) {
        figures.nLastError = *result.nLastError;
    }
    figures.nKeptVersions += result.nKeptVersions;
    figures.nRemoved += result.nRemoved;
    figures.nMoved += result.nMoved;
    figures.nVerified += result.nVerified;
    if (timeLastCopy) {
        outcome.timeLastCopy = *timeLastCopy;
    }
    outcome.bCancelled = result.bCancelled;
    return result;
}

// The destination a run filled; a list from before takes its figures' word for it.
void NoteWritten(const CDirectionResult& result, const std::string& strDestination,
                 RunFigures& figures) {
    if (result.bRefused || result.bOnlyDescribed) {
        return;
    }
    if (result.nFilesCopied != 0 || (!figures.writtenTo && result.nFilesFound != 0)) {
        figures.writtenTo = strDestination;
    }
}

RunOutcome StartOutcome(const PairSettings& settings, const RunFigures& figures) {
    RunOutcome outcome;
    outcome.figures = figures;
    outcome.figures.nKeptVersions = 0;
    outcome.figures.nRemoved = 0;
    outcome.figures.nMoved = 0;
    outcome.figures.nVerified = 0;
    outcome.timeLastCopy = settings.timeLastCopy;
    outcome.strExclude = settings.strExclude;
    FoldCase(outcome.strExclude);
    return outcome;
}

}  // namespace

RunOutcome RunOneWay(const PairSettings& settings, const RunFigures& figures, RunContext& context) {
    RunOutcome outcome = StartOutcome(settings, figures);
    const CRunDirection direction = DirectionOf(settings, outcome.strExclude, figures);
    const CDirectionResult result = RunDirection(direction, context, 0, true, outcome);
    NoteWritten(result, settings.strDestination, outcome.figures);
    return outcome;
}

RunOutcome RunPair(const PairSettings& settings, const RunFigures& figures, RunContext& context) {
    if (settings.bBothWays == 0) {
        return RunOneWay(settings, figures, context);
    }
    RunOutcome outcome = StartOutcome(settings, figures);
    if (settings.bMirror) {
        context.observer.OnLine(LineKind::Warning,
                                "WARNING! Mirror is ignored for a pair that copies both ways; "
                                "nothing is removed:" +
                                    settings.strSource + " <-> " + settings.strDestination);
    }
    // Both directions compare with the date as it was when the pair started, and the date
    // moves only when both were clean. A dry run's forward plan records what it would copy,
    // so that the way back judges the files as they would then be.
    CPlanOverlay overlay;
    CRunDirection forward = DirectionOf(settings, outcome.strExclude, figures);
    forward.pRecordCopies = &overlay;
    const CDirectionResult first = RunDirection(forward, context, 0, false, outcome);
    NoteWritten(first, settings.strDestination, outcome.figures);
    if (first.bCancelled) {
        return outcome;  // a cancel ends the pair
    }
    CRunDirection reverse = forward;
    std::swap(reverse.strSource, reverse.strDestination);
    reverse.pRecordCopies = nullptr;
    reverse.pAssumeCopies = &overlay;
    const CDirectionResult second =
        RunDirection(reverse, context, first.timeStarted, false, outcome);
    outcome.figures.nErrors += first.nErrors;
    if (outcome.figures.nErrors == 0 && !second.bCancelled && !second.bOnlyDescribed) {
        outcome.timeLastCopy = first.timeStarted;
    }
    return outcome;
}

void ApplyOutcome(CSyncPair& pair, const RunOutcome& outcome) {
    SetFigures(pair, outcome.figures);
    pair.m_timeLastCopy = outcome.timeLastCopy;
    pair.m_strExclude = outcome.strExclude;
}

int32_t DoSync(CSyncPair& pair, RunContext& context) {
    ApplyOutcome(pair, RunOneWay(SettingsOf(pair), FiguresOf(pair), context));
    return pair.m_nErrors;
}

int32_t DoSyncPair(CSyncPair& pair, RunContext& context) {
    ApplyOutcome(pair, RunPair(SettingsOf(pair), FiguresOf(pair), context));
    return pair.m_nErrors;
}
