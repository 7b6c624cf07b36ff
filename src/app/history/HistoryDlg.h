// SPDX-License-Identifier: GPL-3.0-or-later
// The "History..." window of a pair, file first: a tree of the paths that the backup and its
// kept versions hold (read folder by folder as they open), a search by name, every copy
// Folvex holds of the selected file, the backup as it was at a time, and bringing back a
// copy or a folder into the source or into another folder.
#pragma once

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FileTree.h"
#include "NameSearch.h"
#include "PairHistory.h"
#include "Restore.h"
#include "System.h"

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// Where a restore's lines go: the main window's log.
struct CHistoryLog {
    std::function<void()> reset;                           // before a restore starts
    std::function<void(const std::string& strLine)> line;  // from the restore's thread
};

class CHistoryDlg : public QDialog {
    Q_OBJECT
public:
    CHistoryDlg(std::string strSource, std::string strDestination, IFileTree& tree, ISystem& system,
                CHistoryLog log, QWidget* pParent = nullptr);
    ~CHistoryDlg() override;

    int DoModal() { return exec(); }
    // The reason the backup could not be read (the window then shows nothing); 0 when it
    // could.
    int OpenError() const { return m_nOpenError; }
    // Whether a restore or a search is under way.
    bool RestoreRunning() const { return m_bRestoring; }
    bool SearchRunning() const { return m_bSearching; }

    // Handlers; public so that tests can drive the window as the user would.
    void OnRestore();
    void OnRestoreTo();
    void OnSearch();
    void OnClearSearch();
    // Shows the tree as of the time in the field (done by itself once typing there pauses).
    void ApplyAsOf();
    void reject() override;

    QTreeWidget* m_tree = nullptr;
    QListWidget* m_lbFound = nullptr;
    QTableWidget* m_tblCopies = nullptr;
    QLineEdit* m_edSearch = nullptr;
    QCheckBox* m_chkAsOf = nullptr;
    QDateTimeEdit* m_dtAsOf = nullptr;
    QPushButton* m_btnRestore = nullptr;
    QPushButton* m_btnRestoreTo = nullptr;

private:
    void BuildLayout();
    QWidget* BuildLeftSide();
    QWidget* BuildRightSide();
    // The tree anew, with the folders that were open opened again.
    void RefillTree();
    void FillFolder(QTreeWidgetItem& folder, const std::set<std::string>& openAgain);
    void OnItemExpanded(QTreeWidgetItem* pItem);
    void OnTreeSelection();
    void OnFoundSelection();
    // On the search's thread: keeps the paths found for the window's thread.
    void HandOnFound(uint64_t nSearch, std::vector<CFoundPath> found, bool bDone);
    Q_INVOKABLE void OnFound();
    void ShowSelected(const std::string& strPath, bool bFolder);
    void ShowCopies();
    void UpdateButtons();
    // The time the tree and a folder's restore go by; "" for now.
    std::string AsOfStamp() const;
    // The request for what is selected, with a description of it for the question; false
    // (after saying why) when there is nothing to restore or no way to pick the copy.
    bool SelectedRequest(CRestoreRequest& request, QString& strWhat);
    void StartRestore(CRestoreRequest request);
    Q_INVOKABLE void OnRestoreDone();

    std::string m_strSource;
    std::string m_strDestination;
    IFileTree& m_fileTree;
    ISystem& m_system;
    CHistoryLog m_log;
    CPairHistory m_history;
    int m_nOpenError = 0;
    std::unique_ptr<CNameSearch> m_pSearch;
    uint64_t m_nSearch = 0;  // the search whose paths the list shows
    bool m_bSearching = false;
    // The paths found and not yet shown, of the search m_nFoundFor, handed over under the
    // lock from the search's thread.
    std::mutex m_foundLock;
    uint64_t m_nFoundFor = 0;
    std::vector<CFoundPath> m_foundPending;
    bool m_bFoundDone = false;
    // The selection: a path below the destination, and the copies of a file.
    std::string m_strSelected;
    bool m_bSelectedFolder = false;
    bool m_bHaveSelection = false;
    std::vector<CHeldCopy> m_copies;
    QLabel* m_stSelected = nullptr;
    QStackedWidget* m_stackLeft = nullptr;
    QPushButton* m_btnClearSearch = nullptr;
    QLabel* m_stSearch = nullptr;
    QTimer* m_asOfPause = nullptr;
    // The restore under way, on a thread of its own.
    std::thread m_restoreThread;
    CancelToken m_cancel{0};
    bool m_bRestoring = false;
    // Written by the restore's thread, read after it is joined.
    CRestoreFigures m_restoreFigures;
    std::string m_strRestoreSummary;
};
