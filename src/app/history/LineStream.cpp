// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineStream.h"

CLineStreamBuf::CLineStreamBuf(LineHandler onLine) : m_onLine(std::move(onLine)) {}

CLineStreamBuf::~CLineStreamBuf() {
    if (!m_strPending.empty()) {
        m_onLine(m_strPending);
    }
}

void CLineStreamBuf::Put(char ch) {
    if (ch != '\n') {
        m_strPending += ch;
        return;
    }
    // A newline ends the line: the handler gets the text without the '\n', so an empty line
    // arrives as an empty string, and the pending text then starts afresh.
    m_onLine(m_strPending);
    m_strPending.clear();
}

CLineStreamBuf::int_type CLineStreamBuf::overflow(int_type ch) {
    // An eof argument only asks for a flush; nothing is added then, and not_eof makes the call
    // report success either way.
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        Put(traits_type::to_char_type(ch));
    }
    return traits_type::not_eof(ch);
}

// A block with several newlines gives one handler call per line; returning nCount tells the stream
// that all of it was taken.
std::streamsize CLineStreamBuf::xsputn(const char* pText, std::streamsize nCount) {
    for (std::streamsize n = 0; n < nCount; ++n) {
        Put(pText[n]);
    }
    return nCount;
}
