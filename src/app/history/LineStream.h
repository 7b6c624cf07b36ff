// SPDX-License-Identifier: GPL-3.0-or-later
// A stream buffer that hands each complete line written to it to a callback, on the writing
// thread, so that a restore's lines reach the log window while it works.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

class CLineStreamBuf : public std::streambuf {
public:
    using LineHandler = std::function<void(const std::string& strLine)>;
    explicit CLineStreamBuf(LineHandler onLine);
    // A last line without its end still counts.
    ~CLineStreamBuf() override;
    CLineStreamBuf(const CLineStreamBuf&) = delete;
    CLineStreamBuf& operator=(const CLineStreamBuf&) = delete;

protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* pText, std::streamsize nCount) override;

private:
    void Put(char ch);

    LineHandler m_onLine;
    std::string m_strPending;
};
