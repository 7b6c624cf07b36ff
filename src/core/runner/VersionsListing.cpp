// SPDX-License-Identifier: GPL-3.0-or-later
#include "VersionsListing.h"

#include <string>
#include <vector>

#include "DisplayText.h"
#include "ReplacedVersions.h"
#include "SyncText.h"

namespace {

// One side's versions folder: its path, then its dated folders.
bool PrintSide(const std::string& strHeading, const std::string& strFolder, std::ostream& out,
               IReadFileTree& tree) {
    // The versions folder is looked for directly inside the side's folder; the listing call is
    // given that side's folder, the heading shows the versions folder's path.
    const std::string strVersions = strFolder + "/" + kVersionsFolderName;
    out << EscapeControlCharacters(strHeading + strVersions) << '\n';
    std::vector<CVersionFolder> folders;
    const std::error_code error = ListVersionFolders(tree, strFolder, folders);
    // Whatever folders were read before an error are still printed, and the error line comes after
    // them.
    for (const CVersionFolder& folder : folders) {
        out << "   "
            << EscapeControlCharacters(folder.strName + ": " +
                                       CountOf(folder.size.nFiles, "file", "files") + ", " +
                                       FormatBytes(static_cast<double>(folder.size.nBytes)))
            << '\n';
    }
    if (error) {
        out << EscapeControlCharacters(WithReason(
                   "ERROR: Couldn't read the replaced versions:" + strVersions, error.value()))
            << '\n';
        return false;
    }
    // Reached only when the read succeeded, so an empty list here really means no dated folders.
    if (folders.empty()) {
        out << "   No replaced versions yet\n";
    }
    return true;
}

}  // namespace

bool PrintPairVersions(int nPair, const CSyncPair& pair, std::ostream& out, IReadFileTree& tree) {
    const std::string strPair = "Pair " + std::to_string(nPair);
    // The destination side holds what a run toward it replaced.
    bool bWhole = PrintSide(strPair + ": ", pair.m_strDestination, out, tree);
    // Both ways, the way back keeps what it replaces on the source side.
    if (pair.m_bBothWays != 0) {
        // PrintSide comes first in the && so it always runs, even when the destination side
        // already failed; the result is true only if both sides were read whole.
        bWhole = PrintSide(strPair + ", other way: ", pair.m_strSource, out, tree) && bWhole;
    }
    return bWhole;
}
