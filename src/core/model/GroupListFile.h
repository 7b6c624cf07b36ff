// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the group list file (Synclist.dat).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "LocalServices.h"
#include "SyncGroup.h"

// Shows one message to the user (a message box with an OK button, in the program).
using MessageSink = std::function<void(const std::string& strMessage)>;

inline constexpr const char* kGroupListFileName = "Synclist.dat";

// How a load ended; the program keeps a file it could not read whole (see Folvex.cpp).
enum class LoadOutcome {
    Loaded,        // the whole file down to its trailer
    NotFound,      // "Sync list not found!"
    Invalid,       // "Invalid Synclist!"
    NewerVersion,  // "Synclist for newer version!"
    Damaged,       // "Sync list damaged at end!": a wrong trailer, or the file ends early
};

// Appends the stored groups to list and reports failures through showMessage. Groups read
// completely stay in the list when the file turns out damaged; the one being read does not.
// pBytes, when given, receives the file as it was read.
LoadOutcome LoadGroupListFile(const std::string& strPath, CSyncGroupList& list,
                              const MessageSink& showMessage, std::string* pBytes = nullptr,
                              IUserFiles& files = LocalUserFiles());

// The side file's options and figures (Synclist.options.json), onto a list just read from
// strListPath; entries that no longer match their pair are said through showMessage.
void ReadPairOptions(const std::string& strListPath, CSyncGroupList& list,
                     const MessageSink& showMessage, IUserFiles& files = LocalUserFiles());
inline constexpr uint64_t kMostPairOptionsBytes = uint64_t{64} << 20;

// The same over the file's bytes.
LoadOutcome LoadGroupListBytes(std::string_view bytes, CSyncGroupList& list,
                               const MessageSink& showMessage);

// The file's bytes for a list.
std::string StoreGroupList(const CSyncGroupList& list);

// Replaces the file atomically with the list (or the bytes of one); false (with the reason in
// strError) when it could not be written, in which case the previous file is unchanged.
// Called under the list's lock (CGroupListLock), it first removes what a save of the list
// or of its .bak that was killed left behind.
// SaveGroupList writes the side file of the pairs' options too, first (SavePairOptions).
bool SaveGroupList(const std::string& strPath, const CSyncGroupList& list, std::string& strError,
                   IUserFiles& files = LocalUserFiles());
bool SavePairOptions(const std::string& strListPath, const CSyncGroupList& list,
                     std::string& strError, IUserFiles& files = LocalUserFiles());
bool SaveGroupListBytes(const std::string& strPath, const std::string& bytes, std::string& strError,
                        IUserFiles& files = LocalUserFiles());

// "Synclist.dat" in the folder of the given executable path.
std::string GroupListPathBeside(const std::string& strExecutablePath);
