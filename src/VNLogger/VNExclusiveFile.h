#pragma once

// New files in folders that other users may write to (the log folder, /tmp):
// a file is always created afresh, never opened through a symlink and never
// an existing file truncated, so that a name planted in such a folder cannot
// steer what a process (root among them) writes.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace VORN {

// Creates `folder` + "/" + `base` + `extension` with O_CREAT | O_EXCL |
// O_NOFOLLOW and `mode`; when that name is taken, `base` + "_1" +
// `extension`, "_2" and so on (at most 1000 names). Returns the descriptor
// for writing (close-on-exec) and the name in *path, or -1 with errno set
// when no name could be had.
int CreateExclusiveFile(const std::string& folder, const std::string& base, const std::string& extension, mode_t mode,
                        std::string* path);

// Opens the file of a fixed name `path` for writing from its start, creating
// it with `mode` when missing, without following a symlink; an existing file
// is truncated only when it is a regular file of this process's user with no
// other link (the open never blocks on a FIFO or device). Returns the descriptor (close-on-exec), or -1 with errno set
// (EPERM for a file of another kind or owner, which is left as it is).
int OpenOwnFileForWriting(const std::string& path, mode_t mode);

// Writes all `size` bytes, resuming after signals; false on failure.
bool WriteWholeFile(int fd, const void* data, std::size_t size);

}  // namespace VORN
