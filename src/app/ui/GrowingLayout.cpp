// SPDX-License-Identifier: GPL-3.0-or-later
#include "GrowingLayout.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "DialogBuilder.h"

namespace {

// Whether a wide control's right edge lines up with a growing control's, as the group box
// and the info text line up with the pair list: it then grows with it. A narrow control at
// the right edge does not.
bool EndsWith(const QRect& control, const QRect& growing, int nTolerance) {
    return std::abs(control.right() - growing.right()) <= nTolerance &&
           control.left() < growing.center().x();
}

// Lines that the lower growing control keeps, however small the screen.
constexpr int kLeastLines = 3;

}  // namespace

CGrowingLayout::CGrowingLayout(QWidget& dialog, int nUpperGrowingId, int nLowerGrowingId)
    : QObject(&dialog),
      m_dialog(dialog),
      m_baseSize(dialog.size()),
      m_pVertical(new QScrollBar(Qt::Vertical, &dialog)),
      m_pHorizontal(new QScrollBar(Qt::Horizontal, &dialog)) {
    const QRect upper = FindControl(dialog, nUpperGrowingId)->geometry();
    QWidget* pLower = FindControl(dialog, nLowerGrowingId);
    const QRect lower = pLower->geometry();
    const int nOneUnit = std::max(1, DialogUnitsOf(dialog).nBaseX / 4);
    for (QWidget* pControl : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant id = pControl->property(kControlIdProperty);
        if (!id.isValid()) {
            continue;
        }
        const QRect base = pControl->geometry();
        Placement placement{pControl, base, Horizontal::Left, Vertical::Top};
        if (id.toInt() == nUpperGrowingId || id.toInt() == nLowerGrowingId) {
            placement.horizontal = Horizontal::Grow;
            placement.vertical =
                id.toInt() == nUpperGrowingId ? Vertical::GrowUpper : Vertical::GrowLower;
        } else {
            const int nRightGap = m_baseSize.width() - (base.x() + base.width());
            if (EndsWith(base, upper, nOneUnit) || EndsWith(base, lower, nOneUnit)) {
                placement.horizontal = Horizontal::Grow;
            } else if (nRightGap < base.x()) {
                placement.horizontal = Horizontal::Right;
            }
            // By the middle, as the template's frames may overlap by a unit.
            const int nMiddle = base.y() + base.height() / 2;
            if (nMiddle >= lower.y()) {
                placement.vertical = Vertical::WithWindowBottom;
            } else if (nMiddle >= upper.y() + upper.height()) {
                placement.vertical = Vertical::WithUpperBottom;
            }
        }
        m_placements.push_back(placement);
    }
    // Only the lower control gives up height: the buttons beside the upper one keep their
    // places from the top.
    const int nLeast = kLeastLines * pLower->fontMetrics().lineSpacing() +
                       pLower->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    m_nLowerRoom = std::max(0, lower.height() - nLeast);
    for (QScrollBar* pBar : {m_pVertical, m_pHorizontal}) {
        pBar->hide();
        pBar->setFocusPolicy(Qt::NoFocus);
        connect(pBar, &QScrollBar::valueChanged, this, &CGrowingLayout::Apply);
    }
    dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FitToScreen();
    dialog.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* pNow) { ShowFocusedControl(pNow); });
}

QSize CGrowingLayout::ContentMinimum() const {
    return {m_baseSize.width(), m_baseSize.height() - m_nLowerRoom};
}

bool CGrowingLayout::eventFilter(QObject* pWatched, QEvent* pEvent) {
    switch (pEvent->type()) {
        case QEvent::Resize:
            Apply();
            break;
        case QEvent::Show:
            // The screen is known now, and follows the window from here.
            if (QWindow* pWindow = m_dialog.windowHandle()) {
                connect(pWindow, &QWindow::screenChanged, this, &CGrowingLayout::FitToScreen,
                        Qt::UniqueConnection);
            }
            FitToScreen();
            break;
        case QEvent::Move:
        case QEvent::WindowActivate:
            // The window manager's frame is known once it has framed and placed the window.
            FitToScreen();
            break;
        case QEvent::Wheel:
            // The wheel over the window's background scrolls it, when it scrolls at all.
            if (m_pVertical->isVisible()) {
                QApplication::sendEvent(m_pVertical, pEvent);
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(pWatched, pEvent);
}

void CGrowingLayout::FitToScreen() {
    const QScreen* pScreen = m_dialog.screen();
    if (pScreen == nullptr) {
        return;
    }
    // Asked of the window itself: the widget keeps an answer from before the window manager
    // framed the window.
    const QWindow* pWindow = m_dialog.windowHandle();
    const QMargins margins = pWindow != nullptr ? pWindow->frameMargins() : QMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize available = (pScreen->availableGeometry().size() - frame).expandedTo({1, 1});
    const QSize smallest = m_baseSize.boundedTo(available);
    if (m_dialog.minimumSize() != smallest) {
        m_dialog.setMinimumSize(smallest);
    }
    if (m_dialog.width() > available.width() || m_dialog.height() > available.height()) {
        m_dialog.resize(m_dialog.size().boundedTo(available));
    }
}

void CGrowingLayout::Apply() {
    const QSize content = ContentMinimum();
    const QSize size = m_dialog.size();
    // A scroll bar takes room from the other direction, which may then need one too.
    const int nBar = m_dialog.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool bVertical = size.height() < content.height();
    bool bHorizontal = size.width() < content.width();
    bHorizontal = bHorizontal || (bVertical && size.width() - nBar < content.width());
    bVertical = bVertical || (bHorizontal && size.height() - nBar < content.height());
    const QSize visible(size.width() - (bVertical ? nBar : 0),
                        size.height() - (bHorizontal ? nBar : 0));
    const QSize laidOut = visible.expandedTo(content);
    const auto setBar = [](QScrollBar* pBar, bool bShown, int nExcess, int nPage, QRect place) {
        const QSignalBlocker block(pBar);
        pBar->setRange(0, bShown ? nExcess : 0);
        pBar->setPageStep(nPage);
        pBar->setSingleStep(std::max(1, nPage / 20));
        pBar->setGeometry(place);
        pBar->setVisible(bShown);
        pBar->raise();
    };
    setBar(m_pVertical, bVertical, laidOut.height() - visible.height(), visible.height(),
           QRect(visible.width(), 0, nBar, visible.height()));
    setBar(m_pHorizontal, bHorizontal, laidOut.width() - visible.width(), visible.width(),
           QRect(0, visible.height(), visible.width(), nBar));
    const QPoint scrolled(-m_pHorizontal->value(), -m_pVertical->value());

    const int nExtraWidth = laidOut.width() - m_baseSize.width();
    const int nExtraHeight = laidOut.height() - m_baseSize.height();
    // Growing, the two share the height; shrinking, the lower one gives it up.
    const int nUpperShare = nExtraHeight > 0 ? nExtraHeight / 2 : 0;
    for (const Placement& placement : m_placements) {
        QRect rect = placement.base;
        switch (placement.horizontal) {
            case Horizontal::Left:
                break;
            case Horizontal::Right:
                rect.translate(nExtraWidth, 0);
                break;
            case Horizontal::Grow:
                rect.setWidth(rect.width() + nExtraWidth);
                break;
        }
        switch (placement.vertical) {
            case Vertical::Top:
                break;
            case Vertical::WithUpperBottom:
                rect.translate(0, nUpperShare);
                break;
            case Vertical::WithWindowBottom:
                rect.translate(0, nExtraHeight);
                break;
            case Vertical::GrowUpper:
                rect.setHeight(rect.height() + nUpperShare);
                break;
            case Vertical::GrowLower:
                rect.translate(0, nUpperShare);
                rect.setHeight(rect.height() + nExtraHeight - nUpperShare);
                break;
        }
        placement.pControl->setGeometry(rect.translated(scrolled));
    }
}

void CGrowingLayout::ShowFocusedControl(QWidget* pFocused) {
    // The control itself, or the control that holds the focused part (a box's text field).
    while (pFocused != nullptr && pFocused->parentWidget() != &m_dialog) {
        pFocused = pFocused->parentWidget();
    }
    if (pFocused == nullptr || !pFocused->property(kControlIdProperty).isValid()) {
        return;
    }
    const QRect shown = pFocused->geometry();
    const auto reveal = [](QScrollBar* pBar, int nStart, int nEnd, int nVisible) {
        if (!pBar->isVisible()) {
            return;
        }
        if (nStart < 0) {
            pBar->setValue(pBar->value() + nStart);
        } else if (nEnd > nVisible) {
            pBar->setValue(pBar->value() + std::min(nStart, nEnd - nVisible));
        }
    };
    reveal(m_pVertical, shown.top(), shown.bottom() + 1, m_pVertical->height());
    reveal(m_pHorizontal, shown.left(), shown.right() + 1, m_pHorizontal->width());
}
