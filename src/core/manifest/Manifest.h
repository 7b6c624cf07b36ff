// SPDX-License-Identifier: GPL-3.0-or-later
// What Folvex put on a destination: for each file it copied there, its path below the top of
// the destination's part on its disk, size, modification time, content hash and when it was
// last read back. An SQLite database, ".folvex-manifest.db" at that top, changed only in
// whole transactions (a killed run leaves the manifest of the run before, or of this one),
// with a rollback journal and one writer at a time, which the FUSE file systems of USB
// sticks support.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContentHash.h"
#include "FileTree.h"
#include "FileTypes.h"

struct sqlite3;

struct CManifestEntry {
    std::string strPath;  // below the top, "a/b.txt"
    uint64_t nSize = 0;
    int64_t nMtimeNs = 0;  // since 1970
    CContentHash hash;
    int64_t nCopied = 0;    // when the file was copied (seconds since 1970)
    int64_t nVerified = 0;  // when it was last read back equal (0: never)
    bool bRot = false;      // a check found its content changed while size and time stayed
};

// Whether a file on the disk (status) has the size and modification time the entry holds, as
// far as the disk keeps times: to its step (nStepNs), and to the second where either time is
// a whole second.
bool MatchesEntry(const CFileStatus& status, const CManifestEntry& entry, int64_t nStepNs);

// One change a run made, for the manifest: a file copied, an entry renamed, an entry
// removed (a folder with everything below it).
struct CManifestChange {
    enum class Kind : uint8_t { Copied, Renamed, Removed };
    Kind kind = Kind::Copied;
    CManifestEntry entry;  // Copied: the file; Renamed, Removed: strPath is the old path
    std::string strNewPath;
};

class CManifest {
public:
    ~CManifest();
    CManifest(const CManifest&) = delete;
    CManifest& operator=(const CManifest&) = delete;

    // How a manifest is opened: only read (nothing on the disk changes, not even a killed
    // run's journal), read and written, or made where there is none.
    enum class Mode { Read, Write, Create };
    // The manifest in an open folder (reached through the descriptor, never by its path
    // again), which must stay open while the manifest is. None, with the reason, where it
    // cannot be opened (nor made).
    // A manifest (or its journal) that is a link or anything but a file is not opened.
    static std::unique_ptr<CManifest> Open(IReadFileTree& tree, int fdFolder, Mode mode,
                                           std::string& strError);

    // A run's changes go into one transaction: begun, added to as the run goes, committed
    // once what they describe is on the disk (else rolled back). False, with the reason in
    // Error(), when a step failed; nothing of the transaction is then kept.
    bool Begin();
    bool Add(const CManifestChange& change);
    bool Commit();
    void Rollback();
    const std::string& Error() const { return m_strError; }
    // A run that is to write marks the manifest first, outside its transaction, whose commit
    // takes the mark away. A mark found means that a run ended before its commit (killed,
    // cancelled, or its flush failed): copies it made may be at the destination although
    // the manifest does not know them.
    bool MarkRunBegun(int64_t nStarted);
    bool RunWasInterrupted();
    // All of it at once.
    bool Apply(const std::vector<CManifestChange>& changes, std::string& strError);
    // Every entry in path order, from after strAfter (""; the first), handed to visit until
    // it returns false. False, with the reason, when the manifest cannot be read.
    bool ForEach(const std::string& strAfter,
                 const std::function<bool(const CManifestEntry&)>& visit, std::string& strError);
    // What checks found, in one transaction.
    struct CCheckResult {
        std::string strPath;
        int64_t nVerified = 0;  // when it was read back equal; 0 where it was not
        bool bRot = false;
    };
    bool RecordChecks(const std::vector<CCheckResult>& results, std::string& strError);
    // The paths a check found rotten, which the next run copies again.
    bool RotPaths(std::vector<std::string>& paths, std::string& strError);
    // Whether it holds a file of that path; what it holds of it.
    bool Has(const std::string& strPath);
    bool Find(const std::string& strPath, CManifestEntry& entry);
    uint64_t Count();

private:
    explicit CManifest(sqlite3* pDb);
    bool Run(const char* szSql, std::string& strError);
    bool Prepare();

    sqlite3* m_pDb;
    struct Statements;
    std::unique_ptr<Statements> m_pStatements;
    bool m_bFailed = false;
    std::string m_strError;
};
