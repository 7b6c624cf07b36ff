// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleWindow.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "GroupListLocation.h"
#include "LocalServices.h"

namespace {

constexpr const char* kRaise = "raise\n";
constexpr const char* kRaised = "raised\n";

// A folder that only this user can enter, so that nobody else can put a socket in the
// window's place.
bool IsPrivateFolder(const std::string& strFolder) {
    struct stat st {};
    return ::lstat(strFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR, else a folder of the user's own under /tmp.
std::string PrivateRuntimeFolder() {
    const char* szRuntime = std::getenv("XDG_RUNTIME_DIR");
    if (szRuntime != nullptr && szRuntime[0] == '/' && IsPrivateFolder(szRuntime)) {
        return szRuntime;
    }
    const std::string strFolder = "/tmp/folvex-" + std::to_string(::getuid());
    ::mkdir(strFolder.c_str(), 0700);
    return IsPrivateFolder(strFolder) ? strFolder : std::string();
}

// The list's path with its links and its folder resolved, as the bytes the system uses.
std::string ResolvedListPath(const std::string& strListPath) {
    std::string strPath = ListFileTarget(strListPath);
    if (strPath.empty() || strPath.front() != '/') {
        const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
        strPath = std::string(cwd ? cwd.get() : "") + "/" + strPath;
    }
    const std::string strFolder = FolderOf(strPath);
    const std::string strName = strPath.substr(strPath.rfind('/') + 1);
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(strFolder.c_str(), nullptr),
                                                           &std::free);
    return (real ? std::string(real.get()) : strFolder) + "/" + strName;
}

}  // namespace

std::string CSingleWindow::InstancePath(const std::string& strListPath) {
    const std::string strFolder = PrivateRuntimeFolder();
    if (strFolder.empty()) {
        return {};
    }
    // A hash: any path gives a short name that is safe as a file name.
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromStdString(ResolvedListPath(strListPath)), QCryptographicHash::Sha256);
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
    m_lock.Reset(::open((m_strInstancePath + ".lock").c_str(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_lock.Valid()) {
        return true;
    }
    if (::flock(m_lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        const bool bHeld = errno == EWOULDBLOCK;
        m_lock.Reset(-1);
        return !bHeld;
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
