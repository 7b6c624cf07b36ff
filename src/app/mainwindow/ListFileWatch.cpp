// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListFileWatch.h"

#include <QFileInfo>

#include "GroupListLocation.h"
#include "LocalServices.h"

namespace {

// Long enough for a writer's temporary file and rename to be one change, short enough that
// the window follows an import at once.
constexpr int kCalmMs = 250;
constexpr int kBusyRetryMs = 1000;

}  // namespace

CListFileWatch::CListFileWatch(const std::string& strListPath, QObject* pParent)
    : QObject(pParent), m_strFile(QString::fromStdString(ListFileTarget(strListPath))) {
    m_calm.setSingleShot(true);
    connect(&m_calm, &QTimer::timeout, this, &CListFileWatch::Changed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CListFileWatch::OnChange);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CListFileWatch::OnChange);
    const QString strFolder = QFileInfo(m_strFile).absolutePath();
    if (QFileInfo(strFolder).isDir()) {
        m_watcher.addPath(strFolder);
    }
    if (QFileInfo(m_strFile).isFile()) {
        m_watcher.addPath(m_strFile);
    }
}

void CListFileWatch::OnChange() {
    // A file renamed over the watched one ends its watch: the new one is watched again.
    if (!m_watcher.files().contains(m_strFile) && QFileInfo(m_strFile).isFile()) {
        m_watcher.addPath(m_strFile);
    }
    m_calm.start(kCalmMs);
}

void CListFileWatch::AskAgainLater() {
    m_calm.start(kBusyRetryMs);
}
