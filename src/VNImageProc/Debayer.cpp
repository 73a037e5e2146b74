#include "Debayer.h"

unsigned char* DebayerConversion::Convert(const void* frame) {
    if (frame == nullptr || !Enabled()) return nullptr;
    const cv::Mat bayer(rows, cols, CV_MAKETYPE(depth, 1), const_cast<void*>(frame));
    cv::cvtColor(bayer, output, code);
    return output.data;
}
