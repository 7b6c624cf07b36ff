// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlanTableModel.h"

#include <QBrush>
#include <QDateTime>
#include <algorithm>
#include <cctype>
#include <string>

#include "DisplayText.h"

namespace {

// A time of 0 stands for no time and gives an empty cell; any other value is read as seconds since
// the epoch and shown in local time.
QString TimeText(int64_t nTime) {
    return nTime == 0 ? QString()
                      : QDateTime::fromSecsSinceEpoch(nTime).toString(
                            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Case-blind substring test in which only strText is lowered, character by character, so
// strFoldedPart must already be lower case, as SetFilter makes it; bytes outside ASCII compare as
// they are.
bool HoldsFolded(const std::string& strText, const std::string& strFoldedPart) {
    return std::search(strText.begin(), strText.end(), strFoldedPart.begin(), strFoldedPart.end(),
                       [](char a, char b) {
                           // The cast keeps std::tolower away from negative char values, which it
                           // is not defined for.
                           return std::tolower(static_cast<unsigned char>(a)) == b;
                       }) != strText.end();
}

}  // namespace

CPlanTableModel::CPlanTableModel(std::vector<CPlanRow> rows, bool bGroup, QObject* pParent)
    : QAbstractTableModel(pParent), m_rows(std::move(rows)), m_bGroup(bGroup) {
    // No action and no text: m_shown starts with every row index, put in the default order
    // (action, ascending).
    SetFilter(nullptr, QString());
}

int CPlanTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children, and the count is that of the filtered rows, not of all
    // rows.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CPlanTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant CPlanTableModel::data(const QModelIndex& index, int nRole) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= m_shown.size()) {
        return {};
    }
    // index.row() counts shown rows; RowAt maps it through m_shown to the row in m_rows.
    const CPlanRow& row = RowAt(index.row());
    if (nRole == Qt::ForegroundRole) {
        const bool bAlarming = row.action == PlanAction::Error || row.action == PlanAction::Remove;
        return bAlarming ? QVariant(QBrush(Qt::red)) : QVariant();
    }
    if (nRole == Qt::TextAlignmentRole && index.column() == SizeColumn) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Tooltips get the same text as the cell, so a cut-off path can still be read whole.
    if (nRole != Qt::DisplayRole && nRole != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
        case ActionColumn:
            return QString::fromLatin1(PlanActionName(row.action));
        case PathColumn:
            // In a group preview the path starts with the pair's number, for example "2:
            // docs/a.txt".
            return (m_bGroup ? QStringLiteral("%1: ").arg(row.nPair) : QString()) +
                   QString::fromStdString(row.strPath);
        case SizeColumn:
            // The size stays blank where it has no meaning for the row: errors, removals,
            // warnings, folders moved whole, and skips without a source time.
            return row.action == PlanAction::Error || row.action == PlanAction::Remove ||
                           row.action == PlanAction::Warning || row.bFolder ||
                           (row.action == PlanAction::Skip && row.timeSource == 0)
                       ? QVariant()
                       : QVariant(QString::fromStdString(FormatCount(row.nSize)));
        case SourceTimeColumn:
            return TimeText(row.timeSource);
        case DestTimeColumn:
            return TimeText(row.timeDestination);
        case ReasonColumn:
            return QString::fromStdString(row.strReason);
        default:
            return {};
    }
}

QVariant CPlanTableModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const {
    if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(nSection, orientation, nRole);
    }
    // The headers must stay in the order of the Column enum, which indexes them.
    static const char* const kHeaders[kColumns] = {
        "Action", "Path", "Size", "Source time", "Destination time", "Reason"};
    return nSection >= 0 && nSection < kColumns ? QString::fromLatin1(kHeaders[nSection])
                                                : QVariant();
}

void CPlanTableModel::sort(int nColumn, Qt::SortOrder order) {
    // Column and order are kept so that a later SetFilter sorts its new rows the same way.
    m_nSortColumn = nColumn;
    m_sortOrder = order;
    beginResetModel();
    Order();
    endResetModel();
}

// The shown rows in the chosen order; rows that compare equal stay in walk order.
void CPlanTableModel::Order() {
    const auto key = [this](uint32_t n) -> const CPlanRow& { return m_rows[n]; };
    // Compares two indices into m_rows by the chosen column; ActionColumn and any unknown column
    // order by the enum's value, which puts errors first.
    const auto less = [&](uint32_t a, uint32_t b) {
        const CPlanRow& x = key(a);
        const CPlanRow& y = key(b);
        switch (m_nSortColumn) {
            case PathColumn:
                // Pair number first, then the path, compared byte by byte.
                return x.nPair != y.nPair ? x.nPair < y.nPair : x.strPath < y.strPath;
            case SizeColumn:
                return x.nSize < y.nSize;
            case SourceTimeColumn:
                return x.timeSource < y.timeSource;
            case DestTimeColumn:
                return x.timeDestination < y.timeDestination;
            case ReasonColumn:
                return x.strReason < y.strReason;
            default:
                return x.action < y.action;
        }
    };
    if (m_sortOrder == Qt::AscendingOrder) {
        std::stable_sort(m_shown.begin(), m_shown.end(), less);
    } else {
        // Descending swaps the arguments rather than reversing the result, so rows that compare
        // equal keep their walk order in both directions.
        std::stable_sort(m_shown.begin(), m_shown.end(),
                         [&](uint32_t a, uint32_t b) { return less(b, a); });
    }
}

void CPlanTableModel::SetFilter(const PlanAction* pAction, const QString& strText) {
    // The filter text is lowered byte by byte in its UTF-8 form, which matches how HoldsFolded
    // lowers the paths.
    std::string strFolded = strText.toStdString();
    std::transform(strFolded.begin(), strFolded.end(), strFolded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    beginResetModel();
    m_shown.clear();
    // Rows are taken in walk order, so Order only has to break that order where the column
    // differs.
    for (uint32_t n = 0; n < m_rows.size(); ++n) {
        const CPlanRow& row = m_rows[n];
        if ((pAction == nullptr || row.action == *pAction) &&
            (strFolded.empty() || HoldsFolded(row.strPath, strFolded))) {
            m_shown.push_back(n);
        }
    }
    // The current sort is applied again, inside the same reset.
    Order();
    endResetModel();
}
