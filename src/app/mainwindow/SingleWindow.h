// SPDX-License-Identifier: GPL-3.0-or-later
// One window per group list: a second start of the window for the same list brings the first
// window to the front and ends, so that two windows never save over each other's edits.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <memory>
#include <string>

#include "UserFiles.h"

class QWidget;

class CSingleWindow : public QObject {
    Q_OBJECT
public:
    explicit CSingleWindow(const std::string& strListPath, QObject* pParent = nullptr);

    // True when no other window has the list: this one then answers later starts, for as long
    // as it lives. A window that cannot set up the guard (no private folder for it) starts
    // as before.
    bool Claim();
    // For a later start: asks the list's window to come to the front; true when it answered.
    bool HandOver() const;

    // The lock file and the socket of a list's window, without their endings (".lock",
    // ".socket"): named by a hash of the list's resolved path, so that every spelling of one
    // file meets, in the user's private runtime folder. Empty when there is no such folder.
    static std::string InstancePath(const std::string& strListPath);

signals:
    // A later start asked for the window.
    void ActivationRequested();

private:
    void OnConnection();

    std::string m_strInstancePath;
    std::unique_ptr<IHeldLock> m_lock;
    QLocalServer m_server;
};

// Brings the main window (out of its minimized state) and any window above it to the front.
void BringToFront(QWidget* pMainWindow);
