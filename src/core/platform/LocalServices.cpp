// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalServices.h"

#include "PosixServices.h"

// Each of these functions builds its object once, on its first call (thread-safe static
// initialization), and returns that same instance every time.
IFileTree& LocalFileTree() {
    static PosixFileTree tree;
    return tree;
}

ISystem& LocalSystem() {
    static PosixSystem system;
    return system;
}

IUserFiles& LocalUserFiles() {
    static PosixUserFiles files;
    return files;
}

ITerminal& LocalTerminal() {
    static PosixTerminal terminal;
    return terminal;
}
