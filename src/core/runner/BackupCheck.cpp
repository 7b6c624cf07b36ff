// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackupCheck.h"

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "DisplayText.h"
#include "Manifest.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// Files read at once: several reads in flight keep a disk (and its queue) busy. They are
// taken in batches of files next to each other in path order, whose lines are then told in
// that order; a batch's size is bounded, so that memory does not grow with the files.
constexpr unsigned kReaders = 4;
constexpr size_t kBatchFiles = 256;
constexpr uint64_t kBatchBytes = uint64_t{256} << 20;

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

// What reading one file of the manifest found, at the destination and at the source.
struct CFinding {
    enum class Kind : uint8_t { Skipped, Equal, Rot, Changed, Missing, Unreadable };
    enum class Source : uint8_t { NotLooked, Same, Differs, Changed, Missing, Unreadable };
    Kind kind = Kind::Skipped;
    Source source = Source::NotLooked;
    int nError = 0;
    int nSourceError = 0;
    uint64_t nBytes = 0;  // read at the destination
    bool bDone = false;   // looked at (a cancel leaves the rest)
};

// A reading thread's folders: the destination's and, against the source, the source's.
struct CReader {
    CFolderCursor destination;
    CFolderCursor source;
};

// The source's file at the manifest path against what the manifest says was copied from it;
// its content is read only where its size and time are the manifest's.
void CompareWithSource(IFileTree& tree, CFolderCursor& source, const std::string& strSourceTop,
                       const CManifestEntry& entry, int64_t nTimeStepNs, CFinding& finding) {
    const std::string strPath = strSourceTop + "/" + entry.strPath;
    std::error_code error;
    const int fdFolder = source.FolderOf(entry.strPath, error);
    const std::string strName = entry.strPath.substr(entry.strPath.rfind('/') + 1);
    CFileStatus status;
    if (!error) {
        error = tree.Status({fdFolder, strName.c_str(), strPath}, true, status);
    }
    if (error.value() == ENOENT || error.value() == ENOTDIR) {
        finding.source = CFinding::Source::Missing;
        return;
    }
    if (!error && !MatchesEntry(status, entry, nTimeStepNs)) {
        finding.source = CFinding::Source::Changed;
        return;
    }
    CContentHash hash;
    if (!error) {
        error = tree.HashFile({fdFolder, strName.c_str(), strPath}, false, status, hash);
    }
    finding.nSourceError = error.value();
    finding.source = error                ? CFinding::Source::Unreadable
                     : hash != entry.hash ? CFinding::Source::Differs
                                          : CFinding::Source::Same;
}

// One file of the manifest read back from the destination (around the cache) and, where
// asked, compared with the source.
CFinding Examine(IFileTree& tree, CReader& reader, const CBackupCheckRequest& request,
                 const CManifestEntry& entry, int64_t nTimeStepNs) {
    CFinding finding;
    const std::string strPath = request.strDestination + "/" + entry.strPath;
    std::error_code error;
    const int fdFolder = reader.destination.FolderOf(entry.strPath, error);
    CFileStatus status;
    CContentHash hash;
    const std::string strName = entry.strPath.substr(entry.strPath.rfind('/') + 1);
    if (!error) {
        error = tree.HashFile({fdFolder, strName.c_str(), strPath}, true, status, hash);
    }
    finding.nError = error.value();
    if (error.value() == ENOENT || error.value() == ENOTDIR) {
        finding.kind = CFinding::Kind::Missing;
    } else if (error) {
        finding.kind = CFinding::Kind::Unreadable;
    } else {
        finding.nBytes = status.m_size64;
        finding.kind = !MatchesEntry(status, entry, nTimeStepNs) ? CFinding::Kind::Changed
                       : hash != entry.hash                      ? CFinding::Kind::Rot
                                                                 : CFinding::Kind::Equal;
    }
    if (!request.strSource.empty()) {
        CompareWithSource(tree, reader.source, request.strSource, entry, nTimeStepNs, finding);
    }
    return finding;
}

// What was found of one file: its lines, the figures, and what goes into the manifest.
void Tell(const CBackupCheckRequest& request, const CManifestEntry& entry, const CFinding& finding,
          int64_t nNow, std::ostream& out, CBackupCheckFigures& figures,
          std::vector<CManifest::CCheckResult>& results) {
    if (finding.kind == CFinding::Kind::Skipped) {
        ++figures.nSkipped;
        return;
    }
    const std::string strPath = request.strDestination + "/" + entry.strPath;
    ++figures.nFiles;
    figures.nBytes += finding.nBytes;
    CManifest::CCheckResult result{entry.strPath, 0, false};
    switch (finding.kind) {
        case CFinding::Kind::Missing:
            out << "MISSING: " << strPath << "\n";
            ++figures.nMissing;
            break;
        case CFinding::Kind::Unreadable:
            out << WithReason("ERROR: Couldn't read:" + strPath, finding.nError) << "\n";
            figures.bProblem = true;
            break;
        case CFinding::Kind::Changed:
            out << "CHANGED: " << strPath << "\n";
            ++figures.nChanged;
            break;
        case CFinding::Kind::Rot:
            out << "ROT: " << strPath << "\n";
            ++figures.nRot;
            result.bRot = true;
            break;
        default:
            result.nVerified = nNow;
            break;
    }
    results.push_back(std::move(result));
    const std::string strSourcePath = request.strSource + "/" + entry.strPath;
    switch (finding.source) {
        case CFinding::Source::Missing:
            out << "SOURCE MISSING: " << strSourcePath << "\n";
            ++figures.nSourceMissing;
            break;
        case CFinding::Source::Changed:
            out << "SOURCE CHANGED: " << strSourcePath << "\n";
            ++figures.nSourceChanged;
            break;
        case CFinding::Source::Differs:
            out << "SOURCE DIFFERS: " << strSourcePath << "\n";
            ++figures.nSourceDiffers;
            break;
        case CFinding::Source::Unreadable:
            out << WithReason("ERROR: Couldn't read:" + strSourcePath, finding.nSourceError)
                << "\n";
            figures.bProblem = true;
            break;
        default:
            break;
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
    CFolder sourceTop;
    if (!request.strSource.empty()) {
        if (const std::error_code error =
                tree.OpenFolder(CPathAt::Whole(request.strSource), true, sourceTop)) {
            out << WithReason("ERROR: Couldn't read the source folder:" + request.strSource,
                              error.value())
                << "\n";
            figures.bProblem = true;
            return figures;
        }
    }
    const uint64_t nInManifest = progress ? pManifest->Count() : 0;
    const int64_t nNow = system.Now();
    const int64_t nRecent =
        request.nOlderThanDays == 0 ? 0 : nNow - int64_t{request.nOlderThanDays} * 86400;
    std::vector<CReader> readers;
    for (unsigned n = 0; n < kReaders; ++n) {
        readers.push_back({CFolderCursor(tree, top.Get(), strDestination),
                           CFolderCursor(tree, sourceTop.Get(), request.strSource)});
    }
    std::vector<CManifestEntry> batch;
    std::vector<CFinding> findings;
    uint64_t nBatchBytes = 0;
    std::vector<CManifest::CCheckResult> results;
    const auto record = [&] {
        if (!pManifest->RecordChecks(results, strError)) {
            out << "ERROR: Couldn't update the manifest:" << strDestination << "/"
                << kManifestFileName << " (" << strError << ")\n";
            figures.bProblem = true;
        }
        results.clear();
    };
    // A batch read on the readers' threads, this one among them, which tells how far they
    // have come after each file it read; then its lines, in path order.
    const auto readBatch = [&] {
        findings.assign(batch.size(), CFinding{});
        std::atomic<size_t> nNext{0};
        std::atomic<uint64_t> nDone{0};
        std::atomic<uint64_t> nBytesDone{0};
        const auto work = [&](CReader& reader, bool bTell) {
            for (size_t n; cancel.load() == 0 && (n = nNext.fetch_add(1)) < batch.size();) {
                const CManifestEntry& entry = batch[n];
                if (nRecent == 0 || entry.nVerified < nRecent || entry.bRot) {
                    findings[n] = Examine(tree, reader, request, entry, traits.nTimeStepNs);
                }
                findings[n].bDone = true;
                nBytesDone.fetch_add(findings[n].nBytes);
                nDone.fetch_add(1);
                if (bTell && progress) {
                    progress(figures.nFiles + figures.nSkipped + nDone.load(), nInManifest,
                             figures.nBytes + nBytesDone.load());
                }
            }
        };
        std::vector<std::thread> threads;
        for (size_t n = 1; n < readers.size() && n < batch.size(); ++n) {
            try {
                threads.push_back(
                    system.StartThread([&work, &reader = readers[n]] { work(reader, false); }));
            } catch (const std::system_error&) {
                break;  // the threads there are read the rest
            }
        }
        work(readers[0], true);
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t n = 0; n < batch.size(); ++n) {
            if (findings[n].bDone) {  // all of them, unless cancelled
                Tell(request, batch[n], findings[n], nNow, out, figures, results);
            }
        }
        record();
        batch.clear();
        nBatchBytes = 0;
    };
    const bool bRead = pManifest->ForEach(
        "",
        [&](const CManifestEntry& entry) {
            if (cancel.load() != 0) {
                return false;
            }
            nBatchBytes += entry.nSize;
            batch.push_back(entry);
            if (batch.size() >= kBatchFiles || nBatchBytes >= kBatchBytes) {
                readBatch();
            }
            return cancel.load() == 0;
        },
        strError);
    if (!batch.empty() && cancel.load() == 0) {
        readBatch();
    }
    if (progress) {
        progress(figures.nFiles + figures.nSkipped, nInManifest, figures.nBytes);
    }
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
