// SPDX-License-Identifier: GPL-3.0-or-later
// The application shell and the list file on disk: what an import or another program wrote
// there while the window held the list is taken, or the user chooses, and the list not kept
// is kept beside the file.
#include "Folvex.h"
#include "FolvexDlg.h"
#include "GroupListLocation.h"
#include "GroupListMerge.h"
#include "LogListBox.h"
#include "UserPrompts.h"

namespace {

QString PathText(const std::string& strPath) {
    return QString::fromStdString(strPath);
}

// Written at the top of the window's log each time the file's list replaces the window's list.
constexpr const char* kTakenLine =
    "The group list file was changed by another program; the window shows it as it is now.";

}  // namespace

std::string CFolvexApp::MinePath() const {
    return GroupListPath() + ".mine";
}

std::string CFolvexApp::TheirsPath() const {
    return GroupListPath() + ".theirs";
}

// Any read failure, a missing file included, comes back as nullopt; the errno value is not used.
std::optional<std::string> CFolvexApp::ReadListNow() const {
    std::string bytes;
    int nErrno = 0;
    if (!m_services.files.ReadWholeFile(GroupListPath(), bytes, nErrno)) {
        return std::nullopt;
    }
    return bytes;
}

// Re-reads the file and compares it with the baseline on every pass. When only the file changed,
// its list is taken; when both changed, the user is asked, and an Again answer starts a new pass
// because the file moved on while the user was choosing. None and Unreadable return Settled and
// are left to the save.
CFolvexApp::CheckOutcome CFolvexApp::CheckListFile() {
    for (;;) {
        const std::optional<std::string> now = ReadListNow();
        CSyncGroupList theirs;
        const ListChange change = m_baseline.Compare(m_listGroups, now, theirs);
        if (change == ListChange::Theirs) {
            TakeFileList(std::move(theirs), *now);
            // m_pMainWnd is null after the window has closed, as it is when SaveGroupList calls
            // this, so in that case nothing is logged.
            if (m_pMainWnd != nullptr) {
                m_pMainWnd->m_lbLog->InsertString(0, std::string(kTakenLine));
            }
        } else if (change == ListChange::Both) {
            const Resolution resolution = ResolveBothChanged(std::move(theirs), *now);
            if (resolution == Resolution::Again) {
                continue;
            }
            if (resolution == Resolution::GaveUp) {
                return CheckOutcome::GaveUp;
            }
        }
        // Nothing changed but runs, which the save merges; or something that is no list
        // (perhaps not yet written whole), which the save keeps aside.
        return CheckOutcome::Settled;
    }
}

// Reads the pair options stored beside the list into the file's list. It then carries the window's
// own runs over, using the baseline list as the common point. Finally it makes the file's content
// the new baseline, so the next Compare reports no change.
void CFolvexApp::TakeFileList(CSyncGroupList theirs, const std::string& now) {
    ReadPairOptions(GroupListPath(), theirs, {}, m_services.files);
    KeepWindowRuns(theirs, m_listGroups, m_baseline.List());
    m_listGroups = std::move(theirs);
    m_baseline = CListBaseline(now);
    // The file is read whole now: no unread file of the start is left to keep.
    m_loadOutcome = LoadOutcome::Loaded;
    m_strLoadedBytes.clear();
    m_bUnreadFileExists = false;
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->FillLists(m_pMainWnd->m_nCurGroup);
    }
}

// For Keep mine, KeepMine runs. Otherwise the window's list is first written to .mine, and only
// after that succeeds does the window take the file's list, so the window's edits are never
// dropped unkept. If the user cancels while the .mine write is failing, the window's list stays
// unchanged.
CFolvexApp::Resolution CFolvexApp::ResolveBothChanged(CSyncGroupList theirs,
                                                      const std::string& now) {
    const QString strQuestion =
        QStringLiteral(
            "The group list file\n%1\nwas changed by another program (an import, or Folvex "
            "in another window) while this window has changes of its own.\n\n"
            "Keep mine: save this window's list. The file's list is kept as\n%2\n\n"
            "Take the file's: show the file's list. This window's list is kept as\n%3")
            .arg(PathText(GroupListPath()), PathText(TheirsPath()), PathText(MinePath()));
    if (ShowMessageBox(m_pMainWnd, strQuestion, MessageButtons::KeepMineTakeTheirs,
                       QMessageBox::Question) == QMessageBox::Yes) {
        return KeepMine(theirs, now);
    }
    if (!KeepMineAside()) {
        return Resolution::GaveUp;
    }
    TakeFileList(std::move(theirs), now);
    ShowMessageBox(m_pMainWnd,
                   QStringLiteral("The window shows the file's list now. This window's list "
                                  "is kept as\n%1")
                       .arg(PathText(MinePath())));
    return Resolution::Done;
}

// Merges the runs first, then, under the lock, checks that the file still holds the content the
// user was asked about. The file's list goes to .theirs before the pair options and the list are
// written. The && stops at the first failure, and the baseline moves only after all three writes
// succeed.
CFolvexApp::Resolution CFolvexApp::KeepMine(const CSyncGroupList& theirs, const std::string& now) {
    // A runner's dates and figures in the file's list still count.
    TakeRunsSavedElsewhere(m_listGroups, m_baseline.List(), theirs);
    std::string strError;
    bool bWritten = false;
    {
        const CGroupListLock lock(GroupListPath(), kGroupListLockWait, m_services.files);
        if (ReadListNow() != now) {
            return Resolution::Again;  // changed once more while the user chose
        }
        const std::string bytes = StoreGroupList(m_listGroups);
        if (m_services.files.WriteFileAtomically(TheirsPath(), now, strError) &&
            SavePairOptions(GroupListPath(), m_listGroups, strError, m_services.files) &&
            SaveGroupListBytes(GroupListPath(), bytes, strError, m_services.files)) {
            m_baseline = CListBaseline(bytes);
            SetOriginsToPlaces(m_listGroups);
            bWritten = true;
        }
    }
    // The lock was released when the block above ended, so no message waits while it is held.
    // Retry returns Again, which makes the caller compare the file once more.
    if (!bWritten) {
        return AskRetry(m_pMainWnd,
                        QStringLiteral("Could not keep the file's list and save this window's "
                                       "list:\n%1\n\nRetry, or Cancel to leave the group list "
                                       "file as it is.")
                            .arg(QString::fromStdString(strError)))
                   ? Resolution::Again
                   : Resolution::GaveUp;
    }
    ShowMessageBox(m_pMainWnd, QStringLiteral("This window's list is saved. The file's list is "
                                              "kept as\n%1")
                                   .arg(PathText(TheirsPath())));
    return Resolution::Done;
}

bool CFolvexApp::KeepMineAside() {
    // The bytes are built once, and every retry writes the same bytes. No lock is taken, since
    // only the .mine file is written.
    const std::string bytes = StoreGroupList(m_listGroups);
    for (;;) {
        std::string strError;
        if (m_services.files.WriteFileAtomically(MinePath(), bytes, strError)) {
            return true;
        }
        if (!AskRetry(m_pMainWnd,
                      QStringLiteral("Could not keep this window's list as\n%1\n\n%2"
                                     "\n\nRetry, or Cancel to leave the group list "
                                     "file as it is.")
                          .arg(PathText(MinePath()), QString::fromStdString(strError)))) {
            return false;
        }
    }
}
