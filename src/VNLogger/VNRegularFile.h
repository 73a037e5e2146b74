#pragma once

// The one way the suite opens a file by a name a caller or a user gave
// (exports, frame and image files, descriptions, settings named by a user):
// only a regular file is read or written. The open never blocks (a FIFO or
// device named there would block its opener for good), anything that is no
// regular file is refused with errno EINVAL and left as it was, and a file
// written never follows a final symlink: it is written afresh beside its name
// and renamed into place, so that a reader sees the old or the new content
// and a link planted at the name is replaced, not followed.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace VORN {

// Opens `path` with `flags` (O_RDONLY, O_RDWR or O_WRONLY, with O_CREAT and
// `mode` to create it; O_NOFOLLOW to refuse a symlink) only when it is a
// regular file. The descriptor is close-on-exec and blocking as usual; -1
// with errno set on failure (EINVAL for anything but a regular file).
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);

// Reads the whole regular file at `path` (opened as OpenRegularFile with
// `flags`, O_RDONLY and any of O_NOFOLLOW) into *out; false with errno set,
// *out untouched, on failure.
bool ReadRegularFile(const std::string& path, std::string* out, int flags = 0);

// Writes `size` bytes of `data` as the whole content of `path`: into a new
// file of its folder (created with O_EXCL, `mode` less the umask, or the
// permissions of the regular file it replaces) that is then renamed over
// `path`. Something at `path` that is no regular file (a symlink, FIFO,
// folder or device) is refused with errno EINVAL and left as it was. False
// with errno set on failure, and then nothing at `path` has changed.
bool ReplaceRegularFile(const std::string& path, const void* data, std::size_t size, mode_t mode = 0666);

// Whether ReplaceRegularFile may write `path`: nothing is there, or a
// regular file (a symlink is not followed). False with errno set (EINVAL
// for another kind of file), so that a caller can refuse before it
// prepares what it would write.
bool RegularFileReplaceable(const std::string& path);

// The reason to log for a failure of the functions above: "not a regular
// file" for EINVAL, else the system's text for `error`.
const char* RegularFileErrorText(int error);

}  // namespace VORN
