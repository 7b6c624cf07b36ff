// SPDX-License-Identifier: GPL-3.0-or-later
// This machine's file tree, system, user files and terminal: the POSIX implementations of
// the seams, one each for the process. The program and the runner hand them on; nothing in
// the engine reaches for them.
#pragma once

#include "FileTree.h"
#include "System.h"
#include "Terminal.h"
#include "UserFiles.h"

IFileTree& LocalFileTree();
ISystem& LocalSystem();
IUserFiles& LocalUserFiles();
ITerminal& LocalTerminal();

// The four seams together, as a command or a window hands them on.
struct CServices {
    IFileTree& tree;
    ISystem& system;
    IUserFiles& files;
    ITerminal& terminal;
};
inline CServices LocalServices() {
    return {LocalFileTree(), LocalSystem(), LocalUserFiles(), LocalTerminal()};
}
