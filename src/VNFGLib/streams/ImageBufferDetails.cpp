// Frame geometry of a stream from the grabber's and camera's features.

#include "streams/ImageBufferDetails.h"

#include <cmath>
#include <cstring>

#include "VNFGLibParameters.h"
#include "VNFGPixelFormat.h"
#include "core/FGLibLogger.h"
#include "device/VNFG_Device.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/BufferCalls.h"
#include "streams/FGSTREAM.h"
#include "streams/StreamControl.h"
#include "streams/StreamDebayer.h"
#include "device/DeviceFactory.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

// What the value getters return for a feature they cannot read. It has to be tested before a value
// is narrowed to 32 bits, where it would turn into 0xFFFFFFFF and pass for a real number.
constexpr int64_t kBufferInvalid = INT64_MAX;

// Comparing bytes is sound because the record is just two bytes long, which AdoptedGeometry
// asserts below.
bool SamePixelInterface(const VIDEO_PIXELIF& a, const VIDEO_PIXELIF& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The whole records compared field by field (their padding is not part of them).
bool SameBufferDetails(const ImageBufferDetails& a, const ImageBufferDetails& b) {
    // A member added to ImageBufferDetails has to be added here as well; otherwise
    // StreamUpdateBufferParameters takes a change in that member alone for no change and keeps the
    // old geometry.
    return a.dmaChannel == b.dmaChannel && a.channelMask == b.channelMask && a.Width == b.Width &&
           a.Height == b.Height && a.XOffset == b.XOffset && a.YOffset == b.YOffset &&
           a.SegmentsPerBuffer == b.SegmentsPerBuffer && a.buffSegmentSections == b.buffSegmentSections &&
           a.buffHorizontalSections == b.buffHorizontalSections && a.multiChannel == b.multiChannel &&
           SamePixelInterface(a.pixelIF, b.pixelIF) && a.m_pixelIFNumeric == b.m_pixelIFNumeric &&
           a.PixelFormatCameraParamValue == b.PixelFormatCameraParamValue && a.bUnpackedPixelIF == b.bUnpackedPixelIF &&
           a.tapGeometry == b.tapGeometry && std::memcmp(a.reserved, b.reserved, sizeof a.reserved) == 0 &&
           a.DeinterlacingMode == b.DeinterlacingMode && a.ScanMode == b.ScanMode &&
           a.TransformFlag == b.TransformFlag && a.Transform_PixelIFNumeric == b.Transform_PixelIFNumeric &&
           SamePixelInterface(a.Transform_PixelIF, b.Transform_PixelIF) && a.PackedMode == b.PackedMode &&
           a.DebayerMode == b.DebayerMode && a.XRGBFlag == b.XRGBFlag && a.DecimationVertical == b.DecimationVertical &&
           a.DecimationHorizontal == b.DecimationHorizontal && a.frameSize == b.frameSize &&
           a.alignedFrameSize == b.alignedFrameSize && a.rows == b.rows && a.rowSize == b.rowSize &&
           a.nColors == b.nColors && std::memcmp(&a.debayer, &b.debayer, sizeof a.debayer) == 0;
}

// An unreadable, zero or negative value gives the fallback: 4 stays 4, while 0 and -3 do not pass.
// A caller that gives 0 as the fallback can recognise the case and log it.
uint32_t ValidOr(int64_t value, uint32_t fallback) {
    return value == kBufferInvalid || value <= 0 ? fallback : static_cast<uint32_t>(value);
}

// 4097 rounded to 4096 gives 8192, and an exact multiple stays as it is. `multiple` must not be 0,
// which ComputeFrameGeometry rules out for the size increment.
uint64_t RoundUp(uint64_t value, uint64_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Bytes of one line, and the pixel size they come from.
uint64_t RowSize(uint32_t width, uint32_t colours, uint32_t widthCode, uint32_t packedMode, float* pixelSize) {
    // The width code counts steps of two bits above 6: code 1 is 8 bits, 2 is 10 and 5 is 16.
    const uint32_t bits = 2 * widthCode + 6;
    // In these modes samples follow each other bit by bit and the line is filled up to four bytes.
    // One colour of 10 bits is 1.25 bytes, so 1002 pixels take 1252.5, rounded to 1253 and then to
    // 1256 bytes.
    if (packedMode == PACKED_DATA_MODE_LINE32ALIGNED || packedMode == PACKED_DATA_MODE_LINE32ALIGNED_REVERSE) {
        *pixelSize = static_cast<float>(colours * bits) * 0.125f;
        return RoundUp(static_cast<uint64_t>(std::ceil(static_cast<float>(width) * *pixelSize)), 4);
    }
    *pixelSize = static_cast<float>(colours * ((bits + 7) / 8));
    // In the other modes each sample takes whole bytes and the line gets no filling: the same 1002
    // pixels of 10 bits take two bytes each, 2004 in all.
    return static_cast<uint64_t>(std::ceil(static_cast<float>(width) * *pixelSize));
}

}  // namespace

// Gives the samples stored per pixel. On an error `*colours` keeps its former value, which
// AdoptedGeometry relies on for its default.
FGSTATUS ColourCount(const VIDEO_PIXELIF& pif, uint32_t* colours) {
    switch (pif.data_type) {
    case DATA_TYPE_RGB: *colours = 3; return FGSTATUS_OK;
    case DATA_TYPE_RGBA: *colours = 4; return FGSTATUS_OK;
    // A Bayer pixel carries one colour sample only; the other colours come from its neighbours
    // when it is converted.
    case DATA_TYPE_RAW:
    case DATA_TYPE_MONO:
    case DATA_TYPE_PLANAR:
    case DATA_TYPE_BAYER: *colours = 1; return FGSTATUS_OK;
    case DATA_TYPE_YUV:
    case DATA_TYPE_YCBCR601:
    case DATA_TYPE_YCBCR709:
        // In this family the subtype itself is the count, so a subtype of 2 means two samples per
        // pixel, and a value outside 1 to 3 cannot be used as one.
        if (pif.data_subtype < 1 || pif.data_subtype > 3) {
            VNLOG(Poco::Message::PRIO_ERROR, "Invalid VIDEO_DATA_SUBTYPE 0x%X in PixelFormat", pif.data_subtype);
            return FGSTATUS_CONFIG_NOT_LOADED;
        }
        *colours = pif.data_subtype;
        return FGSTATUS_OK;
    default:
        VNLOG(Poco::Message::PRIO_ERROR, "Unrecognized VIDEO_PIXELIF::data_type 0x%02X", pif.data_type);
        return FGSTATUS_WRONG_PARAMETER_TYPE;
    }
}

// Builds the line size step by step (camera format, transformed format, extra XRGB sample,
// decimation) and multiplies it up to the frame. For 1920x1080 RGB of 8 bits with nothing else
// active, a line is 5760 bytes and the frame 6220800; an increment of 4096 makes the aligned size
// 6221824. If a colour count fails, `d` is left partly filled, so it may be used after FGSTATUS_OK
// only.
FGSTATUS ComputeFrameGeometry(const FrameGeometryInput& in, ImageBufferDetails& d) {
    // Most of these values are divisors further down, and a zero in the others would give an empty
    // frame. A width or height of 0 read from the camera is also caught here.
    if (in.width == 0 || in.height == 0 || in.decimationVertical == 0 || in.decimationHorizontal == 0 ||
        in.horizontalSections == 0 || in.segmentSections == 0 || in.segmentsPerBuffer == 0 || in.sizeIncrement == 0) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    d.Width = in.width;
    d.Height = in.height;
    d.SegmentsPerBuffer = in.segmentsPerBuffer;
    d.pixelIF = in.pixelIF;
    d.bUnpackedPixelIF = in.unpacked;
    d.PackedMode = in.packedMode;
    d.buffHorizontalSections = in.horizontalSections;
    d.buffSegmentSections = in.segmentSections;
    FGSTATUS status = ColourCount(in.pixelIF, &d.nColors);
    if (status != FGSTATUS_OK) return status;
    float pixelSize = 0;
    const uint64_t cameraRowSize = RowSize(in.width, d.nColors, in.pixelIF.data_width, in.packedMode, &pixelSize);
    d.rowSize = cameraRowSize;
    uint32_t outputColours = d.nColors;
    // Cleared explicitly because the code below only sets them, and `d` may come from an earlier
    // computation.
    d.TransformFlag = false;
    d.XRGBFlag = false;
    // Without image processing the grabber delivers the camera's format, so a requested
    // transformation or XRGB output has no effect on the sizes.
    if (in.imageProcessing) {
        if (in.transform) {
            status = ColourCount(in.transformPixelIF, &outputColours);
            if (status != FGSTATUS_OK) return status;
            d.TransformFlag = true;
            d.Transform_PixelIF = in.transformPixelIF;
            // The line is measured again in the output format, and `pixelSize` changes with it,
            // which the XRGB step needs. Bayer of 8 bits turned into RGB of 8 bits goes from 1920
            // to 5760 bytes for 1920 pixels.
            d.rowSize = RowSize(in.width, outputColours, in.transformPixelIF.data_width, in.packedMode, &pixelSize);
        }
        d.debayer.rowsPerSection = in.height / in.segmentSections;
        // Uses the colours of the camera's format, not of the output, and multiplies before
        // dividing: 3 colours, 1920 pixels and 2 sections give 2880 samples.
        d.debayer.samplesPerSectionLine = d.nColors * in.width / in.horizontalSections;
        VIDEO_PIXELIF output = in.pixelIF;
        // Changes the description for the debayer block only; the line size keeps following the
        // camera's own width code.
        if (in.tenGigE && in.unpacked && in.pixelIF.data_width > DATA_WIDTH_8BIT) output.data_width = DATA_WIDTH_16BIT;
        // Packs width code, subtype from bit 4 and type from bit 8 into one word: width 1, subtype
        // 2 and type 3 give 0x321.
        d.debayer.pixelInterface =
            static_cast<uint32_t>(output.data_width | (output.data_subtype << 4) | (output.data_type << 8));
        d.debayer.segmentsPerBuffer = in.segmentsPerBuffer;
        if (in.xrgb) {
            d.XRGBFlag = true;
            // XRGB adds one more sample to each pixel. `pixelSize / outputColours` is the size of
            // a sample: for RGB of 8 bits it is 1, so 1920 pixels add 1920 bytes and the line
            // grows from 5760 to 7680.
            uint64_t pad = static_cast<uint64_t>(std::ceil(pixelSize / outputColours * in.width));
            d.rowSize += pad;
            // The padded line plus the extra samples may have lost its alignment: 1001 RGB pixels
            // of 8 bits give 3004 + 1001 = 4005 bytes, which become 4008.
            if (in.packedMode == PACKED_DATA_MODE_LINE32ALIGNED ||
                in.packedMode == PACKED_DATA_MODE_LINE32ALIGNED_REVERSE)
                d.rowSize = RoundUp(d.rowSize, 4);
        }
    }
    d.DecimationHorizontal = in.decimationHorizontal;
    // Limited to the width, so that at least one pixel of a line remains: a width of 4 with a
    // decimation of 8 is treated as a decimation of 4. The value used is kept in `d`, which lets
    // the caller notice the change.
    if (in.width < d.DecimationHorizontal) d.DecimationHorizontal = in.width;
    d.rowSize /= d.DecimationHorizontal;
    d.DecimationVertical = in.decimationVertical;
    // The same limit for lines: a height of 2 with a decimation of 4 leaves one row. Otherwise the
    // division drops the remainder, so 1080 lines decimated by 7 give 154 rows.
    if (in.height < d.DecimationVertical) {
        d.DecimationVertical = in.height;
        d.rows = 1;
    } else {
        d.rows = in.height / d.DecimationVertical;
    }
    d.frameSize = d.rowSize * d.rows * in.segmentsPerBuffer;
    // Both sizes are kept: `frameSize` is the image data alone, while the aligned size is what the
    // stream adopts as its DMA frame size.
    d.alignedFrameSize = RoundUp(d.frameSize, in.sizeIncrement);
    return FGSTATUS_OK;
}

// Collects the features into a FrameGeometryInput and lets ComputeFrameGeometry do the arithmetic.
// The stream record is not changed; that is left to the adoption functions below. `details` is
// written as the values come in, so after a failure it holds a mixture and must not be adopted.
FGSTATUS FillImageBufferDetails(STREAM_HANDLE handle, ImageBufferDetails& details, uint32_t sizeIncrement) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, true, &resolved);
    if (check != FGSTATUS_OK) {
        VNFG_LOG_EXIT_ERROR(StreamCheckName(check), check);
        return check;
    }
    FG_CAMERA_INTERNAL_INFO& camera = *resolved.camera;
    VNLOG(Poco::Message::PRIO_DEBUG, "==== FillImageBufferDetails for Stream 0x%X: ====", handle);
    FrameGeometryInput in;
    in.sizeIncrement = sizeIncrement;
    int64_t width = GetGrabberValueInt(handle, "Width");
    // The grabber's own width has priority, and the camera is asked when the grabber has none or
    // reports 0. The height below follows the same rule.
    if (width == kBufferInvalid || width == 0) {
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Stream 0x%X: GetGrabber's Width == INVALID_INT_PARAMETER_VALUE, reading 'Width' from camera", handle);
        width = VNFG_GetCameraValueInt(handle, "Width");
    }
    if (width == kBufferInvalid) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    in.width = static_cast<uint32_t>(width);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Width is set to %u", handle, in.width);
    int64_t height = GetGrabberValueInt(handle, "Height");
    if (height == kBufferInvalid || height == 0) {
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Stream 0x%X: GetGrabber's Height == INVALID_INT_PARAMETER_VALUE, reading 'Height' from camera", handle);
        height = VNFG_GetCameraValueInt(handle, "Height");
    }
    if (height == kBufferInvalid) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    in.height = static_cast<uint32_t>(height);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Height is set to %u", handle, in.height);
    in.segmentsPerBuffer = ValidOr(GetGrabberValueInt(handle, "SegmentsPerBuffer"), 1);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: SegmentsPerBuffer is set to %u", handle, in.segmentsPerBuffer);
    int numeric = 0, cameraValue = 0;
    VNFG_DecodePixelFormat(resolved.camera->cameraHandle, &in.pixelIF, &numeric, &cameraValue);
    details.m_pixelIFNumeric = static_cast<uint32_t>(numeric);
    details.PixelFormatCameraParamValue = static_cast<uint32_t>(cameraValue);
    // Without a decoded format there is no sample size, and all sizes below would be meaningless.
    if (numeric == 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "0 == bufferFrameDetails.m_pixelIFNumeric");
        VNFG_LOG_EXIT_ERROR("FGSTATUS_INVALID_VALUE", FGSTATUS_INVALID_VALUE);
        return FGSTATUS_INVALID_VALUE;
    }
    in.unpacked = !VNLIB_PixelFormatIsPacked(cameraValue);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: bUnpackedPixelIF is set to %s", handle, in.unpacked ? "yes" : "no");
    const int64_t packed = GetGrabberValueInt(handle, "PackedDataMode");
    in.packedMode = packed == kBufferInvalid ? 0 : static_cast<uint32_t>(packed);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: PackedMode is set to %s (%d)", handle,
          PACKED_DATA_MODE_2_String(static_cast<int>(in.packedMode)), static_cast<int>(in.packedMode));
    const int64_t debayer = GetGrabberValueInt(handle, "DebayerMode");
    details.DebayerMode = debayer == kBufferInvalid ? 0 : static_cast<uint32_t>(debayer);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: DebayerMode is set to %s (0x%04X)", handle,
          DEBAYER_MODE_2_String(static_cast<int>(details.DebayerMode)), details.DebayerMode);
    const int64_t transform = GetGrabberValueInt(handle, "PixelFormat");
    details.Transform_PixelIFNumeric = transform == kBufferInvalid ? 0 : static_cast<uint32_t>(transform);
    // With software debayering the raw frame goes into the buffer and is converted later by the
    // library, so the DMA sizes must follow the camera's format even when the grabber names an
    // output format.
    in.transform = details.Transform_PixelIFNumeric != 0 && details.DebayerMode != DEBAYER_SOFTWARE;
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Transform_PixelIFNumeric is set to %X, TransformFlag %s", handle,
          details.Transform_PixelIFNumeric, in.transform ? "true" : "false");
    VNLIB_PixelFormatNumeric_2_PixelIf(static_cast<int>(details.Transform_PixelIFNumeric), &in.transformPixelIF);
    // The capability is tested first, so the XRGB switch is not even read on a grabber that lacks
    // it. An unreadable capability differs from 1 and counts as absent.
    in.xrgb = GetGrabberValueInt(handle, "FW_ImageProcessing_Capable_XRGB_Imp") == 1 &&
              GetGrabberValueBool(handle, "XRGB8888");
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: XRGBFlag is set to %s", handle, in.xrgb ? "true" : "false");
    // The device may be null; the stream is then treated as neither a simulator nor a 10GigE one.
    const VNFG_Device* device = resolved.grabber->device.get();
    const bool simulatorBoard = device != nullptr && device->BoardClass() == BOARD_CLASS_CAMERA_SIMULATOR;
    in.tenGigE = device != nullptr && device->LinkType() == LINK_TYPE_10GIGE;
    // Just one of the two modes is read, and the other field of `details` keeps the value it came
    // with.
    if (simulatorBoard) {
        const int64_t scan = VNFG_GetCameraValueInt(handle, "ScanMode");
        details.ScanMode = scan == kBufferInvalid ? 0 : static_cast<uint32_t>(scan);
    } else {
        const int64_t deinterlacing = GetGrabberValueInt(handle, "Deinterlacing");
        details.DeinterlacingMode = deinterlacing == kBufferInvalid ? 0 : static_cast<uint32_t>(deinterlacing);
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: DeinterlacingMode: %s (%d)", handle,
              DEINTERLACING_MODE_2_String(static_cast<int>(details.DeinterlacingMode)),
              static_cast<int>(details.DeinterlacingMode));
    }
    // The fallback of 0 serves as a sign for the missing value, which is logged and then replaced
    // by 1; 0 itself would be refused as a divisor later.
    in.decimationVertical = ValidOr(GetGrabberValueInt(handle, "DecimationVertical"), 0);
    if (in.decimationVertical == 0) {
        VNLOG(Poco::Message::PRIO_DEBUG,
              "Stream 0x%X: GetGrabber's 'DecimationVertical' == INVALID_INT_PARAMETER_VALUE, setting it to 1", handle);
        in.decimationVertical = 1;
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: DecimationVertical is set to: %u", handle, in.decimationVertical);
    // Without the capability `in.decimationHorizontal` keeps the value `in` was created with.
    if (GetGrabberValueInt(handle, "FW_ImageProcessing_Capable_DownSampling_Imp") == 1) {
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: GetGrabber's 'DecimationHorizontal' implemented...", handle);
        in.decimationHorizontal = ValidOr(GetGrabberValueInt(handle, "DecimationHorizontal"), 1);
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Grabber's DecimationHorizontal: %lu", handle,
              static_cast<unsigned long>(in.decimationHorizontal));
    }
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: DecimationHorizontal is set to: %u", handle,
          in.decimationHorizontal);
    StreamControl* control = camera.streamControl.get();
    if (control == nullptr) {
        VNFG_LOG_EXIT_ERROR("FGSTATUS_STREAM_NOT_CREATED", FGSTATUS_STREAM_NOT_CREATED);
        return FGSTATUS_STREAM_NOT_CREATED;
    }
    uint32_t channels = control->getStreamChannelCount();
    // The last channel of the camera is taken: index 3 of four. With a count of 0 the subtraction
    // would wrap round, so index 0 is used instead.
    details.dmaChannel = control->getStreamChannel(channels == 0 ? 0 : channels - 1);
    if (in.tenGigE) {
        const int64_t duplication = GetGrabberValueInt(handle, "StreamDuplicationChannel0");
        // With either value the stream is treated as having a single channel, the first one. This
        // has to come before `multiChannel` and the channel mask, which both depend on `channels`.
        if (duplication == 3 || duplication == 15) {
            channels = 1;
            details.dmaChannel = control->getStreamChannel(0);
        }
    }
    details.multiChannel = channels > 1;
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: cameraStreamingChannels: %u", handle, channels);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: dmaChannel is set to: %u", handle, details.dmaChannel);
    in.horizontalSections = control->getStreamHorizontalSections();
    in.segmentSections = control->getStreamVerticalSections();
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: buffHorizontalSections is set to: %u", handle,
          in.horizontalSections);
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: buffSegmentSections is set to: %u", handle, in.segmentSections);
    // A single channel gives a mask with its own bit, so channel 5 gives 0x20; the `& 31` keeps
    // the shift within the 32-bit word. Several channels take the camera's link mask instead.
    details.channelMask = channels < 2 ? 1u << (control->getStreamChannel(0) & 31) : camera.info.linkMask;
    in.imageProcessing = control->isImageProcessingAvailable();
    const FGSTATUS computed = ComputeFrameGeometry(in, details);
    if (computed != FGSTATUS_OK) return computed;
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: nColors is set to: %u", handle, details.nColors);
    if (details.TransformFlag) VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Transformation active", handle);
    // ComputeFrameGeometry stores the decimation it really used, so a difference from the input
    // shows that it was limited to the width.
    if (details.DecimationHorizontal != in.decimationHorizontal)
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Adapt DecimationHorizontal because it is larger than width: %lu",
              handle, static_cast<unsigned long>(in.width));
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Apply DecimationHorizontal: %u, transRowSize: %lu", handle,
          details.DecimationHorizontal, static_cast<unsigned long>(details.rowSize));
    if (details.DecimationVertical != in.decimationVertical)
        VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Adapt DecimationVertical because it is larger than height: %lu",
              handle, static_cast<unsigned long>(in.height));
    VNLOG(Poco::Message::PRIO_DEBUG, "Stream 0x%X: Apply DecimationVertical: %u, transHeightSize: %lu", handle,
          details.DecimationVertical, static_cast<unsigned long>(details.rows));
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Stream 0x%X: Final details: row size=%lu, color channels=%u, height=%lu, segments per buffer=%u, frame "
          "expected size=%lu",
          handle, static_cast<unsigned long>(details.rowSize), details.nColors, static_cast<unsigned long>(details.rows),
          details.SegmentsPerBuffer, static_cast<unsigned long>(details.frameSize));
    return FGSTATUS_OK;
}

namespace {

// What an adoption writes into the stream, worked out before the stream's
// geometry lock is taken.
struct AdoptedGeometry {
    // A reference, not a copy: the object must not outlive the details it was built from. Both
    // users below keep it as a local for the length of one call.
    const ImageBufferDetails& details;
    uint16_t inputPixelIF = 0;
    uint16_t outputPixelIF = 0;
    uint64_t inputColumns = 0;
    uint64_t inputRows = 0;
    uint64_t outputColumns = 0;
    std::shared_ptr<DebayerConversion> debayer;

    // Does all the computing, the debayer conversion included, so that the frame path has to wait
    // for no more than the assignments in WriteInto.
    explicit AdoptedGeometry(const ImageBufferDetails& d) : details(d) {
        uint32_t outputColours = d.nColors;
        // If the count fails, `outputColours` stays at the camera's count set just before.
        if (d.TransformFlag) ColourCount(d.Transform_PixelIF, &outputColours);
        static_assert(sizeof(VIDEO_PIXELIF) == sizeof(uint16_t), "two bytes");
        std::memcpy(&inputPixelIF, &d.pixelIF, sizeof inputPixelIF);
        std::memcpy(&outputPixelIF, &d.Transform_PixelIF, sizeof outputPixelIF);
        float pixelSize = 0;
        // The camera's line is measured anew because `d.rowSize` already describes the output,
        // with transformation, XRGB and decimation applied.
        const uint64_t rowSize = RowSize(d.Width, d.nColors, d.pixelIF.data_width, d.PackedMode, &pixelSize);
        // Columns are bytes of a line per colour, not pixels: 1920 pixels of 8-bit RGB give 5760 /
        // 3 = 1920, but 1920 mono pixels in two bytes each give 3840.
        inputColumns = rowSize / Divisor(d.DecimationHorizontal) / Divisor(d.nColors);
        inputRows = d.Height / Divisor(d.DecimationVertical);
        outputColumns = d.rowSize / Divisor(outputColours);
        debayer = MakeDebayerConversion(d);
    }
    // Lets details with zero fields, which did not pass through ComputeFrameGeometry, be adopted
    // without a division by zero.
    static uint32_t Divisor(uint32_t value) { return value != 0 ? value : 1; }

    // Under the stream's geometry lock.
    void WriteInto(FGSTREAM& stream) {
        stream.details = details;
        // The aligned size, so buffer sizes compared with it must have been rounded with the same
        // increment.
        stream.frameSize = details.alignedFrameSize;
        stream.inputPixelIF = inputPixelIF;
        stream.inputColumns = inputColumns;
        stream.inputRows = inputRows;
        stream.outputPixelIF = outputPixelIF;
        stream.outputColumns = outputColumns;
        stream.outputRows = details.rows;
        stream.segmentsPerBuffer = details.SegmentsPerBuffer;
        stream.debayerMode = details.DebayerMode;
        // Stored atomically because the frame-memory calls load the pointer without the geometry
        // lock. The move empties `debayer`, so an object can be written into a stream once only.
        std::atomic_store(&stream.debayer, std::move(debayer));
    }
};

}  // namespace

// Makes no test for a running acquisition: the caller has to make sure that the stream is not
// acquiring. The conversion is built before the lock is taken.
void AdoptImageBufferDetails(FGSTREAM& stream, const ImageBufferDetails& details) {
    AdoptedGeometry adopted(details);
    const std::lock_guard<std::mutex> guard(stream.geometryLock);
    adopted.WriteInto(stream);
}

// Adopts new details if the buffer size has changed on an idle stream. Cases in which nothing is
// to be done also return FGSTATUS_OK, so the status does not tell whether the stream was updated.
FGSTATUS StreamUpdateBufferParameters(STREAM_HANDLE handle, uint64_t newBufferSize, const ImageBufferDetails& details) {
    ResolvedStream resolved;
    const FGSTATUS check = ResolveStream(handle, false, &resolved);
    if (check != FGSTATUS_OK) return check;
    FGSTREAM& stream = *resolved.stream;
    if (!stream.checkBufferParametersChange) return FGSTATUS_OK;
    AdoptedGeometry adopted(details);
    // The acquisition test runs under the lock: a start that claims the
    // stream meanwhile reads the geometry only after the adoption ends.
    const std::lock_guard<std::mutex> guard(stream.geometryLock);
    // An acquiring stream keeps its geometry, as its buffers are in use with the present sizes. An
    // equal size ends the call before the details are compared at all.
    if (stream.IsLocked() || newBufferSize == stream.frameSize) return FGSTATUS_OK;
    VNLOG(Poco::Message::PRIO_WARNING,
          "Found new different buffer size for stream 0x%X expected size=%lu, new buffer size=%zu", handle,
          static_cast<unsigned long>(stream.frameSize), static_cast<size_t>(newBufferSize));
    // Sizes differ but the details do not: the geometry stays, and `newBufferSize` itself is never
    // stored.
    if (SameBufferDetails(details, stream.details)) return FGSTATUS_OK;
    // The geometry has to be in place before the layout is created from it. Both happen under the
    // lock, and as a std::mutex is not recursive, StreamCreateLayout must not take `geometryLock`
    // itself.
    adopted.WriteInto(stream);
    // Buffers announced from now on get the chunks of the new geometry.
    StreamCreateLayout(handle);
    VNLOG(Poco::Message::PRIO_WARNING,
          "Found new different image buffer details - updating stream 0x%X parameters, new size=%lu", handle,
          static_cast<unsigned long>(stream.frameSize));
    return FGSTATUS_OK;
}
