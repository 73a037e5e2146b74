#include "YUVFrame.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>

#include "Internal/ImageProcLogger.h"
#include "Internal/YUVConfiguration.h"

VNIP_BIND_UNIT_LOGGER();

namespace {

// Pixels converted per block: the block's sample and result rows stay in the
// first-level cache.
constexpr int kYUVFrameBlock = 512;

// The frame's colour system at its bitness.
struct YUVFrameSystem {
    VN_YUV_Matrix matrix;
    int offsets[3];
    double maxValue;
};

// One block's offset samples, one row per component, one entry per pixel
// (4:2:2 repeats U and V for both pixels of a pair).
struct YUVFrameRows {
    double y[kYUVFrameBlock];
    double u[kYUVFrameBlock];
    double v[kYUVFrameBlock];
};

// The order 4:2:2 samples come in.
enum class YUVFrameOrder { kYUYV, kUYVY, kYUV444 };

// Splits `pixels` pixels from `src` into rows, offsets added in integers as
// VN_YUV2RGB adds them.
template <YUVFrameOrder order, class Sample>
void SplitYUVSamples(const Sample* src, int pixels, const int* offsets, YUVFrameRows& rows) {
    if constexpr (order == YUVFrameOrder::kYUV444) {
        for (int i = 0; i < pixels; ++i) {
            rows.y[i] = src[3 * i] + offsets[0];
            rows.u[i] = src[3 * i + 1] + offsets[1];
            rows.v[i] = src[3 * i + 2] + offsets[2];
        }
    } else {
        constexpr int y0 = order == YUVFrameOrder::kYUYV ? 0 : 1;
        constexpr int u = order == YUVFrameOrder::kYUYV ? 1 : 0;
        for (int p = 0; p < pixels / 2; ++p) {
            const Sample* s = src + 4 * p;
            rows.y[2 * p] = s[y0] + offsets[0];
            rows.y[2 * p + 1] = s[y0 + 2] + offsets[0];
            rows.u[2 * p] = rows.u[2 * p + 1] = s[u] + offsets[1];
            rows.v[2 * p] = rows.v[2 * p + 1] = s[u + 2] + offsets[2];
        }
    }
}

// One output component of a block: the matrix row times the samples, summed
// in VN_YUV2RGB's order, clamped and truncated. Built for the baseline
// processor, AVX2 and AVX-512, never with fused multiply-add: it would round
// differently from the per-pixel call. The first call picks the build for the
// processor through an ordinary function pointer, not an ifunc: an ifunc
// resolver runs while the library is relocated, before a sanitizer's runtime
// is ready, and an instrumented resolver crashes there.
#define VN_YUV_COMPONENT_BODY                                                       \
    const double m0 = m[0], m1 = m[1], m2 = m[2];                                   \
    for (int i = 0; i < pixels; ++i) {                                              \
        double value = m0 * rows.y[i] + m1 * rows.u[i] + m2 * rows.v[i];            \
        value = value < 0.0 ? 0.0 : value;                                          \
        value = value > maxValue ? maxValue : value;                                \
        out[i] = static_cast<int32_t>(value);                                       \
    }

void ConvertYUVComponentBaseline(const YUVFrameRows& rows, int pixels, const double* m, double maxValue,
                                 int32_t* out) {
    VN_YUV_COMPONENT_BODY
}
__attribute__((target("avx2"))) void ConvertYUVComponentAvx2(const YUVFrameRows& rows, int pixels, const double* m,
                                                              double maxValue, int32_t* out) {
    VN_YUV_COMPONENT_BODY
}
__attribute__((target("avx512f"))) void ConvertYUVComponentAvx512(const YUVFrameRows& rows, int pixels,
                                                                   const double* m, double maxValue, int32_t* out) {
    VN_YUV_COMPONENT_BODY
}
#undef VN_YUV_COMPONENT_BODY

void ConvertYUVComponent(const YUVFrameRows& rows, int pixels, const double* m, double maxValue, int32_t* out) {
    using Component = void (*)(const YUVFrameRows&, int, const double*, double, int32_t*);
    static const Component component = __builtin_cpu_supports("avx512f") ? ConvertYUVComponentAvx512
                                       : __builtin_cpu_supports("avx2")  ? ConvertYUVComponentAvx2
                                                                         : ConvertYUVComponentBaseline;
    component(rows, pixels, m, maxValue, out);
}

template <class Out>
void InterleaveRGB(const int32_t (&rgb)[3][kYUVFrameBlock], int pixels, Out* dst) {
    for (int i = 0; i < pixels; ++i) {
        dst[3 * i] = static_cast<Out>(rgb[0][i]);
        dst[3 * i + 1] = static_cast<Out>(rgb[1][i]);
        dst[3 * i + 2] = static_cast<Out>(rgb[2][i]);
    }
}

// Converts the pixels first .. end (both even) of the frame.
template <YUVFrameOrder order, class Sample>
void ConvertYUVPixels(const Sample* src, uint64_t first, uint64_t end, const YUVFrameSystem& system, Sample* dst) {
    constexpr int kSamplesPerPair = order == YUVFrameOrder::kYUV444 ? 6 : 4;
    YUVFrameRows rows;
    int32_t rgb[3][kYUVFrameBlock];
    for (uint64_t done = first; done < end; done += kYUVFrameBlock) {
        const int n = static_cast<int>(std::min<uint64_t>(kYUVFrameBlock, end - done));
        SplitYUVSamples<order>(src + done / 2 * kSamplesPerPair, n, system.offsets, rows);
        for (int c = 0; c < 3; ++c) ConvertYUVComponent(rows, n, system.matrix[c], system.maxValue, rgb[c]);
        InterleaveRGB(rgb, n, dst + done * 3);
    }
}

// Converts the frame in stripes of whole blocks on OpenCV's worker threads
// (those cv::cvtColor runs on); a small frame stays on the calling thread.
template <YUVFrameOrder order, class Sample>
void ConvertYUVFrameAs(const Sample* src, uint64_t pixels, const YUVFrameSystem& system, Sample* dst) {
    constexpr uint64_t kStripe = 64 * kYUVFrameBlock;
    const uint64_t stripes = (pixels + kStripe - 1) / kStripe;
    if (stripes <= 1) {
        ConvertYUVPixels<order>(src, 0, pixels, system, dst);
        return;
    }
    cv::parallel_for_(cv::Range(0, static_cast<int>(stripes)), [&](const cv::Range& range) {
        ConvertYUVPixels<order>(src, range.start * kStripe, std::min(pixels, range.end * kStripe), system, dst);
    });
}

template <class Sample>
void ConvertYUVFrameIn(const VN_YUVFrame_Params& params, const YUVFrameSystem& system) {
    const auto* src = static_cast<const Sample*>(params.pSrc);
    auto* dst = static_cast<Sample*>(params.pDst);
    if (params.nSubtype == DATA_SUBTYPE_YUV_444) {
        ConvertYUVFrameAs<YUVFrameOrder::kYUV444>(src, params.nSamples / 3, system, dst);
    } else if (params.nLayout == 1) {
        ConvertYUVFrameAs<YUVFrameOrder::kYUYV>(src, params.nSamples / 4 * 2, system, dst);
    } else {
        ConvertYUVFrameAs<YUVFrameOrder::kUYVY>(src, params.nSamples / 4 * 2, system, dst);
    }
}

// The bitness's index into the offset table and its largest value; -1 for a
// depth VN_YUV2RGB has no form for.
int YUVFrameBitnessIndex(uint32_t bits) {
    switch (bits) {
    case 8: return VN_YUV_Bitness_8::index;
    case 10: return VN_YUV_Bitness_10::index;
    case 12: return VN_YUV_Bitness_12::index;
    case 14: return VN_YUV_Bitness_14::index;
    case 16: return VN_YUV_Bitness_16::index;
    default: return -1;
    }
}

const YUVColorSystem* YUVFrameColorSystem(_video_data_type type) {
    const YUVConfiguration& config = ActiveYUVConfiguration();
    switch (type) {
    case DATA_TYPE_YUV: return &config.yuv;
    case DATA_TYPE_YCBCR601: return &config.ycbcr601;
    case DATA_TYPE_YCBCR709: return &config.ycbcr709;
    default: return nullptr;
    }
}

}  // namespace

uint32_t VN_ConvertYUVFrame(const VN_YUVFrame_Params& params) {
    if (params.pSrc == nullptr || params.pDst == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "No source or no destination for the YUV frame");
        return FGSTATUS_MEMORY_ERROR;
    }
    const int index = YUVFrameBitnessIndex(params.nBits);
    const bool layoutKnown = params.nSubtype == DATA_SUBTYPE_YUV_444 ||
                             (params.nSubtype == DATA_SUBTYPE_YUV_422 && (params.nLayout == 1 || params.nLayout == 2));
    if (index < 0 || !layoutKnown) {
        VNLOG(Poco::Message::PRIO_ERROR, "Unsupported YUV frame: %u bits, subtype %u, layout %u", params.nBits,
              params.nSubtype, params.nLayout);
        return FGSTATUS_INVALID_VALUE;
    }
    if (YUVFrameColorSystem(params.type) == nullptr) return VN_RESULT_IMAGEPROC_UNSUPPORTED_DATA_TYPE;
    if (!ImageProcInitialized()) {
        VNLOG(Poco::Message::PRIO_WARNING,
              "Performing lazy initialization. Call VN_ImageProc_Initialize() to avoid this");
        VN_ImageProc_Initialize(nullptr);
    }
    const YUVColorSystem& configured = *YUVFrameColorSystem(params.type);
    YUVFrameSystem system{};
    std::copy(&configured.matrix[0][0], &configured.matrix[0][0] + 9, &system.matrix[0][0]);
    std::copy(configured.offsets[index], configured.offsets[index] + 3, system.offsets);
    system.maxValue = static_cast<double>((1u << params.nBits) - 1);
    if (params.nBits == 8) {
        ConvertYUVFrameIn<uint8_t>(params, system);
    } else {
        ConvertYUVFrameIn<uint16_t>(params, system);
    }
    return FGSTATUS_OK;
}
