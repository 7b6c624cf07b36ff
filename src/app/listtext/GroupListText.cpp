// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupListText.h"

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "DisplayText.h"
#include "ExitStatus.h"
#include "GroupListFile.h"
#include "GroupListJson.h"
#include "ImportedFolders.h"
#include "LocalServices.h"
#include "PairOptionsFile.h"

namespace {

bool IsStandardStream(const std::string& strPath) {
    return strPath.empty() || strPath == "-";
}

std::string Shown(const std::string& strText) {
    return EscapeControlCharacters(strText);
}

std::string CountText(const CSyncGroupList& list) {
    int nPairs = 0;
    for (const CSyncGroup& group : list) {
        nPairs += group.m_listPairs.GetCount();
    }
    return std::to_string(list.GetCount()) + (list.GetCount() == 1 ? " group" : " groups") +
           " with " + std::to_string(nPairs) + (nPairs == 1 ? " pair" : " pairs");
}

// The most text that --import reads: far more than any list of folders needs, and a bound
// on what the reading and the parsing may hold in memory.
constexpr uint64_t kMostDocumentBytes = uint64_t{64} << 20;
constexpr const char* kMostDocumentText = "64 MiB";

// Hang-ups and interrupts that come while the list and its .bak are written take effect
// once both are in place.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        ::sigemptyset(&held);
        for (const int nSignal : {SIGHUP, SIGINT, SIGTERM}) {
            ::sigaddset(&held, nSignal);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_before{};
};

// Reads standard input up to one byte past the most, never the whole of an endless stream.
bool ReadStream(std::istream& in, std::string& bytes, bool& bTooLarge) {
    bytes.clear();
    bytes.reserve(kMostDocumentBytes + 1);  // no doubling past the most; untouched pages cost none
    char buffer[65536];
    while (bytes.size() <= kMostDocumentBytes && in) {
        in.read(buffer, static_cast<std::streamsize>(std::min<uint64_t>(
                            sizeof buffer, kMostDocumentBytes + 1 - bytes.size())));
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    bTooLarge = bytes.size() > kMostDocumentBytes;
    return !in.bad();
}

bool ReadDocument(const std::string& strSource, std::istream& in, std::string& bytes,
                  std::ostream& err) {
    const std::string strShown = strSource == "-" ? "standard input" : Shown(strSource);
    bool bTooLarge = false;
    int nErrno = 0;
    if (strSource == "-") {
        if (!ReadStream(in, bytes, bTooLarge)) {
            err << "folvex: cannot read standard input\n";
            return false;
        }
    } else if (!LocalUserFiles().ReadWholeFile(strSource, bytes, nErrno, kMostDocumentBytes)) {
        bTooLarge = nErrno == EFBIG;
        if (!bTooLarge) {
            err << "folvex: cannot read " << strShown << ": "
                << (nErrno == kErrorNotRegularFile ? "not a regular file" : std::strerror(nErrno))
                << '\n';
            return false;
        }
    }
    if (bTooLarge) {
        err << "folvex: " << strShown << " holds more than " << kMostDocumentText
            << ", more than a group list text can be\n";
        return false;
    }
    return true;
}

// Takes the list's lock as a run's save does: at once, or after saying what it waits for.
bool TakeLock(const std::string& strListPath, std::chrono::milliseconds wait,
              std::optional<CGroupListLock>& lock, std::ostream& err) {
    lock.emplace(strListPath, std::chrono::milliseconds(0));
    if (lock->TimedOut()) {
        err << "folvex: waiting for another folvex to finish with " << Shown(strListPath) << '\n';
        lock.emplace(strListPath, wait);
    }
    if (!lock->Locked()) {
        err << "folvex: " << Shown(lock->Error()) << (lock->TimedOut() ? ": " : "; ")
            << Shown(strListPath) << "\nNothing was changed.\n";
        return false;
    }
    return true;
}

// The list being replaced, with what it keeps beside the list file.
CSyncGroupList ListBefore(const std::string& strListPath, const std::string& previous) {
    CSyncGroupList before;
    if (!previous.empty() && LoadGroupListBytes(previous, before, {}) == LoadOutcome::Loaded) {
        ReadPairOptions(strListPath, before, {});
    }
    return before;
}

// What the list being replaced knew of the destinations its runs filled, and what its
// pairs' last runs removed, moved and verified: an imported pair with the same folders as one
// of its pairs keeps that; any other pair is new to its destination, so that an empty
// destination does not hold back its first run. The text says whether a pair is a mirror and
// whether it verifies.
void TakeKnownDestinations(CSyncGroupList& imported, const CSyncGroupList& before) {
    for (CSyncGroup& group : imported) {
        for (CSyncPair& pair : group.m_listPairs) {
            pair.m_extras.writtenTo = std::string();
            for (const CSyncGroup& earlierGroup : before) {
                for (const CSyncPair& earlier : earlierGroup.m_listPairs) {
                    if (earlier.m_strSource == pair.m_strSource &&
                        earlier.m_strDestination == pair.m_strDestination) {
                        pair.m_extras.writtenTo = earlier.m_extras.writtenTo;
                        pair.m_extras.nRemoved = earlier.m_extras.nRemoved;
                        pair.m_extras.nMoved = earlier.m_extras.nMoved;
                        pair.m_extras.nVerified = earlier.m_extras.nVerified;
                    }
                }
            }
        }
    }
}

// Which of the options kept beside the list file differ between two lists of the same
// groups and pairs.
struct OptionsChanged {
    bool bMirror = false;
    bool bVerify = false;
    bool Any() const { return bMirror || bVerify; }
};

OptionsChanged OptionsDiffer(const CSyncGroupList& a, const CSyncGroupList& b) {
    OptionsChanged changed;
    for (int32_t nGroup = 0; nGroup < a.GetCount(); ++nGroup) {
        const CSyncGroup* pOther = GroupAtIndex(b, nGroup);
        int32_t nPair = 0;
        for (const CSyncPair& pair : GroupAtIndex(a, nGroup)->m_listPairs) {
            const CSyncPair* pOtherPair = pOther != nullptr ? PairAtIndex(*pOther, nPair) : nullptr;
            changed.bMirror |=
                pOtherPair == nullptr || pOtherPair->m_extras.bMirror != pair.m_extras.bMirror;
            changed.bVerify |=
                pOtherPair == nullptr || pOtherPair->m_extras.bVerify != pair.m_extras.bVerify;
            ++nPair;
        }
    }
    return changed;
}

std::string ChangedOptionsText(const OptionsChanged& changed) {
    if (!changed.bVerify) {
        return "which pairs are mirrors";
    }
    return changed.bMirror ? "which pairs are mirrors and which verify their copies"
                           : "which pairs verify their copies";
}

}  // namespace

int ExportGroupList(const std::string& strListPath, const std::string& strTarget, std::ostream& out,
                    std::ostream& err) {
    // "--export Synclist.dat" would put the text in place of the list it was made from.
    std::string strWhy;
    switch (IsStandardStream(strTarget) ? OutputFileCheck::Fine
                                        : CheckOutputFile(strTarget, strListPath, true, strWhy)) {
        case OutputFileCheck::OwnFile:
            err << "folvex: " << Shown(strTarget) << ' ' << Shown(strWhy)
                << "; export to another file.\nNothing was exported.\n";
            return kExitUsage;
        case OutputFileCheck::Unreachable:
        case OutputFileCheck::NotAFile:
            err << "folvex: cannot write " << Shown(strTarget) << ": " << Shown(strWhy)
                << "\nNothing was exported.\n";
            return kExitErrors;
        case OutputFileCheck::Fine:
            break;
    }
    CSyncGroupList list;
    std::string strMessages;
    std::string bytes;
    const LoadOutcome outcome = LoadGroupListFile(
        strListPath, list,
        [&strMessages](const std::string& strMessage) { strMessages += strMessage + "\n"; },
        &bytes);
    if (outcome != LoadOutcome::Loaded) {
        err << "folvex: " << Shown(strListPath) << ": " << strMessages << "Nothing was exported.\n";
        return kExitUsage;
    }
    if (!strMessages.empty()) {
        err << "folvex: " << Shown(strListPath) << ": " << strMessages;
    }
    if (StoreGroupList(list) != bytes) {
        err << "folvex: note: " << Shown(strListPath)
            << " is not in the form this folvex writes (another version of folvex wrote it); "
               "importing the export writes it in the current form\n";
    }
    const QByteArray json = GroupListToJson(list);
    if (IsStandardStream(strTarget)) {
        out.write(json.constData(), json.size());
        out.flush();
        if (!out) {
            err << "folvex: cannot write the export to standard output\n";
            return kExitErrors;
        }
        return kExitClean;
    }
    std::string strError;
    if (!LocalUserFiles().WriteFileAtomically(strTarget, json.toStdString(), strError)) {
        err << "folvex: " << Shown(strError) << '\n';
        return kExitErrors;
    }
    out << "Exported " << CountText(list) << " to " << Shown(strTarget) << '\n';
    return kExitClean;
}

int ImportGroupList(const std::string& strListPath, const std::string& strSource, std::istream& in,
                    std::ostream& out, std::ostream& err, std::chrono::milliseconds lockWait) {
    CSyncGroupList list;
    std::string strError;
    {
        std::string document;
        if (!ReadDocument(strSource, in, document, err)) {
            err << "Nothing was changed.\n";
            return kExitUsage;
        }
        // Parsed where it was read, without a copy.
        const QByteArray json =
            QByteArray::fromRawData(document.data(), static_cast<qsizetype>(document.size()));
        if (!GroupListFromJson(json, list, strError) || !CheckImportedFolders(list, strError)) {
            err << "folvex: " << Shown(strSource == "-" ? "standard input" : strSource) << ": "
                << Shown(strError) << "\nNothing was changed.\n";
            return kExitUsage;
        }
    }
    const std::string bytes = StoreGroupList(list);

    std::optional<CGroupListLock> lock;
    if (!TakeLock(strListPath, lockWait, lock, err)) {
        return kExitErrors;
    }
    const HeldSignals held;
    const std::string strBackup = strListPath + ".bak";
    std::string previous;
    int nErrno = 0;
    const bool bHadList = LocalUserFiles().ReadWholeFile(strListPath, previous, nErrno);
    if (!bHadList && nErrno != ENOENT) {
        err << "folvex: cannot read " << Shown(strListPath) << " to keep it as " << Shown(strBackup)
            << ": "
            << (nErrno == kErrorNotRegularFile ? "not a regular file" : std::strerror(nErrno))
            << "\nNothing was changed.\n";
        return kExitErrors;
    }
    const CSyncGroupList before = ListBefore(strListPath, bHadList ? previous : std::string());
    TakeKnownDestinations(list, before);
    if (bHadList && previous == bytes) {
        // The list file cannot tell a mirror or a verifying pair: that lives beside it alone.
        const OptionsChanged changed = OptionsDiffer(list, before);
        if (!changed.Any()) {
            out << Shown(strListPath) << " already holds this list (" << CountText(list)
                << "); nothing was changed.\n";
            return kExitClean;
        }
        if (!SavePairOptions(strListPath, list, strError)) {
            err << "folvex: " << Shown(strError) << "\nThe list was not changed.\n";
            return kExitErrors;
        }
        out << Shown(strListPath) << " already holds this list (" << CountText(list) << "); only "
            << ChangedOptionsText(changed) << " was changed, in "
            << Shown(PairOptionsPathBeside(strListPath)) << ".\n";
        return kExitClean;
    }
    if (bHadList && !LocalUserFiles().WriteFileAtomically(strBackup, previous, strError)) {
        err << "folvex: cannot keep the list as " << Shown(strBackup) << ": " << Shown(strError)
            << "\nNothing was changed.\n";
        return kExitErrors;
    }
    if (!SavePairOptions(strListPath, list, strError) ||
        !SaveGroupListBytes(strListPath, bytes, strError)) {
        err << "folvex: " << Shown(strError) << "\nThe list was not changed.\n";
        return kExitErrors;
    }
    out << "Imported " << CountText(list) << " into " << Shown(strListPath) << ".\n";
    if (bHadList) {
        out << "The previous list is kept as " << Shown(strBackup) << ".\n";
    }
    return kExitClean;
}
