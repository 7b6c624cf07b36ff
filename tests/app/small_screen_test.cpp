// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a screen smaller than its template: at a scale factor of 2 on a
// 1280x900 screen it opens within the screen's available area with every control whole (the
// log gives up height), and a window smaller still scrolls to the control with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>

#include "AppTestSupport.h"
#include "DialogBuilder.h"
#include "FolvexDlg.h"
#include "SettingsFile.h"

namespace {

QList<QWidget*> Controls(const QWidget& dlg) {
    QList<QWidget*> controls;
    for (QWidget* pChild : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (pChild->property(kControlIdProperty).isValid() && pChild->isVisible()) {
            controls << pChild;
        }
    }
    return controls;
}

TEST(SmallScreenTest, WindowFitsTheScreenWithEveryControlWhole) {
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    ASSERT_EQ(available, QSize(640, 450));  // 1280x900 at a scale factor of 2
    CSyncGroupList list;
    CFolvexDlg dlg(list);
    ShowActive(dlg);
    EXPECT_TRUE(QSize(available).expandedTo(dlg.minimumSize()) == available)
        << dlg.minimumWidth() << "x" << dlg.minimumHeight();
    EXPECT_TRUE(QRect(QPoint(), available).contains(QRect(QPoint(), dlg.size())));
    for (QWidget* pControl : Controls(dlg)) {
        EXPECT_TRUE(dlg.rect().contains(pControl->geometry()))
            << pControl->accessibleName().toStdString();
    }
    // The log keeps a few lines.
    EXPECT_GE(FindControl(dlg, IDC_LOG)->height(), 3 * dlg.fontMetrics().lineSpacing());
}

TEST(SmallScreenTest, SmallerWindowScrollsToTheFocusedControl) {
    CSyncGroupList list;
    CFolvexDlg dlg(list);
    ShowActive(dlg);
    dlg.setMinimumSize(1, 1);
    dlg.resize(300, 200);
    const QList<QScrollBar*> bars = dlg.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 2);
    int nVisibleHeight = dlg.height();
    for (QScrollBar* pBar : bars) {
        EXPECT_TRUE(pBar->isVisible());
        if (pBar->orientation() == Qt::Horizontal) {
            nVisibleHeight = pBar->y();
        }
    }
    for (int nId : {IDC_EXCLUDE, IDC_GROUPS, IDC_START}) {
        QWidget* pControl = FindControl(dlg, nId);
        GiveFocus(*pControl);
        const QRect shown = pControl->geometry();
        EXPECT_GE(shown.top(), 0) << nId;
        EXPECT_LT(shown.bottom(), nVisibleHeight) << nId;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // A 1280x900 screen on the offscreen platform, as a scale factor of 2 shows it.
    const QTemporaryDir folder;
    const QString strConfig = folder.filePath(QStringLiteral("screen.json"));
    QFile config(strConfig);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280,
                        "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") < 0) {
        return 1;
    }
    config.close();
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + strConfig).toLocal8Bit().constData(), 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    QApplication app(argc, argv);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    UseSettingsFile(folder.filePath(QStringLiteral("Folvex.conf")).toStdString());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
