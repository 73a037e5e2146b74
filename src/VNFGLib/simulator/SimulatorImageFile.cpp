// Decoding an image file into one buffer of a simulator stream.

#include "simulator/SimulatorImageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ImageFileAccess.h"
#include "VNExclusiveFile.h"
#include "VNFrameMemoryDescriptor.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "imageproc/ConversionMaps.h"
#include "streams/FGSTREAM.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// One past the last OpenCV conversion code, so it cannot be mistaken for a real one; 0 would not
// do, because it is itself a valid code.
constexpr int kSimImageNoConversion = cv::COLOR_COLORCVT_MAX;

// The setting is read at the first call and kept in a static, so changing it later has no effect
// until the process restarts.
bool SaveFinalBuffer() {
    static const bool s_save = [] {
        bool value = false;
        VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "Tessaro.SaveFinalBuffer", value, false,
                              true, nullptr);
        return value;
    }();
    return s_save;
}

// The image path with everything from its last '.' replaced.
std::string DumpPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // For example, frame.01.png becomes frame.01_TessaroFinalBuffer.raw, and a name without a dot
    // just gets the suffix appended.
    return (dot == std::string::npos ? path : path.substr(0, dot)) + "_TessaroFinalBuffer.raw";
}

// The dump lands beside the image; a symbolic link in its place is not followed and only a file
// of this user is overwritten, so that the dump never overwrites a file elsewhere.
void Dump(const std::string& path, const uint8_t* data, std::size_t bytes) {
    const std::string target = DumpPath(path);
    const int file = VORN::OpenOwnFileForWriting(target, 0644);
    if (file < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't create poutput file '%s'", target.c_str());
        return;
    }
    // One write may take fewer bytes than asked, so the loop goes on from where the last one
    // stopped. An error or a step of 0 ends the dump, which then stays short; the image load
    // itself is not affected.
    for (std::size_t written = 0; written < bytes;) {
        const ssize_t step = write(file, data + written, bytes - written);
        if (step <= 0) {
            VNLOG(Poco::Message::PRIO_ERROR, "Couldn't write output file '%s'", target.c_str());
            break;
        }
        written += static_cast<std::size_t>(step);
    }
    close(file);
}

// The data type the colour table is looked up with.
_video_data_type ColorTableType(uint8_t type) {
    // Bayer streams are looked up as mono, so a colour image is reduced to one grey sample per
    // pixel.
    if (type == DATA_TYPE_BAYER) return DATA_TYPE_MONO;
    if (type == DATA_TYPE_YCBCR601 || type == DATA_TYPE_YCBCR709) return DATA_TYPE_RGB;
    return static_cast<_video_data_type>(type);
}

}  // namespace

// The lookup is exact and uses the matrix type after the depth conversion, so sample depth and
// channel count must both match. A pair that is not listed makes the load end with
// kNoColorConversion; supporting another format means adding its row here.
const std::map<SimulatorColorKey, int> colorConversionMapNew_Tessaro{
    {{CV_8UC3, DATA_TYPE_MONO}, cv::COLOR_BGR2GRAY},
    {{CV_16UC3, DATA_TYPE_MONO}, cv::COLOR_BGR2GRAY},
    {{CV_8UC3, DATA_TYPE_PLANAR}, kSimImageNoConversion},
    {{CV_8UC3, DATA_TYPE_BAYER}, kSimImageNoConversion},
    {{CV_8UC3, DATA_TYPE_RGB}, cv::COLOR_BGR2RGB},
    {{CV_16UC3, DATA_TYPE_RGB}, cv::COLOR_BGR2RGB},
    {{CV_8UC3, DATA_TYPE_RGBA}, cv::COLOR_BGR2RGBA},
    {{CV_8UC3, DATA_TYPE_YUV}, cv::COLOR_BGR2YUV},
    {{CV_8UC3, DATA_TYPE_YCBCR601}, cv::COLOR_BGR2YCrCb},
    {{CV_8UC3, DATA_TYPE_YCBCR709}, cv::COLOR_BGR2YCrCb},
    {{CV_8UC4, DATA_TYPE_MONO}, cv::COLOR_BGRA2GRAY},
    {{CV_8UC4, DATA_TYPE_PLANAR}, kSimImageNoConversion},
    {{CV_8UC4, DATA_TYPE_BAYER}, kSimImageNoConversion},
    {{CV_8UC4, DATA_TYPE_RGB}, cv::COLOR_BGRA2RGB},
    {{CV_8UC4, DATA_TYPE_RGBA}, cv::COLOR_BGRA2RGBA},
    {{CV_8UC4, DATA_TYPE_YUV}, cv::COLOR_BGRA2YUV_I420},
    {{CV_8UC1, DATA_TYPE_MONO}, kSimImageNoConversion},
    {{CV_16UC1, DATA_TYPE_MONO}, kSimImageNoConversion},
    {{CV_8UC1, DATA_TYPE_PLANAR}, kSimImageNoConversion},
    {{CV_8UC1, DATA_TYPE_BAYER}, kSimImageNoConversion},
    {{CV_8UC1, DATA_TYPE_RGB}, cv::COLOR_GRAY2BGR},
    // A grey image cannot go through a four-channel conversion: it is spread
    // to RGBA with a full alpha instead.
    {{CV_8UC1, DATA_TYPE_RGBA}, cv::COLOR_BGRA2RGBA},
};

std::string cvMatType2str(int type) {
    // The low three bits of a type are the depth and the bits above them the channel count less
    // one. So 16 has depth 0 and 16 >> 3 = 2, which gives "8U", "C" and '1' + 2 = '3'. The single
    // digit covers 1 to 9 channels.
    static const char* const kDepths[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "User"};
    std::string name = kDepths[type & CV_MAT_DEPTH_MASK];
    name += 'C';
    name += static_cast<char>('1' + (type >> CV_CN_SHIFT));
    return name;
}

FGSTATUS LoadSingleImageFile(STREAM_HANDLE handle, const char* path, uint64_t size, int32_t bufferIndex,
                             int32_t /*flag*/, int* loaded) {
    using namespace SimulatorImageStatus;
    if (loaded != nullptr) *loaded = 0;
    // Stream handles count from 1 and only the low 8 bits of the index are used: handle 1 is
    // stream 0, while handle 0 wraps to index 255.
    const StreamRef stream = StreamAt((handle - 1) & 0xFF);
    if (!stream || path == nullptr) return FGSTATUS_UNKNOWN_HANDLE;
    try {
        // Decoding unchanged keeps the file's own depth and channels, alpha included. Both maps
        // below are keyed on them, and a 16-bit image would otherwise be cut to 8 bits before its
        // depth is looked up.
        cv::Mat image = ReadImageFile(path, cv::IMREAD_UNCHANGED);
        if (image.empty()) {
            VNLOG(Poco::Message::PRIO_ERROR, "imread failed for '%s'", path);
            VNFG_LOG_EXIT_ERROR("CSSTATUS_CANNOT_LOAD_IMAGE_FILE", kCannotLoadImageFile);
            return kCannotLoadImageFile;
        }
        VNLOG(Poco::Message::PRIO_INFORMATION, "Type of original image '%s': %s (%dx%dx%d)", path,
              cvMatType2str(image.type()).c_str(), image.cols, image.rows, image.depth());
        const ImageBufferDetails& details = stream->details;
        if (static_cast<uint32_t>(image.rows) != details.Height || static_cast<uint32_t>(image.cols) != details.Width) {
            // A decoded image has at least one row and column, so a stream with a zero dimension
            // always gets here and is turned away before the resize, which cannot produce an empty
            // image.
            if (details.Width == 0 || details.Height == 0) return kNoColorConversion;
            // The image is stretched to fill the frame and its aspect ratio is not kept: 1920x1080
            // on a 1024x1024 stream is squeezed in width only slightly less than by half.
            cv::resize(image, image, cv::Size(static_cast<int>(details.Width), static_cast<int>(details.Height)), 0, 0,
                       cv::INTER_LINEAR);
        }
        const auto depth =
            DepthConversionMap.find({image.depth(), static_cast<_video_data_width>(details.pixelIF.data_width)});
        if (depth == DepthConversionMap.end()) return kNoDepthConversion;
        // The map entry holds the target depth and a scale factor; a depth of -1 means the samples
        // already fit. The channel count does not change here.
        if (depth->second.first != -1) image.convertTo(image, depth->second.first, depth->second.second, 0);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Type of converted image '%s': %s (%dx%dx%d)", path,
              cvMatType2str(image.type()).c_str(), image.cols, image.rows, image.depth());
        const _video_data_type type = ColorTableType(details.pixelIF.data_type);
        // This must follow the depth conversion, because image.type() carries the depth as well as
        // the channels.
        const auto color = colorConversionMapNew_Tessaro.find({image.type(), type});
        if (color == colorConversionMapNew_Tessaro.end()) return kNoColorConversion;
        if (color->second != kSimImageNoConversion) {
            // The same table code stands for four-channel images, where it is right as it is. With
            // a single channel cvtColor would throw on it, so the channel count picks the grey
            // variant.
            const int code =
                image.channels() == 1 && color->second == cv::COLOR_BGRA2RGBA ? cv::COLOR_GRAY2RGBA : color->second;
            cv::Mat converted;
            cv::cvtColor(image, converted, code);
            image = converted;
            VNLOG(Poco::Message::PRIO_INFORMATION, "Type of color converted image '%s': %s (%dx%dx%d)", path,
                  cvMatType2str(image.type()).c_str(), image.cols, image.rows, image.depth());
        }
        // The copy below takes the pixels as one block, which holds only when there are no gaps
        // between rows.
        if (!image.isContinuous()) return kNoColorConversion;
        auto& buffers = stream->dmaStream.buffers;
        if (bufferIndex >= 0 && static_cast<std::size_t>(bufferIndex) < buffers.size()) {
            // The position is an ordinal within the frame map, not its key, and it has been
            // checked against the map's size because stepping past the end is undefined.
            const auto& buffer = std::next(buffers.begin(), bufferIndex)->second;
            uint8_t* data = buffer ? static_cast<uint8_t*>(buffer->GetBufferPtr()) : nullptr;
            if (data != nullptr) {
                // The copy never reads past the image; what it leaves of the buffer is zeroed.
                const uint64_t imageBytes = image.total() * image.elemSize();
                // A 640x480 image of 3 bytes per pixel has 921600 bytes. With a size of 1000000
                // and a buffer of 1048576, 921600 bytes are copied and the remaining 126976 are
                // zeroed.
                const std::size_t bytes = std::min({size, imageBytes, buffer->GetBufferSize()});
                std::memcpy(data, image.data, bytes);
                std::memset(data + bytes, 0, buffer->GetBufferSize() - bytes);
                // The dump is taken from the frame buffer after the copy and leaves out the zeroed
                // tail.
                if (SaveFinalBuffer()) Dump(path, data, bytes);
            }
        }
    } catch (const cv::Exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Image '%s' cannot be converted: %s", path, e.what());
        return kNoColorConversion;
    }
    // Reached only when no step returned early, so a failed load leaves the 0 that was set on
    // entry.
    if (loaded != nullptr) *loaded = 1;
    return FGSTATUS_OK;
}
