// SPDX-License-Identifier: GPL-3.0-or-later
// What a run tells as it goes: lines with their kind, the plan's steps, the files being
// copied, the running totals, and one question. The progress window, the runner's console,
// its report, the tests and the benchmark each make of these events what they show; the
// engine formats no window's field.
//
// Lines, plan steps and totals come in walk order, from one thread at a time. The copies'
// events come from the threads that copy, several at once: an observer that keeps them
// guards them itself.
#pragma once

#include <cstdint>
#include <string>

#include "CopyDecision.h"

// What a log line is, so that nobody has to read its first word.
enum class LineKind : uint8_t {
    Copied,     // "OK Copied: ..."
    Note,       // what is no error: "ATTRIB -RHS: ...", "Kept 3 replaced files in:...", ...
    Skipped,    // a file left alone, with the reason ("Skipped (...)", "Would skip (...)")
    Planned,    // what a dry run would do ("Would copy (...)", "Would rename ...")
    Warning,    // "WARNING! ...": counted as an error by the run
    Error,      // "ERROR: ..."
    Cancelled,  // "User cancelled operation!"
    Summary,    // "Succes: ...", "Dry run: ..."
};

// The line StartAll, and the runner for a group, write after each pair.
inline const std::string kPairSeparatorLine(27, '*');

// One file as the plan decided it, in walk order: what the run does with it and why.
struct CPlanStep {
    FileVerdict verdict = FileVerdict::CopyNew;
    bool bClearAttributes = false;
    bool bKeepsReplaced = false;  // the file it replaces is kept as a version
    std::string strSource;
    std::string strDestination;
    uint64_t nSize = 0;
    int64_t timeSource = 0;
    int64_t timeDestination = 0;  // 0 where there is no destination file
};

class IRunObserver {
public:
    virtual ~IRunObserver() = default;

    // A log line, in walk order. Its text is the log's, byte for byte.
    virtual void OnLine(LineKind kind, const std::string& strText) = 0;
    // The walk entered a folder (its source and destination).
    virtual void OnFolder(const std::string& /*strSource*/, const std::string& /*strDestination*/) {
    }
    // The plan of one direction is being made, step by step; then it is made, with so many
    // files and bytes to copy.
    virtual void OnPlanStarted() {}
    virtual void OnPlanStep(const CPlanStep& /*step*/) {}
    virtual void OnPlanMade(uint64_t /*nFilesToCopy*/, uint64_t /*nBytesToCopy*/) {}
    // A copy started (numbered as copies start), went on, ended. nDone grows from 0 to
    // nSize; a copy done again after its source changed starts again at 0.
    virtual void OnCopyStarted(uint64_t /*nCopy*/, const std::string& /*strSourceFolder*/,
                               const std::string& /*strDestinationFolder*/,
                               const std::string& /*strDestination*/, uint64_t /*nSize*/) {}
    virtual void OnCopyProgress(uint64_t /*nCopy*/, uint64_t /*nDone*/, uint64_t /*nSize*/) {}
    virtual void OnCopyEnded(uint64_t /*nCopy*/) {}
    // What the run adds to its running totals now and then, in walk order: files checked,
    // files copied, their bytes.
    virtual void OnTotals(uint64_t /*nFilesChecked*/, uint64_t /*nFilesCopied*/,
                          uint64_t /*nBytesCopied*/) {}
    // Bytes the copies under way have written since they last said so, so that the whole
    // run's bytes grow during long copies too (each copy's bytes counted once).
    virtual void OnBytesDone(uint64_t /*nBytes*/) {}
    // The run writes what it wrote to disk before it may say "Succes".
    virtual void OnFlushing() {}
    // A run that verifies its copies reads them back: so many files of nFiles, so many
    // bytes of nBytes (told now and then, and at the end).
    virtual void OnVerifying(uint64_t /*nFilesDone*/, uint64_t /*nFiles*/, uint64_t /*nBytesDone*/,
                             uint64_t /*nBytes*/) {}
    // Whether to copy into a destination folder that is empty although an earlier run
    // copied files there: a mount point whose disk is not mounted is such a folder. Asked on
    // the run's thread; an observer that cannot ask answers no.
    virtual bool AskEmptyDestination(const std::string& /*strDestination*/) { return false; }
    // A mirror run asks, the same way, before it removes what a source folder's destination
    // holds while the source folder is empty (an unmounted disk looks like that), and before
    // it removes nRemove of the nFiles files of a destination.
    virtual bool AskEmptySource(const std::string& /*strSource*/) { return false; }
    virtual bool AskMassRemoval(const std::string& /*strDestination*/, uint64_t /*nRemove*/,
                                uint64_t /*nFiles*/) {
        return false;
    }
};
