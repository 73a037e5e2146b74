// The picture window's frame road per frame, each beside a memcpy of the
// same bytes: the intake's drop path, the accepted copy, the conversions of
// 12-bit packed (beside its floors: a memcpy of the output and the plain
// three-bytes-to-two-samples loop), 16-bit windowed and YUV 4:2:2 frames at
// 1, 5 and 25 megapixels, pixmap building, an AVI recording of rendered
// 1080p pictures into /dev/shm, and the intake's frames shown against frames
// arrived for cameras at 10, 25 and 50 frames a second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "ConvertFrame.h"
#include "FrameConversion.h"
#include "FrameThrottle.h"
#include "VNVideoRecorder.h"
#include "YUV2RGB.h"

namespace PictureWindow_bench {

// Width x height of the megapixel counts.
QSize pictureSize(int64_t megapixels) {
    switch (megapixels) {
    case 1: return QSize(1024, 1024);
    case 5: return QSize(2560, 2048);
    default: return QSize(5120, 5120);
    }
}

ImageParameters monoParameters(QSize size, int bits, bool packed) {
    ImageParameters p;
    p.imageFormat = QImage::Format_Indexed8;
    p.width = size.width();
    p.height = size.height();
    p.packed = packed;
    p.bitsPerSample = bits;
    p.channelShift = bits - 8;
    p.rawBytesPerLine = packed ? (p.width * bits / 8 + 3) / 4 * 4 : p.width * (bits > 8 ? 2 : 1);
    p.renderedBytesPerLine = p.width;
    p.dataType = DATA_TYPE_MONO;
    p.rawSampleCount = int64_t(p.width) * p.height;
    return p;
}

void BM_Memcpy(benchmark::State& state) {
    const QSize size = pictureSize(state.range(0));
    const size_t bytes = size_t(size.width()) * size.height() * 3 / 2;  // a 12-bit packed frame
    std::vector<uint8_t> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(5)->Arg(25);

// A frame inside the minimum period: dropped before anything is touched.
void BM_DropPath(benchmark::State& state) {
    int64_t now = 0;
    FrameThrottle throttle(0, 40, 500, [&] { return now; });
    now = 1000;
    throttle.admit(false);  // the last accepted frame
    for (auto _ : state) benchmark::DoNotOptimize(throttle.admit(false));
}
BENCHMARK(BM_DropPath);

// The accepted frame's copy into the window's cache entry.
void BM_AcceptedCopy(benchmark::State& state) {
    const QSize size = pictureSize(state.range(0));
    const ImageParameters p = monoParameters(size, 12, true);
    const ImageBufferSizes s = ComputeImageBufferSizes(p);
    std::vector<uint8_t> frame(s.raw, 7), raw(s.raw);
    int64_t now = 0;
    FrameThrottle throttle(0, 0, 0, [&] { return now; });
    for (auto _ : state) {
        if (throttle.admit(false)) std::memcpy(raw.data(), frame.data(), s.raw);
        benchmark::DoNotOptimize(raw.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.raw));
}
BENCHMARK(BM_AcceptedCopy)->Arg(1)->Arg(5)->Arg(25);

void convertBench(benchmark::State& state, const ImageParameters& p) {
    const ImageBufferSizes s = ComputeImageBufferSizes(p);
    std::vector<uint8_t> raw(s.raw + 8, 0x5A), intermediate(s.intermediate), rendering(s.rendering);
    const FrameConversion::Buffers b{raw.data(), s.intermediate ? intermediate.data() : nullptr, rendering.data(), s};
    for (auto _ : state) {
        FrameConversion::ConstructImage(b, p, 0, (1 << p.bitsPerSample) - 1, 1, nullptr);
        benchmark::DoNotOptimize(rendering.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.width * p.height);
}

void BM_Convert12BitPacked(benchmark::State& state) {
    convertBench(state, monoParameters(pictureSize(state.range(0)), 12, true));
}
BENCHMARK(BM_Convert12BitPacked)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

// Floors of the 12-bit unpacking: a memcpy of the output (one byte a
// sample), and the plain loop compiled the same way that turns each three
// bytes of a row into its two samples' top 8 bits. OpenCV has no
// conversion of 12-bit packed samples, so it gives no floor here.
void BM_MemcpyOutput12BitPacked(benchmark::State& state) {
    const ImageParameters p = monoParameters(pictureSize(state.range(0)), 12, true);
    const size_t bytes = ComputeImageBufferSizes(p).rendering;
    std::vector<uint8_t> src(bytes, 7), dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.width * p.height);
}
BENCHMARK(BM_MemcpyOutput12BitPacked)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_Unpack12BitPlainLoopFloor(benchmark::State& state) {
    const ImageParameters p = monoParameters(pictureSize(state.range(0)), 12, true);
    const ImageBufferSizes s = ComputeImageBufferSizes(p);
    std::vector<uint8_t> raw(s.raw + 8, 0x5A), rendering(s.rendering);
    for (auto _ : state) {
        uint8_t* out = rendering.data();
        for (int row = 0; row < p.height; ++row) {
            const uint8_t* in = raw.data() + size_t(row) * size_t(p.rawBytesPerLine);
            for (int j = 0; j + 1 < p.width; j += 2, in += 3) {
                *out++ = uint8_t((in[0] >> 4) | (in[1] << 4));
                *out++ = in[2];
            }
        }
        benchmark::DoNotOptimize(rendering.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.width * p.height);
}
BENCHMARK(BM_Unpack12BitPlainLoopFloor)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_Convert10BitPacked(benchmark::State& state) {
    convertBench(state, monoParameters(pictureSize(state.range(0)), 10, true));
}
BENCHMARK(BM_Convert10BitPacked)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_Convert16BitWindow(benchmark::State& state) {
    convertBench(state, monoParameters(pictureSize(state.range(0)), 16, false));
}
BENCHMARK(BM_Convert16BitWindow)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

// 12 bits in two bytes a sample, through the window the conversion takes:
// the span widget's 0..4095, or (as before the span widget was placed) the
// source's value range, 0..65535 when the source gives none; and the span
// window with the histogram fed on every frame.
void spanBench(benchmark::State& state, int lower, int upper, bool histogram) {
    const ImageParameters p = monoParameters(pictureSize(state.range(0)), 12, false);
    const ImageBufferSizes s = ComputeImageBufferSizes(p);
    std::vector<uint8_t> raw(s.raw), rendering(s.rendering);
    for (size_t i = 0; i + 1 < raw.size(); i += 2) raw[i] = uint8_t(i), raw[i + 1] = uint8_t((i >> 8) & 0x0F);
    std::vector<VN_HistogramData> histograms(1);
    histograms[0].bins.assign(4096, 0.0);
    const FrameConversion::Buffers b{raw.data(), nullptr, rendering.data(), s};
    for (auto _ : state) {
        FrameConversion::ConstructImage(b, p, lower, upper, 1, histogram ? &histograms : nullptr);
        benchmark::DoNotOptimize(rendering.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.width * p.height);
}

void BM_Convert12BitSourceRange(benchmark::State& state) { spanBench(state, 0, 65535, false); }
BENCHMARK(BM_Convert12BitSourceRange)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_Convert12BitSpanWindow(benchmark::State& state) { spanBench(state, 0, 4095, false); }
BENCHMARK(BM_Convert12BitSpanWindow)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_Convert12BitSpanWindowHistogram(benchmark::State& state) { spanBench(state, 0, 4095, true); }
BENCHMARK(BM_Convert12BitSpanWindowHistogram)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_ConvertYuv422(benchmark::State& state) {
    VN_ImageProc_Initialize(nullptr);
    const QSize size = pictureSize(state.range(0));
    ImageParameters p;
    p.imageFormat = QImage::Format_RGB888;
    p.width = size.width();
    p.height = size.height();
    p.bitsPerSample = 8;
    p.rawComponents = 2;
    p.renderedComponents = 3;
    p.rawBytesPerLine = p.width * 2;
    p.renderedBytesPerLine = p.width * 3;
    p.dataType = DATA_TYPE_YCBCR601;
    p.dataSubtype = 2;
    p.rawSampleCount = int64_t(p.width) * p.height * 2;
    convertBench(state, p);
}
BENCHMARK(BM_ConvertYuv422)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_PixmapBuild(benchmark::State& state) {
    const QSize size = pictureSize(state.range(0));
    QImage image(size, QImage::Format_Indexed8);
    QVector<QRgb> grey(256);
    for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
    image.setColorTable(grey);
    image.fill(100);
    for (auto _ : state) {
        QPixmap pixmap = QPixmap::fromImage(image);
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}
BENCHMARK(BM_PixmapBuild)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Rendered 1080p pictures recorded as AVI (the default IYUV codec) into a
// memory file system.
void BM_RecordAvi1080p(benchmark::State& state) {
    const QString file =
        QDir("/dev/shm").filePath(QStringLiteral("vorngui_bench_%1.avi").arg(QCoreApplication::applicationPid()));
    VNVideoRecorder::saveFileDialog() = [file](QWidget*, const QString&, const QString&, const QString&,
                                               QString* selected) {
        *selected = QStringLiteral("AVI (*.avi)");
        return file;
    };
    VNVideoRecorder recorder;
    if (!recorder.InitOptions(nullptr) ||
        !recorder.StartRecording(25.0, false, QImage::Format_Invalid, nullptr, -1, -1, 0, -1, -1)) {
        state.SkipWithError("no recording");
        return;
    }
    QImage image(1920, 1080, QImage::Format_RGB888);
    image.fill(QColor(40, 120, 200));
    for (auto _ : state) recorder.RecordFrame(image);
    recorder.StopRecording();
    QFile::remove(file);
}
BENCHMARK(BM_RecordAvi1080p)->Unit(benchmark::kMillisecond);

// Frames shown against frames arrived: a stream thread delivers frames at a
// camera's rate for three seconds (on the steady clock, as a camera's
// frames come: a little early or late), through the window's intake rule at
// the default 40 ms minimum period; /1 is the former rule beside it (a frame
// taken only when more than the period has passed since the last taken
// frame's arrival). Counters: arrived, shown, shown_per_s, arrived_per_s.
void BM_IntakeShownPerArrived(benchmark::State& state) {
    const double fps = double(state.range(0));
    const bool former = state.range(1) != 0;
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    };
    int64_t arrived = 0, shown = 0;
    double seconds = 0;
    for (auto _ : state) {
        FrameThrottle throttle(0, 40, 500, milliseconds);
        int64_t last = milliseconds();
        const auto start = Clock::now();
        auto next = start;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        std::thread stream([&] {
            while (Clock::now() - start < std::chrono::seconds(3)) {
                next += period;
                std::this_thread::sleep_until(next);
                ++arrived;
                if (former) {
                    const int64_t now = milliseconds();
                    if (now - last > 40) last = now, ++shown;
                } else {
                    shown += throttle.admit(false);
                }
            }
        });
        stream.join();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["arrived"] = double(arrived);
    state.counters["shown"] = double(shown);
    state.counters["arrived_per_s"] = double(arrived) / seconds;
    state.counters["shown_per_s"] = double(shown) / seconds;
}
BENCHMARK(BM_IntakeShownPerArrived)
    ->ArgsProduct({{10, 25, 50}, {0, 1}})
    ->ArgNames({"fps", "former"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace PictureWindow_bench
