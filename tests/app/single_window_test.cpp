// SPDX-License-Identifier: GPL-3.0-or-later
// One window per list: a later start of the program for the same list, however the list is
// spelled and with Qt's own options, brings this window to the front and ends without
// touching the list; a socket left by a killed window does not stop the next one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <cstring>

#include "DiskFiles.h"
#include "SingleWindow.h"
#include "TempFolder.h"

namespace {

class SingleWindowTest : public testing::Test {
protected:
    SingleWindowTest() {
        // The sockets of this test stay in a private folder of its own.
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        WriteFile(ListPath(), "list bytes");
    }
    ~SingleWindowTest() override { ::unsetenv("XDG_RUNTIME_DIR"); }

    std::string ListPath() const { return m_temp / "Synclist.dat"; }

    // Starts the program (offscreen, as the test runs) and waits for its end while this
    // process's event loop answers it.
    static int RunProgram(const QStringList& arguments, QString* pOut = nullptr) {
        QProcess program;
        program.start(QStringLiteral(FOLVEX_EXECUTABLE), arguments);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
        if (pOut != nullptr) {
            *pOut =
                QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        }
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    TempFolder m_runtime;
    TempFolder m_temp;
};

TEST_F(SingleWindowTest, LaterStartsHandOverAndLeaveTheListAlone) {
    CSingleWindow first(ListPath());
    ASSERT_TRUE(first.Claim());
    QSignalSpy activations(&first, &CSingleWindow::ActivationRequested);
    const QString strList = QString::fromStdString(ListPath());
    ASSERT_EQ(::symlink(ListPath().c_str(), (m_temp / "link.dat").c_str()), 0);
    MakeFolders(m_temp / "sub");
    // Qt's own options start the window too, in both spellings, whatever the platform.
    const QStringList starts[] = {
        {"--list-file", strList},
        {"--list-file", QString::fromStdString(m_temp / "sub/../Synclist.dat")},
        {"--list-file=" + QString::fromStdString(m_temp / "link.dat")},
        {"-style", "Fusion", "--list-file", strList},
        {"--style=Fusion", "-reverse", "--list-file", strList},
        {"-qwindowgeometry", "600x400", "-display", ":99", "--list-file", strList},
    };
    for (const QStringList& arguments : starts) {
        QString strSaid;
        EXPECT_EQ(RunProgram(arguments, &strSaid), 0) << strSaid.toStdString();
        EXPECT_TRUE(strSaid.contains("is open already; it was brought to the front"))
            << strSaid.toStdString();
    }
    EXPECT_EQ(static_cast<size_t>(activations.size()), std::size(starts));
    EXPECT_EQ(ReadFile(ListPath()), "list bytes");

    // Another list is another window: a guard of its own.
    CSingleWindow other(m_temp / "Other.dat");
    EXPECT_TRUE(other.Claim());
}

// A window killed on its way leaves its socket behind; the next window serves all the same.
TEST_F(SingleWindowTest, SocketOfAKilledWindowDoesNotStopTheNext) {
    const std::string strSocket = CSingleWindow::InstancePath(ListPath()) + ".socket";
    ASSERT_FALSE(strSocket.empty());
    {
        QProcess killed;
        killed.start(QStringLiteral(FOLVEX_EXECUTABLE),
                     {"--list-file", QString::fromStdString(ListPath())});
        ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(strSocket); }, 20000));
        ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
        ASSERT_TRUE(killed.waitForFinished(5000));
    }
    ASSERT_TRUE(Exists(strSocket));
    CSingleWindow next(ListPath());
    ASSERT_TRUE(next.Claim());
    EXPECT_EQ(RunProgram({"--list-file", QString::fromStdString(ListPath())}), 0);
}

}  // namespace
