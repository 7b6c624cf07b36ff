// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <optional>

#include "DisplayText.h"
#include "HistoryTimes.h"
#include "NameSearch.h"

namespace {

// What an entry of the tree or of the found list stands for.
constexpr int kPathRole = Qt::UserRole;        // below the destination, "" the top
// kFolderRole holds a bool. kFilledRole marks a folder whose children were read, so expanding it
// again reads nothing.
constexpr int kFolderRole = Qt::UserRole + 1;  // a folder
constexpr int kFilledRole = Qt::UserRole + 2;  // a folder whose entries were read
// The most paths one search returns; OnFound treats a count that reaches it as cut short.
constexpr size_t kSearchCap = 500;
// How long the as-of time must stay unchanged before the tree is rebuilt for it.
constexpr int kAsOfPauseMs = 400;

// kColumnCount comes last, so its value is the number of columns the table is made with.
enum CopyColumn { kColumnCopy, kColumnSize, kColumnModified, kColumnReadBack, kColumnCount };

// The path below the destination, as stored in kPathRole; the top item holds "".
std::string PathOf(const QTreeWidgetItem& item) {
    return item.data(0, kPathRole).toString().toStdString();
}

// Joined("", "a.txt") gives "a.txt"; Joined("docs", "a.txt") gives "docs/a.txt". The empty folder
// stands for the top.
std::string Joined(const std::string& strFolder, const std::string& strName) {
    return strFolder.empty() ? strName : strFolder + "/" + strName;
}

// A backup copy is named as such; any other copy names the run that kept it, by that run's stamp
// turned into date text.
QString CopyText(const CHeldCopy& copy) {
    return copy.IsBackup() ? QStringLiteral("Backup")
                           : QStringLiteral("Kept by the run of %1")
                                 .arg(QString::fromStdString(DateTextOfStamp(copy.strRun)));
}

// The flags leave out ItemIsEditable, so a cell can be selected but never typed into.
QTableWidgetItem* Cell(const QString& strText, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* pCell = new QTableWidgetItem(strText);  // owned by the table it is set into
    pCell->setTextAlignment(alignment | Qt::AlignVCenter);
    pCell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    pCell->setToolTip(strText);  // in full where a narrow column cuts it
    return pCell;
}

}  // namespace

// The history is opened once. A nonzero result is kept in m_nOpenError, leaves the tree empty, and
// keeps restore and search off for the dialog's whole life.
CHistoryDlg::CHistoryDlg(std::string strSource, std::string strDestination, IFileTree& tree,
                         ISystem& system, CHistoryLog log, QWidget* pParent)
    : QDialog(pParent),
      m_strSource(std::move(strSource)),
      m_strDestination(std::move(strDestination)),
      m_fileTree(tree),
      m_system(system),
      m_log(std::move(log)),
      m_history(tree, system, m_strDestination),
      m_pSearch(std::make_unique<CNameSearch>(tree, system, m_strDestination)) {
    setWindowTitle(
        QStringLiteral("History: %1 -> %2")
            .arg(QString::fromStdString(m_strSource), QString::fromStdString(m_strDestination)));
    setSizeGripEnabled(true);
    BuildLayout();
    // Zero stands for success; any other value is kept as the open error.
    m_nOpenError = m_history.Open().value();
    if (m_nOpenError == 0) {
        RefillTree();
    }
    UpdateButtons();
}

// The search is stopped first so no more results are handed on. The cancel flag is set before the
// join, so the restore thread can end early. The join happens before any member it uses is
// destroyed. The wait cursor of a restore still running is taken back here.
CHistoryDlg::~CHistoryDlg() {
    m_pSearch->Stop();
    m_cancel.store(1);
    if (m_restoreThread.joinable()) {
        m_restoreThread.join();
    }
    if (m_bRestoring) {
        QApplication::restoreOverrideCursor();
    }
}

void CHistoryDlg::BuildLayout() {
    auto* pSplitter = new QSplitter(Qt::Horizontal, this);
    pSplitter->addWidget(BuildLeftSide());
    pSplitter->addWidget(BuildRightSide());
    // The copies' table takes the room its four columns need.
    pSplitter->setStretchFactor(0, 1);
    pSplitter->setStretchFactor(1, 2);
    pSplitter->setSizes({340, 780});
    pSplitter->setChildrenCollapsible(false);

    m_btnRestore = new QPushButton(QStringLiteral("Restore"), this);
    m_btnRestore->setToolTip(
        QStringLiteral("Brings the selected copy or folder back into the pair's source"));
    m_btnRestoreTo = new QPushButton(QStringLiteral("Restore to..."), this);
    m_btnRestoreTo->setToolTip(
        QStringLiteral("Brings the selected copy or folder into a folder you choose; nothing "
                       "there is replaced"));
    auto* pClose = new QPushButton(QStringLiteral("Close"), this);
    connect(m_btnRestore, &QPushButton::clicked, this, &CHistoryDlg::OnRestore);
    connect(m_btnRestoreTo, &QPushButton::clicked, this, &CHistoryDlg::OnRestoreTo);
    connect(pClose, &QPushButton::clicked, this, &CHistoryDlg::reject);
    for (QPushButton* pButton : {m_btnRestore, m_btnRestoreTo, pClose}) {
        // With no default button, Enter in the search field only triggers returnPressed and does
        // not also press Restore.
        pButton->setAutoDefault(false);  // Enter in the search field searches
    }
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(m_btnRestore);
    pButtons->addWidget(m_btnRestoreTo);
    pButtons->addWidget(pClose);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pSplitter, 1);
    pLayout->addLayout(pButtons);
    resize(1140, 580);
}

QWidget* CHistoryDlg::BuildLeftSide() {
    auto* pLeft = new QWidget(this);
    m_edSearch = new QLineEdit(pLeft);
    m_edSearch->setPlaceholderText(QStringLiteral("Find a name (Enter)"));
    m_edSearch->setClearButtonEnabled(true);
    m_btnClearSearch = new QPushButton(QStringLiteral("Show all"), pLeft);
    m_btnClearSearch->setAutoDefault(false);
    m_btnClearSearch->setEnabled(false);
    connect(m_edSearch, &QLineEdit::returnPressed, this, &CHistoryDlg::OnSearch);
    // Emptying the field (for example with its clear button) leaves the search only while a search
    // is shown. Typing otherwise starts nothing; Enter does.
    connect(m_edSearch, &QLineEdit::textChanged, this, [this](const QString& strText) {
        if (strText.isEmpty() && m_btnClearSearch->isEnabled()) {
            OnClearSearch();
        }
    });
    connect(m_btnClearSearch, &QPushButton::clicked, this, &CHistoryDlg::OnClearSearch);
    auto* pSearchRow = new QHBoxLayout;
    pSearchRow->addWidget(m_edSearch, 1);
    pSearchRow->addWidget(m_btnClearSearch);

    m_chkAsOf = new QCheckBox(QStringLiteral("Show the backup as of"), pLeft);
    m_dtAsOf = new QDateTimeEdit(QDateTime::currentDateTime(), pLeft);
    m_dtAsOf->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_dtAsOf->setCalendarPopup(true);
    // Switching the as-of time on or off rebuilds the tree at once. Changes to the time itself
    // wait for the pause timer.
    connect(m_chkAsOf, &QCheckBox::toggled, this, [this] { RefillTree(); });
    // Typing a time changes it digit by digit: the tree follows once the typing pauses.
    m_asOfPause = new QTimer(this);
    m_asOfPause->setSingleShot(true);
    m_asOfPause->setInterval(kAsOfPauseMs);
    connect(m_asOfPause, &QTimer::timeout, this, &CHistoryDlg::ApplyAsOf);
    // Each change restarts the single-shot timer, so ApplyAsOf runs 400 ms after the last
    // keystroke. While the box is unchecked, changes do nothing.
    connect(m_dtAsOf, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (m_chkAsOf->isChecked()) {
            m_asOfPause->start();
        }
    });
    auto* pAsOfRow = new QHBoxLayout;
    pAsOfRow->addWidget(m_chkAsOf);
    pAsOfRow->addWidget(m_dtAsOf, 1);

    m_tree = new QTreeWidget(pLeft);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);  // fast with large folders
    connect(m_tree, &QTreeWidget::itemExpanded, this, &CHistoryDlg::OnItemExpanded);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CHistoryDlg::OnTreeSelection);
    m_lbFound = new QListWidget(pLeft);
    m_lbFound->setUniformItemSizes(true);
    // Found paths get the style's small icon size, so their icons match the tree's.
    const int nIcon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_lbFound->setIconSize(QSize(nIcon, nIcon));  // as the tree's
    connect(m_lbFound, &QListWidget::itemSelectionChanged, this, &CHistoryDlg::OnFoundSelection);
    m_stSearch = new QLabel(pLeft);
    m_stSearch->setWordWrap(true);  // a long note widens no pane
    // The stack shows either the tree or the found list. Which one is current decides where a
    // selection comes from.
    m_stackLeft = new QStackedWidget(pLeft);
    m_stackLeft->addWidget(m_tree);
    m_stackLeft->addWidget(m_lbFound);

    auto* pLayout = new QVBoxLayout(pLeft);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addLayout(pSearchRow);
    pLayout->addLayout(pAsOfRow);
    pLayout->addWidget(m_stackLeft, 1);
    pLayout->addWidget(m_stSearch);
    m_stSearch->hide();
    return pLeft;
}

QWidget* CHistoryDlg::BuildRightSide() {
    auto* pRight = new QWidget(this);
    m_stSelected = new QLabel(pRight);
    m_stSelected->setWordWrap(true);
    m_stSelected->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tblCopies = new QTableWidget(0, kColumnCount, pRight);
    m_tblCopies->setHorizontalHeaderLabels({QStringLiteral("Copy"), QStringLiteral("Size"),
                                            QStringLiteral("Modified"),
                                            QStringLiteral("Read back")});
    m_tblCopies->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tblCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tblCopies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tblCopies->verticalHeader()->hide();
    m_tblCopies->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_tblCopies->setWordWrap(false);
    QHeaderView* pHeader = m_tblCopies->horizontalHeader();
    pHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    pHeader->setStretchLastSection(true);
    pHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_tblCopies, &QTableWidget::itemSelectionChanged, this, &CHistoryDlg::UpdateButtons);
    auto* pLayout = new QVBoxLayout(pRight);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_stSelected);
    pLayout->addWidget(m_tblCopies, 1);
    return pRight;
}

// Empty when the box is unchecked. Every caller reads empty as "the backup as it is now".
std::string CHistoryDlg::AsOfStamp() const {
    return m_chkAsOf->isChecked() ? StampOfDateTime(m_dtAsOf->dateTime()) : std::string();
}

// Stopping the timer first means a timeout still pending cannot rebuild the tree a second time.
void CHistoryDlg::ApplyAsOf() {
    m_asOfPause->stop();
    RefillTree();
}

// The tree is rebuilt from scratch, with the expanded folders and the selected path carried over
// by path, since the old items are deleted.
void CHistoryDlg::RefillTree() {
    if (m_nOpenError != 0) {
        return;
    }
    // The expanded paths are gathered before clear() deletes the items that hold them.
    std::set<std::string> openAgain;
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        if ((*it)->isExpanded()) {
            openAgain.insert(PathOf(**it));
        }
    }
    // The selection is restored in the tree only while the tree is shown; the found list keeps its
    // own.
    const bool bInTree = m_stackLeft->currentWidget() == m_tree;
    const std::optional<std::string> selected =
        bInTree && m_bHaveSelection ? std::optional(m_strSelected) : std::nullopt;
    {
        // With the as-of time each file of an open folder is looked up in every run.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // An empty tree means the first fill, and only then is the top opened unasked.
        const bool bFirst = m_tree->topLevelItemCount() == 0;
        // Blocking the tree's signals keeps clear() and FillFolder's setExpanded from reaching
        // OnTreeSelection and OnItemExpanded mid-rebuild. FillFolder fills the reopened folders
        // itself.
        const QSignalBlocker blockTree(m_tree);
        m_tree->clear();
        auto* pTop = new QTreeWidgetItem(m_tree);  // owned by the tree
        pTop->setText(0,
                      QString::fromStdString(m_strSource.empty() ? m_strDestination : m_strSource));
        pTop->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
        pTop->setData(0, kPathRole, QString());
        pTop->setData(0, kFolderRole, true);
        if (bFirst) {
            openAgain.insert("");
        }
        FillFolder(*pTop, openAgain);
        QApplication::restoreOverrideCursor();
    }
    // The found list's selection survives the rebuild, so only its copies are shown again under
    // the new time.
    if (!bInTree) {
        ShowCopies();  // a found path stays selected; its copy or text follows the time
        return;
    }
    // The selection went with the items: the same path again where the tree still shows it.
    for (QTreeWidgetItemIterator it(m_tree); selected && *it != nullptr; ++it) {
        if (PathOf(**it) == *selected) {
            m_tree->setCurrentItem(*it);
            return;
        }
    }
    // The path is gone from the tree (for example, a file with no copy at the as-of time), so the
    // selection is dropped.
    m_bHaveSelection = false;
    ShowCopies();
}

// Reads one folder's entries and adds them as children. It recurses only into child folders listed
// in openAgain, so closed folders stay unread until OnItemExpanded.
void CHistoryDlg::FillFolder(QTreeWidgetItem& folder, const std::set<std::string>& openAgain) {
    const std::string strFolder = PathOf(folder);
    std::vector<CPairHistory::CEntry> entries;
    m_history.FolderEntries(strFolder, entries);
    const std::string strAsOf = AsOfStamp();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem*> items;
    for (const CPairHistory::CEntry& entry : entries) {
        const std::string strPath = Joined(strFolder, entry.strName);
        // With an as-of time, a file is shown only if the backup held a copy of it then. Folders
        // are always kept, even ones that would be empty at that time.
        if (!entry.bFolder && !strAsOf.empty() && !m_history.AsOf(strPath, strAsOf)) {
            continue;  // the backup held no copy of it then
        }
        auto* pItem = new QTreeWidgetItem;  // owned by the tree once added below
        pItem->setText(0, QString::fromStdString(entry.strName));
        pItem->setIcon(0, entry.bFolder ? folderIcon : fileIcon);
        pItem->setData(0, kPathRole, QString::fromStdString(strPath));
        pItem->setData(0, kFolderRole, entry.bFolder);
        if (entry.bFolder) {
            // An unread folder has no children yet, so the indicator is forced to let it be
            // expanded.
            pItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
        items << pItem;
    }
    folder.addChildren(items);
    folder.setData(0, kFilledRole, true);
    // Once a folder is read and found empty, its indicator goes away.
    if (items.isEmpty()) {
        folder.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    // Called from OnItemExpanded, openAgain is empty, so only the folder being opened is read.
    if (openAgain.count(strFolder) != 0) {
        folder.setExpanded(true);
    }
    for (QTreeWidgetItem* pItem : items) {
        if (pItem->data(0, kFolderRole).toBool() && openAgain.count(PathOf(*pItem)) != 0) {
            FillFolder(*pItem, openAgain);
        }
    }
}

// Each folder is read the first time it is opened; kFilledRole makes later expansions cost
// nothing.
void CHistoryDlg::OnItemExpanded(QTreeWidgetItem* pItem) {
    if (pItem->data(0, kFilledRole).toBool()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillFolder(*pItem, {});
    QApplication::restoreOverrideCursor();
}

// Only the first selected item counts, and the dialog never allows more than one.
void CHistoryDlg::OnTreeSelection() {
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty()) {
        m_bHaveSelection = false;
        ShowCopies();
        return;
    }
    const QTreeWidgetItem& item = *selected.front();
    ShowSelected(PathOf(item), item.data(0, kFolderRole).toBool());
}

void CHistoryDlg::OnFoundSelection() {
    const QList<QListWidgetItem*> selected = m_lbFound->selectedItems();
    if (selected.isEmpty()) {
        m_bHaveSelection = false;
        ShowCopies();
        return;
    }
    const QListWidgetItem& item = *selected.front();
    ShowSelected(item.data(kPathRole).toString().toStdString(), item.data(kFolderRole).toBool());
}

// A folder has no copies to list; a file's copies are read from the history each time it is
// selected.
void CHistoryDlg::ShowSelected(const std::string& strPath, bool bFolder) {
    m_strSelected = strPath;
    m_bSelectedFolder = bFolder;
    m_bHaveSelection = true;
    m_copies.clear();
    if (!bFolder) {
        m_copies = m_history.CopiesOf(strPath);
    }
    ShowCopies();
}

void CHistoryDlg::ShowCopies() {
    // Blocking the table's signals keeps setRowCount and selectRow from calling UpdateButtons row
    // by row; it is called once at the end.
    const QSignalBlocker blockTable(m_tblCopies);
    m_tblCopies->setRowCount(0);
    if (!m_bHaveSelection) {
        m_copies.clear();
    }
    // Where the selection lives on disk: the source, else the destination, joined with the
    // selected path. For source "/home/a" and "docs/x", this gives "/home/a/docs/x"; for the top,
    // only the folder.
    const QString strWhere = QString::fromStdString(
        Joined(m_strSource.empty() ? m_strDestination : m_strSource, m_strSelected));
    if (!m_bHaveSelection) {
        m_stSelected->setText(
            QStringLiteral("Select a file to see every copy Folvex holds of it, or a folder."));
    } else if (m_bSelectedFolder) {
        const std::string strAsOf = AsOfStamp();
        m_stSelected->setText(
            strAsOf.empty()
                ? QStringLiteral("%1\nRestore brings back every file below this folder as the "
                                 "backup holds it now.")
                      .arg(strWhere)
                : QStringLiteral("%1\nRestore brings back every file below this folder as the "
                                 "backup held it on %2.")
                      .arg(strWhere, QString::fromStdString(DateTextOfStamp(strAsOf))));
    } else if (m_copies.empty()) {
        m_stSelected->setText(
            QStringLiteral("%1\nFolvex holds no copy of this file.").arg(strWhere));
    } else {
        const std::string strAsOf = AsOfStamp();
        m_stSelected->setText(
            strAsOf.empty()
                ? QStringLiteral("%1\nSelect the copy to restore.").arg(strWhere)
                : QStringLiteral("%1\nSelected is the copy the backup held on %2, if any.")
                      .arg(strWhere, QString::fromStdString(DateTextOfStamp(strAsOf))));
    }
    // The table is only usable for a selected file; for a folder or no selection it stays empty
    // and disabled.
    m_tblCopies->setEnabled(m_bHaveSelection && !m_bSelectedFolder);
    const int nCopies = static_cast<int>(m_copies.size());
    m_tblCopies->setRowCount(nCopies);
    for (int nRow = 0; nRow < nCopies; ++nRow) {
        const CHeldCopy& copy = m_copies[static_cast<size_t>(nRow)];
        m_tblCopies->setItem(nRow, kColumnCopy, Cell(CopyText(copy)));
        // The copy cell's tooltip adds the copy's path beneath what Cell set.
        m_tblCopies->item(nRow, kColumnCopy)
            ->setToolTip(CopyText(copy) + "\n" + QString::fromStdString(copy.strPath));
        // A size of exactly 1 reads "1 byte"; every other size, 0 included, reads "bytes".
        m_tblCopies->setItem(nRow, kColumnSize,
                             Cell(QString::fromStdString(FormatCount(copy.nSize) +
                                                         (copy.nSize == 1 ? " byte" : " bytes")),
                                  Qt::AlignRight));
        m_tblCopies->setItem(nRow, kColumnModified, Cell(LocalDateTextOfNs(copy.nMtimeNs)));
        // A copy never read back (nVerified 0) leaves the cell empty.
        m_tblCopies->setItem(
            nRow, kColumnReadBack,
            Cell(copy.nVerified != 0 ? QStringLiteral("read back equal %1")
                                           .arg(LocalDateTextOfSeconds(copy.nVerified))
                                     : QString()));
    }
    // The copy the backup held at the time shown, else the newest.
    int nPick = nCopies > 0 ? 0 : -1;
    // With an as-of time, the pick is the row whose path matches the copy AsOf returns. If AsOf
    // gives none, or no row matches, nPick stays -1 and no row is selected.
    if (const std::string strAsOf = AsOfStamp(); !strAsOf.empty() && nCopies > 0) {
        const std::optional<CHeldCopy> held = m_history.AsOf(m_strSelected, strAsOf);
        nPick = -1;
        for (int nRow = 0; held && nRow < nCopies; ++nRow) {
            if (m_copies[static_cast<size_t>(nRow)].strPath == held->strPath) {
                nPick = nRow;
            }
        }
    }
    // With no row selected, UpdateButtons leaves restore disabled for a file.
    if (nPick >= 0) {
        m_tblCopies->selectRow(nPick);
    }
    UpdateButtons();
}

// A folder needs no picked copy. Restore writes into the source, so it needs a source; Restore
// to... does not. Both stay off while the history failed to open or a restore runs.
void CHistoryDlg::UpdateButtons() {
    const bool bCopyPicked = m_bSelectedFolder || !m_tblCopies->selectedItems().isEmpty();
    const bool bCan = m_nOpenError == 0 && m_bHaveSelection && bCopyPicked && !m_bRestoring;
    m_btnRestore->setEnabled(bCan && !m_strSource.empty());
    m_btnRestoreTo->setEnabled(bCan);
}

// Blank text ends any search instead of searching for nothing.
void CHistoryDlg::OnSearch() {
    const QString strText = m_edSearch->text().trimmed();
    if (strText.isEmpty()) {
        OnClearSearch();
        return;
    }
    if (m_nOpenError != 0) {
        return;
    }
    // Each search gets a new number. Results handed on for an older number are dropped in
    // HandOnFound and OnFound.
    const uint64_t nSearch = ++m_nSearch;
    {
        // The results arrive through HandOnFound from the search's callback, so the shared fields
        // are only touched under the lock.
        const std::lock_guard lock(m_foundLock);
        m_nFoundFor = nSearch;
        m_foundPending.clear();
        m_bFoundDone = false;
    }
    m_lbFound->clear();
    m_stackLeft->setCurrentWidget(m_lbFound);
    m_btnClearSearch->setEnabled(true);
    m_stSearch->setText(QStringLiteral("Searching..."));
    m_stSearch->show();
    m_bSearching = true;
    // The empty list has no selection, so the copies pane is cleared.
    m_bHaveSelection = false;
    ShowCopies();
    // The callback only hands the paths on; OnFound adds them to the list on the dialog's thread.
    m_pSearch->Start(strText, kSearchCap,
                     [this, nSearch](std::vector<CFoundPath> found, bool bDone) {
                         HandOnFound(nSearch, std::move(found), bDone);
                     });
}

// Batches for the current search pile up in m_foundPending until OnFound takes them. A batch for
// another number is thrown away.
void CHistoryDlg::HandOnFound(uint64_t nSearch, std::vector<CFoundPath> found, bool bDone) {
    {
        const std::lock_guard lock(m_foundLock);
        if (nSearch != m_nFoundFor) {
            return;  // a search since stopped
        }
        m_foundPending.insert(m_foundPending.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
        m_bFoundDone = bDone;
    }
    // By name: Qt makes and frees the call under its own lock.
    QMetaObject::invokeMethod(this, "OnFound", Qt::QueuedConnection);
}

// Several queued calls may be pending at once. The first one takes every pending path; later ones
// find nothing, or return once the search is done.
void CHistoryDlg::OnFound() {
    std::vector<CFoundPath> found;
    bool bDone = false;
    {
        const std::lock_guard lock(m_foundLock);
        // A search ended or replaced since this call was queued: its results are not shown.
        if (m_nFoundFor != m_nSearch) {
            return;
        }
        found.swap(m_foundPending);
        bDone = m_bFoundDone;
    }
    if (!m_bSearching) {
        return;  // the last paths came with an earlier call
    }
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const CFoundPath& path : found) {
        auto* pItem = new QListWidgetItem(QString::fromStdString(path.strPath),
                                          m_lbFound);  // owned by the list
        pItem->setIcon(path.bFolder ? folderIcon : fileIcon);
        pItem->setData(kPathRole, QString::fromStdString(path.strPath));
        pItem->setData(kFolderRole, path.bFolder);
    }
    if (!bDone) {
        // While the search runs, the note shows how many paths the list holds so far.
        m_stSearch->setText(QStringLiteral("Searching... %1 found").arg(m_lbFound->count()));
        return;
    }
    m_bSearching = false;
    const size_t nFound = static_cast<size_t>(m_lbFound->count());
    // Reaching the cap means the list may be cut short. With a cap of 500 and 500 paths, the note
    // asks for more of the name rather than saying "500 found."
    m_stSearch->setText(
        nFound == 0 ? QStringLiteral("No name holds \"%1\".").arg(m_edSearch->text().trimmed())
        : nFound >= kSearchCap ? QStringLiteral("The first %1 found; give more of the name to "
                                                "find fewer.")
                                     .arg(nFound)
                               : QStringLiteral("%1 found.").arg(nFound));
}

// The search is stopped and its number bumped, so late results are dropped. The tree comes back,
// and its own selection decides what the copies pane shows.
void CHistoryDlg::OnClearSearch() {
    m_pSearch->Stop();
    ++m_nSearch;
    {
        const std::lock_guard lock(m_foundLock);
        m_nFoundFor = m_nSearch;
        m_foundPending.clear();
    }
    m_bSearching = false;
    m_lbFound->clear();
    m_stSearch->hide();
    m_btnClearSearch->setEnabled(false);
    m_stackLeft->setCurrentWidget(m_tree);
    // The found list's selection replaced the tree's, so the selection is read again from the
    // tree.
    OnTreeSelection();
}
