// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackupCheck.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "DisplayText.h"
#include "Manifest.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr size_t kRecordEvery = 256;  // results kept before they go into the manifest

// The folder a manifest path lies in, opened from the top one name at a time, never through
// a link nor onto another mount; kept open for the next file, which is most likely in it.
class CFolderCursor {
public:
    CFolderCursor(IFileTree& tree, int fdTop, const std::string& strTop)
        : m_tree(tree), m_fdTop(fdTop), m_strTop(strTop) {}

    // The folder of strPath ("a/b/c.txt": "a/b"); -1, with the reason, when it cannot be had.
    int FolderOf(const std::string& strPath, std::error_code& error) {
        const size_t nSlash = strPath.rfind('/');
        const std::string strFolder = nSlash == std::string::npos ? "" : strPath.substr(0, nSlash);
        if (strFolder.empty()) {
            return m_fdTop;
        }
        if (strFolder != m_strFolder || !m_folder.Valid()) {
            m_strFolder = strFolder;
            m_folder = CFolder();
            CFolder current;
            m_error = OpenFolderOf(m_tree, m_fdTop, m_strTop, strPath, current);
            if (!m_error) {
                m_folder = std::move(current);
            }
        }
        error = m_error;
        return m_folder.Valid() ? m_folder.Get() : -1;
    }

private:
    IFileTree& m_tree;
    int m_fdTop;
    const std::string& m_strTop;
    std::string m_strFolder;
    CFolder m_folder;
    std::error_code m_error;
};

// Whether a time on the disk is the time the manifest holds, as far as the disk keeps times.
bool SameTime(int64_t nOnDiskNs, int64_t nKeptNs, int64_t nStepNs) {
    if (nOnDiskNs % kSecondNs == 0 || nKeptNs % kSecondNs == 0) {
        nStepNs = std::max(nStepNs, kSecondNs);
    }
    return std::llabs(nOnDiskNs - nKeptNs) < std::max<int64_t>(nStepNs, 1);
}

// What a check against the source found there, for the summary ("" where it found nothing).
std::string SourceFigures(const CBackupCheckFigures& figures) {
    std::string strText;
    const auto add = [&strText](uint64_t nCount, const char* szWhat) {
        if (nCount != 0) {
            strText += ", " + FormatCount(nCount) + szWhat;
        }
    };
    add(figures.nSourceDiffers, " differ from the source");
    add(figures.nSourceChanged, " changed in the source");
    add(figures.nSourceMissing, " gone from the source");
    return strText;
}

std::string SummaryLine(const std::string& strDestination, const CBackupCheckFigures& figures,
                        double dSeconds) {
    const double dBytes = static_cast<double>(figures.nBytes);
    return "Checked " + CountOf(figures.nFiles, "file", "files") + " (" + FormatBytes(dBytes) +
           ") of " + strDestination + ": " + CountOf(figures.nRot, "rotten", "rotten") + ", " +
           FormatCount(figures.nChanged) + " changed, " + FormatCount(figures.nMissing) +
           " missing" +
           (figures.nSkipped != 0 ? ", " + FormatCount(figures.nSkipped) + " checked lately" : "") +
           (figures.nUnknown != 0 ? ", " + FormatCount(figures.nUnknown) + " unknown" : "") +
           SourceFigures(figures) + ", " +
           std::to_string(static_cast<int64_t>(dSeconds * 10) / 10) + "." +
           std::to_string(static_cast<int64_t>(dSeconds * 10) % 10) + " s, " +
           FormatBytes(dSeconds > 0 ? dBytes / dSeconds : dBytes) + "/s";
}

// The files below a folder of the destination that the manifest does not know, one folder
// open at a time per level, never through a link nor onto another mount; Folvex's own
// entries at the top are not looked into.
void ListUnknown(IFileTree& tree, int fdFolder, const std::string& strFolder,
                 const std::string& strBelow, CManifest& manifest, const CancelToken& cancel,
                 std::ostream& out, CBackupCheckFigures& figures) {
    std::vector<CDirEntry> entries;
    CFolder reading;
    if (tree.OpenFolder({fdFolder, ".", strFolder}, false, reading) ||
        tree.ReadFolder(reading.Get(), strFolder, entries)) {
        return;
    }
    for (const CDirEntry& entry : entries) {
        if (cancel.load() != 0) {
            return;
        }
        if (strBelow.empty() && entry.m_strName.rfind(".folvex-", 0) == 0) {
            continue;
        }
        const std::string strPath = strFolder + "/" + entry.m_strName;
        const std::string strInner =
            strBelow.empty() ? entry.m_strName : strBelow + "/" + entry.m_strName;
        if (entry.m_bIsDirectory) {
            CFolder inner;
            if (!OpenOnSameMount(tree, {reading.Get(), entry.m_strName.c_str(), strPath}, inner)) {
                ListUnknown(tree, inner.Get(), strPath, strInner, manifest, cancel, out, figures);
            }
        } else if (!manifest.Has(strInner)) {
            out << "UNKNOWN: " << strPath << "\n";
            ++figures.nUnknown;
        }
    }
}

// The source's file at the manifest path against what the manifest says was copied from it;
// its content is read only where its size and time are the manifest's.
void CompareWithSource(IFileTree& tree, CFolderCursor& source, const std::string& strSourceTop,
                       const CManifestEntry& entry, int64_t nTimeStepNs, std::ostream& out,
                       CBackupCheckFigures& figures) {
    const std::string strPath = strSourceTop + "/" + entry.strPath;
    std::error_code error;
    const int fdFolder = source.FolderOf(entry.strPath, error);
    const std::string strName = entry.strPath.substr(entry.strPath.rfind('/') + 1);
    CFileStatus status;
    if (!error) {
        error = tree.Status({fdFolder, strName.c_str(), strPath}, true, status);
    }
    if (error.value() == ENOENT || error.value() == ENOTDIR) {
        out << "SOURCE MISSING: " << strPath << "\n";
        ++figures.nSourceMissing;
        return;
    }
    if (!error &&
        (status.m_size64 != entry.nSize ||
         !SameTime(status.m_mtime * kSecondNs + status.m_mtimeNs, entry.nMtimeNs, nTimeStepNs))) {
        out << "SOURCE CHANGED: " << strPath << "\n";
        ++figures.nSourceChanged;
        return;
    }
    CContentHash hash;
    if (!error) {
        error = tree.HashFile({fdFolder, strName.c_str(), strPath}, false, status, hash);
    }
    if (error) {
        out << WithReason("ERROR: Couldn't read:" + strPath, error.value()) << "\n";
        figures.bProblem = true;
    } else if (hash != entry.hash) {
        out << "SOURCE DIFFERS: " << strPath << "\n";
        ++figures.nSourceDiffers;
    }
}

}  // namespace

CBackupCheckFigures CheckBackup(const CBackupCheckRequest& request, IFileTree& tree,
                                ISystem& system, const CancelToken& cancel, std::ostream& out,
                                const CheckProgress& progress) {
    const std::string& strDestination = request.strDestination;
    CBackupCheckFigures figures;
    const uint32_t nTickStarted = system.TickCount();
    CFolder top;
    std::string strError;
    std::unique_ptr<CManifest> pManifest;
    if (const std::error_code error = tree.OpenFolder(CPathAt::Whole(strDestination), true, top)) {
        strError = error.message();
    } else {
        pManifest = CManifest::Open(tree, top.Get(), CManifest::Mode::Write, strError);
    }
    if (!pManifest) {
        out << "ERROR: Couldn't read the manifest:" << strDestination << "/" << kManifestFileName
            << " (" << strError << ")\n";
        figures.bProblem = true;
        return figures;
    }
    const CFileSystemTraits traits = tree.Traits(top.Get());
    if (traits.strType.find("fuse") != std::string::npos) {
        out << "Note: " << traits.strType
            << " is read through its FUSE driver, whose own cache may answer instead of the "
               "disk:"
            << strDestination << "\n";
    }
    const uint64_t nInManifest = progress ? pManifest->Count() : 0;
    const auto tell = [&] {
        if (progress) {
            progress(figures.nFiles + figures.nSkipped, nInManifest, figures.nBytes);
        }
    };
    const int64_t nNow = system.Now();
    const int64_t nRecent =
        request.nOlderThanDays == 0 ? 0 : nNow - int64_t{request.nOlderThanDays} * 86400;
    CFolderCursor cursor(tree, top.Get(), strDestination);
    const bool bAgainstSource = !request.strSource.empty();
    CFolder sourceTop;
    if (bAgainstSource) {
        if (const std::error_code error =
                tree.OpenFolder(CPathAt::Whole(request.strSource), true, sourceTop)) {
            out << WithReason("ERROR: Couldn't read the source folder:" + request.strSource,
                              error.value())
                << "\n";
            figures.bProblem = true;
            return figures;
        }
    }
    CFolderCursor sourceCursor(tree, sourceTop.Get(), request.strSource);
    std::vector<CManifest::CCheckResult> results;
    const auto record = [&] {
        if (!pManifest->RecordChecks(results, strError)) {
            out << "ERROR: Couldn't update the manifest:" << strDestination << "/"
                << kManifestFileName << " (" << strError << ")\n";
            figures.bProblem = true;
        }
        results.clear();
    };
    const bool bRead = pManifest->ForEach(
        "",
        [&](const CManifestEntry& entry) {
            if (cancel.load() != 0) {
                return false;
            }
            if (nRecent != 0 && entry.nVerified >= nRecent && !entry.bRot) {
                ++figures.nSkipped;
                tell();
                return true;
            }
            const std::string strPath = strDestination + "/" + entry.strPath;
            std::error_code error;
            const int fdFolder = cursor.FolderOf(entry.strPath, error);
            CFileStatus status;
            CContentHash hash;
            const std::string strName = entry.strPath.substr(entry.strPath.rfind('/') + 1);
            if (!error) {
                error = tree.HashFile({fdFolder, strName.c_str(), strPath}, true, status, hash);
            }
            ++figures.nFiles;
            CManifest::CCheckResult result{entry.strPath, 0, false};
            if (error.value() == ENOENT || error.value() == ENOTDIR) {
                out << "MISSING: " << strPath << "\n";
                ++figures.nMissing;
            } else if (error) {
                out << WithReason("ERROR: Couldn't read:" + strPath, error.value()) << "\n";
                figures.bProblem = true;
            } else if (status.m_size64 != entry.nSize ||
                       !SameTime(status.m_mtime * kSecondNs + status.m_mtimeNs, entry.nMtimeNs,
                                 traits.nTimeStepNs)) {
                out << "CHANGED: " << strPath << "\n";
                ++figures.nChanged;
                figures.nBytes += status.m_size64;
            } else if (hash != entry.hash) {
                out << "ROT: " << strPath << "\n";
                ++figures.nRot;
                figures.nBytes += status.m_size64;
                result.bRot = true;
            } else {
                figures.nBytes += status.m_size64;
                result.nVerified = nNow;
            }
            if (bAgainstSource) {
                CompareWithSource(tree, sourceCursor, request.strSource, entry, traits.nTimeStepNs,
                                  out, figures);
            }
            results.push_back(std::move(result));
            if (results.size() >= kRecordEvery) {
                record();
            }
            tell();
            return true;
        },
        strError);
    record();
    if (!bRead) {
        out << "ERROR: Couldn't read the manifest:" << strDestination << "/" << kManifestFileName
            << " (" << strError << ")\n";
        figures.bProblem = true;
    }
    if (request.bListUnknown && cancel.load() == 0) {
        ListUnknown(tree, top.Get(), strDestination, "", *pManifest, cancel, out, figures);
    }
    const double dSeconds = static_cast<double>(system.TickCount() - nTickStarted) / 1000.0;
    out << SummaryLine(strDestination, figures, dSeconds) << "\n";
    return figures;
}
