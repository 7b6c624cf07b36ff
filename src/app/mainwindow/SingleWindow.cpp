// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include "GroupListLocation.h"
#include "LocalServices.h"

namespace {

constexpr const char* kRaise = "raise\n";
constexpr const char* kRaised = "raised\n";

}  // namespace

std::string CSingleWindow::InstancePath(const std::string& strListPath) {
    const std::string strFolder = LocalUserFiles().PrivateRuntimeFolder();
    if (strFolder.empty()) {
        return {};
    }
    // A hash: any path gives a short name that is safe as a file name.
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromStdString(LocalUserFiles().ResolvedPath(ListFileTarget(strListPath))),
        QCryptographicHash::Sha256);
    return strFolder + "/folvex-" + hash.toHex().left(32).toStdString();
}

CSingleWindow::CSingleWindow(const std::string& strListPath, QObject* pParent)
    : QObject(pParent), m_strInstancePath(InstancePath(strListPath)) {
    connect(&m_server, &QLocalServer::newConnection, this, &CSingleWindow::OnConnection);
}

bool CSingleWindow::Claim() {
    if (m_strInstancePath.empty()) {
        return true;
    }
    // The lock says who serves the list; the system lets it go when its holder ends, however.
    bool bHeld = false;
    m_lock = LocalUserFiles().TryLockFile(m_strInstancePath + ".lock", bHeld);
    if (m_lock == nullptr) {
        return !bHeld;  // without a lock file, every window serves itself
    }
    // A socket that is still there belongs to a window that was killed: nobody serves it.
    const QString strSocket = QString::fromStdString(m_strInstancePath + ".socket");
    QLocalServer::removeServer(strSocket);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(strSocket);
    return true;
}

bool CSingleWindow::HandOver() const {
    const QString strSocket = QString::fromStdString(m_strInstancePath + ".socket");
    // The first window takes the lock a moment before it listens.
    for (int nTry = 0; nTry < 50; ++nTry) {
        QLocalSocket socket;
        socket.connectToServer(strSocket);
        if (socket.waitForConnected(1000)) {
            socket.write(kRaise);
            return socket.waitForBytesWritten(1000) && socket.waitForReadyRead(5000) &&
                   socket.readLine() == kRaised;
        }
        QThread::msleep(100);
    }
    return false;
}

void CSingleWindow::OnConnection() {
    while (QLocalSocket* pSocket = m_server.nextPendingConnection()) {
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] {
            if (!pSocket->canReadLine()) {
                return;
            }
            if (pSocket->readLine() == kRaise) {
                emit ActivationRequested();
                pSocket->write(kRaised);
                pSocket->flush();
            }
            pSocket->disconnectFromServer();
        });
    }
}

void BringToFront(QWidget* pMainWindow) {
    if (pMainWindow != nullptr) {
        pMainWindow->setWindowState(pMainWindow->windowState() & ~Qt::WindowMinimized);
        pMainWindow->raise();
        pMainWindow->activateWindow();
    }
    // A message or a run's progress stays above the window it belongs to.
    QWidget* pModal = QApplication::activeModalWidget();
    if (pModal != nullptr && pModal != pMainWindow) {
        pModal->raise();
        pModal->activateWindow();
    }
}
