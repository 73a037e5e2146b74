/*
 * Picks an OpenCV demosaicing for a stream's geometry and applies it to frames on request.
 * MakeDebayerConversion fills a DebayerConversion with the code, size and sample depth;
 * Convert_BAYER_to_RGB loads the one its stream holds and runs it on the frame's buffer. A null
 * conversion means that frames are not demosaiced here.
 */
#include "streams/StreamDebayer.h"

#include <climits>

#include "Debayer.h"
#include "VNFrameMemoryDescriptor.h"
#include "imageproc/ConversionMaps.h"
#include "streams/FGSTREAM.h"

std::shared_ptr<DebayerConversion> MakeDebayerConversion(const ImageBufferDetails& details) {
    if (details.DebayerMode != DEBAYER_SOFTWARE || details.pixelIF.data_type != DATA_TYPE_BAYER) return nullptr;
    const auto found = colorConversionMap.find(ColorConversionKey{
        DATA_TYPE_BAYER, static_cast<_video_data_subtype>(details.pixelIF.data_subtype), DATA_TYPE_RGB});
    if (found == colorConversionMap.end()) return nullptr;
    // A decimation of 0 counts as 1, which also keeps the divisions below from dividing by zero.
    const uint64_t horizontal = details.DecimationHorizontal != 0 ? details.DecimationHorizontal : 1;
    const uint64_t vertical = details.DecimationVertical != 0 ? details.DecimationVertical : 1;
    const uint64_t cols = details.Width / horizontal;
    // Multiplied in 64 bits before dividing: height 1080, 4 segments and decimation 2 give 2160
    // rows.
    const uint64_t rows = uint64_t{details.Height} * details.SegmentsPerBuffer / vertical;
    // The image is an OpenCV matrix: a side it cannot hold has no conversion.
    if (cols == 0 || rows == 0 || cols > INT_MAX || rows > INT_MAX) return nullptr;
    auto conversion = std::make_shared<DebayerConversion>();
    conversion->code = found->second;
    conversion->cols = static_cast<int>(cols);
    conversion->rows = static_cast<int>(rows);
    conversion->depth = details.pixelIF.data_width == DATA_WIDTH_8BIT ? CV_8U : CV_16U;
    return conversion;
}

unsigned char* Convert_BAYER_to_RGB(unsigned int streamHandle, const std::shared_ptr<VNFrameMemoryDescriptor>& frame) {
    ResolvedStream resolved;
    if (ResolveStream(streamHandle, false, &resolved) != FGSTATUS_OK || !frame) return nullptr;
    // The atomic load takes shared ownership, so the conversion stays alive during Convert even if
    // the stream's pointer is replaced meanwhile.
    const std::shared_ptr<DebayerConversion> conversion = std::atomic_load(&resolved.stream->debayer);
    if (!conversion) return nullptr;
    return conversion->Convert(frame->GetBufferPtr());
}
