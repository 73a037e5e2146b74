#pragma once

// The folder where the processes of this system meet: the files of the IPC
// endpoints ("ipc://<folder>/<name>.TXT") and, when VORN_ZANDREL_LOGS is not
// set, the service lock. It is the environment variable VORN_ZANDREL_IPC when
// set, else the public setting "IPC.Folder" (default "/tmp"), read at each
// call so that every program of the system finds the same folder. A folder
// that only root and the access group may write to (the service unit's
// runtime folder) keeps other users from taking the service's names first.

#include <string>

namespace VORN {

constexpr const char* IpcFolderSettingName = "IPC.Folder";
constexpr const char* IpcFolderVariable = "VORN_ZANDREL_IPC";
constexpr const char* DefaultIpcFolder = "/tmp";

// The folder without a trailing "/". An empty value is the default; one that
// is not an absolute path is not used: the default is, and standard error
// says so once.
std::string IpcFolder();

}  // namespace VORN
