// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyPlan.h"

#include <algorithm>

// Walks the parent links upward and stops at the folder whose parent is kNoFolder, so the top's
// own name is never collected; the reverse then gives top-down order. With top 0, "a" (1, parent
// 0) and "b" (2, parent 1), folder 2 collects "b", "a" and returns "a", "b". kNoFolder or the top
// yields an empty list.
std::vector<std::string_view> CCopyPlan::NamesBelowTop(uint32_t nFolder) const {
    std::vector<std::string_view> chain;
    for (uint32_t n = nFolder; n != kNoFolder && folders[n].nParent != kNoFolder;
         n = folders[n].nParent) {
        chain.push_back(folders[n].strName);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The search includes nFolder itself and the top, and takes the first folder on the way up whose
// pDevice is set; nullptr when none on the chain has one.
CDestinationDevice* CCopyPlan::DeviceOf(uint32_t nFolder) const {
    for (uint32_t n = nFolder; n != kNoFolder; n = folders[n].nParent) {
        if (folders[n].pDevice != nullptr) {
            return folders[n].pDevice;
        }
    }
    return nullptr;
}

// For the top itself the result is strTop unchanged; for folder 2 above it is strTop + "/a/b".
std::string CCopyPlan::DestinationPath(const std::string& strTop, uint32_t nFolder) const {
    std::string strPath = strTop;
    for (const std::string_view name : NamesBelowTop(nFolder)) {
        strPath.append("/").append(name);
    }
    return strPath;
}

// The offset is taken before the name is appended, so NameOf finds exactly these bytes in the
// shared buffer; only copies add to the nFiles and nBytes totals.
void CCopyPlan::AddCopy(const CPlannedCopy& copy) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::Copy;
    action.bDestinationFound = copy.bDestinationFound;
    action.nDestinationAttribute = copy.nDestinationAttribute;
    action.decision = copy.decision;
    action.nFolder = copy.nFolder;
    action.nNameOffset = static_cast<uint32_t>(names.size());
    action.nNameLength = static_cast<uint32_t>(copy.strName.size());
    action.nSize = copy.nSize;
    action.source = copy.source;
    names += copy.strName;
    actions.push_back(action);
    ++nFiles;
    nBytes += copy.nSize;
}

// The new name is stored first and the old one right after it, which is the layout OldNameOf
// relies on; renames add nothing to the totals.
void CCopyPlan::AddRename(const CPlannedRename& rename) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::RenameCase;
    action.nFolder = rename.nFolder;
    action.nNameOffset = static_cast<uint32_t>(names.size());
    action.nNameLength = static_cast<uint32_t>(rename.strNew.size());
    action.nOldNameLength = static_cast<uint32_t>(rename.strOld.size());
    action.nRenamedFolder = rename.nRenamedFolder;
    names += rename.strNew;
    names += rename.strOld;
    actions.push_back(action);
}

// A folder to make carries no name: its offsets stay 0 and its path comes from its folder number.
void CCopyPlan::AddMakeFolder(uint32_t nFolder) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::MakeFolder;
    action.nFolder = nFolder;
    actions.push_back(action);
}
