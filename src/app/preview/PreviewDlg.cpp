// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreviewDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "DisplayText.h"
#include "PlanTableModel.h"

QString TotalsText(const CPlanTotals& totals) {
    QString strText = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">");
    bool bAny = false;
    // Actions come in enum order, so errors and removals head the table; an action with no files
    // gets no row.
    for (size_t n = 0; n < kPlanActions; ++n) {
        if (totals.files[n] == 0) {
            continue;
        }
        bAny = true;
        const auto action = static_cast<PlanAction>(n);
        // Errors and removals are shown in red, as in the table's rows.
        const bool bAlarming = action == PlanAction::Error || action == PlanAction::Remove;
        const QString strStyle = bAlarming ? QStringLiteral(" style=\"color:red\"") : QString();
        // Each row holds the action's name, its file count and, for actions that copy or skip, its
        // bytes; removals, errors, warnings and moves leave the bytes cell empty.
        strText += QStringLiteral(
                       "<tr%1><td><b>%2</b></td><td align=\"right\">&nbsp;%3</td>"
                       "<td>&nbsp;%4</td></tr>")
                       .arg(strStyle, QString::fromLatin1(PlanActionName(action)),
                            QString::fromStdString(CountOf(totals.files[n], "file", "files")),
                            action == PlanAction::Remove || action == PlanAction::Error ||
                                    action == PlanAction::Warning || action == PlanAction::Move
                                ? QString()
                                : QString::fromStdString(
                                      FormatBytes(static_cast<double>(totals.bytes[n]))));
    }
    // When every count is zero the table holds just this one line.
    if (!bAny) {
        strText += QStringLiteral("<tr><td>Nothing to do: the source holds no files.</td></tr>");
    }
    return strText + QStringLiteral("</table>");
}

CPreviewDlg::CPreviewDlg(QWidget* pParent, const QString& strHeader,
                         const std::vector<std::string>& notes, std::vector<CPlanRow> rows,
                         const CPlanTotals& totals, bool bGroup)
    : QDialog(pParent) {
    // From top to bottom the window holds the header, the notes, the totals, a hint, the filter
    // row, the table and the buttons.
    setWindowTitle(bGroup ? tr("Preview group") : tr("Preview"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pHeader = new QLabel(strHeader, this);
    // The header can be selected with the mouse, so the folders can be copied out of it.
    pHeader->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pHeader->setWordWrap(true);
    pLayout->addWidget(pHeader);
    for (const std::string& strNote : notes) {
        pLayout->addWidget(new QLabel(QString::fromStdString(strNote), this));
    }
    auto* pTotals = new QLabel(TotalsText(totals), this);
    pTotals->setTextFormat(Qt::RichText);
    pLayout->addWidget(pTotals);
    pLayout->addWidget(new QLabel(
        tr("Nothing has been copied yet. Start plans again and carries out what it finds then."),
        this));

    auto* pFilterRow = new QHBoxLayout;
    m_cbAction = new QComboBox(this);
    // Item data is -1 for all actions and otherwise the action's enum value; only actions with
    // files are listed, so an item's position is not its action, and ApplyFilter reads the data
    // instead.
    m_cbAction->addItem(tr("All actions"), -1);
    for (size_t n = 0; n < kPlanActions; ++n) {
        if (totals.files[n] != 0) {
            m_cbAction->addItem(QString::fromLatin1(PlanActionName(static_cast<PlanAction>(n))),
                                static_cast<int>(n));
        }
    }
    m_edFilter = new QLineEdit(this);
    m_edFilter->setPlaceholderText(tr("Filter by path"));
    m_edFilter->setClearButtonEnabled(true);
    m_stShown = new QLabel(this);
    pFilterRow->addWidget(m_cbAction);
    pFilterRow->addWidget(m_edFilter, 1);
    pFilterRow->addWidget(m_stShown);
    pLayout->addLayout(pFilterRow);

    // The model takes the rows by move and is parented to the window, which deletes it.
    m_pModel = new CPlanTableModel(std::move(rows), bGroup, this);
    m_pTable = new QTableView(this);
    m_pTable->setModel(m_pModel);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setWordWrap(false);
    m_pTable->verticalHeader()->hide();
    // Rows of one height, told once: no row is measured, whatever their number.
    m_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The font's height plus 6 pixels of padding.
    m_pTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The indicator is set to what the model's constructor already sorted by (action, ascending)
    // before sorting is enabled, because enabling it sorts by the indicator's column at once.
    m_pTable->horizontalHeader()->setSortIndicatorShown(true);
    m_pTable->horizontalHeader()->setSortIndicator(CPlanTableModel::ActionColumn,
                                                   Qt::AscendingOrder);
    m_pTable->setSortingEnabled(true);
    const QFontMetrics metrics = fontMetrics();
    // Fixed widths are taken from sample texts and average character widths, so the wide table
    // needs no measuring of its cells.
    m_pTable->setColumnWidth(CPlanTableModel::ActionColumn,
                             metrics.horizontalAdvance(QStringLiteral("Replace, version kept__")));
    m_pTable->setColumnWidth(CPlanTableModel::PathColumn, metrics.averageCharWidth() * 34);
    m_pTable->setColumnWidth(CPlanTableModel::SizeColumn, metrics.averageCharWidth() * 14);
    for (const int nColumn : {CPlanTableModel::SourceTimeColumn, CPlanTableModel::DestTimeColumn}) {
        m_pTable->setColumnWidth(
            nColumn, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00__")));
    }
    // The last column, the reason, takes whatever width is left.
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    pLayout->addWidget(m_pTable, 1);

    auto* pButtons = new QDialogButtonBox(this);
    QPushButton* pStart = pButtons->addButton(tr("Start"), QDialogButtonBox::AcceptRole);
    QPushButton* pExclude = pButtons->addButton(tr("Exclude..."), QDialogButtonBox::ActionRole);
    pExclude->setToolTip(
        tr("Add the names of the chosen rows to the pair's exclude text, then "
           "preview again"));
    // Close has the reject role, so it emits rejected; Closed is 0, the same value QDialog::reject
    // gives.
    pButtons->addButton(QDialogButtonBox::Close);
    // Enter in the filter field filters: no button is pressed by it, least of all Start.
    for (QAbstractButton* pButton : pButtons->buttons()) {
        if (auto* pPush = qobject_cast<QPushButton*>(pButton)) {
            pPush->setAutoDefault(false);
            pPush->setDefault(false);
        }
    }
    pLayout->addWidget(pButtons);
    // exec then returns Start (1).
    connect(pStart, &QPushButton::clicked, this, [this] { done(Start); });
    connect(pExclude, &QPushButton::clicked, this, &CPreviewDlg::OnExclude);
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { done(Closed); });
    // A new action filters at once; text waits for Enter, so a million rows are not filtered again
    // at every key.
    connect(m_cbAction, &QComboBox::currentIndexChanged, this, &CPreviewDlg::ApplyFilter);
    connect(m_edFilter, &QLineEdit::returnPressed, this, &CPreviewDlg::ApplyFilter);
    // Clearing the field, also with its clear button, sends no returnPressed, so the empty text is
    // applied here.
    connect(m_edFilter, &QLineEdit::textChanged, this, [this](const QString& strText) {
        if (strText.isEmpty()) {
            ApplyFilter();
        }
    });
    // Before any filter the label gives only the count; after one it reads "x of y rows".
    m_stShown->setText(
        tr("%1 rows").arg(QString::fromStdString(FormatCount(m_pModel->rowCount()))));
    resize(metrics.averageCharWidth() * 150, metrics.height() * 40);
}

CPreviewDlg::~CPreviewDlg() = default;

void CPreviewDlg::keyPressEvent(QKeyEvent* pEvent) {
    // The filter field has filtered already (returnPressed) when its Enter comes here.
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        // Accepting the event keeps QDialog from pressing a default button or closing on Enter.
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void CPreviewDlg::ApplyFilter() {
    const int nAction = m_cbAction->currentData().toInt();
    // The clamp keeps the cast in the enum's range for -1; in that case the pointer passed is null
    // and action is never read. SetFilter reads the pointer only while it runs, so this local is
    // enough.
    const auto action = static_cast<PlanAction>(std::max(nAction, 0));
    m_pModel->SetFilter(nAction < 0 ? nullptr : &action, m_edFilter->text());
    m_stShown->setText(tr("%1 of %2 rows")
                           .arg(QString::fromStdString(FormatCount(m_pModel->rowCount())),
                                QString::fromStdString(FormatCount(m_pModel->RowCountAll()))));
}

// Only rows of the pair of the first row the selection lists are taken; each gives the part of its
// path after the last '/'.
void CPreviewDlg::OnExclude() {
    std::set<std::string> names;
    m_nExcludePair = 0;
    for (const QModelIndex& index : m_pTable->selectionModel()->selectedRows()) {
        const CPlanRow& row = m_pModel->RowAt(index.row());
        if (m_nExcludePair != 0 && row.nPair != m_nExcludePair) {
            continue;  // one pair at a time
        }
        m_nExcludePair = row.nPair;
        // With no '/' in the path, rfind gives npos, npos + 1 wraps to 0, and the whole path is
        // taken; "docs/a.txt" gives "a.txt".
        names.insert(row.strPath.substr(row.strPath.rfind('/') + 1));
    }
    // With nothing selected the window stays open and ExcludePair stays 0.
    if (names.empty()) {
        return;
    }
    // The set has removed duplicates and sorted the names; exec returns Exclude (2).
    m_excludeNames.assign(names.begin(), names.end());
    done(Exclude);
}
