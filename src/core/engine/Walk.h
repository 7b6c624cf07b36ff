// SPDX-License-Identifier: GPL-3.0-or-later
// The walk and the plan: the folders of the source tree opened and read, depth first, their
// destination folders found or noted as missing, and every file decided, nothing written.
// Everything the walk meets is a step, so that its lines and figures take their place among
// the files'; a file is decided by a worker of the pipeline.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CopyPlan.h"
#include "DestinationDevices.h"
#include "FilePipeline.h"
#include "FolderPath.h"
#include "RunTypes.h"

// What the first direction of a dry run of "Both ways" would copy: the relative names and
// the status the copies would have, so that the second direction judges its source as the
// first would leave it. The first direction adds under the lock; the second only reads.
struct CPlanOverlay {
    std::mutex mutex;
    std::unordered_map<std::string, CFileStatus> files;
};

// What one direction of a pair's run takes: its two folders (exchanged for the second
// direction of "Both ways"), the rules of the decision, and what the pair's earlier runs
// tell.
struct CRunDirection {
    std::string strSource;
    std::string strDestination;
    std::string strExclude;  // folded to one letter case
    bool bSubFolders = true;
    bool bOnlyNewer = false;
    bool bCheckDestDate = false;
    bool bOverwriteRHS = false;
    // Remove from the destination what the source no longer has.
    bool bMirror = false;
    // Read every copy back after the flush.
    bool bVerify = false;
    int64_t timeReference = 0;  // "Only newer than this date"
    // No earlier run filled the destination: a missing destination folder is made.
    bool bMayCreateDestination = false;
    // An earlier run filled it: an empty destination folder may be an unmounted disk's.
    bool bFoundFilesBefore = false;
    // "Both ways": the first direction notes what a dry run would copy, the second takes it
    // as done.
    CPlanOverlay* pRecordCopies = nullptr;
    const CPlanOverlay* pAssumeCopies = nullptr;

    CopyRules Rules() const {
        return {strExclude, bOnlyNewer, bCheckDestDate, bOverwriteRHS, timeReference};
    }
};

// One folder on the walk's path, and the entries still to visit.
struct CWalkLevel : CFolderLevel {
    // Where the destination ignores letter case: the names that another of the folder's
    // names takes the place of there, and the names its destination folder holds, by their
    // folded form.
    std::unordered_set<std::string> caseClashes;
    std::unordered_map<std::string, std::string> destinationNames;
    std::vector<CDirEntry> entries;
    size_t nNext = 0;
    bool bReadWhole = true;  // its source folder was read to its end

    bool Done() const { return nNext >= entries.size(); }
};

class CMirrorPlanner;

class CWalk {
public:
    CWalk(const CRunDirection& direction, RunContext& context, IReadFileTree& read,
          CDestinationDevices& devices, CCopyPlan& plan, CFolderPath& path);

    // Opens the top folders: the source, then the destination (nothing is made). False,
    // with the reason in step, when the run cannot walk at all; bRefused then when the
    // destination looked like an unmounted disk's mount point.
    bool OpenTop(CStepOutcome& step, bool& bRefused);
    // A mirror's walk tells the planner every folder it reads.
    void SetMirror(CMirrorPlanner* pMirror) { m_pMirror = pMirror; }
    // Walks the whole source, handing every folder and file to the pipeline.
    void Run(CFilePipeline& pipeline);
    // Decides about one file the walk found (a worker's part, several at once).
    void Decide(const CFileTask& task, CStepOutcome& step) const;
    // The destination folder's identity, once it is known.
    const CFolderIdentity& Destination() const { return m_destination; }

private:
    bool Cancelled() const { return m_context.cancel.load() != 0; }
    CWalkLevel& Deepest() { return static_cast<CWalkLevel&>(m_path.Deepest()); }
    bool OpenTopDestination(CFolderHandles& top, CStepOutcome& step, bool& bRefused);
    bool MayFillEmptyDestination(CStepOutcome& step);
    bool OpenSourceFolder(CWalkLevel& folder, int fdParent, CStepOutcome& step);
    void ReadSourceFolder(CWalkLevel& folder, CStepOutcome& step);
    void ReadDestinationNames(CWalkLevel& folder);
    void FindCaseClashes(CWalkLevel& folder) const;
    void PlanFolder(const CWalkLevel& folder, uint32_t nParent, bool bSourceRead,
                    CStepOutcome& step);
    void PlanCaseRename(const CWalkLevel& folder, const std::string& strName, bool bFolder,
                        CStepOutcome& step) const;
    FileVerdict NameVerdict(const CWalkLevel& folder, const std::string& strName, bool bFolder,
                            const std::string& strSourcePath) const;
    bool IsPartTop() const;
    bool IsFolderEntry(const CWalkLevel& folder, const CDirEntry& entry) const;
    bool LeadsIntoItself(const CWalkLevel& parent, const CWalkLevel& child) const;
    void HandOnFile(CWalkLevel& folder, const CDirEntry& entry);
    void EnterSubFolder(CWalkLevel& parent, const CDirEntry& entry);
    bool FindDestinationSubFolder(const CFolderHandles& parent, const std::string& strName,
                                  CFolderHandles& child, CStepOutcome& step) const;
    bool NamesMatter(const CWalkLevel& folder) const;
    bool Reopen(const CFolderHandles& above, CFolderLevel& level, CStepOutcome& step);
    void ReadRotten(const CFolderHandles& top, CStepOutcome& step);
    bool RecordIfEqual(const CFolderHandles& folder, const std::string& strName,
                       std::string_view relative, const CFileStatus& source,
                       const CFileStatus& dest) const;

    const CRunDirection& m_direction;
    RunContext& m_context;
    IReadFileTree& m_read;
    CDestinationDevices& m_devices;
    CCopyPlan& m_plan;
    CFolderPath& m_path;
    CFilePipeline* m_pPipeline = nullptr;
    CMirrorPlanner* m_pMirror = nullptr;
    // The destination folder, which the walk never enters, nor anything below it.
    CFolderIdentity m_destination;
    // The files below the destination's top that a check found rotten: copied again.
    std::unordered_set<std::string> m_rotten;
    // After a run that ended before it recorded its copies: the manifest, asked whether it
    // knows a file that is the same by size and time (one question at a time).
    std::unique_ptr<CManifest> m_pRecorded;
    const CDestinationDevice* m_pRecordedDevice = nullptr;
    mutable std::mutex m_recordedMutex;
};
