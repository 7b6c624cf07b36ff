// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's table over a plan's rows, a million of them too: no widget per row, the
// rows sorted and filtered as indices into them, each cell's text made only when shown.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "PlanRows.h"

class CPlanTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ActionColumn,
        PathColumn,
        SizeColumn,
        SourceTimeColumn,
        DestTimeColumn,
        ReasonColumn,
        kColumns
    };

    // bGroup: the rows come from several pairs, whose number the path column shows.
    CPlanTableModel(std::vector<CPlanRow> rows, bool bGroup, QObject* pParent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;
    QVariant headerData(int nSection, Qt::Orientation orientation, int nRole) const override;
    void sort(int nColumn, Qt::SortOrder order) override;

    // Only the rows of one action (none: all) whose path holds the text, letter case aside.
    void SetFilter(const PlanAction* pAction, const QString& strText);
    const CPlanRow& RowAt(int nShown) const { return m_rows[m_shown[static_cast<size_t>(nShown)]]; }
    size_t RowCountAll() const { return m_rows.size(); }

private:
    void Order();

    std::vector<CPlanRow> m_rows;
    std::vector<uint32_t> m_shown;  // indices into m_rows, in the order shown
    bool m_bGroup;
    int m_nSortColumn = ActionColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
