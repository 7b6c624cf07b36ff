// SPDX-License-Identifier: GPL-3.0-or-later
// The log file of --log-file: the report's lines appended, each after a time stamp. It is
// opened before anything runs, so that a log that cannot be written is an error at the start
// rather than half-way; a new file is made for the user alone (mode 0600), an existing one
// keeps its mode. It is opened through no link that another user controls.
#pragma once

#include <string>

#include <memory>

#include "System.h"
#include "UserFiles.h"

class CRunLogFile {
public:
    CRunLogFile(IUserFiles& files, ISystem& system) : m_files(files), m_system(system) {}

    // False, with the reason in strError, when the file cannot be opened for appending.
    bool Open(const std::string& strPath, std::string& strError);
    bool IsOpen() const { return m_pFile != nullptr; }
    // A line could not be written, so the log lacks the lines from there on.
    bool Failed() const { return m_bFailed; }
    const std::string& Path() const { return m_strPath; }

    // Appends "2024-05-01 02:00:03 <line>\n" in one write, so that lines of runs that share
    // the file do not mix. A failure is told once, in strError, and later lines are dropped.
    bool WriteLine(const std::string& strLine, std::string& strError);

private:
    IUserFiles& m_files;
    ISystem& m_system;
    std::unique_ptr<IAppendFile> m_pFile;
    std::string m_strPath;
    bool m_bFailed = false;
};

// The current local date and time as "2024-05-01 02:00:03"; "" when the platform has none.
std::string NowText(ISystem& system);
std::string DateTimeText(ISystem& system, int64_t nTime);
