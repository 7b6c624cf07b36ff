// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupListFile.h"

#include <cerrno>
#include <cstring>

#include "Archive.h"
#include "PairOptionsFile.h"

namespace {

// The newest format this code reads and the one StoreGroupList writes; LoadGroupListBytes refuses
// only a stored version above it, so an equal or lower version goes through the same reading code.
constexpr int32_t kListVersion = 2;
// Header and trailer are written as archive strings and compared whole on load: a header that
// differs makes the load Invalid, while a trailer that differs makes it Damaged.
const std::string kHeader = std::string("Synchronize group list") + '\x1a';
const std::string kTrailer = "\nEnd of list.";

constexpr const char* kNotFoundMessage = "Sync list not found!";
constexpr const char* kInvalidMessage = "Invalid Synclist!";
constexpr const char* kNewerVersionMessage = "Synclist for newer version!";
constexpr const char* kDamagedMessage = "Sync list damaged at end!";

// The message reaches the user only when a sink is given; with an empty sink the caller learns
// only the outcome.
LoadOutcome Fail(LoadOutcome outcome, const std::string& strMessage,
                 const MessageSink& showMessage) {
    if (showMessage) {
        showMessage(strMessage);
    }
    return outcome;
}

// A file that is not there is simply not found; any other failure says why.
std::string NotReadMessage(const std::string& strPath, int nErrno) {
    // For example, ENOENT gives just "Sync list not found!", while EISDIR for "/a/x" gives that
    // line, a newline, then "/a/x is a folder, not a file.".
    if (nErrno == ENOENT) {
        return kNotFoundMessage;
    }
    std::string strWhy;
    if (nErrno == EISDIR) {
        strWhy = strPath + " is a folder, not a file.";
    } else if (nErrno == kErrorNotRegularFile) {
        strWhy = strPath + " is not a regular file (a FIFO, a socket or a device).";
    } else {
        strWhy = "Cannot read " + strPath + ": " + std::strerror(nErrno);
    }
    return std::string(kNotFoundMessage) + "\n" + strWhy;
}

}  // namespace

LoadOutcome LoadGroupListFile(const std::string& strPath, CSyncGroupList& list,
                              const MessageSink& showMessage, std::string* pBytes,
                              IUserFiles& files) {
    std::string bytes;
    // The caller's buffer is used when given, so pBytes ends up holding exactly the bytes that
    // were parsed. It is cleared first so that stale content never survives.
    std::string& read = pBytes != nullptr ? *pBytes : bytes;
    read.clear();
    int nErrno = 0;
    if (!files.ReadWholeFile(strPath, read, nErrno)) {
        // Cleared again so that on NotFound pBytes is empty, whatever the failed read left in it.
        read.clear();
        return Fail(LoadOutcome::NotFound, NotReadMessage(strPath, nErrno), showMessage);
    }
    const LoadOutcome outcome = LoadGroupListBytes(read, list, showMessage);
    // Side-file options are applied only to a list loaded down to its trailer. Groups kept from a
    // damaged file get no side-file entries.
    if (outcome == LoadOutcome::Loaded) {
        ReadPairOptions(strPath, list, showMessage, files);
    }
    return outcome;
}

void ReadPairOptions(const std::string& strListPath, CSyncGroupList& list,
                     const MessageSink& showMessage, IUserFiles& files) {
    const std::string strPath = PairOptionsPathBeside(strListPath);
    std::string text;
    int nErrno = 0;
    if (!files.ReadWholeFile(strPath, text, nErrno, kMostPairOptionsBytes)) {
        return;  // none yet: what runs did before is not known
    }
    // -1 means the side file is not one at all. Otherwise the result is the count of entries that
    // matched no pair, and 0 shows nothing. For example, 3 gives "3 entries of … no longer match
    // their pairs".
    const int nDropped = ApplyPairOptions(text, list);
    if (nDropped != 0 && showMessage) {
        const std::string strEntries = nDropped == 1
                                           ? "1 entry of " + strPath + " no longer matches its pair"
                                           : std::to_string(nDropped) + " entries of " + strPath +
                                                 " no longer match their pairs";
        showMessage(nDropped < 0 ? strPath +
                                       " cannot be read; the pairs' options kept there are "
                                       "not known and stay off."
                                 : strEntries +
                                       " (another program changed the list); their "
                                       "options stay off.");
    }
}

LoadOutcome LoadGroupListBytes(std::string_view bytes, CSyncGroupList& list,
                               const MessageSink& showMessage) {
    CArchive ar(bytes);
    ar.SetMessageSink(showMessage);

    std::string strHeader;
    ar >> strHeader;
    // A file too short to hold even the header counts as Damaged, not Invalid.
    if (ar.Failed()) {
        return Fail(LoadOutcome::Damaged, kDamagedMessage, showMessage);
    }
    if (strHeader != kHeader) {
        return Fail(LoadOutcome::Invalid, kInvalidMessage, showMessage);
    }
    int32_t nVersion = 0;
    ar >> nVersion;
    // A version that could not be read is not refused here. The archive stays failed, so no group
    // is read and the trailer check below ends the load as Damaged.
    if (!ar.Failed() && nVersion > kListVersion) {
        return Fail(LoadOutcome::NewerVersion, kNewerVersionMessage, showMessage);
    }
    int32_t nGroups = 0;
    ar >> nGroups;
    // A negative count marks the archive damaged, so no group is read and the load ends as
    // Damaged.
    if (nGroups < 0) {
        ar.MarkDamaged();
    }
    // Each group is appended only once its record is complete, so a file that ends early
    // keeps the groups before the one being read.
    for (int32_t i = 0; i < nGroups && !ar.Failed(); ++i) {
        auto group = std::make_unique<CSyncGroup>();
        group->Serialize(ar);
        if (!ar.Failed()) {
            int32_t nPair = 0;
            for (CSyncPair& pair : group->m_listPairs) {
                // The origin is the group's index in the whole list, counting groups the list held
                // before this load, plus the pair's index in its group. For example, the third
                // pair of the first group read into an empty list gets {0, 2}.
                pair.m_origin = {list.GetCount(), nPair++};
            }
            list.AddTail(std::move(group));
        }
    }
    std::string strTrailer;
    ar >> strTrailer;
    // This also catches a file that ended during the last group: that group was not appended, yet
    // the load still reports Damaged.
    if (ar.Failed() || strTrailer != kTrailer) {
        return Fail(LoadOutcome::Damaged, kDamagedMessage, showMessage);
    }
    return LoadOutcome::Loaded;
}

std::string StoreGroupList(const CSyncGroupList& list) {
    CArchive ar;
    // Written in the order the loader reads them: header, version, group count, groups, trailer.
    ar << kHeader << kListVersion << list.GetCount();
    for (CSyncGroup& group : list) {
        group.Serialize(ar);
    }
    ar << kTrailer;
    return ar.Bytes();
}

bool SaveGroupList(const std::string& strPath, const CSyncGroupList& list, std::string& strError,
                   IUserFiles& files) {
    // The side file goes first. Because of &&, a failed side-file write leaves the list file as it
    // was.
    return SavePairOptions(strPath, list, strError, files) &&
           SaveGroupListBytes(strPath, StoreGroupList(list), strError, files);
}

bool SavePairOptions(const std::string& strListPath, const CSyncGroupList& list,
                     std::string& strError, IUserFiles& files) {
    const std::string strPath = PairOptionsPathBeside(strListPath);
    files.RemoveLeftoverSaves(strPath);
    const std::string text = StorePairOptions(list);
    std::string now;
    int nErrno = 0;
    // When the side file already holds exactly this text, it is not rewritten. A read that fails,
    // such as for a missing file, falls through to the write.
    if (files.ReadWholeFile(strPath, now, nErrno, kMostPairOptionsBytes) && now == text) {
        return true;  // unchanged: left as it is
    }
    return files.WriteFileAtomically(strPath, text, strError);
}

bool SaveGroupListBytes(const std::string& strPath, const std::string& bytes, std::string& strError,
                        IUserFiles& files) {
    // Every writer of the list and of its .bak takes the lock, so a temporary file of a save
    // of either whose process has ended is a killed writer's.
    files.RemoveLeftoverSaves(strPath);
    files.RemoveLeftoverSaves(strPath + ".bak");
    return files.WriteFileAtomically(strPath, bytes, strError);
}

std::string GroupListPathBeside(const std::string& strExecutablePath) {
    // For example, "/opt/folvex/folvex" gives "/opt/folvex/Synclist.dat". A path with no '/' gives
    // "Synclist.dat" alone, a relative path.
    const size_t nCut = strExecutablePath.rfind('/');
    const std::string strFolder =
        nCut == std::string::npos ? std::string() : strExecutablePath.substr(0, nCut + 1);
    return strFolder + kGroupListFileName;
}
