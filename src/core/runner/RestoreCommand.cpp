// SPDX-License-Identifier: GPL-3.0-or-later
#include "RestoreCommand.h"

#include "DisplayText.h"
#include "PairHistory.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// Nanoseconds in one second; copy.nMtimeNs is divided by it to get the whole seconds that
// LocalText takes.
constexpr int64_t kSecondNs = 1'000'000'000;

// Goes through the stamp that names a version folder and back to date text, so a file's times read
// the same way as the run dates printed beside them.
std::string LocalText(ISystem& system, int64_t nTime) {
    return DateTextOfStamp(VersionFolderName(system, nTime));
}

// Prints nothing when the history holds no copy of strBelow. Otherwise it prints the whole source
// path once, then one indented line per copy, and adds one to nFiles so callers can tell whether
// anything matched.
void PrintCopies(CPairHistory& history, const CSyncPair& pair, const std::string& strBelow,
                 ISystem& system, std::ostream& out, uint64_t& nFiles) {
    const std::vector<CHeldCopy> copies = history.CopiesOf(strBelow);
    if (copies.empty()) {
        return;
    }
    ++nFiles;
    out << EscapeControlCharacters(pair.m_strSource + "/" + strBelow) << '\n';
    for (const CHeldCopy& copy : copies) {
        std::string strLine =
            copy.IsBackup() ? "   backup" : "   kept by the run of " + DateTextOfStamp(copy.strRun);
        // The unit follows the count: a size of 1 gives "1 byte", any other size gives "bytes".
        strLine += ": " + FormatCount(copy.nSize) + (copy.nSize == 1 ? " byte" : " bytes") +
                   ", modified " + LocalText(system, copy.nMtimeNs / kSecondNs);
        // An nVerified of 0 means the copy was never read back equal, so that part of the line is
        // left out.
        if (copy.nVerified != 0) {
            strLine += ", read back equal " + LocalText(system, copy.nVerified);
        }
        out << EscapeControlCharacters(strLine) << '\n';
    }
}

// Walks the history's folders depth first, recursing into each folder entry and printing the
// copies of each file entry. An empty strFolder stands for the source itself, so its entries get
// no leading slash.
void PrintBelow(CPairHistory& history, const CSyncPair& pair, const std::string& strFolder,
                ISystem& system, std::ostream& out, uint64_t& nFiles) {
    std::vector<CPairHistory::CEntry> entries;
    history.FolderEntries(strFolder, entries);
    for (const CPairHistory::CEntry& entry : entries) {
        const std::string strBelow =
            strFolder.empty() ? entry.strName : strFolder + "/" + entry.strName;
        if (entry.bFolder) {
            PrintBelow(history, pair, strBelow, system, out, nFiles);
        } else {
            PrintCopies(history, pair, strBelow, system, out, nFiles);
        }
    }
}

}  // namespace

// Only a path starting with "/" is matched against the source; any other path is taken as already
// below it. The prefix is tested with a trailing "/" so "/home/ab" is not inside "/home/a".
// Example: source "/home/a", given "/home/a/docs/" gives "docs/", and then "docs" once the slash
// is trimmed.
bool PathBelowSource(const std::string& strSource, const std::string& strGiven,
                     std::string& strBelow, std::string& strWhy) {
    std::string strPath = strGiven;
    if (!strPath.empty() && strPath.front() == '/') {
        if (strPath == strSource) {
            strPath.clear();
        } else if (strPath.rfind(strSource + "/", 0) == 0) {
            strPath = strPath.substr(strSource.size() + 1);
        } else {
            strWhy = strGiven + " is not inside the pair's source " + strSource;
            return false;
        }
    }
    // Trailing slashes are trimmed first, so "docs/" does not end in an empty part that the loop
    // below would reject.
    while (!strPath.empty() && strPath.back() == '/') {
        strPath.pop_back();
    }
    strBelow.clear();
    // Splits on "/" and rebuilds strBelow part by part. "a//b" yields an empty part and is
    // refused, as is any "." or ".." part, so the result cannot leave the source.
    for (size_t nStart = 0; nStart < strPath.size();) {
        size_t nEnd = strPath.find('/', nStart);
        nEnd = nEnd == std::string::npos ? strPath.size() : nEnd;
        const std::string strPart = strPath.substr(nStart, nEnd - nStart);
        if (strPart.empty() || strPart == "." || strPart == "..") {
            strWhy = strGiven + ": give a plain path below the source (no \".\", \"..\" or \"//\")";
            return false;
        }
        strBelow += (strBelow.empty() ? "" : "/") + strPart;
        nStart = nEnd + 1;
    }
    return true;
}

bool PrintHeldCopies(const CSyncPair& pair, const std::string& strBelow, IReadFileTree& tree,
                     ISystem& system, std::ostream& out) {
    CPairHistory history(tree, system, pair.m_strDestination);
    if (const std::error_code error = history.Open()) {
        out << EscapeControlCharacters(WithReason(
                   "ERROR: Couldn't read the backup:" + pair.m_strDestination, error.value()))
            << '\n';
        return false;
    }
    uint64_t nFiles = 0;
    // strBelow is first tried as a file. Only when it has no copies is it walked as a folder, so a
    // file's copies are never mixed with a folder listing.
    PrintCopies(history, pair, strBelow, system, out, nFiles);
    if (nFiles == 0) {
        PrintBelow(history, pair, strBelow, system, out, nFiles);
    }
    // Still zero after both tries means neither a file nor anything below a folder of that path
    // has a copy.
    if (nFiles == 0) {
        out << EscapeControlCharacters("ERROR: The backup holds no copy of:" + pair.m_strSource +
                                       (strBelow.empty() ? "" : "/" + strBelow))
            << '\n';
        return false;
    }
    return true;
}
