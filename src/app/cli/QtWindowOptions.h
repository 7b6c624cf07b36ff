// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own options for a window (-style NAME, -platform NAME, -reverse, ...). QApplication takes
// those it knows out of the arguments, so they start the window, not the command line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// How many arguments from arguments[nIndex] on make one of Qt's window options: 1, or 2 with its
// value; 0 when arguments[nIndex] is none or its value is missing. One or two leading dashes,
// as Qt takes them; "=VALUE" only where Qt takes it (-style=NAME, -stylesheet=FILE).
size_t QtWindowOptionLength(const std::vector<std::string_view>& arguments, size_t nIndex);

// Whether an argument names one of Qt's window options, with or without its value.
bool NamesQtWindowOption(std::string_view argument);
