// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's editing: which group and pair are current, the two lists, showing and
// storing the current pair, Add, Remove, Reverse, the folder choosers and renaming.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>

#include "FolvexDlg.h"
#include "LogListBox.h"
#include "SyncInfoText.h"
#include "UserPrompts.h"
#include "resources.h"

namespace {

// Stores the record's address as an integer in the item's data; RecordOf casts it back, so each
// list item points straight into m_listGroups.
template <class T>
QVariant RecordData(T* pRecord) {
    return QVariant::fromValue(reinterpret_cast<quintptr>(pRecord));
}

template <class T>
T* RecordOf(const QVariant& data) {
    return reinterpret_cast<T*>(data.value<quintptr>());
}

// An icon of the list's icon size that shows nothing.
QIcon BlankIcon() {
    // Sized from the mirror icon's actual size, up to 64 by 64, and filled transparent, so an
    // unmarked line takes the same room as a marked one.
    QPixmap blank(MirrorPairIcon().actualSize(QSize(64, 64)));
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

CSyncGroup* CFolvexDlg::GroupAt(int32_t nIndex) const {
    // Any index outside the combo box, such as -1 when nothing is current, gives nullptr.
    if (nIndex < 0 || nIndex >= m_cbGroups->count()) {
        return nullptr;
    }
    return RecordOf<CSyncGroup>(m_cbGroups->itemData(nIndex));
}

CSyncPair* CFolvexDlg::PairAt(int32_t nIndex) const {
    QListWidgetItem* pItem = nIndex < 0 ? nullptr : m_lbPairs->item(nIndex);
    return pItem == nullptr ? nullptr : RecordOf<CSyncPair>(pItem->data(Qt::UserRole));
}

CSyncPair* CFolvexDlg::SelectedPair() const {
    const QList<QListWidgetItem*> selected = m_lbPairs->selectedItems();
    return selected.isEmpty() ? nullptr : PairAt(m_lbPairs->row(selected.front()));
}

CSyncGroup* CFolvexDlg::SelectedGroup() const {
    return GroupAt(m_cbGroups->currentIndex());
}

void CFolvexDlg::FillLists(int32_t nWanted) {
    // Blocked so that clear, addItem, setCurrentIndex and setCurrentRow do not call
    // OnSelchangeGroups or OnSelchangePairs in the middle of the refill.
    const QSignalBlocker blockGroups(m_cbGroups);
    const QSignalBlocker blockPairs(m_lbPairs);
    m_cbGroups->clear();
    for (CSyncGroup& group : m_listGroups) {
        m_cbGroups->addItem(QString::fromStdString(group.m_strName), RecordData(&group));
    }
    const int32_t nGroups = m_listGroups.GetCount();
    // Clamped into range: with 3 groups, nWanted 5 gives 2, and nWanted 0 or below gives 0.
    m_nCurGroup = (nWanted < 1 || nGroups == 0) ? 0 : std::min(nWanted, nGroups - 1);
    m_lbPairs->clear();
    if (nGroups == 0) {
        m_nCurPair = 0;
    } else {
        CSyncGroup* pGroup = GroupAt(m_nCurGroup);
        // A mirror's line is marked; where a group has one, the other lines keep a blank
        // mark's room, so that the folders still line up.
        bool bAnyMirror = false;
        for (const CSyncPair& pair : pGroup->m_listPairs) {
            bAnyMirror = bAnyMirror || pair.m_extras.bMirror;
        }
        for (CSyncPair& pair : pGroup->m_listPairs) {
            auto* pItem = new QListWidgetItem(PairLineText(pair), m_lbPairs);
            pItem->setData(Qt::UserRole, RecordData(&pair));
            if (pair.m_extras.bMirror) {
                pItem->setIcon(MirrorPairIcon());
                pItem->setToolTip(MirrorPairToolTip());
            } else if (bAnyMirror) {
                pItem->setIcon(BlankIcon());
            }
        }
        const int32_t nPairs = pGroup->m_listPairs.GetCount();
        // The old m_nCurPair is kept when it still fits; with 2 pairs, 4 becomes 1, so removing
        // the last line makes the new last line current.
        m_nCurPair = nPairs == 0 ? 0 : std::min(m_nCurPair, nPairs - 1);
        m_cbGroups->setCurrentIndex(m_nCurGroup);
        // An empty group gets no current row, and ShowCurrentPair then finds no pair at index 0
        // and empties the fields.
        if (nPairs > 0) {
            m_lbPairs->setCurrentRow(m_nCurPair);
        }
    }
    ShowCurrentPair();
}

void CFolvexDlg::ShowCurrentPair() {
    CSyncPair* pPair = PairAt(m_nCurPair);
    if (pPair == nullptr) {
        ShowNoPair();
        return;
    }
    m_settings = SettingsOf(*pPair);
    SetInfoText(SyncInfoText(*pPair));
    // "Both ways" needs "Check destination date"; the pair follows at the next store.
    if (m_settings.bBothWays && !m_settings.bCheckDestDate) {
        m_settings.bCheckDestDate = 1;
    }
    UpdateData(false);
}

PairSettings CFolvexDlg::NoPairSettings() {
    PairSettings settings;
    settings.bSubFolders = 0;
    return settings;
}

void CFolvexDlg::ShowNoPair() {
    // Empty fields, so that nobody edits a pair that is no longer there. What is typed
    // into them changes no pair.
    m_settings = NoPairSettings();
    SetInfoText(m_strNoPairInfo);
    UpdateData(false);
}

void CFolvexDlg::StoreCurrentPair() {
    // Reads the controls first, so text typed while no pair is current lands in m_settings only.
    UpdateData(true);
    CSyncPair* pPair = PairAt(m_nCurPair);
    if (pPair == nullptr) {
        return;
    }
    // The forced flag is written back to the controls, so the box shows the tick that the pair is
    // about to get.
    if (m_settings.bBothWays && !m_settings.bCheckDestDate) {
        m_settings.bCheckDestDate = 1;
        UpdateData(false);
    }
    // Through ChangeDestination, so a new destination is not taken for the one runs filled.
    SetSettings(*pPair, m_settings);
    const QSignalBlocker blockPairs(m_lbPairs);
    m_lbPairs->item(m_nCurPair)->setText(PairLineText(*pPair));
}

void CFolvexDlg::OnSelchangePairs() {
    const QList<QListWidgetItem*> selected = m_lbPairs->selectedItems();
    // An empty selection is ignored, so m_nCurPair and the fields keep the last pair.
    if (selected.isEmpty()) {
        return;
    }
    m_nCurPair = m_lbPairs->row(selected.front());
    ShowCurrentPair();
}

void CFolvexDlg::OnSelchangeGroups() {
    const int nSelected = m_cbGroups->currentIndex();
    if (nSelected < 0) {
        return;
    }
    // The new group starts at its first pair, which FillLists then shows.
    m_nCurGroup = nSelected;
    m_nCurPair = 0;
    FillLists(nSelected);
}

void CFolvexDlg::OnEditGroupName() {
    CSyncGroup* pGroup = GroupAt(m_nCurGroup);
    if (pGroup != nullptr) {
        // Only the group record is renamed; the combo item's text is the one already being edited.
        RenameGroup(*pGroup, m_cbGroups->lineEdit()->text().toStdString());
    }
}

void CFolvexDlg::OnAdd() {
    CSyncGroup* pGroup = SelectedGroup();
    // A new group is made when there is no group yet or the group list had focus last; it becomes
    // current as the last entry.
    if (pGroup == nullptr || m_nLastFocusList == IDC_GROUPS) {
        CreateGroup(m_listGroups);
        m_nCurGroup = m_listGroups.GetCount() - 1;
    } else {
        CreatePair(*pGroup);
    }
    FillLists(m_nCurGroup);
}

void CFolvexDlg::OnRemove() {
    CSyncGroup* pGroup = GroupAt(m_nCurGroup);
    if (pGroup == nullptr) {
        return;
    }
    if (m_nLastFocusList == IDC_GROUPS) {
        if (ShowMessageBox(this, QStringLiteral("Delete group?"), MessageButtons::YesNo,
                           QMessageBox::Question) != QMessageBox::Yes) {
            return;
        }
        RemoveGroup(m_listGroups, m_nCurGroup, pGroup);
        // FillLists clamps m_nCurGroup, so removing the last group makes the one before it
        // current.
        FillLists(m_nCurGroup);
        return;
    }
    CSyncPair* pPair = PairAt(m_nCurPair);
    if (pPair == nullptr) {
        // With no current pair the log gets a line at its end and nothing is removed.
        m_lbLog->InsertString(-1, std::string("No selection!"));
        return;
    }
    RemovePair(*pGroup, m_nCurPair, pPair);
    FillLists(m_nCurGroup);
}

void CFolvexDlg::OnReverse() {
    // The swap goes into the controls first, because StoreCurrentPair reads them back before it
    // writes the pair.
    std::swap(m_settings.strSource, m_settings.strDestination);
    UpdateData(false);
    StoreCurrentPair();
}

void CFolvexDlg::ChooseFolderInto(std::string& strFolder) {
    const QString strChosen = ChooseFolder(this, QStringLiteral("Select destination folder"));
    if (strChosen.isEmpty()) {
        return;
    }
    strFolder = strChosen.toStdString();
    // The controls must show the new folder before StoreCurrentPair reads them, or the old text
    // would overwrite it.
    UpdateData(false);
    StoreCurrentPair();
}

void CFolvexDlg::OnSourceDir() {
    ChooseFolderInto(m_settings.strSource);
}

void CFolvexDlg::OnDestinationDir() {
    ChooseFolderInto(m_settings.strDestination);
}
