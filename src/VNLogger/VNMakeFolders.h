#pragma once

// Folders made with the mode their maker chose, not the umask's: mkdir passes
// its mode through the umask (002 would leave a folder writable by the group),
// so each folder made is given its mode afterwards.

#include <sys/types.h>

#include <string>

namespace VORN {

// Creates `path` and the missing folders above it, each with `mode`; folders
// already there are left as they are. False with errno set when one cannot be
// made.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace VORN
