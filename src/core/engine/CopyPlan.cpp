// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyPlan.h"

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

void CCopyPlan::AddMakeFolder(uint32_t nFolder) {
    CPlannedAction action;
    action.kind = CPlannedAction::Kind::MakeFolder;
    action.nFolder = nFolder;
    actions.push_back(action);
}
