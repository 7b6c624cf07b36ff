// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a window built from a dialog template grow beyond the template's size, which stays
// its smallest where the screen allows it. Two controls, one above the other, share the extra
// height and take the extra width. Controls between them move down with the upper one's
// bottom edge, controls below the lower one's top edge move with the window's bottom. A
// control whose right edge lines up with a growing control's grows in width with it; every
// other control keeps its distance to the nearer of the left and right edges.
//
// On a screen smaller than the template (a large scale factor on a small screen) the window's
// smallest size is the screen's available area: the lower growing control gives up height
// down to a few lines, and what still does not fit scrolls, by scroll bars at the window's
// edges, the mouse wheel and the keyboard focus.
#pragma once

#include <QObject>
#include <QRect>
#include <vector>

class QScrollBar;
class QWidget;

class CGrowingLayout : public QObject {
    Q_OBJECT
public:
    // Call once the controls are built at the template's size.
    CGrowingLayout(QWidget& dialog, int nUpperGrowingId, int nLowerGrowingId);

    // The smallest size at which every control shows whole, without scrolling.
    QSize ContentMinimum() const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    enum class Horizontal { Left, Right, Grow };
    enum class Vertical { Top, WithUpperBottom, WithWindowBottom, GrowUpper, GrowLower };

    struct Placement {
        QWidget* pControl;
        QRect base;
        Horizontal horizontal;
        Vertical vertical;
    };

    void Apply();
    // The window's smallest size: the template's, within the screen's available area less the
    // window frame; a larger window is made to fit.
    void FitToScreen();
    // Scrolls so that the control with the keyboard focus shows.
    void ShowFocusedControl(QWidget* pFocused);

    QWidget& m_dialog;
    QSize m_baseSize;
    int m_nLowerRoom = 0;  // the height the lower growing control can give up
    std::vector<Placement> m_placements;
    QScrollBar* m_pVertical;
    QScrollBar* m_pHorizontal;
};
