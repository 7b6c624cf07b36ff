// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunLogFile.h"

#include <cstring>
#include <ctime>

// The buffer starts empty and is filled only when LocalTime succeeds, so a time the platform
// cannot convert gives "". 32 bytes hold the 19 characters of the format.
std::string DateTimeText(ISystem& system, int64_t nTime) {
    std::tm local{};
    char szText[32] = "";
    if (system.LocalTime(nTime, local)) {
        std::strftime(szText, sizeof szText, "%Y-%m-%d %H:%M:%S", &local);
    }
    return szText;
}

std::string NowText(ISystem& system) {
    return DateTimeText(system, system.Now());
}

// m_bFailed is reset, so a log opened again after a failed write takes lines once more.
bool CRunLogFile::Open(const std::string& strPath, std::string& strError) {
    std::string strWhy;
    m_pFile = m_files.OpenFileToAppend(strPath, strWhy);
    if (m_pFile == nullptr) {
        strError = "cannot open the log file " + strPath + ": " + strWhy;
        return false;
    }
    m_strPath = strPath;
    m_bFailed = false;
    return true;
}

bool CRunLogFile::WriteLine(const std::string& strLine, std::string& strError) {
    // With no file open, or after a failure that was already told, lines are dropped and true is
    // returned, so the caller reports nothing more.
    if (m_pFile == nullptr || m_bFailed) {
        return true;
    }
    const std::string strText = NowText(m_system) + " " + strLine + "\n";
    int nErrno = 0;
    if (m_pFile->Append(strText, nErrno)) {
        return true;
    }
    // Set before returning so this error is given once; every later call takes the early return
    // above.
    m_bFailed = true;
    strError = "cannot write the log file " + m_strPath + ": " + std::strerror(nErrno) +
               "; the rest of the log goes to standard output only";
    return false;
}
