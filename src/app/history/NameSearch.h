// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the paths of a backup whose name holds a text, on a thread of its own: it walks
// the names the backup and its versions hold, folder by folder, and stops at a cap, at a
// new search or when it goes, so that the window stays responsive on a big backup.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FileTree.h"
#include "System.h"

struct CFoundPath {
    std::string strPath;  // below the destination, "Docs/a.txt"
    bool bFolder = false;
};

class CNameSearch {
public:
    // Called on the search's thread with each batch of paths found, the last time with
    // bDone (also when the cap was reached); never after a stop.
    using FoundHandler = std::function<void(std::vector<CFoundPath> found, bool bDone)>;

    CNameSearch(IReadFileTree& tree, ISystem& system, std::string strDestination);
    ~CNameSearch();
    CNameSearch(const CNameSearch&) = delete;
    CNameSearch& operator=(const CNameSearch&) = delete;

    // Stops a search under way and starts one for names that hold strText, case aside.
    void Start(const QString& strText, size_t nCap, FoundHandler onFound);
    void Stop();

private:
    void Walk(const QString& strText, size_t nCap, const FoundHandler& onFound);

    IReadFileTree& m_tree;
    ISystem& m_system;
    std::string m_strDestination;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
