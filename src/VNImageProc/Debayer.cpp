/*
 * Wraps a frame uncopied in a matrix header and demosaics it into the reused output, turning
 * OpenCV's exceptions into a logged null.
 */
#include "Debayer.h"

#include "Internal/ImageProcLogger.h"

VNIP_BIND_UNIT_LOGGER();

unsigned char* DebayerConversion::Convert(const void* frame) {
    if (frame == nullptr || !Enabled()) return nullptr;
    try {
        // cv::Mat takes only a mutable pointer; cvtColor just reads this input.
        const cv::Mat bayer(rows, cols, CV_MAKETYPE(depth, 1), const_cast<void*>(frame));
        cv::cvtColor(bayer, output, code);
        return output.data;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Conversion %d of a %dx%d frame failed: %s", code, cols, rows, e.what());
    }
    return nullptr;
}
