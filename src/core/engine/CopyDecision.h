// SPDX-License-Identifier: GPL-3.0-or-later
// The one decision about a file, as pure functions: of what its name is where it would land
// (excluded? a name the destination cannot hold, or one that another name or Folvex's own
// folder takes there?), then of the two status records, the pair's options, the reference
// date and what the destination's file system keeps; and the line it writes. The run acts
// on the decision, the dry run describes it, and every worker of a run makes it the same
// way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FileTypes.h"

enum class FileVerdict : uint8_t {
    Excluded,                 // an exclude entry matches
    NameNotAllowed,           // a name the destination's file system cannot hold
    NameClash,                // another name of the folder takes its place there (case)
    OwnFolderName,            // the name of one of Folvex's own folders there
    NeedsStatus,              // the name is fine: the status records decide
    NotRegularFile,           // FIFO, socket, device, a link that leads nowhere
    TooLarge,                 // larger than the destination's file system holds
    TimeNotKept,              // a time the destination's file system cannot hold
    OlderThanLastCopy,        // "Only newer than this date"
    SameFile,                 // same time (as far as both keep it) and same size
    DestinationNewer,         // newer by at most the tolerance: skipped without a word
    DestinationNewerWarning,  // newer by more: skipped with the warning
    CopyNew,                  // no destination file
    CopySourceNewer,          // the destination is older
    CopySizeDiffers,          // same time, another size: cut short or changed by others
    CopyUnchecked,            // the destination's date is not checked
    CopyRotten,               // a check found the destination's bytes decayed on its disk
};

// The options of one run, as the decision reads them.
struct CopyRules {
    std::string_view exclude = {};  // folded to one letter case
    bool bOnlyNewer = false;
    bool bCheckDestDate = false;
    bool bOverwriteRHS = false;
    int64_t timeReference = 0;    // "Only newer than this date", in seconds
    int64_t nDestTimeStepNs = 1;  // the step of the times the destination keeps
};

// The attributes "Overwrite +RHS files" takes off a destination before it is replaced.
inline constexpr uint8_t kRhsAttributes = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM;

struct FileDecision {
    FileVerdict verdict = FileVerdict::Excluded;
    // Read-only (hidden, system) is taken off the destination before it is replaced.
    bool bClearAttributes = false;

    bool Copies() const { return verdict >= FileVerdict::CopyNew; }
};

// The one letter-case fold of exclude texts and relative names: ASCII to lower case, which
// leaves the bytes of multi-byte characters alone.
void FoldCase(std::string& strText);

// Whether one of the ";"-separated exclude entries occurs in the folded relative name. An
// entry not ended by ";" counts with its first 260 characters; empty entries are ignored.
// An entry with "*" or "?" is a pattern ("*" any characters, "?" any one, neither crossing
// a "/"): without "/" it matches a name on the path ("*.tmp", "~$*"), with "/" the path
// below the source of the file or of a folder above it ("photos/*/raw").
bool IsExcluded(std::string_view relative, std::string_view exclude);

// Whether a file system that follows these rules can hold a name: FAT, exFAT and NTFS (as
// Windows reads them) take no "*/:<>?\| nor control characters, nor a trailing dot or blank,
// and only names in UTF-8, which their drivers convert to the UTF-16 they store; FAT takes no
// device name (CON, NUL, COM1, ...) either, with or without an extension.
bool IsNameAllowed(std::string_view name, NameRules rules);

// What the walk knows of a name where it would land, before any status query.
struct NameFacts {
    std::string_view name;
    std::string_view relativeFolded;  // the path below the source, folded (for the exclude)
    const CFileSystemTraits* pTraits = nullptr;  // the destination's; none: it holds any name
    bool bCaseClash = false;  // another name of the folder lands on the same file there
    bool bAtPartTop = false;  // at the top of the destination's part on a device
    bool bFolder = false;     // a folder: exclude entries leave folders alone
};

// Whether the name may be copied at all: NeedsStatus when it may, else why not.
FileVerdict DecideName(const NameFacts& facts, std::string_view exclude);

// Whether a name is that of one of Folvex's own entries at the top of a destination, or of
// a part of it on another disk (the versions and the staging folder, the manifest and its
// journal), as a file system that ignores letter case, or not, sees it.
bool IsOwnFolderName(std::string_view name, bool bIgnoresCase);

// The decision for a file whose name may be copied, from what both status queries found
// (pDestination: nullptr when there is none, or it cannot be queried). A link, or anything
// else at the destination that is neither a file nor a folder, counts as absent: the copy
// replaces it.
FileDecision DecideFile(const CFileStatus& source, const CFileStatus* pDestination,
                        const CopyRules& rules);
// The same, with what the destination's file system cannot hold: a file too large, a time
// it cannot keep.
FileDecision DecideFile(const CFileStatus& source, const CFileStatus* pDestination,
                        const CopyRules& rules, const CFileSystemTraits& traits);

// The line of a step that copies nothing, which every run writes: an error for what cannot
// be copied, the warning of a destination much newer than its source (counted as an error),
// and "Skipped (not a regular file):" for a special file. Empty for every other skip.
struct SkipLine {
    std::string strText;
    bool bError = false;
    bool bWarning = false;
};
SkipLine SkipLineOf(FileVerdict verdict, const std::string& strSourcePath);
// Why a file is skipped, in a few words ("same time", "excluded", ...).
const char* VerdictReason(FileVerdict verdict);

// A dry run's line for a file it would copy: "Would copy (new): <destination>", with
// ", ATTRIB -RHS" when the attributes would be cleared first, and ", previous version kept"
// when the file it replaces would be kept.
std::string WouldCopyLine(const FileDecision& decision, const std::string& strDestPath,
                          bool bKeepsReplaced);
