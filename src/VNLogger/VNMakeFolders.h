#pragma once

// Folders made with the mode their maker chose: mkdir passes its mode
// through the umask, which could take the owner's own access away; and a
// mode asked for by a maker (0755, 0700) keeps a folder from being writable
// by the group or others under any umask (002 included).

#include <sys/types.h>

#include <string>

namespace VORN {

// Creates `path` and the missing folders above it. Each folder made has the
// owner's bits of `mode`, and of the group's and others' bits those that
// both `mode` and the umask allow (0755 under umask 077 gives 0700, never
// more than 0755 under 002). Folders already there are left as they are.
// False with errno set when one cannot be made.
bool MakeFolders(const std::string& path, mode_t mode);

}  // namespace VORN
