// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtWindowOptions.h"

namespace {

struct QtOption {
    std::string_view name;
    bool bTakesValue;
    bool bTakesEqualsValue;  // also as -name=VALUE
};

// As Qt 6 takes them: QGuiApplication's and QApplication's, and those of the X11 platform.
// Options for debugging Qt itself are left out.
constexpr QtOption kQtOptions[] = {
    {"style", true, true},
    {"stylesheet", true, true},
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowtitle", true, false},
    {"qwindowicon", true, false},
    {"session", true, false},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"display", true, false},
    {"name", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"visual", true, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

// The option's name without its dashes and value; empty when the argument is no option.
std::string_view OptionName(std::string_view argument, bool& bHasEquals) {
    if (argument.size() < 2 || argument[0] != '-') {
        return {};
    }
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    const size_t nEquals = argument.find('=');
    bHasEquals = nEquals != std::string_view::npos;
    return argument.substr(0, nEquals);
}

const QtOption* FindOption(std::string_view argument, bool& bHasEquals) {
    const std::string_view name = OptionName(argument, bHasEquals);
    for (const QtOption& option : kQtOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

size_t QtWindowOptionLength(const std::vector<std::string_view>& arguments, size_t nIndex) {
    bool bHasEquals = false;
    const QtOption* pOption = FindOption(arguments.at(nIndex), bHasEquals);
    if (pOption == nullptr) {
        return 0;
    }
    if (bHasEquals) {
        return pOption->bTakesEqualsValue ? 1 : 0;
    }
    if (!pOption->bTakesValue) {
        return 1;
    }
    return nIndex + 1 < arguments.size() ? 2 : 0;
}

bool NamesQtWindowOption(std::string_view argument) {
    bool bHasEquals = false;
    return FindOption(argument, bHasEquals) != nullptr;
}
