// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogListBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "DialogBuilder.h"
#include "DisplayText.h"

namespace {

// Left margin in pixels; UpdateScrollRange counts it on both sides of the widest line.
constexpr int kTextLeft = 2;
// A tooltip line holds at most this many characters; longer log lines are broken after a
// "/" or a blank where they have one.
constexpr int kToolTipLineChars = 100;

// The log line as rich text, escaped, so that a name holding markup shows as written, and
// in lines of a readable width (Qt would wrap it far narrower).
QString ToolTipHtml(const QString& strLine) {
    // Cuts the line into pieces of up to 100 characters. A piece that does not reach the end is
    // cut after its last "/" or blank, but only if that lies at index 50 or later, so no piece is
    // shorter than half. For example, a 150-character line whose first 100 characters have their
    // last slash at index 79 gives pieces of 80 and 70.
    QStringList pieces;
    for (int nStart = 0; nStart < strLine.size();) {
        int nLength = std::min(kToolTipLineChars, static_cast<int>(strLine.size()) - nStart);
        if (nStart + nLength < strLine.size()) {
            const QStringView chunk = QStringView(strLine).mid(nStart, nLength);
            const int nBreak =
                static_cast<int>(std::max(chunk.lastIndexOf(u'/'), chunk.lastIndexOf(u' ')));
            if (nBreak >= kToolTipLineChars / 2) {
                nLength = nBreak + 1;
            }
        }
        pieces << strLine.mid(nStart, nLength).toHtmlEscaped();
        nStart += nLength;
    }
    // white-space:pre keeps runs of blanks as written, so the <br> tags are the only line breaks.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(pieces.join("<br>"));
}

}  // namespace

CLogListBox::CLogListBox(QWidget* pParent)
    : QAbstractScrollArea(pParent), m_repaint(this, [this] { ApplyPendingRepaint(); }) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With the vertical bar always shown, the viewport width does not change when the lines first
    // outgrow the height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);

    // One action serves both the copy shortcut, while the box or a child has focus, and the
    // context menu, which ActionsContextMenu builds from the widget's actions.
    auto* pCopy = new QAction(tr("Copy log"), this);
    pCopy->setShortcut(QKeySequence::Copy);
    pCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(pCopy, &QAction::triggered, this, &CLogListBox::CopyAllToClipboard);
    addAction(pCopy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void CLogListBox::InsertString(int nIndex, const std::string& strLine) {
    // Stored as shown: a file name with a line break must not look like a second line.
    m_store.Insert(nIndex, EscapeControlCharacters(strLine));
    // Only an insert at index 0 counts toward m_nAddedAtTop, the rows by which the next repaint
    // shifts the view.
    RequestRepaint(nIndex == 0);
}

void CLogListBox::InsertString(int nIndex, const QString& strLine) {
    InsertString(nIndex, strLine.toStdString());
}

// Zeroes the measured width and the rows added at the top, so a repaint that is still pending does
// not move the cleared view.
void CLogListBox::ResetContent() {
    m_store.Clear();
    m_nAddedAtTop = 0;
    m_nContentWidth = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollRange();
    viewport()->update();
}

int CLogListBox::GetCount() const {
    return static_cast<int>(m_store.Count());
}

QString CLogListBox::GetText(int nIndex) const {
    if (nIndex < 0) {
        return QString();
    }
    return QString::fromStdString(m_store.At(static_cast<size_t>(nIndex)));
}

QString CLogListBox::AllText() const {
    QStringList lines;
    // One Slice under one lock gives a consistent snapshot even while the worker keeps inserting.
    for (const std::string& strLine : m_store.Slice(0, m_store.Count())) {
        lines << QString::fromStdString(strLine);
    }
    return lines.join(QLatin1Char('\n'));
}

void CLogListBox::CopyAllToClipboard() const {
    QApplication::clipboard()->setText(AllText());
}

void CLogListBox::RequestRepaint(bool bAtTop) {
    if (bAtTop) {
        ++m_nAddedAtTop;
    }
    m_repaint.Request();
}

void CLogListBox::ApplyPendingRepaint() {
    // Taking and zeroing the count in one exchange means a line added at the top during this
    // repaint counts toward the next one.
    const int nAddedAtTop = m_nAddedAtTop.exchange(0);
    std::string strLongest;
    // Only a changed longest line is measured, never the whole store, and the content width only
    // grows here.
    if (m_store.LongestLineSince(m_nLongestSeen, strLongest)) {
        WidenContent(fontMetrics().horizontalAdvance(QString::fromStdString(strLongest)));
    }
    QScrollBar* pBar = verticalScrollBar();
    const int nTop = pBar->value();
    UpdateScrollRange();
    // A view at the top row stays there, so new lines at the top come into sight. Otherwise it
    // moves down by the rows inserted above it: a view at row 10 with 3 lines added at the top
    // goes to row 13 and still shows the same lines.
    if (nTop > 0) {
        pBar->setValue(nTop + nAddedAtTop);
    }
    viewport()->update();
}

int CLogListBox::RowHeight() const {
    return std::max(1, fontMetrics().height());
}

void CLogListBox::WidenContent(int nLineWidth) {
    m_nContentWidth = std::max(m_nContentWidth, nLineWidth);
}

void CLogListBox::UpdateScrollRange() {
    // The last page fills the viewport: 250 lines with 20 whole rows visible give a range of 0 to
    // 230.
    const int nVisible = viewport()->height() / RowHeight();
    const int nCount = GetCount();
    QScrollBar* pBar = verticalScrollBar();
    pBar->setRange(0, std::max(0, nCount - nVisible));
    pBar->setPageStep(std::max(1, nVisible));
    pBar->setSingleStep(1);

    const int nWidth = viewport()->width();
    QScrollBar* pSideways = horizontalScrollBar();
    // Content plus both margins, less the viewport width: a widest line of 900 pixels in a
    // 600-pixel viewport can scroll 304 pixels.
    pSideways->setRange(0, std::max(0, kTextLeft * 2 + m_nContentWidth - nWidth));
    pSideways->setPageStep(std::max(1, nWidth));
    pSideways->setSingleStep(std::max(1, fontMetrics().averageCharWidth() * 4));
}

void CLogListBox::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollRange();
}

bool CLogListBox::viewportEvent(QEvent* pEvent) {
    if (pEvent->type() == QEvent::ToolTip) {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        ShowLineToolTip(pHelp->pos(), pHelp->globalPos());
        // Consumed here, so the base class does not handle the tooltip itself.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(pEvent);
}

void CLogListBox::ShowLineToolTip(const QPoint& pos, const QPoint& globalPos) {
    const int nRow = RowHeight();
    const int nLine = verticalScrollBar()->value() + pos.y() / nRow;
    if (pos.y() < 0 || nLine >= GetCount()) {
        QToolTip::hideText();
        return;
    }
    // The rectangle is the row snapped to the row grid, so the tooltip hides once the pointer
    // leaves that row.
    const QRect rowRect(0, pos.y() / nRow * nRow, viewport()->width(), nRow);
    QToolTip::showText(globalPos, ToolTipHtml(GetText(nLine)), viewport(), rowRect);
}

void CLogListBox::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int nRow = RowHeight();
    const int nFirst = verticalScrollBar()->value();
    // One row more than fits whole, for the partly shown row at the bottom.
    const int nRows = viewport()->height() / nRow + 1;
    const std::vector<std::string> lines =
        m_store.Slice(static_cast<size_t>(nFirst), static_cast<size_t>(nRows));
    painter.setPen(palette().color(QPalette::Text));
    const int nLeft = kTextLeft - horizontalScrollBar()->value();
    const int nWidestBefore = m_nContentWidth;
    int y = 0;
    for (const std::string& strLine : lines) {
        const QString strText = QString::fromStdString(strLine);
        const int nWidth = fontMetrics().horizontalAdvance(strText);
        // The store's longest line has the most characters, not always the most pixels:
        // a line measured here may be wider still.
        WidenContent(nWidth);
        // The rectangle is at least as wide as the viewport, so a short line still fills the row's
        // clip area.
        painter.drawText(QRect(nLeft, y, std::max(nWidth, viewport()->width()) + 1, nRow),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, strText);
        y += nRow;
    }
    if (m_nContentWidth > nWidestBefore) {
        // Not while painting: a new range may show the scroll bar and resize the viewport.
        QMetaObject::invokeMethod(this, &CLogListBox::UpdateScrollRange, Qt::QueuedConnection);
    }
}

// The box is handed to parent as its Qt child, which owns and deletes it.
QWidget* MakeLogList(QWidget& parent) {
    return new CLogListBox(&parent);
}
