// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own files (the list, its backup, the settings) with faults of the test's
// choosing: a read that fails, writes of one path and renames that fail so many times, and
// hooks that run before each read and write (to interrupt, or to change the file meanwhile).
#pragma once

#include <cerrno>
#include <functional>
#include <string>

#include "PosixServices.h"

class FaultUserFiles : public PosixUserFiles {
public:
    // Reads fail with this error number.
    int m_nReadErrno = 0;
    // The next so many writes of this path fail ("No space left on device"), and the next so
    // many renames ("Device or resource busy").
    std::string m_strWriteFailPath;
    int m_nWriteFailures = 0;
    int m_nRenameFailures = 0;
    std::function<void()> m_beforeRead;
    std::function<void()> m_beforeWrite;

    bool ReadWholeFile(const std::string& strPath, std::string& bytes, int& nErrno,
                       uint64_t nMostBytes) override {
        if (m_beforeRead) {
            m_beforeRead();
        }
        if (m_nReadErrno != 0) {
            nErrno = m_nReadErrno;
            return false;
        }
        return PosixUserFiles::ReadWholeFile(strPath, bytes, nErrno, nMostBytes);
    }
    bool WriteFileAtomically(const std::string& strPath, const std::string& bytes,
                             std::string& strError) override {
        if (m_beforeWrite) {
            m_beforeWrite();
        }
        if (strPath == m_strWriteFailPath && m_nWriteFailures > 0) {
            --m_nWriteFailures;
            strError = "No space left on device";
            return false;
        }
        return PosixUserFiles::WriteFileAtomically(strPath, bytes, strError);
    }
    bool RenameFile(const std::string& strFrom, const std::string& strTo,
                    std::string& strError) override {
        if (m_nRenameFailures > 0) {
            --m_nRenameFailures;
            strError = "Device or resource busy";
            return false;
        }
        return PosixUserFiles::RenameFile(strFrom, strTo, strError);
    }
};
