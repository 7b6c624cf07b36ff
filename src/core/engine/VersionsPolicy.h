// SPDX-License-Identifier: GPL-3.0-or-later
// The files a run replaces, kept: each device of the destination side has its versions
// folder at the top of the run's part on it, and in it one folder per run, named by the
// pair's start, that holds the replaced files at their paths below that top. Old runs'
// folders go whole, by age at the end of a run and oldest first where the plan needs room,
// so pruning never looks into the history it keeps.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "DestinationDevices.h"
#include "FileTree.h"
#include "System.h"

// What becomes of an old run folder that pruning takes: removed, or, in a dry run, said to
// be.
class IRunFolderRemoval {
public:
    virtual ~IRunFolderRemoval() = default;
    // One old run folder of an open versions folder; false when (some of) it stayed.
    virtual bool Remove(int fdVersions, const std::string& strVersions, const std::string& strName,
                        CStepOutcome& step) = 0;
    // The room free on the device once run folders holding nFreed bytes went; false when it
    // cannot be known.
    virtual bool FreeAfter(const CDestinationDevice& device, uint64_t nFreed, uint64_t& nFree) = 0;
};

// "Removed 12 old versions (3.4 MB):<folder>", and the folder removed whole.
class CRunFolderRemover : public IRunFolderRemoval {
public:
    explicit CRunFolderRemover(IFileTree& tree) : m_tree(tree) {}
    bool Remove(int fdVersions, const std::string& strVersions, const std::string& strName,
                CStepOutcome& step) override;
    bool FreeAfter(const CDestinationDevice& device, uint64_t nFreed, uint64_t& nFree) override;

private:
    IFileTree& m_tree;
};

// "Would remove 12 old versions (3.4 MB):<folder>", once for each folder, and nothing goes.
class CRunFolderForeseer : public IRunFolderRemoval {
public:
    explicit CRunFolderForeseer(IReadFileTree& tree) : m_tree(tree) {}
    bool Remove(int fdVersions, const std::string& strVersions, const std::string& strName,
                CStepOutcome& step) override;
    bool FreeAfter(const CDestinationDevice& device, uint64_t nFreed, uint64_t& nFree) override;

private:
    IReadFileTree& m_tree;
    std::set<std::string> m_said;
};

class CVersionsPolicy {
public:
    // nKeepDays: days that replaced files are kept (0: none); timeVersions: when the pair's
    // run started, which names its versions folder (both directions of "Both ways" share it).
    CVersionsPolicy(IReadFileTree& read, ISystem& system, uint32_t nKeepDays, uint32_t timeVersions)
        : m_read(read), m_system(system), m_nKeepDays(nKeepDays), m_timeVersions(timeVersions) {}
    // When the run started, where no pair's start names its versions folder.
    void Started(uint32_t timeStarted) {
        if (m_timeVersions == 0) {
            m_timeVersions = timeStarted;
        }
    }

    bool Keeps() const { return m_nKeepDays > 0; }
    // The folder that keeps a replaced file of a destination folder: the same path below
    // the run's versions folder as the file's folder has below the top of the device's
    // part, made where it is missing; the run's versions folder is made at the first file.
    std::error_code OpenKeepFolder(IFileTree& tree, const CFolderHandles& folder, CFolder& keep);
    // "Kept 3 replaced files in:<folder>", for each device where the run kept any; how many
    // it kept in all.
    uint64_t TellKept(CDestinationDevices& devices, CStepOutcome& step) const;
    // The run folders older than the days the versions are kept, whole, on every device.
    // Only the names are read; what goes is measured as it goes.
    void PruneByAge(CDestinationDevices& devices, IRunFolderRemoval& removal, CStepOutcome& step);
    // Where the plan needs more room on a device than is free there: the oldest run folders
    // of the device's versions go, but only as many as make the run fit, and only when what
    // they hold (the blocks of files with no other name) proves that they do; otherwise
    // nothing goes. Whether it fits now; nFree is what is free then.
    bool MakeRoom(const CDestinationDevice& device, uint64_t nNeeded, uint64_t& nFree,
                  IRunFolderRemoval& removal, CStepOutcome& step);

private:
    bool OpenRunVersions(IFileTree& tree, CDestinationDevice& device);

    IReadFileTree& m_read;
    ISystem& m_system;
    uint32_t m_nKeepDays;
    uint32_t m_timeVersions;
};
