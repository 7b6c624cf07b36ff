// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameSearch.h"

#include <utility>

#include "PairHistory.h"

namespace {

constexpr size_t kBatch = 50;  // paths handed on at once while the walk goes on

}  // namespace

CNameSearch::CNameSearch(IReadFileTree& tree, ISystem& system, std::string strDestination)
    : m_tree(tree), m_system(system), m_strDestination(std::move(strDestination)) {}

CNameSearch::~CNameSearch() {
    Stop();
}

void CNameSearch::Stop() {
    m_bStop.store(true);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Cleared after the join, so the walk of the next Start does not see the old stop and end at
    // once.
    m_bStop.store(false);
}

void CNameSearch::Start(const QString& strText, size_t nCap, FoundHandler onFound) {
    // Only one walk runs at a time, and a replaced walk's handler is never called after this
    // returns.
    Stop();
    m_thread = std::thread(
        [this, strText, nCap, onFound = std::move(onFound)] { Walk(strText, nCap, onFound); });
}

void CNameSearch::Walk(const QString& strText, size_t nCap, const FoundHandler& onFound) {
    // Its own history on this thread, opened afresh for each search.
    CPairHistory history(m_tree, m_system, m_strDestination);
    std::vector<CFoundPath> batch;
    size_t nFound = 0;
    // A failed open walks nothing, but the done call below still goes out with an empty batch.
    if (!history.Open()) {
        // Depth first in name order; the folders still to read, the next one last.
        std::vector<std::string> folders = {""};
        while (!folders.empty() && nFound < nCap && !m_bStop.load()) {
            const std::string strFolder = std::move(folders.back());
            folders.pop_back();
            std::vector<CPairHistory::CEntry> entries;
            history.FolderEntries(strFolder, entries);
            std::vector<std::string> inner;
            for (const CPairHistory::CEntry& entry : entries) {
                const std::string strPath =
                    strFolder.empty() ? entry.strName : strFolder + "/" + entry.strName;
                if (entry.bFolder) {
                    inner.push_back(strPath);
                }
                // The cap is checked per entry, so at most nCap paths are found; once it is
                // reached, the outer loop ends after this folder.
                if (nFound < nCap &&
                    QString::fromStdString(entry.strName).contains(strText, Qt::CaseInsensitive)) {
                    batch.push_back({strPath, entry.bFolder});
                    ++nFound;
                }
            }
            // Reversed so that the first subfolder by name is at the back: entries A and B leave B
            // then A, and A is read next.
            folders.insert(folders.end(), inner.rbegin(), inner.rend());
            // Handed on only between folders, so a batch can hold more than kBatch paths when one
            // folder matches many names.
            if (batch.size() >= kBatch && !m_bStop.load()) {
                onFound(std::exchange(batch, {}), false);
            }
        }
    }
    // A stopped walk sends nothing, not even the done call.
    if (!m_bStop.load()) {
        onFound(std::move(batch), true);
    }
}
