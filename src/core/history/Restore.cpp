// SPDX-License-Identifier: GPL-3.0-or-later
#include "Restore.h"

#include <algorithm>
#include <cerrno>

#include "DisplayText.h"
#include "PairHistory.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
// Seconds that a restored file's time at least lies after the backup's copy: FAT keeps
// times to 2 s.
constexpr int64_t kBackupTimeLead = 2;
constexpr int kMostSameSecondRestores = 100;

// The folder below a top folder, opened one name at a time (never through a link nor onto
// another mount), each missing one made where bMake.
std::error_code OpenMaking(IFileTree& tree, int fdTop, const std::string& strTop,
                           const std::string& strBelow, bool bMake, CFolder& folder) {
    std::error_code error = tree.OpenFolder({fdTop, ".", strTop}, false, folder);
    std::string strAt = strTop;
    for (size_t nStart = 0; !error && nStart < strBelow.size();) {
        size_t nEnd = strBelow.find('/', nStart);
        nEnd = nEnd == std::string::npos ? strBelow.size() : nEnd;
        const std::string strName = strBelow.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        strAt += "/" + strName;
        const CPathAt at{folder.Get(), strName.c_str(), strAt};
        if (bMake) {
            tree.MakeFolder(at);
        }
        CFolder inner;
        error = OpenOnSameMount(tree, at, inner);
        folder = std::move(inner);
    }
    return error;
}

std::string FolderPart(const std::string& strPath) {
    const size_t nSlash = strPath.rfind('/');
    return nSlash == std::string::npos ? std::string() : strPath.substr(0, nSlash);
}

std::string NamePart(const std::string& strPath) {
    return strPath.substr(strPath.rfind('/') + 1);
}

class CRestorer {
public:
    CRestorer(const CRestoreRequest& request, IFileTree& tree, ISystem& system,
              const CancelToken& cancel, std::ostream& out)
        : m_request(request),
          m_tree(tree),
          m_system(system),
          m_cancel(cancel),
          m_out(out),
          m_history(tree, system, request.strDestination),
          m_nNow(system.Now()) {}

    CRestoreFigures Run() {
        if (const std::error_code error = m_history.Open()) {
            Error(WithReason("ERROR: Couldn't read the backup:" + m_request.strDestination,
                             error.value()));
            return m_figures;
        }
        const std::string& strTop = m_request.strTo.empty() ? m_request.strSource : m_request.strTo;
        if (const std::error_code error =
                m_tree.OpenFolder(CPathAt::Whole(strTop), true, m_target)) {
            Error(WithReason("ERROR: Couldn't open the folder to restore into:" + strTop,
                             error.value()));
            return m_figures;
        }
        m_strTargetTop = strTop;
        for (const std::string& strPath : m_request.paths) {
            if (m_cancel.load() != 0) {
                break;
            }
            RestorePath(strPath);
        }
        if (m_staging.Valid()) {  // goes when empty, as a run's does
            m_staging.Close();
            m_tree.RemoveFolder(
                {m_target.Get(), kStagingFolderName, m_strTargetTop + "/" + kStagingFolderName});
        }
        return m_figures;
    }

private:
    void Error(const std::string& strLine) {
        m_out << strLine << "\n";
        ++m_figures.nErrors;
    }

    // A file, or a folder with everything the backup holds (or held) below it.
    void RestorePath(const std::string& strPath) {
        m_strBase = FolderPart(strPath);
        const std::vector<CHeldCopy> copies =
            strPath.empty() ? std::vector<CHeldCopy>() : m_history.CopiesOf(strPath);
        std::vector<CPairHistory::CEntry> entries;
        if (!Pick(copies) && m_history.FolderEntries(strPath, entries)) {
            RestoreFolder(strPath, entries);
        } else if (!copies.empty()) {
            RestoreFile(strPath, copies, true);
        } else {
            Error("ERROR: The backup holds no copy of:" + m_request.strSource + "/" + strPath);
        }
    }

    void RestoreFolder(const std::string& strFolder,
                       const std::vector<CPairHistory::CEntry>& entries) {
        for (const CPairHistory::CEntry& entry : entries) {
            if (m_cancel.load() != 0) {
                return;
            }
            const std::string strBelow =
                strFolder.empty() ? entry.strName : strFolder + "/" + entry.strName;
            std::vector<CPairHistory::CEntry> inner;
            if (entry.bFolder && m_history.FolderEntries(strBelow, inner)) {
                RestoreFolder(strBelow, inner);
            } else if (!entry.bFolder) {
                RestoreFile(strBelow, m_history.CopiesOf(strBelow), false);
            }
        }
    }

    // Of a file's copies, the one to bring back: the current backup copy, or the one of the
    // time asked for.
    std::optional<CHeldCopy> Pick(const std::vector<CHeldCopy>& copies) {
        if (!m_request.strAsOf.empty()) {
            return m_history.AsOf(copies, m_request.strAsOf);
        }
        if (!copies.empty() && copies.front().IsBackup()) {
            return copies.front();
        }
        return std::nullopt;
    }

    // bAsked: the path was given itself, not found in a folder being restored.
    void RestoreFile(const std::string& strBelow, const std::vector<CHeldCopy>& copies,
                     bool bAsked) {
        const std::optional<CHeldCopy> copy = Pick(copies);
        if (!copy) {
            if (bAsked) {
                Error((m_request.strAsOf.empty()
                           ? "ERROR: The backup holds only kept versions of it (give --as-of):"
                           : "ERROR: The backup held no copy of it then:") +
                      m_request.strSource + "/" + strBelow);
            }
            return;  // a file of the folder that the backup did not hold then
        }
        // Into the source at its own place; into another folder below the name asked for.
        const std::string strAt = m_request.strTo.empty() || m_strBase.empty()
                                      ? strBelow
                                      : strBelow.substr(m_strBase.size() + 1);
        const std::string strTo = m_strTargetTop + "/" + strAt;
        const std::string strName = NamePart(strAt);
        CFolder folder;
        if (const std::error_code error =
                OpenMaking(m_tree, m_target.Get(), m_strTargetTop, FolderPart(strAt),
                           !m_request.bDryRun, folder)) {
            if (!(m_request.bDryRun && error.value() == ENOENT)) {
                Error(WithReason("ERROR: Couldn't make the folder for:" + strTo, error.value()));
                return;
            }
        }
        const CPathAt toAt{folder.Get(), strName.c_str(), strTo};
        CFileStatus there;
        const bool bThere = folder.Valid() && !m_tree.Status(toAt, false, there);
        if (bThere && there.m_kind != FileKind::Regular) {
            Error("ERROR: Not restored, something that is no file is there:" + strTo);
            return;
        }
        if (bThere && !m_request.strTo.empty()) {
            Error("ERROR: Not restored, a file is there already:" + strTo);
            return;
        }
        const CPathAt fromAt = CPathAt::Whole(copy->strPath);
        if (bThere && there.m_size64 == copy->nSize && m_tree.SameContent(fromAt, toAt)) {
            m_out << "Unchanged (the same as the copy): " << strTo << "\n";
            ++m_figures.nUnchanged;
            return;
        }
        if (m_request.bDryRun) {
            m_out << "Would restore: " << copy->strPath << " -> " << strTo
                  << (bThere ? " (the file there kept as a version)" : "") << "\n";
            ++m_figures.nRestored;
            m_figures.nBytes += copy->nSize;
            return;
        }
        const CFileSystemTraits traits = m_tree.Traits(folder.Get());
        CCopyRequest request;
        // An unnamed file where the disk makes them: a killed restore leaves nothing behind.
        request.nFlags = (traits.bUnnamedFiles ? COPY_FILE_DEFAULT : COPY_FILE_NAMED_TEMP) |
                         (traits.bKeepsPermissions ? COPY_FILE_DEFAULT : COPY_FILE_NO_PERMISSIONS) |
                         (traits.bSparseFiles ? COPY_FILE_DEFAULT : COPY_FILE_NO_HOLES);
        request.pCancel = &m_cancel;
        request.fdTempFolder = StagingFor(folder.Get());
        // Into the source, the restored file is the newest: the next run copies it on. Later
        // than the backup's copy by more than the steps of any disk's times, should that be
        // of this very second (or the clock be behind).
        int64_t nGiven = int64_t{m_nNow} * kSecondNs;
        if (copies.front().IsBackup()) {  // a copy was picked: there is one
            nGiven = std::max(nGiven,
                              (copies.front().nMtimeNs / kSecondNs + kBackupTimeLead) * kSecondNs);
        }
        if (m_request.strTo.empty()) {
            request.pGiveMtimeNs = &nGiven;
        }
        CKeepReplaced keep;
        keep.szName = strName.c_str();
        keep.bHardLinks = traits.bHardLinks;
        keep.openFolder = [this, strBelow](CFolder& keepFolder) {
            if (const std::error_code error = MakeKeepFolder()) {
                return error;
            }
            return OpenMaking(m_tree, m_target.Get(), m_strTargetTop,
                              std::string(kVersionsFolderName) + "/" + m_strKeepStamp +
                                  (FolderPart(strBelow).empty() ? "" : "/" + FolderPart(strBelow)),
                              true, keepFolder);
        };
        request.pKeep = bThere ? &keep : nullptr;
        if (const std::error_code error = m_tree.Copy(fromAt, toAt, request)) {
            Error(WithReason(keep.bFailed
                                 ? "ERROR: Couldn't keep the file it would replace:" + strTo
                                 : "ERROR: Couldn't restore:" + strTo,
                             error.value()));
            return;
        }
        if (keep.bKept) {
            ++m_figures.nKept;
        }
        m_out << "Restored: " << copy->strPath << " -> " << strTo << "\n";
        ++m_figures.nRestored;
        m_figures.nBytes += copy->nSize;
    }

    // The folder for the copies' named temporary files, ".folvex-tmp" at the top of the
    // folder restored into, which runs never walk: a killed restore leaves nothing among the
    // user's files. Cleared of an earlier one's leftovers when first made; -1 for a folder on
    // another device than the top, whose copies make theirs beside them.
    int StagingFor(int fdFolder) {
        if (!m_bStagingTried) {
            m_bStagingTried = true;
            const CPathAt at{m_target.Get(), kStagingFolderName,
                             m_strTargetTop + "/" + kStagingFolderName};
            m_tree.MakeFolder(at);
            CFileStatus status;
            if (!OpenOnSameMount(m_tree, at, m_staging) &&
                !m_tree.Status({m_staging.Get(), "", at.strPath}, false, status)) {
                m_tree.RemoveLeftoverTemps(m_staging.Get(), at.strPath);
                m_nStagingDevice = status.m_nDevice;
            } else {
                m_staging.Close();
            }
        }
        CFileStatus status;
        return m_staging.Valid() && !m_tree.Status({fdFolder, "", m_strTargetTop}, false, status) &&
                       status.m_nDevice == m_nStagingDevice
                   ? m_staging.Get()
                   : -1;
    }

    // The source's folder for what this restore replaces, made at the first file it keeps:
    // named by the restore's time, with a suffix where a restore of the same second has one.
    std::error_code MakeKeepFolder() {
        if (!m_strKeepStamp.empty()) {
            return {};
        }
        CFolder versions;
        if (const std::error_code error = OpenMaking(m_tree, m_target.Get(), m_strTargetTop,
                                                     kVersionsFolderName, true, versions)) {
            return error;
        }
        const std::string strBase = VersionFolderName(m_system, m_nNow);
        for (int n = 1; n <= kMostSameSecondRestores; ++n) {
            const std::string strName = n == 1 ? strBase : strBase + "-" + std::to_string(n);
            const std::error_code error =
                m_tree.MakeFolder({versions.Get(), strName.c_str(),
                                   m_strTargetTop + "/" + kVersionsFolderName + "/" + strName});
            if (!error) {
                m_strKeepStamp = strName;
                return {};
            }
            if (error.value() != EEXIST) {
                return error;
            }
        }
        return SystemError(EEXIST);
    }

    const CRestoreRequest& m_request;
    IFileTree& m_tree;
    ISystem& m_system;
    const CancelToken& m_cancel;
    std::ostream& m_out;
    CPairHistory m_history;
    const uint32_t m_nNow;
    CFolder m_target;
    std::string m_strTargetTop;
    std::string m_strBase;  // the folder of the path being restored, below the source
    std::string m_strKeepStamp;
    CFolder m_staging;
    bool m_bStagingTried = false;
    uint64_t m_nStagingDevice = 0;
    CRestoreFigures m_figures;
};

}  // namespace

CRestoreFigures Restore(const CRestoreRequest& request, IFileTree& tree, ISystem& system,
                        const CancelToken& cancel, std::ostream& out) {
    const uint32_t nTickStarted = system.TickCount();
    CRestorer restorer(request, tree, system, cancel, out);
    const CRestoreFigures figures = restorer.Run();
    const double dSeconds = static_cast<double>(system.TickCount() - nTickStarted) / 1000.0;
    out << (request.bDryRun ? "Would restore " : "Restored ")
        << CountOf(figures.nRestored, "file", "files") << " ("
        << FormatBytes(static_cast<double>(figures.nBytes)) << ")"
        << (figures.nUnchanged != 0 ? ", " + FormatCount(figures.nUnchanged) + " unchanged" : "")
        << (figures.nKept != 0 ? ", " + CountOf(figures.nKept, "replaced file", "replaced files") +
                                     " kept in " + request.strSource + "/" + kVersionsFolderName
                               : "")
        << ", " << FormatCount(figures.nErrors) << (figures.nErrors == 1 ? " error" : " errors")
        << (cancel.load() != 0 ? ", cancelled" : "") << ", "
        << static_cast<int64_t>(dSeconds * 10) / 10 << "."
        << static_cast<int64_t>(dSeconds * 10) % 10 << " s\n";
    return figures;
}
