// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpViewer.h"

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "resources.h"

namespace {

// One viewer at a time: the QPointer sits in a function-local static and turns null once the
// dialog is deleted, as WA_DeleteOnClose does on closing, so the next ShowHelpViewer builds it
// anew.
QPointer<QDialog>& OpenViewer() {
    static QPointer<QDialog> viewer;
    return viewer;
}

}  // namespace

void ShowHelpViewer(QWidget* pOwner) {
    QPointer<QDialog>& viewer = OpenViewer();
    if (viewer == nullptr) {
        // Owned by the main window, so it takes input while the main window is modal.
        viewer = new QDialog(pOwner, Qt::Window);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("Folvex help"));
        auto* pLayout = new QVBoxLayout(viewer);
        auto* pBrowser = new QTextBrowser(viewer);
        pBrowser->setHtml(LoadHelpPage());
        pLayout->addWidget(pBrowser);
        viewer->resize(520, 480);
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void QuitHelpViewer() {
    if (OpenViewer() != nullptr) {
        // Deleting the dialog also clears the QPointer, so IsHelpViewerOpen reports false
        // afterwards.
        delete OpenViewer().data();
    }
}

bool IsHelpViewerOpen() {
    return OpenViewer() != nullptr && OpenViewer()->isVisible();
}
