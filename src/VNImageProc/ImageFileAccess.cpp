/*
 * Moves whole encoded files between disk and memory and leaves only the codec work to OpenCV.
 */
#include "ImageFileAccess.h"

#include <opencv2/imgcodecs.hpp>

#include "VNRegularFile.h"

cv::Mat ReadImageFile(const std::string& path, int flags) {
    std::string bytes;
    if (!VORN::ReadRegularFile(path, &bytes) || bytes.empty()) return cv::Mat();
    // The matrix borrows the string's memory, which must outlive the decoding.
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1, &bytes[0]);
    return cv::imdecode(encoded, flags);
}

bool WriteImageFile(const std::string& path, const cv::Mat& image, const std::vector<int>& options) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/frame" has no extension and is
    // refused.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::vector<uchar> bytes;
    if (!cv::imencode(path.substr(dot), image, bytes, options)) return false;
    return VORN::ReplaceRegularFile(path, bytes.data(), bytes.size());
}
