// SPDX-License-Identifier: GPL-3.0-or-later
// The runner's surroundings: the signals that stop it and the terminal it draws on.
#pragma once

class ITerminal {
public:
    virtual ~ITerminal() = default;
    // SIGINT and SIGTERM call pHandler, which must be safe in a signal handler; nullptr puts
    // back the handlers there were before.
    virtual void SetInterruptHandler(void (*pHandler)(int)) = 0;
    // A hang-up (SIGHUP) is held back while bHold, and takes effect when let go.
    virtual void HoldHangup(bool bHold) = 0;
    // Whether a descriptor is a terminal; the width of the terminal in columns (0: unknown).
    virtual bool IsTerminal(int fd) = 0;
    virtual int TerminalWidth(int fd) = 0;
};
