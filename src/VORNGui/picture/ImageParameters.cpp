#include "ImageParameters.h"

#include <limits>

#include "PictureWindowModel.h"
#include "PictureWindowLogger.h"
#include "SystemMessage.h"
#include "VNLogger.h"

// The image parameters are read for the picture window: their records go
// through its logger, so "LogLevel.PictureWindow" sets their level.
static VNPocoLogger* VNLOG_FILE_LOGGER = pictureWindowLogger();

namespace {

constexpr int64_t kImageParamsLargest = std::numeric_limits<int64_t>::max();
constexpr int kImageGrabber = 1;
constexpr int kImageCamera = 0;

// A number feature, or `fallback` when it is invalid, 0 or the largest value.
int64_t imageParamNumber(PictureWindowModel& model, int source, const char* name, int64_t fallback) {
    const QVariant v = model.GetParameter(source, QString::fromLatin1(name));
    if (!v.isValid()) return fallback;
    const int64_t n = v.toLongLong();
    return (n == 0 || n == kImageParamsLargest) ? fallback : n;
}

}  // namespace

bool ImageParameters::sameLayout(const ImageParameters& o) const {
    return imageFormat == o.imageFormat && width == o.width && height == o.height &&
           bitsPerSample == o.bitsPerSample && rawComponents == o.rawComponents &&
           renderedComponents == o.renderedComponents && channelShift == o.channelShift &&
           renderedBytesPerLine == o.renderedBytesPerLine && decimationHorizontal == o.decimationHorizontal &&
           decimationVertical == o.decimationVertical && packed == o.packed && xrgb8888 == o.xrgb8888 &&
           transformationFormat == o.transformationFormat && dataType == o.dataType;
}

bool RetrieveImageParameters(PictureWindowModel& model, ImageParameters& p) {
    int code = 0;
    if (!model.GetPixelFormat(0, nullptr, &code)) {
        SystemMessageInstance(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_ERROR).stream
            << "Could not retrive pixel format";
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, __FUNCTION__, "[2009]: Could not retrive pixel format");
        return false;
    }
    p.transformationFormat = 0;
    const QVariant transformation = model.GetParameter(kImageGrabber, QStringLiteral("PixelFormat"));
    if (transformation.isValid()) {
        p.transformationFormat = transformation.toLongLong();
        if (p.transformationFormat >= 1 && p.transformationFormat < kImageParamsLargest) {
            code = static_cast<int>(p.transformationFormat);
            VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                    "[2024]: pixel transformation format copied to pixel format: 0x%x",
                                                    static_cast<unsigned>(code));
        }
    } else {
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(
            VNLOG_FILE_LOGGER, __FUNCTION__,
            "[2030]: pixel transformation format is not valid for current device, assuming 0");
    }
    static const int bitsOfWidth[] = {0, 8, 10, 12, 14, 16};
    const int dataWidth = code & 0xF;
    if (dataWidth >= 1 && dataWidth <= 5) p.bitsPerSample = bitsOfWidth[dataWidth];
    p.channelShift = p.bitsPerSample - 8;

    p.xrgb8888 = model.GetParameter(kImageGrabber, QStringLiteral("XRGB8888")).toBool();
    const int64_t packedMode = model.GetParameter(kImageGrabber, QStringLiteral("PackedDataMode")).toLongLong();
    p.packed = packedMode == 1 || packedMode == 3;

    p.dataType = (code >> 8) & 0xFF;
    p.dataSubtype = (code >> 4) & 0xF;
    switch (p.dataType) {
    case DATA_TYPE_MONO:
    case DATA_TYPE_BAYER:
    case DATA_TYPE_PLANAR:
        if (p.dataType == DATA_TYPE_PLANAR && p.dataSubtype == 4) {
            p.rawComponents = 3, p.imageFormat = 13, p.renderedComponents = 3;
        } else {
            p.rawComponents = 1, p.imageFormat = 3, p.renderedComponents = 1;
        }
        break;
    case DATA_TYPE_RGB:
    case DATA_TYPE_RGBA:
        if (p.dataType == DATA_TYPE_RGB && !p.xrgb8888)
            p.rawComponents = 3, p.imageFormat = 13, p.renderedComponents = 3;
        else
            p.rawComponents = 4, p.imageFormat = 16, p.renderedComponents = 4;
        break;
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709:
        if (p.dataSubtype >= 1 && p.dataSubtype <= 3) p.rawComponents = p.dataSubtype;
        p.imageFormat = 13;
        p.renderedComponents = 3;
        break;
    default:
        SystemMessageInstance(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_ERROR).stream
            << "Not supported Video Data Type: " << p.dataType;
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                                "[2148]: Could not init pixel format convertion");
        return false;
    }

    int64_t width = imageParamNumber(model, kImageGrabber, "Width", 0);
    if (width == 0) width = imageParamNumber(model, kImageCamera, "Width", 0);
    int64_t height = imageParamNumber(model, kImageGrabber, "Height", 0);
    if (height == 0) height = imageParamNumber(model, kImageCamera, "Height", 0);
    if (p.dataType == DATA_TYPE_PLANAR && p.dataSubtype == 4) height /= 3;
    width = qMax<int64_t>(width, 0);
    height = qMax<int64_t>(height, 0);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[2171]: image width: %ld, height: %ld",
                                            static_cast<long>(width), static_cast<long>(height));
    p.rawSampleCount = p.rawComponents * width * height;

    const QVariant segments = model.GetParameter(kImageGrabber, QStringLiteral("SegmentsPerBuffer"));
    p.segmentsPerBuffer = segments.isValid() ? segments.toLongLong() : 1;
    if (p.segmentsPerBuffer < 1 || p.segmentsPerBuffer == kImageParamsLargest) p.segmentsPerBuffer = 1;
    p.decimationVertical = qMax<int64_t>(1, imageParamNumber(model, kImageGrabber, "DecimationVertical", 1));
    p.decimationHorizontal = qMax<int64_t>(1, imageParamNumber(model, kImageGrabber, "DecimationHorizontal", 1));

    int64_t rowSize;
    if (width < p.decimationHorizontal) {
        p.decimationHorizontal = qMax<int64_t>(width, 1);
        rowSize = 1;
    } else {
        rowSize = width / p.decimationHorizontal;
    }
    const int64_t rows =
        height < p.decimationVertical ? p.segmentsPerBuffer : (height / p.decimationVertical) * p.segmentsPerBuffer;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__,
                                            "[2217]: transHeightSize: %lu, transRowSize: %lu",
                                            static_cast<unsigned long>(rows), static_cast<unsigned long>(rowSize));
    p.width = static_cast<int>(rowSize);
    p.height = static_cast<int>(rows);
    p.renderedBytesPerLine = p.renderedComponents * p.width;

    int64_t bytesPerLine = static_cast<int64_t>(p.rawComponents) * rowSize;
    if (p.packed)
        bytesPerLine = (bytesPerLine * p.bitsPerSample / 8 + 3) / 4 * 4;
    else if (p.bitsPerSample != 8)
        bytesPerLine *= 2;
    p.rawBytesPerLine = static_cast<int>(bytesPerLine);
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[2241]: m_RawBytesPerLine = %d",
                                            p.rawBytesPerLine);

    const QVariant minimum = model.GetParameter(kImageGrabber, QStringLiteral("ColorChannelValueMin"));
    if (minimum.isValid() && minimum.toLongLong() != kImageParamsLargest) p.minimumValue = minimum.toLongLong();
    if (p.minimumValue < 0) p.minimumValue = 0;
    const QVariant maximum = model.GetParameter(kImageGrabber, QStringLiteral("ColorChannelValueMax"));
    if (maximum.isValid() && maximum.toLongLong() != kImageParamsLargest) p.maximumValue = maximum.toLongLong();
    if (p.maximumValue < 0 || p.maximumValue <= p.minimumValue) p.maximumValue = 65535;
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[2255]: m_ColorChannelValueMin = %ld",
                                            static_cast<long>(p.minimumValue));
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(VNLOG_FILE_LOGGER, __FUNCTION__, "[2273]: m_ColorChannelValueMax = %ld",
                                            static_cast<long>(p.maximumValue));
    return true;
}

ImageBufferSizes ComputeImageBufferSizes(const ImageParameters& p) {
    ImageBufferSizes s;
    const uint64_t w = static_cast<uint64_t>(qMax(p.width, 0));
    const uint64_t h = static_cast<uint64_t>(qMax(p.height, 0));
    s.rendering = w * h * static_cast<uint64_t>(p.renderedComponents);
    s.bytesPerSample = p.bitsPerSample > 8 ? 2 : 1;
    const bool viaIntermediate = p.dataType == DATA_TYPE_YUV || p.dataType == DATA_TYPE_YCBCR601 ||
                                 p.dataType == DATA_TYPE_YCBCR709 ||
                                 (p.dataType == DATA_TYPE_PLANAR && p.dataSubtype == 4);
    if (p.packed) {
        // Packed rows may carry a few padding bytes at their end.
        s.raw = qMax<uint64_t>((static_cast<uint64_t>(p.bitsPerSample) * s.rendering + 7) / 8,
                               static_cast<uint64_t>(qMax(p.rawBytesPerLine, 0)) * h);
    } else if (viaIntermediate) {
        s.raw = w * h * static_cast<uint64_t>(p.rawComponents) * static_cast<uint64_t>(s.bytesPerSample);
        s.intermediate = w * h * static_cast<uint64_t>(s.bytesPerSample) * 3;
    } else {
        s.raw = static_cast<uint64_t>(s.bytesPerSample) * s.rendering;
    }
    return s;
}
