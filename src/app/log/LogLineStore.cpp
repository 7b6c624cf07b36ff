// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogLineStore.h"

#include <algorithm>

namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
size_t CharacterCount(const std::string& strText) {
    // Counts the bytes whose top two bits are not 10, which are the leading bytes. "é" is C3 A9,
    // so only C3 counts, and "aé" is 2 characters in 3 bytes.
    return static_cast<size_t>(std::count_if(strText.begin(), strText.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

void CLogLineStore::Insert(int nIndex, std::string strLine) {
    // Counted before the lock is taken, so scanning a long line does not hold up the painting
    // thread.
    const size_t nChars = CharacterCount(strLine);
    std::lock_guard lock(m_mutex);
    // Strictly greater: a later line of the same length leaves the earlier one as longest and does
    // not bump the change counter.
    if (nChars > m_nLongestChars) {
        m_nLongestChars = nChars;
        m_strLongest = strLine;
        ++m_nLongestChanges;
    }
    if (nIndex == 0) {
        m_lines.push_front(std::move(strLine));
    } else if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_lines.size()) {
        m_lines.push_back(std::move(strLine));
    } else {
        m_lines.insert(m_lines.begin() + nIndex, std::move(strLine));
    }
}

void CLogLineStore::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_strLongest.clear();
    m_nLongestChars = 0;
    // Bumped even though the longest line is now empty, so a window that saw the old line learns
    // that it is gone.
    ++m_nLongestChanges;
}

size_t CLogLineStore::Count() const {
    std::lock_guard lock(m_mutex);
    return m_lines.size();
}

std::string CLogLineStore::At(size_t nIndex) const {
    std::lock_guard lock(m_mutex);
    return nIndex < m_lines.size() ? m_lines[nIndex] : std::string();
}

std::vector<std::string> CLogLineStore::Slice(size_t nFirst, size_t nCount) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> slice;
    if (nFirst >= m_lines.size()) {
        return slice;
    }
    const size_t nEnd = std::min(m_lines.size(), nFirst + nCount);
    slice.assign(m_lines.begin() + static_cast<std::ptrdiff_t>(nFirst),
                 m_lines.begin() + static_cast<std::ptrdiff_t>(nEnd));
    return slice;
}

bool CLogLineStore::LongestLineSince(uint64_t& nSeen, std::string& strLine) const {
    std::lock_guard lock(m_mutex);
    // The counter starts at 0, so a caller whose nSeen starts at 0 hears nothing until a longer
    // line arrives or Clear is called.
    if (nSeen == m_nLongestChanges) {
        return false;
    }
    nSeen = m_nLongestChanges;
    strLine = m_strLongest;
    return true;
}
