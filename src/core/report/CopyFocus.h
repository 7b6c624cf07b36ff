// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the copies under way a progress display shows: the one most recently started
// that is still being copied. While several are copied at once, the others show nothing;
// when the shown one ends, the next one that goes on takes its place. Not guarded: the
// display that keeps it guards it with its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct CCopyShown {
    std::string strSourceFolder;
    std::string strDestinationFolder;
    std::string strDestination;
    uint64_t nSize = 0;
};

class CCopyFocus {
public:
    // A copy started: it is shown now.
    const CCopyShown& Started(uint64_t nCopy, CCopyShown shown);
    // A copy went on: the copy shown when it is this one (bNewlyShown when it has just taken
    // the place of one that ended), else none.
    const CCopyShown* Progress(uint64_t nCopy, bool& bNewlyShown);
    void Ended(uint64_t nCopy);

private:
    std::map<uint64_t, CCopyShown> m_underWay;
    uint64_t m_nShown = 0;
    bool m_bShownDone = true;
};
