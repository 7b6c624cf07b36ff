// SPDX-License-Identifier: GPL-3.0-or-later
// The command line carried out: the command that CommandLine.h made of the arguments runs,
// with the files it needs checked first and its output written.
#pragma once

#include <QStringList>
#include <string>

#include "CommandLine.h"

// Runs the command line without a window; returns the exit status. A usage error is said
// on standard error, with where to find help.
int RunFromCommandLine(int argc, char** argv);

// Carries out a parsed command: a list file not given is the default one; a run without
// --keep-days takes the days of the settings beside the list (a damaged settings file is
// said); the JSON report's file is checked before the run (the log file is the runner's to
// check). Returns the exit status.
int ExecuteCommand(const CCommandLine& command);

// The window's own arguments (--list-file PATH), the list file the default one when not
// given. False, with the reason, on anything else.
bool ParseWindowArguments(const QStringList& arguments, std::string& strListPath,
                          std::string& strError);
