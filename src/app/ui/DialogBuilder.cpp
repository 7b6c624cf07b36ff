// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogBuilder.h"

#include <algorithm>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

namespace {

// The template's own accessible name wins; otherwise the visible text loses its '&' markers, so
// "&Cancel" gives "Cancel".
QString AccessibleNameOf(const CDialogItem& item) {
    if (item.szAccessibleName != nullptr) {
        return QString::fromUtf8(item.szAccessibleName);
    }
    return QString::fromUtf8(item.szText).remove(QLatin1Char('&'));
}

QLabel* MakeLabel(const CDialogItem& item, QWidget& parent) {
    auto* label = new QLabel(QString::fromUtf8(item.szText), &parent);
    // Value fields get plain text, so program-written text that looks like markup shows as
    // written. The Ignored width lets the label be cut off rather than grow.
    if (item.kind == ControlKind::Value) {
        // The program writes these; a long path must not widen the window.
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    label->setAlignment((item.style & kCentred) ? Qt::AlignCenter
                                                : Qt::AlignLeft | Qt::AlignVCenter);
    if (item.style & kBorder) {
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Sunken);
    }
    return label;
}

// Moves a date picker's calendar pop-up, as it opens, so that its right edge lines up with
// the picker's (Qt lines up the left edges), within the screen.
class RightAlignedPopup : public QObject {
public:
    // Parented to the picker, the filter is deleted with it.
    RightAlignedPopup(QDateEdit& picker, QWidget& popup) : QObject(&picker), m_picker(picker) {
        popup.installEventFilter(this);
    }

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::Show) {
            auto* pPopup = static_cast<QWidget*>(pWatched);
            // With the picker's right edge at global x 800 and a popup 300 wide, x is 500. If that
            // comes out at -100, it is raised to the screen's available left edge; only the left
            // side is clamped. The popup keeps the y that Qt gave it.
            const int nRight = m_picker.mapToGlobal(QPoint(m_picker.width(), 0)).x();
            int x = nRight - pPopup->width();
            if (const QScreen* pScreen = m_picker.screen()) {
                x = std::max(x, pScreen->availableGeometry().left());
            }
            pPopup->move(x, pPopup->y());
        }
        // The event goes on unchanged, so the popup still shows.
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    QDateEdit& m_picker;
};

QDateEdit* MakeDatePicker(const CDialogItem& item, QWidget& parent) {
    auto* picker = new QDateEdit(&parent);
    picker->setCalendarPopup(true);
    if (item.style & kRightAlignedCalendar) {
        // The pop-up exists once asked for, and lives as long as the picker.
        new RightAlignedPopup(*picker, *picker->calendarWidget()->window());
    }
    // Dates are shown in the user's locale, in its short format.
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    // A last-copy date of 0 shows as 1969-12-31 west of Greenwich.
    picker->setMinimumDate(QDate(1969, 12, 31));
    picker->setMaximumDate(QDate(2106, 2, 7));
    return picker;
}

QComboBox* MakeGroupBox(QWidget& parent) {
    auto* box = new QComboBox(&parent);
    box->setEditable(true);
    // Enter does not add the typed text as a new entry, and entries with equal names may stand
    // side by side.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setDuplicatesEnabled(true);
    box->setCompleter(nullptr);  // completion would change the text the user types
    // The text field renames the current entry. Qt would select the entry whose text
    // matches once editing ends, so a rename to another entry's name would switch to it.
    QObject::disconnect(box->lineEdit(), &QLineEdit::editingFinished, box, nullptr);
    return box;
}

// Each control is created with parent as its owner, so it is deleted with the dialog.
QWidget* MakeControl(const CDialogItem& item, QWidget& parent) {
    const QString strText = QString::fromUtf8(item.szText);
    switch (item.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton: {
            auto* button = new QPushButton(strText, &parent);
            button->setDefault(item.kind == ControlKind::DefaultPushButton);
            return button;
        }
        case ControlKind::Edit:
            return new QLineEdit(&parent);
        case ControlKind::Label:
        case ControlKind::Value:
            return MakeLabel(item, parent);
        case ControlKind::PercentBar:
            return MakePercentBar(parent);
        case ControlKind::CheckBox:
            return new QCheckBox(strText, &parent);
        case ControlKind::ListBox: {
            auto* list = new QListWidget(&parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setSortingEnabled(false);
            // Uniform item sizes let the list size its rows from one row instead of measuring
            // each.
            list->setUniformItemSizes(true);
            if (item.style & kModalFrameEdge) {
                list->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
            }
            return list;
        }
        case ControlKind::LogList:
            return MakeLogList(parent);
        case ControlKind::DatePicker:
            return MakeDatePicker(item, parent);
        case ControlKind::ComboBox:
            return MakeGroupBox(parent);
        case ControlKind::Icon: {
            auto* label = new QLabel(&parent);
            label->setPixmap(LoadAppIcon().pixmap(32, 32));
            return label;
        }
        case ControlKind::SpinBox:
            return new QSpinBox(&parent);
    }
    return nullptr;
}

// The closed height of a drop-down box: the template gives the height with the list open.
QRect ClosedComboGeometry(QWidget& box, QRect rect) {
    auto& combo = static_cast<QComboBox&>(box);
    const int nClosed = combo.sizeHint().height();
    const int nRow = combo.fontMetrics().height() + 2;
    // A template height of 100 px, a closed height of 24 and rows of 16+2 give (100-24)/18 = 4
    // visible items. Both max(1, …) calls keep at least one item and never divide by zero.
    combo.setMaxVisibleItems(std::max(1, (rect.height() - nClosed) / std::max(1, nRow)));
    return QRect(rect.x(), rect.y(), rect.width(), nClosed);
}

}  // namespace

// X units are quarters of the average character width and y units are eighths of the font height.
// With nBaseX 7 and nBaseY 16, x 40 becomes 70 px and y 16 becomes 32 px. Integer division
// truncates.
QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const {
    return QRect(x * nBaseX / 4, y * nBaseY / 8, cx * nBaseX / 4, cy * nBaseY / 8);
}

CDialogUnits DialogUnitsOf(const QWidget& dialog) {
    const QFontMetrics metrics(dialog.font());
    const int nAlphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average of the 52 letters, rounded.
    return CDialogUnits{(nAlphabet / 26 + 1) / 2, metrics.height()};
}

void BuildDialog(QWidget& dialog, const CDialogTemplate& dlgTemplate) {
    // The font is set before DialogUnitsOf, which measures the dialog's own font. Only the frame's
    // size is used, and it is fixed, so the window cannot be resized.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(dlgTemplate.nFontPoints);
    dialog.setFont(font);
    dialog.setWindowTitle(QString::fromUtf8(dlgTemplate.szCaption));
    const CDialogUnits units = DialogUnitsOf(dialog);
    const QRect frame =
        units.ToPixels(dlgTemplate.x, dlgTemplate.y, dlgTemplate.cx, dlgTemplate.cy);
    dialog.setFixedSize(frame.size());

    QWidget* pPrevious = nullptr;
    // Controls are made in template order, which also sets the tab order among kTabStop items.
    for (const CDialogItem& item : dlgTemplate.items) {
        QWidget* pControl = MakeControl(item, dialog);
        // FindControl finds controls by this property.
        pControl->setProperty(kControlIdProperty, item.nId);
        pControl->setAccessibleName(AccessibleNameOf(item));
        QRect rect = units.ToPixels(item.x, item.y, item.cx, item.cy);
        if (item.kind == ControlKind::ComboBox) {
            rect = ClosedComboGeometry(*pControl, rect);
        } else if (item.kind == ControlKind::Icon) {
            // An icon control takes its icon's size, whatever the font makes of the units.
            rect.setSize(pControl->sizeHint());
        }
        pControl->setGeometry(rect);
        if (item.style & kHidden) {
            pControl->hide();
        }
        // Each kTabStop control follows the previous one in the tab chain. Other controls that can
        // take focus get ClickFocus, so Tab skips them but a click still focuses them. Labels and
        // values are left as they are.
        if (item.style & kTabStop) {
            if (pPrevious != nullptr) {
                QWidget::setTabOrder(pPrevious, pControl);
            }
            pPrevious = pControl;
        } else if (pControl->focusPolicy() != Qt::NoFocus && item.kind != ControlKind::Label &&
                   item.kind != ControlKind::Value) {
            pControl->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

QWidget* FindControl(const QWidget& dialog, int nId) {
    // IDC_STATIC never picks out one control, so it gives nullptr.
    if (nId == IDC_STATIC) {
        return nullptr;
    }
    // Only direct children are searched, the level where BuildDialog puts controls. With duplicate
    // ids, the first child in Qt's child order wins.
    for (QWidget* pChild : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant id = pChild->property(kControlIdProperty);
        // Widgets without the property give an invalid QVariant and are skipped.
        if (id.isValid() && id.toInt() == nId) {
            return pChild;
        }
    }
    return nullptr;
}
