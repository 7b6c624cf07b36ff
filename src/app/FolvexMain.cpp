// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the runner without a window, or the toolkit, then start-up and
// shut-down of the application shell.
#include <QApplication>
#include <iostream>

#include "CommandExecutor.h"
#include "CommandLine.h"
#include "ExitStatus.h"
#include "Folvex.h"
#include "FolvexDlg.h"
#include "SingleWindow.h"
#include "resources.h"

int main(int argc, char* argv[]) {
    if (WantsCommandLine(argc, argv)) {
        return RunFromCommandLine(argc, argv);
    }
    // Takes Qt's own options (-style, -platform, -reverse, ...) out of the arguments.
    QApplication app(argc, argv);
    std::string strListPath;
    std::string strError;
    if (!ParseWindowArguments(QCoreApplication::arguments(), strListPath, strError)) {
        std::cerr << "folvex: " << strError << "\nTry 'folvex --help' for more information.\n";
        return kExitUsage;
    }
    // One window per list: a second one would save over the first one's edits.
    CSingleWindow single(strListPath);
    if (!single.Claim()) {
        if (single.HandOver()) {
            std::cout << "folvex: the window for " << strListPath
                      << " is open already; it was brought to the front.\n";
            return kExitClean;
        }
        std::cerr << "folvex: a window for " << strListPath
                  << " is open already, but it does not answer.\n";
        return kExitErrors;
    }
    QApplication::setWindowIcon(LoadAppIcon());
    // Lets the desktop match the window to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("folvex"));
    CFolvexApp theApp(strListPath);
    QObject::connect(&single, &CSingleWindow::ActivationRequested, &app,
                     [&theApp] { BringToFront(theApp.m_pMainWnd); });
    theApp.InitInstance();
    return theApp.ExitInstance();
}
