// SPDX-License-Identifier: GPL-3.0-or-later
// What a run tells, kept as plainly as possible, so that a run costs the engine's work alone:
// the number of lines and the newest.
#pragma once

#include <string>

#include "RunObserver.h"

class LineCounter : public IRunObserver {
public:
    void OnLine(LineKind /*kind*/, const std::string& strLine) override {
        ++m_nLines;
        m_strNewest = strLine;
    }
    size_t m_nLines = 0;
    std::string m_strNewest;
};
