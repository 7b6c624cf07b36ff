// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyFocus.h"

const CCopyShown& CCopyFocus::Started(uint64_t nCopy, CCopyShown shown) {
    m_nShown = nCopy;
    m_bShownDone = false;
    return m_underWay[nCopy] = std::move(shown);
}

const CCopyShown* CCopyFocus::Progress(uint64_t nCopy, bool& bNewlyShown) {
    bNewlyShown = false;
    const auto found = m_underWay.find(nCopy);
    if (found == m_underWay.end()) {
        return nullptr;
    }
    // Another copy takes the place only once the shown one has ended: if copy 3 is shown and ends,
    // copy 2's next Progress makes it shown, with bNewlyShown true.
    if (nCopy != m_nShown) {
        if (!m_bShownDone) {
            return nullptr;
        }
        m_nShown = nCopy;
        m_bShownDone = false;
        bNewlyShown = true;
    }
    return &found->second;
}

void CCopyFocus::Ended(uint64_t nCopy) {
    m_underWay.erase(nCopy);
    // Only the shown copy's end frees the place; another copy's end leaves it shown.
    if (nCopy == m_nShown) {
        m_bShownDone = true;
    }
}
