// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadOnlyPlatform.h"

namespace {

// Whether the calling thread's last call was refused.
thread_local bool t_bRefused = false;

}  // namespace

// Marks the calling thread as refused and returns false, the failure value of the interface's bool
// calls; GetLastError reports kErrorReadOnly until a forwarded call clears the mark.
bool ReadOnlyPlatform::Refuse() {
    t_bRefused = true;
    return false;
}

bool ReadOnlyPlatform::Refuse(std::string& strError) {
    strError = "nothing is written in a dry run";
    return Refuse();
}

// Clears the mark when a call is forwarded, so that after a refused RemoveFile and then a
// forwarded call that fails, GetLastError gives the inner platform's error rather than
// kErrorReadOnly.
void ReadOnlyPlatform::Forwarded() {
    t_bRefused = false;
}

// The mark is thread_local, so a refusal on one thread never hides another thread's error from the
// inner platform.
int32_t ReadOnlyPlatform::GetLastError() {
    return t_bRefused ? kErrorReadOnly : m_inner.GetLastError();
}

bool ReadOnlyPlatform::CreateDirectory(const CPathAt& /*at*/) {
    return Refuse();
}

bool ReadOnlyPlatform::RemoveFolder(const CPathAt& /*at*/) {
    return Refuse();
}

bool ReadOnlyPlatform::RemoveFile(const CPathAt& /*at*/) {
    return Refuse();
}

bool ReadOnlyPlatform::RenameAt(const CPathAt& /*from*/, const CPathAt& /*to*/) {
    return Refuse();
}

bool ReadOnlyPlatform::SetAttributes(const CPathAt& /*at*/, uint8_t /*attributes*/) {
    return Refuse();
}

bool ReadOnlyPlatform::CopyFileEx(const CPathAt& /*from*/, const CPathAt& /*to*/,
                                  CopyProgressRoutine /*pProgress*/, void* /*pData*/,
                                  const std::atomic<int32_t>* /*pCancel*/, uint32_t /*nCopyFlags*/,
                                  int /*fdTempFolder*/, CKeepReplaced* /*pKeep*/) {
    return Refuse();
}

void ReadOnlyPlatform::RemoveLeftoverTempFiles(int /*fdFolder*/, const std::string& /*strPath*/) {
    Refuse();
}

bool ReadOnlyPlatform::FlushFileSystem(int /*fdFolder*/, const std::string& /*strPath*/) {
    return Refuse();
}

// The probe's temporary file is the one write let through, and only when both the caller's
// bMayProbe and the constructor's bAllowProbe permit it; a dry run never probes.
CFileSystemTraits ReadOnlyPlatform::FileSystemTraits(int fdFolder, bool bMayProbe) {
    Forwarded();
    return m_inner.FileSystemTraits(fdFolder, bMayProbe && m_bAllowProbe);
}

bool ReadOnlyPlatform::RenameFile(const std::string& /*strFrom*/, const std::string& /*strTo*/,
                                  std::string& strError) {
    return Refuse(strError);
}

bool ReadOnlyPlatform::WriteFileAtomically(const std::string& /*strPath*/,
                                           const std::string& /*bytes*/, std::string& strError) {
    return Refuse(strError);
}

void ReadOnlyPlatform::RemoveLeftoverSaves(const std::string& /*strPath*/) {
    Refuse();
}

// Sets strWhy and the refusal mark, and returns -1, the interface's value for no descriptor.
int ReadOnlyPlatform::OpenFileToAppend(const std::string& /*strPath*/, std::string& strWhy) {
    Refuse(strWhy);
    return -1;
}

bool ReadOnlyPlatform::MakeFolders(const std::string& /*strFolder*/, std::string& strError) {
    return Refuse(strError);
}
