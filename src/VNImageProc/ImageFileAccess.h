#pragma once

// Image files by a caller's path: the bytes go through the regular-file
// opener (no FIFO or device waited on, no final symlink written through) and
// OpenCV only decodes or encodes them in memory.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// The image in the regular file at `path`, decoded with cv::imdecode's
// `flags`; an empty matrix when the file cannot be read (errno set, EINVAL
// for anything but a regular file) or decoded.
cv::Mat ReadImageFile(const std::string& path, int flags);

// Encodes `image` in the format that the extension of `path` names (with
// cv::imencode's `options`) and replaces the file at `path` with it; false
// when it cannot be encoded or written (a symlink, FIFO or folder at `path`
// is refused and left as it was).
bool WriteImageFile(const std::string& path, const cv::Mat& image, const std::vector<int>& options);
