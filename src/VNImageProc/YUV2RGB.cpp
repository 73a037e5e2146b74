/*
 * Converts single pixels from YUV to RGB in double precision. The data-type form looks up a matrix
 * and the offsets for the bitness in the active configuration, then hands them to the matrix form,
 * which does the arithmetic for both. That form also triggers initialisation on first use, so an
 * unsupported type or a null argument returns before any configuration is read.
 */
#include "YUV2RGB.h"

#include "Internal/ImageProcLogger.h"
#include "Internal/YUVConfiguration.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// A NaN fails both comparisons and is returned unchanged.
inline double Clamp(double value, double maxValue) {
    if (value < 0.0) return 0.0;
    if (value > maxValue) return maxValue;
    return value;
}

const YUVColorSystem* ColorSystemOf(_video_data_type type) {
    const YUVConfiguration& config = ActiveYUVConfiguration();
    switch (type) {
    case DATA_TYPE_YUV: return &config.yuv;
    case DATA_TYPE_YCBCR601: return &config.ycbcr601;
    case DATA_TYPE_YCBCR709: return &config.ycbcr709;
    default: return nullptr;
    }
}

}  // namespace

unsigned int VN_ImageProc_Initialize(VN_ImageProc_InitParameters* params) {
    return InitializeImageProc(params, YUVConfigurationPath());
}

template <class Bitness>
unsigned int VN_YUV2RGB(int y, int u, int v, double& r, double& g, double& b, const VN_YUV_Matrix* matrix,
                        const int* offsets) {
    if (matrix == nullptr || offsets == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "No matrix or no offsets to convert with");
        return FGSTATUS_INVALID_VALUE;
    }
    // The result is ignored: the conversion goes on with the matrix and offsets it was given,
    // whatever the initialisation returns.
    if (!ImageProcInitialized()) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Performing lazy initialization. Call VN_ImageProc_Initialize() to avoid this");
        VN_ImageProc_Initialize(nullptr);
    }
    // The offset is added in int, and only the sum becomes a double.
    const double ys = y + offsets[0];
    const double us = u + offsets[1];
    const double vs = v + offsets[2];
    const VN_YUV_Matrix& m = *matrix;
    // Keep this order of products and sums: the frame conversion repeats it to get identical
    // values. With 8 bits, row 1.0, 0.0, 1.402 and offsets 0, -128, -128, y = 100 and v = 138 give
    // 100 + 14.02 = 114.02, while y = v = 255 gives 433.054, clamped to 255.
    r = Clamp(m[0][0] * ys + m[0][1] * us + m[0][2] * vs, Bitness::maxValue);
    g = Clamp(m[1][0] * ys + m[1][1] * us + m[1][2] * vs, Bitness::maxValue);
    b = Clamp(m[2][0] * ys + m[2][1] * us + m[2][2] * vs, Bitness::maxValue);
    return VN_RESULT_IMAGEPROC_YUV_CONVERTED;
}

template <class Bitness>
unsigned int VN_YUV2RGB(int y, int u, int v, double& r, double& g, double& b, _video_data_type type) {
    const YUVColorSystem* system = ColorSystemOf(type);
    if (system == nullptr) return VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE;
    return VN_YUV2RGB<Bitness>(y, u, v, r, g, b, &system->matrix, system->offsets[Bitness::index]);
}

#define VN_INSTANTIATE_YUV2RGB(Bitness)                                                                  \
    template VN_IMAGEPROC_API unsigned int VN_YUV2RGB<Bitness>(int, int, int, double&, double&, double&, \
                                                               const VN_YUV_Matrix*, const int*);        \
    template VN_IMAGEPROC_API unsigned int VN_YUV2RGB<Bitness>(int, int, int, double&, double&, double&, \
                                                               _video_data_type);

// The template bodies are visible only here, so a bitness without a line below fails to link in
// other units.
VN_INSTANTIATE_YUV2RGB(VN_YUV_Bitness_8)
VN_INSTANTIATE_YUV2RGB(VN_YUV_Bitness_10)
VN_INSTANTIATE_YUV2RGB(VN_YUV_Bitness_12)
VN_INSTANTIATE_YUV2RGB(VN_YUV_Bitness_14)
VN_INSTANTIATE_YUV2RGB(VN_YUV_Bitness_16)

#undef VN_INSTANTIATE_YUV2RGB
