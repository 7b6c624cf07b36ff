// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when the group list file may have changed on disk while the window is open.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <string>

class CListFileWatch : public QObject {
    Q_OBJECT
public:
    // Watches the file (the one a link leads to) and its folder: a writer that replaces the
    // file atomically renames another file over it, which ends a watch on the file alone.
    explicit CListFileWatch(const std::string& strListPath, QObject* pParent = nullptr);

    // The window could not look now (a run or a question is up): Changed comes again later.
    void AskAgainLater();

signals:
    // Once after a burst of changes has calmed down.
    void Changed();

private:
    void OnChange();

    QString m_strFile;
    QFileSystemWatcher m_watcher;
    QTimer m_calm;
};
