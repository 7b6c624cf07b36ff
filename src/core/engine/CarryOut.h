// SPDX-License-Identifier: GPL-3.0-or-later
// The plan carried out: its folders made and its files copied, in the order the walk met
// them, through the pipeline. Each folder is opened again the way the walk reached it, one
// name at a time, and must be the folder the walk saw.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "CopyPlan.h"
#include "DestinationDevices.h"
#include "FilePipeline.h"
#include "FolderPath.h"
#include "RunTypes.h"
#include "VersionsPolicy.h"

class CMirrorCarryOut;

class CCarryOut {
public:
    CCarryOut(const std::string& strDestination, RunContext& context, CDestinationDevices& devices,
              CVersionsPolicy& versions, CCopyPlan& plan, CFolderPath& path);

    // A mirror's: new files that the plan may move instead of copying are moved by it.
    void SetMirror(CMirrorCarryOut* pMirror) { m_pMirror = pMirror; }
    // Makes the folders and copies the files of the plan, in its order. The walk's top
    // folder serves again; every other folder is opened anew.
    void Run(CFilePipeline& pipeline);
    // Copies one file as the plan says (a worker's part, several at once).
    void Copy(const CFileTask& task, CStepOutcome& step);
    // The destination folder, once made where the plan found none.
    const CFolderIdentity& Destination() const { return m_destination; }

private:
    bool Cancelled() const { return m_context.cancel.load() != 0; }
    const CFolderHandles* EnterPlanned(uint32_t nFolder, CStepOutcome& step);
    bool OpenPlanned(const CFolderHandles& above, CFolderLevel& level, CStepOutcome& step);
    bool OpenDestinationSubFolder(const CFolderHandles& above, CPlannedFolder& planned,
                                  CFolderHandles& child, CStepOutcome& step);
    void MakeTopDestination(CStepOutcome& step);
    bool RenameCase(const CFolderHandles& folder, std::string_view oldName,
                    std::string_view newName, CStepOutcome& step);
    bool TimeKept(const CPathAt& sourceAt, const CPathAt& destAt, const CFileSystemTraits& traits);

    const std::string& m_strDestination;
    RunContext& m_context;
    IFileTree& m_tree;
    CDestinationDevices& m_devices;
    CVersionsPolicy& m_versions;
    CCopyPlan& m_plan;
    CFolderPath& m_path;
    CFolderIdentity m_destination;
    CMirrorCarryOut* m_pMirror = nullptr;
    bool m_bTopMade = false;
    std::atomic<uint64_t> m_nCopies{0};
};
