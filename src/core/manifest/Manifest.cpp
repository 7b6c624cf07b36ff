// SPDX-License-Identifier: GPL-3.0-or-later
#include "Manifest.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>

namespace {

// sqlite3_busy_timeout gets this: an access that finds the database locked is retried for up to
// this many milliseconds before it fails as busy.
constexpr int kBusyMs = 5000;
constexpr size_t kPage = 512;  // entries read at a time, so that memory stays small

// A prepared statement, finalized when it goes.
class CStatement {
public:
    // A failed prepare leaves m_p null, which Valid() reports; the destructor's sqlite3_finalize
    // is a no-op on null.
    CStatement(sqlite3* pDb, const char* szSql) {
        if (sqlite3_prepare_v2(pDb, szSql, -1, &m_p, nullptr) != SQLITE_OK) {
            m_p = nullptr;
        }
    }
    ~CStatement() { sqlite3_finalize(m_p); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;
    bool Valid() const { return m_p != nullptr; }
    sqlite3_stmt* Get() const { return m_p; }
    void Bind(int n, const std::string& strBytes) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as strPath + "/" in
        // BindTree may go right after the call. Paths are blobs, so SQLite compares them byte by
        // byte, which the ranges in BindTree and the ORDER BY in ForEach rely on.
        sqlite3_bind_blob(m_p, n, strBytes.data(), static_cast<int>(strBytes.size()),
                          SQLITE_TRANSIENT);
    }
    void Bind(int n, int64_t nValue) { sqlite3_bind_int64(m_p, n, nValue); }
    // Runs a statement that returns no rows, ready for the next bindings.
    bool Done() {
        // The step's result is taken before the reset; the reset and the cleared bindings let put
        // and remove be reused for every change of a transaction.
        const int nResult = sqlite3_step(m_p);
        sqlite3_reset(m_p);
        sqlite3_clear_bindings(m_p);
        return nResult == SQLITE_DONE;
    }

private:
    sqlite3_stmt* m_p = nullptr;
};

std::string ColumnBytes(sqlite3_stmt* p, int n) {
    // A NULL column or a zero-length blob gives a null pointer here, which becomes an empty
    // string.
    const auto* pBytes = static_cast<const char*>(sqlite3_column_blob(p, n));
    return pBytes != nullptr ? std::string(pBytes, static_cast<size_t>(sqlite3_column_bytes(p, n)))
                             : std::string();
}

std::string HashBytes(const CContentHash& hash) {
    // Sixteen bytes, least significant first: nLow in bytes 0..7, nHigh in 8..15; nLow 0x0102
    // gives bytes[0] = 0x02, bytes[1] = 0x01.
    std::string bytes(16, '\0');
    for (int n = 0; n < 8; ++n) {
        bytes[static_cast<size_t>(n)] = static_cast<char>(hash.nLow >> (8 * n));
        bytes[static_cast<size_t>(8 + n)] = static_cast<char>(hash.nHigh >> (8 * n));
    }
    return bytes;
}

CContentHash HashOf(const std::string& bytes) {
    CContentHash hash;
    // The reverse of HashBytes. A blob of any length but 16 fails the loop test at once and leaves
    // the hash as default-constructed.
    for (size_t n = 0; n < 8 && bytes.size() == 16; ++n) {
        hash.nLow |= uint64_t{static_cast<unsigned char>(bytes[n])} << (8 * n);
        hash.nHigh |= uint64_t{static_cast<unsigned char>(bytes[8 + n])} << (8 * n);
    }
    return hash;
}

// A row of "SELECT path, size, mtime_ns, hash, copied, verified, rot".
CManifestEntry EntryOfRow(sqlite3_stmt* p) {
    // Column numbers follow the SELECT order named above; every query passed here must list the
    // columns that way.
    CManifestEntry entry;
    entry.strPath = ColumnBytes(p, 0);
    entry.nSize = static_cast<uint64_t>(sqlite3_column_int64(p, 1));
    entry.nMtimeNs = sqlite3_column_int64(p, 2);
    entry.hash = HashOf(ColumnBytes(p, 3));
    entry.nCopied = sqlite3_column_int64(p, 4);
    entry.nVerified = sqlite3_column_int64(p, 5);
    entry.bRot = sqlite3_column_int64(p, 6) != 0;
    return entry;
}

// Run on each writable open; IF NOT EXISTS makes a repeat a no-op. WITHOUT ROWID stores rows by
// the path key itself, and the partial index holds only rows with rot set.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS files("
    " path BLOB PRIMARY KEY, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL,"
    " hash BLOB NOT NULL, copied INTEGER NOT NULL, verified INTEGER NOT NULL DEFAULT 0,"
    " rot INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS state(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    // Every run asks for the rotten files: without this, that reads the whole table.
    "CREATE INDEX IF NOT EXISTS rotten ON files(path) WHERE rot != 0";

}  // namespace

bool MatchesEntry(const CFileStatus& status, const CManifestEntry& entry, int64_t nStepNs) {
    constexpr int64_t kSecondNs = 1'000'000'000;
    const int64_t nOnDiskNs = status.m_mtime * kSecondNs + status.m_mtimeNs;
    // A time kept to whole seconds on either side widens the tolerance to one second: on disk 10 s
    // + 0 ns against 10.4e9 ns in the entry gives a difference of 0.4e9, under 1e9, so sizes
    // decide.
    if (nOnDiskNs % kSecondNs == 0 || entry.nMtimeNs % kSecondNs == 0) {
        nStepNs = std::max(nStepNs, kSecondNs);
    }
    // A step of 0 or less counts as 1, so such disks need the exact nanosecond.
    return status.m_size64 == entry.nSize &&
           std::llabs(nOnDiskNs - entry.nMtimeNs) < std::max<int64_t>(nStepNs, 1);
}

CManifest::CManifest(sqlite3* pDb) : m_pDb(pDb) {}

CManifest::~CManifest() {
    // Statements are finalized before the close so sqlite3_close_v2 can release the connection at
    // once instead of waiting for them.
    m_pStatements.reset();
    sqlite3_close_v2(m_pDb);
}

std::unique_ptr<CManifest> CManifest::Open(IReadFileTree& tree, int fdFolder, Mode mode,
                                           std::string& strError) {
    // Both the database and its journal are checked, as SQLite would open either one.
    for (const char* szName : {kManifestFileName, kManifestJournalName}) {
        CFileStatus status;
        if (!tree.Status({fdFolder, szName, szName}, false, status) &&
            status.m_kind != FileKind::Regular) {
            strError = std::string(szName) + " is not a file";
            return nullptr;
        }
    }
    // Through the open folder, which SQLite resolves to its path once.
    const std::string strPath =
        "/proc/self/fd/" + std::to_string(fdFolder) + "/" + kManifestFileName;
    sqlite3* pDb = nullptr;
    // Read never writes, Write needs the file to exist, Create may make it. NOMUTEX drops SQLite's
    // locking of the connection, so one thread at a time must use it.
    const int nFlags = (mode == Mode::Read    ? SQLITE_OPEN_READONLY
                        : mode == Mode::Write ? SQLITE_OPEN_READWRITE
                                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                       SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(strPath.c_str(), &pDb, nFlags, nullptr) != SQLITE_OK) {
        // On failure SQLite may still return a handle carrying the message, which must be closed;
        // a null handle means nothing could be allocated.
        strError = pDb != nullptr ? sqlite3_errmsg(pDb) : "out of memory";
        sqlite3_close_v2(pDb);
        return nullptr;
    }
    // Owned from here, so every failed step below closes the database through the destructor.
    std::unique_ptr<CManifest> pManifest(new CManifest(pDb));
    sqlite3_busy_timeout(pDb, kBusyMs);
    // A rollback journal and an exclusive lock: no shared memory file, which FUSE file
    // systems may not map, and every write of a transaction synced before it counts.
    if (mode != Mode::Read && (!pManifest->Run("PRAGMA locking_mode=EXCLUSIVE", strError) ||
                               !pManifest->Run("PRAGMA journal_mode=DELETE", strError) ||
                               !pManifest->Run("PRAGMA synchronous=FULL", strError) ||
                               !pManifest->Run(kSchema, strError))) {
        return nullptr;
    }
    return pManifest;
}

// sqlite3_exec runs each statement of the text in turn, which lets kSchema create three things in
// one call.
bool CManifest::Run(const char* szSql, std::string& strError) {
    char* szError = nullptr;
    if (sqlite3_exec(m_pDb, szSql, nullptr, nullptr, &szError) == SQLITE_OK) {
        return true;
    }
    strError = szError != nullptr ? szError : sqlite3_errmsg(m_pDb);
    sqlite3_free(szError);
    return false;
}

// The three statements Add reuses for every change, prepared once by Prepare and kept until the
// manifest goes.
struct CManifest::Statements {
    explicit Statements(sqlite3* pDb)
        : put(pDb,
              "INSERT OR REPLACE INTO files(path, size, mtime_ns, hash, copied, verified, rot) "
              "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0)"),
          below(pDb,
                "SELECT path, size, mtime_ns, hash, copied, verified, rot FROM files "
                "WHERE path = ?1 OR (path >= ?2 AND path < ?3)"),
          remove(pDb, "DELETE FROM files WHERE path = ?1 OR (path >= ?2 AND path < ?3)") {}
    bool Valid() const { return put.Valid() && below.Valid() && remove.Valid(); }
    CStatement put;
    CStatement below;
    CStatement remove;
};

namespace {

// A path, and the range of the paths below it: "a/" up to "a0" ('0' follows '/').
void BindTree(CStatement& statement, const std::string& strPath) {
    // "Docs" binds "Docs", "Docs/" and "Docs0": "Docs/a.txt" lies in the range, while "Docs.txt"
    // ('.' is below '/') and "Docsx" ('x' is above '0') do not.
    statement.Bind(1, strPath);
    statement.Bind(2, strPath + "/");
    statement.Bind(3, strPath + "0");
}

bool PutEntry(CStatement& put, const CManifestEntry& entry) {
    // The put statement writes rot as 0, so a fresh copy clears a rot mark.
    put.Bind(1, entry.strPath);
    put.Bind(2, static_cast<int64_t>(entry.nSize));
    put.Bind(3, entry.nMtimeNs);
    put.Bind(4, HashBytes(entry.hash));
    put.Bind(5, entry.nCopied);
    put.Bind(6, entry.nVerified);
    return put.Done();
}

}  // namespace

// Statements are built on first use; preparing fails where the files table is missing, as in a
// manifest opened to read that never had one.
bool CManifest::Prepare() {
    if (!m_pStatements) {
        m_pStatements = std::make_unique<Statements>(m_pDb);
    }
    return m_pStatements->Valid();
}

bool CManifest::Begin() {
    // IMMEDIATE takes the write lock now, so a busy or locked database fails here and not partway
    // through the changes. Each Begin clears an earlier failure.
    m_bFailed = !Prepare() || !Run("BEGIN IMMEDIATE", m_strError);
    if (m_bFailed && m_strError.empty()) {
        m_strError = sqlite3_errmsg(m_pDb);
    }
    return !m_bFailed;
}

bool CManifest::Add(const CManifestChange& change) {
    // After one failed step nothing more is written; Commit then rolls back. Because a failed
    // Begin sets m_bFailed, the statements below are only used once Begin built them.
    if (m_bFailed) {
        return false;
    }
    Statements& s = *m_pStatements;
    const std::string& strPath = change.entry.strPath;
    bool bDone = true;
    switch (change.kind) {
        case CManifestChange::Kind::Copied:
            bDone = PutEntry(s.put, change.entry);
            break;
        case CManifestChange::Kind::Renamed: {
            // The rows are read in full before the delete and inserts change the table. Renaming
            // "a" to "b" turns "a/x" into "b" + "/x"; rot is not carried over, since put writes 0.
            std::vector<CManifestEntry> moved;
            BindTree(s.below, strPath);
            while (sqlite3_step(s.below.Get()) == SQLITE_ROW) {
                CManifestEntry entry;
                entry.strPath =
                    change.strNewPath + ColumnBytes(s.below.Get(), 0).substr(strPath.size());
                entry.nSize = static_cast<uint64_t>(sqlite3_column_int64(s.below.Get(), 1));
                entry.nMtimeNs = sqlite3_column_int64(s.below.Get(), 2);
                entry.hash = HashOf(ColumnBytes(s.below.Get(), 3));
                entry.nCopied = sqlite3_column_int64(s.below.Get(), 4);
                entry.nVerified = sqlite3_column_int64(s.below.Get(), 5);
                moved.push_back(std::move(entry));
            }
            // Ends the read so the select is reset before the delete runs.
            s.below.Done();
            BindTree(s.remove, strPath);
            bDone = s.remove.Done();
            for (const CManifestEntry& entry : moved) {
                // Once one put fails, the rest are skipped.
                bDone = bDone && PutEntry(s.put, entry);
            }
            break;
        }
        case CManifestChange::Kind::Removed:
            BindTree(s.remove, strPath);
            bDone = s.remove.Done();
            break;
    }
    if (!bDone) {
        m_strError = sqlite3_errmsg(m_pDb);
        m_bFailed = true;
    }
    return bDone;
}

// Removing the run mark is part of the same transaction, so the mark goes only if the changes
// commit.
bool CManifest::Commit() {
    if (m_bFailed) {
        Rollback();
        return false;
    }
    // What the run did is recorded: it was not interrupted.
    return Run("DELETE FROM state WHERE key = 'run'", m_strError) && Run("COMMIT", m_strError);
}

bool CManifest::MarkRunBegun(int64_t nStarted) {
    // Written in autocommit, outside any transaction, so it is on the disk before the run writes
    // anything; the state table exists only after a writable open.
    CStatement mark(m_pDb, "INSERT OR REPLACE INTO state(key, value) VALUES('run', ?1)");
    if (mark.Valid()) {
        mark.Bind(1, nStarted);
        if (mark.Done()) {
            return true;
        }
    }
    m_strError = sqlite3_errmsg(m_pDb);
    return false;
}

bool CManifest::RunWasInterrupted() {
    // A manifest from before the mark was kept has no such table: nothing to tell.
    CStatement mark(m_pDb, "SELECT 1 FROM state WHERE key = 'run'");
    // Any row means the mark is there.
    return mark.Valid() && sqlite3_step(mark.Get()) == SQLITE_ROW;
}

void CManifest::Rollback() {
    // Errors are ignored, such as there being no transaction to undo.
    std::string strIgnored;
    Run("ROLLBACK", strIgnored);
}

bool CManifest::Apply(const std::vector<CManifestChange>& changes, std::string& strError) {
    // Commit is called even after a failed step, as it rolls back then; putting it first in the &&
    // below keeps it from being skipped.
    bool bDone = Begin();
    for (const CManifestChange& change : changes) {
        bDone = bDone && Add(change);
    }
    bDone = Commit() && bDone;
    strError = m_strError;
    return bDone;
}

bool CManifest::ForEach(const std::string& strAfter,
                        const std::function<bool(const CManifestEntry&)>& visit,
                        std::string& strError) {
    // Each page starts after the last path of the one before, so each query seeks by the key. With
    // 1,200 entries the pages hold 512, 512 and 176; the short third ends the loop. Exactly 1,024
    // takes a third, empty query.
    CStatement page(m_pDb,
                    "SELECT path, size, mtime_ns, hash, copied, verified, rot FROM files "
                    "WHERE path > ?1 ORDER BY path LIMIT ?2");
    if (!page.Valid()) {
        strError = sqlite3_errmsg(m_pDb);
        return false;
    }
    std::string strLast = strAfter;
    for (;;) {
        std::vector<CManifestEntry> entries;
        page.Bind(1, strLast);
        page.Bind(2, static_cast<int64_t>(kPage));
        int nResult = 0;
        // A page is read in full and the statement reset before visit runs, so no read is open
        // while visit works.
        while ((nResult = sqlite3_step(page.Get())) == SQLITE_ROW) {
            entries.push_back(EntryOfRow(page.Get()));
        }
        sqlite3_reset(page.Get());
        if (nResult != SQLITE_DONE) {
            strError = sqlite3_errmsg(m_pDb);
            return false;
        }
        for (const CManifestEntry& entry : entries) {
            if (!visit(entry)) {
                // visit returning false is a requested stop, not a failure.
                return true;
            }
        }
        if (entries.size() < kPage) {
            return true;
        }
        strLast = entries.back().strPath;
    }
}

bool CManifest::RecordChecks(const std::vector<CCheckResult>& results, std::string& strError) {
    if (results.empty()) {
        return true;
    }
    if (!Run("BEGIN IMMEDIATE", strError)) {
        return false;
    }
    // A nVerified of 0 keeps the last good time; rot is set from each result. A path not in the
    // table updates nothing and is no error.
    CStatement update(m_pDb,
                      "UPDATE files SET verified = CASE WHEN ?2 != 0 THEN ?2 ELSE verified END, "
                      "rot = ?3 WHERE path = ?1");
    bool bDone = update.Valid();
    for (const CCheckResult& result : results) {
        if (!bDone) {
            break;
        }
        update.Bind(1, result.strPath);
        update.Bind(2, result.nVerified);
        update.Bind(3, int64_t{result.bRot ? 1 : 0});
        bDone = update.Done();
    }
    // Any failed update undoes all of this call's updates.
    if (!bDone) {
        strError = sqlite3_errmsg(m_pDb);
        std::string strIgnored;
        Run("ROLLBACK", strIgnored);
        return false;
    }
    return Run("COMMIT", strError);
}

bool CManifest::RotPaths(std::vector<std::string>& paths, std::string& strError) {
    // Served by the partial index "rotten". Paths are appended to what the vector already holds.
    CStatement rot(m_pDb, "SELECT path FROM files WHERE rot != 0 ORDER BY path");
    if (!rot.Valid()) {
        strError = sqlite3_errmsg(m_pDb);
        return false;
    }
    while (sqlite3_step(rot.Get()) == SQLITE_ROW) {
        paths.push_back(ColumnBytes(rot.Get(), 0));
    }
    return true;
}

bool CManifest::Has(const std::string& strPath) {
    CStatement has(m_pDb, "SELECT 1 FROM files WHERE path = ?1");
    // A statement that cannot be prepared reads as no such file.
    if (!has.Valid()) {
        return false;
    }
    has.Bind(1, strPath);
    return sqlite3_step(has.Get()) == SQLITE_ROW;
}

bool CManifest::Find(const std::string& strPath, CManifestEntry& entry) {
    CStatement find(m_pDb,
                    "SELECT path, size, mtime_ns, hash, copied, verified, rot FROM files "
                    "WHERE path = ?1");
    // When nothing is found, entry keeps what it held.
    if (!find.Valid()) {
        return false;
    }
    find.Bind(1, strPath);
    if (sqlite3_step(find.Get()) != SQLITE_ROW) {
        return false;
    }
    entry = EntryOfRow(find.Get());
    return true;
}

uint64_t CManifest::Count() {
    CStatement count(m_pDb, "SELECT count(*) FROM files");
    // 0 also where the count cannot be read, the same as an empty manifest.
    return count.Valid() && sqlite3_step(count.Get()) == SQLITE_ROW
               ? static_cast<uint64_t>(sqlite3_column_int64(count.Get(), 0))
               : 0;
}
