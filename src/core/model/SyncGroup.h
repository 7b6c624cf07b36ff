// SPDX-License-Identifier: GPL-3.0-or-later
// The sync pair and sync group records and the owning lists that hold them.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CArchive;

// Seconds since 1970-01-01 00:00:00 UTC, as the group list file stores them.
using CTime32 = uint32_t;

// Common base of the records that the group list file stores.
class CSerializable {
public:
    virtual ~CSerializable() = default;
    virtual void Serialize(CArchive& ar) = 0;
};

// An ordered list that owns its entries. Entries live on the heap, so their addresses
// stay fixed while other entries are added or removed; windows and the worker keep them.
template <class T>
class COwningList {
public:
    // Appends the entry at the tail and returns it.
    T* AddTail(std::unique_ptr<T> entry) {
        m_entries.push_back(std::move(entry));
        return m_entries.back().get();
    }

    // The entry at a 0-based index from the head, or nullptr when there is none.
    T* GetAt(int32_t nIndex) const {
        if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_entries.size()) {
            return nullptr;
        }
        return m_entries[static_cast<size_t>(nIndex)].get();
    }

    // Destroys the entry at nIndex. The caller names the entry it shows at that index; a
    // mismatch is a programming error, and then nothing is removed.
    void RemoveAt(int32_t nIndex, const T* pExpected) {
        T* pFound = GetAt(nIndex);
        assert(pFound != nullptr && pFound == pExpected);
        if (pFound == nullptr || pFound != pExpected) {
            return;
        }
        m_entries.erase(m_entries.begin() + nIndex);
    }

    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }

    // Walks the entries from head to tail, as references.
    class Iterator {
    public:
        using Base = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit Iterator(Base it) : m_it(it) {}
        T& operator*() const { return **m_it; }
        T* operator->() const { return m_it->get(); }
        Iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        Base m_it;
    };
    Iterator begin() const { return Iterator(m_entries.begin()); }
    Iterator end() const { return Iterator(m_entries.end()); }

private:
    std::vector<std::unique_ptr<T>> m_entries;
};

// Days that the files a run replaces are kept, unless the settings say otherwise.
inline constexpr uint32_t kDefaultKeepVersionDays = 30;

// Where a pair stood in the list file it was read from: its group's position and its own,
// from 0; none for a pair made since. Savers find the pair again by it.
struct CPairOrigin {
    int32_t nGroup = -1;
    int32_t nPair = -1;
    bool Known() const { return nGroup >= 0 && nPair >= 0; }
};

// What a pair has beyond the fields of the group list file, kept beside it (see
// PairOptionsFile.h).
struct CPairExtras {
    // The destination a run last copied files into, so that an empty destination is taken
    // for an unmounted disk only where an earlier run filled that very folder: "" when no run
    // did, none when that is not known (a list from before the side file).
    std::optional<std::string> writtenTo;
    // Mirror: the run removes from the destination what the source no longer has. On only
    // where the side file says so.
    bool bMirror = false;
    // What the last run removed from the destination (into its versions folder) and moved
    // there instead of copying.
    uint64_t nRemoved = 0;
    uint64_t nMoved = 0;
    // Verify copies: after the flush, every file the run copied is read back from the disk
    // and compared with what was copied. On only where the side file says so.
    bool bVerify = false;
    // What the last run read back equal.
    uint64_t nVerified = 0;
};

// One sync pair: folders, exclude text, last-copy date, options and the figures of its last
// run. A record of plain data: a run of it is a call of the engine's (RunPair), which gives
// back what the record then takes.
class CSyncPair : public CSerializable {
public:
    CSyncPair() = default;
    CSyncPair(const CSyncPair&) = delete;
    CSyncPair& operator=(const CSyncPair&) = delete;
    ~CSyncPair() override = default;

    void Serialize(CArchive& ar) override;

    std::string m_strSource;
    std::string m_strDestination;
    std::string m_strExclude;
    CTime32 m_timeLastCopy = 0;
    int32_t m_bSubFolders = 1;
    uint32_t m_nFilesFound = 0;
    uint32_t m_nDirectories = 0;
    uint32_t m_nFilesCopied = 0;
    uint32_t m_dwElapsedMs = 0;
    int32_t m_nErrors = 0;
    int32_t m_nLastError = 0;
    uint32_t m_dwBytesCopied = 0;
    uint32_t m_dwReserved = 0;
    int32_t m_bCheckDestDate = 0;
    int32_t m_bOnlyNewer = 0;
    int32_t m_bOverwriteRHS = 0;
    int32_t m_bBothWays = 0;
    CPairOrigin m_origin;  // not stored
    CPairExtras m_extras;  // stored beside the list
    // Not stored: the files the last run replaced and kept in the versions folder.
    uint64_t m_nKeptVersions = 0;
};

// A named, ordered list of sync pairs.
class CSyncGroup : public CSerializable {
public:
    CSyncGroup() = default;
    CSyncGroup(const CSyncGroup&) = delete;
    CSyncGroup& operator=(const CSyncGroup&) = delete;
    ~CSyncGroup() override = default;

    void Serialize(CArchive& ar) override;

    std::string m_strName = "New Group";
    COwningList<CSyncPair> m_listPairs;
};

using CSyncGroupList = COwningList<CSyncGroup>;

// Group list operations, used by the main window and the loader.
CSyncGroup* CreateGroup(CSyncGroupList& list);
void RenameGroup(CSyncGroup& group, const std::string& strNewName);
// A new pair, at the end of the group; it has filled no destination yet.
CSyncPair* CreatePair(CSyncGroup& group);
CSyncGroup* GroupAtIndex(const CSyncGroupList& list, int32_t nIndex);
CSyncPair* PairAtIndex(const CSyncGroup& group, int32_t nIndex);
void RemoveGroup(CSyncGroupList& list, int32_t nIndex, const CSyncGroup* pShown);
void RemovePair(CSyncGroup& group, int32_t nIndex, const CSyncPair* pShown);
// Gives a pair another destination. A pair from a list of before knows only by its figures
// that its runs filled a destination: that one, which it keeps as the one its runs filled.
void ChangeDestination(CSyncPair& pair, const std::string& strDestination);
