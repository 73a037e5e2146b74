// The picture window's road: the intake rule under an injected clock, image
// parameters and buffer sizes from a fake source, golden conversions, and a
// window in an MDI sub-window fed from a real thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <QDir>
#include <QFile>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "ConvertFrame.h"
#include "FakePictureModel.h"
#include "FrameConversion.h"
#include "FrameThrottle.h"
#include "PictureMdiSubWindow.h"
#include "HistogramDialog.h"
#include "HistogramWidget.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PixmapBuilderThread.h"
#include "QHexEditQuill.h"
#include "QHexRenderer.h"
#include "PublishedSettings.h"
#include "UsagePlot.h"
#include "YUV2RGB.h"

namespace PictureIntake_test {

// ---- intake rule -------------------------------------------------------------

TEST(FrameThrottle, PeriodLimitAndHexModeUnderAnInjectedClock) {
    struct Case {
        int maxFramesShow;
        int64_t period, hexPeriod;
        bool hex;
        int frames;
        int64_t spacingMs;
        int expected;
    } cases[] = {
        {0, 40, 500, false, 100, 10, 25},   // one slot every 40 ms: one in four 10 ms frames
        {0, 0, 500, false, 100, 10, 100},   // no period: nothing dropped for time
        {3, 0, 0, false, 10, 10, 4},        // a limit of 3 lets 4 frames in
        {0, 40, 500, true, 100, 10, 2},     // hex mode: 500 ms
        {0, 40, 500, false, 10, 50, 10},    // slower than the period
        {0, 40, 500, false, 100, 40, 100},  // at the period: every frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.maxFramesShow << " period " << c.period << " hex " << c.hex
                                        << " spacing " << c.spacingMs);
        int64_t now = 0;
        FrameThrottle throttle(c.maxFramesShow, c.period, c.hexPeriod, [&] { return now; });
        int taken = 0;
        for (int i = 0; i < c.frames; ++i) {
            now += c.spacingMs;
            taken += throttle.admit(c.hex);
        }
        EXPECT_EQ(taken, c.expected);
    }
}

// The display slots follow a schedule: a camera at 10, 25 or 50 frames a
// second, its frames a millisecond early or late now and then, has 10, 25
// and 25 frames a second shown at the 40 ms period; a pause of the stream
// starts the schedule afresh, with no burst of frames after it.
TEST(FrameThrottle, SlotsFollowAScheduleNotTheArrivals) {
    const struct {
        double fps;
        int shownPerSecond;
    } cases[] = {{10, 10}, {25, 25}, {50, 25}, {100, 25}, {24, 24}};
    const int jitter[] = {0, -1, 1, 0, 1, -1, -1, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " frames a second");
        int64_t now = 0;
        FrameThrottle throttle(0, 40, 500, [&] { return now; });
        const double spacing = 1000.0 / c.fps;
        int taken = 0;
        const int frames = int(c.fps * 10);  // ten seconds
        for (int i = 1; i <= frames; ++i) {
            now = int64_t(i * spacing) + jitter[i % 8];
            taken += throttle.admit(false);
        }
        EXPECT_NEAR(taken, c.shownPerSecond * 10, 1);
    }
    // 50 frames a second, a pause of a second, then again.
    int64_t now = 0;
    FrameThrottle throttle(0, 40, 500, [&] { return now; });
    int taken = 0;
    for (int i = 1; i <= 50; ++i) now = i * 20, taken += throttle.admit(false);
    EXPECT_EQ(taken, 25);
    now += 1000;
    taken = 0;
    for (int i = 0; i < 50; ++i, now += 20) taken += throttle.admit(false);
    EXPECT_EQ(taken, 25);
}

// ---- image parameters ------------------------------------------------------

struct LayoutCase {
    const char* what;
    int code;
    std::map<QString, QVariant> grabber;
    std::map<QString, QVariant> camera;
    int width, height, rawBytesPerLine, imageFormat, renderedComponents;
    uint64_t rendering, raw, intermediate;
    int64_t decimationH, maxValue;
};

TEST(ImageParameters, LayoutAndBufferSizesTable) {
    const int mono8 = FakePictureModel::code(1, 0, 1), mono10 = FakePictureModel::code(1, 0, 2),
              mono12 = FakePictureModel::code(1, 0, 3), yuv422 = FakePictureModel::code(6, 2, 1),
              rgb8 = FakePictureModel::code(4, 0, 1);
    const LayoutCase cases[] = {
        {"12-bit packed", mono12, {{"Width", 1000}, {"Height", 10}, {"PackedDataMode", 1}}, {},
         1000, 10, 1500, 3, 1, 10000, 15000, 0, 1, 65535},
        {"10-bit packed, odd width", mono10, {{"Width", 1001}, {"Height", 2}, {"PackedDataMode", 3}}, {},
         1001, 2, 1252, 3, 1, 2002, 2504, 0, 1, 65535},
        {"YUV 4:2:2", yuv422, {{"Width", 640}, {"Height", 480}}, {},
         640, 480, 1280, 13, 3, 921600, 614400, 921600, 1, 65535},
        {"RGB as XRGB8888", rgb8, {{"Width", 4}, {"Height", 2}, {"XRGB8888", true}}, {},
         4, 2, 16, 16, 4, 32, 32, 0, 1, 65535},
        {"RGB", rgb8, {{"Width", 4}, {"Height", 2}}, {}, 4, 2, 12, 13, 3, 24, 24, 0, 1, 65535},
        {"decimation 4", mono8, {{"Width", 1000}, {"Height", 8}, {"DecimationHorizontal", 4}}, {},
         250, 8, 250, 3, 1, 2000, 2000, 0, 4, 65535},
        {"decimation beyond the width", mono8, {{"Width", 1000}, {"Height", 8}, {"DecimationHorizontal", 2000}}, {},
         1, 8, 1, 3, 1, 8, 8, 0, 1000, 65535},
        {"grabber width 0: the camera's", mono8, {{"Width", 0}, {"Height", 3}}, {{"Width", 7}},
         7, 3, 7, 3, 1, 21, 21, 0, 1, 65535},
        {"maximum equal to minimum", mono8,
         {{"Width", 2}, {"Height", 2}, {"ColorChannelValueMin", 10}, {"ColorChannelValueMax", 10}}, {},
         2, 2, 2, 3, 1, 4, 4, 0, 1, 65535},
        {"maximum given", mono10, {{"Width", 2}, {"Height", 2}, {"ColorChannelValueMax", 1023}}, {},
         2, 2, 4, 3, 1, 4, 8, 0, 1, 1023},
        {"segments", mono8, {{"Width", 2}, {"Height", 3}, {"SegmentsPerBuffer", 4}}, {},
         2, 12, 2, 3, 1, 24, 24, 0, 1, 65535},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakePictureModel model;
        model.pixelCode = c.code;
        model.grabber = c.grabber;
        model.camera = c.camera;
        ImageParameters p;
        ASSERT_TRUE(RetrieveImageParameters(model, p));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.rawBytesPerLine, c.rawBytesPerLine);
        EXPECT_EQ(p.imageFormat, c.imageFormat);
        EXPECT_EQ(p.renderedComponents, c.renderedComponents);
        EXPECT_EQ(p.decimationHorizontal, c.decimationH);
        EXPECT_EQ(p.maximumValue, c.maxValue);
        const ImageBufferSizes s = ComputeImageBufferSizes(p);
        EXPECT_EQ(s.rendering, c.rendering);
        EXPECT_EQ(s.raw, c.raw);
        EXPECT_EQ(s.intermediate, c.intermediate);
    }
}

TEST(ImageParameters, UnsupportedOrMissingPixelFormatMakesNoWindow) {
    PublishedSettings::cleared();
    FakePictureModel model;
    model.grabber = {{"Width", 8}, {"Height", 8}};
    ImageParameters p;
    model.pixelCode = FakePictureModel::code(0, 0, 1);  // RAW
    EXPECT_FALSE(RetrieveImageParameters(model, p));
    model.pixelCode = -1;  // no pixel format
    EXPECT_FALSE(RetrieveImageParameters(model, p));
    PictureMdiSubWindow sub;
    PictureWindow window(model, &sub, true);
    EXPECT_FALSE(window.initialized);
    EXPECT_TRUE(model.listeners.empty());
}

// ---- conversion --------------------------------------------------------------

// Samples packed little-endian, `bits` each, rows padded to 4 bytes.
std::vector<uint8_t> packRows(const std::vector<std::vector<int>>& rows, int bits, int bytesPerLine) {
    std::vector<uint8_t> out(rows.size() * bytesPerLine, 0);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t j = 0; j < rows[r].size(); ++j)
            for (int b = 0; b < bits; ++b)
                if (rows[r][j] >> b & 1) {
                    const size_t bit = j * bits + b;
                    out[r * bytesPerLine + bit / 8] |= uint8_t(1u << (bit % 8));
                }
    return out;
}

ImageParameters packedMono(int bits, int width, int height) {
    ImageParameters p;
    p.imageFormat = 3;
    p.width = width;
    p.height = height;
    p.packed = true;
    p.bitsPerSample = bits;
    p.channelShift = bits - 8;
    p.rawComponents = p.renderedComponents = 1;
    p.rawBytesPerLine = (width * bits / 8 + 3) / 4 * 4;
    p.renderedBytesPerLine = width;
    p.dataType = 1;
    return p;
}

TEST(FrameConversion, PackedRowsGiveTheTopEightBits) {
    for (int bits : {10, 12}) {
        SCOPED_TRACE(bits);
        const std::vector<std::vector<int>> rows = {{0x000, 0x3FF, 0x155, 0x2AA, 0x0F0}, {1, 2, 3, 0x300, 0x0FF}};
        ImageParameters p = packedMono(bits, 5, 2);
        std::vector<std::vector<int>> scaled = rows;
        for (auto& r : scaled)
            for (int& s : r) s = (s << (bits - 10)) & ((1 << bits) - 1);
        const std::vector<uint8_t> packed = packRows(scaled, bits, p.rawBytesPerLine);
        std::vector<uint8_t> out(10, 0xEE);
        FrameConversion::UnpackRows(packed.data(), packed.size(), out.data(), p);
        for (size_t r = 0; r < 2; ++r)
            for (size_t j = 0; j < 5; ++j) EXPECT_EQ(out[r * 5 + j], scaled[r][j] >> (bits - 8)) << r << "," << j;
    }
    // Rows long enough for the unpacking's whole groups (8 samples of 12
    // bits, 4 of 10) and what is left after them, every sample different.
    for (int bits : {10, 12}) {
        for (int width : {8, 12, 20, 68}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " samples a row");
            std::vector<std::vector<int>> rows(3, std::vector<int>(size_t(width)));
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t j = 0; j < rows[r].size(); ++j)
                    rows[r][j] = int((j * 0x9E3 + r * 0x51F + 0x2A7) & ((1u << bits) - 1));
            const ImageParameters p = packedMono(bits, width, 3);
            const std::vector<uint8_t> packed = packRows(rows, bits, p.rawBytesPerLine);
            std::vector<uint8_t> out(size_t(width) * 3 + 1, 0xEE);
            FrameConversion::UnpackRows(packed.data(), packed.size(), out.data(), p);
            for (size_t r = 0; r < rows.size(); ++r)
                for (size_t j = 0; j < rows[r].size(); ++j)
                    ASSERT_EQ(out[r * size_t(width) + j], rows[r][j] >> (bits - 8)) << r << "," << j;
            EXPECT_EQ(out.back(), 0xEE);  // nothing written past the rows
        }
    }
}

TEST(FrameConversion, SixteenBitWindowAndFlatWindow) {
    ImageParameters p;
    p.bitsPerSample = 16;
    p.channelShift = 8;
    const std::vector<uint16_t> src = {0, 257, 32768, 65535};
    std::vector<uint8_t> out(4, 0xEE);
    FrameConversion::ConvertWindow(src.data(), out.data(), 4, p, 0, 65535, nullptr);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 127, 255}));
    // Lower equal to upper: a flat image, no division by zero.
    FrameConversion::ConvertWindow(src.data(), out.data(), 4, p, 100, 100, nullptr);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0}));
    // Samples beyond the histogram's bins are counted in none.
    std::vector<VN_HistogramData> histograms(1);
    histograms[0].bins.assign(1024, 0.0);
    FrameConversion::ConvertWindow(src.data(), out.data(), 4, p, 0, 65535, &histograms);
    EXPECT_EQ(histograms[0].bins[0], 1.0);
    EXPECT_EQ(histograms[0].bins[257], 1.0);
    double counted = 0;
    for (double b : histograms[0].bins) counted += b;
    EXPECT_EQ(counted, 2.0);
}

TEST(FrameConversion, RgbxPassesThroughTheFullWindow) {
    FakePictureModel model;
    model.pixelCode = FakePictureModel::code(4, 0, 1);
    model.grabber = {{"Width", 2}, {"Height", 1}, {"XRGB8888", true}, {"ColorChannelValueMax", 255}};
    ImageParameters p;
    ASSERT_TRUE(RetrieveImageParameters(model, p));
    const ImageBufferSizes s = ComputeImageBufferSizes(p);
    const std::vector<uint8_t> raw = {10, 20, 30, 0, 255, 128, 1, 0};
    std::vector<uint8_t> out(s.rendering);
    FrameConversion::ConstructImage({raw.data(), nullptr, out.data(), s}, p, 0, 255, 1, nullptr);
    EXPECT_EQ(out, raw);
}

TEST(FrameConversion, Yuv422InBothLayoutsAnd444) {
    ASSERT_EQ(VN_ImageProc_Initialize(nullptr), 0x3000u);
    auto expected = [](int y, int u, int v) {
        double r = 0, g = 0, b = 0;
        VN_YUV2RGB<VN_YUV_Bitness_8>(y, u, v, r, g, b, DATA_TYPE_YCBCR601);
        return std::vector<uint8_t>{uint8_t(int64_t(r)), uint8_t(int64_t(g)), uint8_t(int64_t(b))};
    };
    ImageParameters p;
    p.dataType = DATA_TYPE_YCBCR601;
    p.bitsPerSample = 8;
    p.dataSubtype = 2;
    p.rawSampleCount = 4;
    const std::vector<uint8_t> raw = {100, 90, 200, 160};
    std::vector<uint8_t> rgb(6, 0);
    ASSERT_TRUE(FrameConversion::YuvToRgb(raw.data(), raw.size(), rgb.data(), rgb.size(), p, 1));  // Y0 U Y1 V
    std::vector<uint8_t> want = expected(100, 90, 160);
    const std::vector<uint8_t> second = expected(200, 90, 160);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(rgb, want);
    ASSERT_TRUE(FrameConversion::YuvToRgb(raw.data(), raw.size(), rgb.data(), rgb.size(), p, 2));  // U Y0 V Y1
    want = expected(90, 100, 200);
    const std::vector<uint8_t> second2 = expected(160, 100, 200);
    want.insert(want.end(), second2.begin(), second2.end());
    EXPECT_EQ(rgb, want);
    EXPECT_NE(want, std::vector<uint8_t>(6, 0));  // the coefficients were loaded

    p.dataSubtype = 3;
    p.rawSampleCount = 3;
    std::vector<uint8_t> one(3, 0);
    ASSERT_TRUE(FrameConversion::YuvToRgb(raw.data(), 3, one.data(), one.size(), p, 7));  // layout not used
    EXPECT_EQ(one, expected(100, 90, 200));
    // A sample count beyond the buffers ends at their ends.
    p.rawSampleCount = 1 << 20;
    ASSERT_TRUE(FrameConversion::YuvToRgb(raw.data(), 3, one.data(), one.size(), p, 1));
    p.dataSubtype = 1;
    EXPECT_FALSE(FrameConversion::YuvToRgb(raw.data(), 3, one.data(), one.size(), p, 1));

    // A 4:2:2 destination with room for one pixel of the last pair gets that
    // pixel and nothing beyond.
    p.dataSubtype = 2;
    p.rawSampleCount = 8;
    const std::vector<uint8_t> two = {100, 90, 200, 160, 50, 128, 60, 140};
    std::vector<uint8_t> nine(10, 0xEE);
    ASSERT_TRUE(FrameConversion::YuvToRgb(two.data(), two.size(), nine.data(), 9, p, 1));
    want = expected(100, 90, 160);
    for (const auto& pixel : {expected(200, 90, 160), expected(50, 128, 140)})
        want.insert(want.end(), pixel.begin(), pixel.end());
    want.push_back(0xEE);
    EXPECT_EQ(nine, want);
}

TEST(FrameRateText, OnlyOneFloatingConversionIsUsed) {
    EXPECT_EQ(PictureWindowFrameRateText("%.2f", 25.0), "25.00");
    EXPECT_EQ(PictureWindowFrameRateText("%6.1f fps", 25.0), "  25.0 fps");
    EXPECT_EQ(PictureWindowFrameRateText("100%% %.0f", 25.0), "100% 25");
    for (const char* bad : {"%s", "%d", "%.2f %.2f", "%n", "%*f", "%Lf", "no conversion", "%"})
        EXPECT_EQ(PictureWindowFrameRateText(bad, 25.0), "25.00") << bad;
}

// ---- the window under a real thread -----------------------------------------

// 12-bit packed mono, 64 x 48: sample (x, y) = (x * 64 + y * 16 + seed) & 0xFFF.
struct PackedSource {
    static constexpr int W = 64, H = 48, BPL = W * 12 / 8;
    static std::vector<uint8_t> frame(int seed) {
        std::vector<std::vector<int>> rows(H, std::vector<int>(W));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) rows[y][x] = (x * 64 + y * 16 + seed) & 0xFFF;
        return packRows(rows, 12, BPL);
    }
    static uint8_t expected(int x, int y, int seed) { return uint8_t(((x * 64 + y * 16 + seed) & 0xFFF) >> 4); }
};

// The scheduling policy of each thread of this process, by thread id.
std::map<QString, int> threadPolicies() {
    std::map<QString, int> policies;
    for (const QString& id : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // The fields after the name in parentheses start with the third; the
        // policy is the 41st.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 38) policies[id] = fields.at(38).toInt();
    }
    return policies;
}

// The pixmap builder's thread runs with the priority it was started with:
// the idle priority puts it on the idle policy, a normal one leaves it on
// the normal policy.
TEST(PixmapBuilderPriority, TheThreadTakesTheGivenPriority) {
    const struct {
        QThread::Priority priority;
        int policy;
    } cases[] = {{QThread::IdlePriority, SCHED_IDLE}, {QThread::NormalPriority, SCHED_OTHER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.priority));
        const std::map<QString, int> before = threadPolicies();
        PixmapBuilderThread builder;
        builder.start(c.priority);
        std::set<int> started;
        for (const auto& thread : threadPolicies())
            if (!before.count(thread.first)) started.insert(thread.second);
        EXPECT_EQ(started.count(c.policy), 1u) << "policies of the new threads: " << testing::PrintToString(started);
        // A thread on the idle policy runs only when a processor has nothing
        // else to do: on a machine busy with other tests its wake-up may wait
        // for seconds, so the stop is given far longer than a window's close.
        EXPECT_TRUE(builder.quit(60000));
    }
}

class PictureWindowThreads : public ::testing::Test {
protected:
    void SetUp() override {
        PublishedSettings::cleared();
        model.pixelCode = FakePictureModel::code(1, 0, 3);
        model.grabber = {{"Width", PackedSource::W}, {"Height", PackedSource::H}, {"PackedDataMode", 1}};
        model.directListeners = 1;
    }
    bool shows(PictureWindow& window, int seed) {
        const QImage image = window.shownImage();
        if (image.size() != QSize(PackedSource::W, PackedSource::H)) return false;
        for (int y = 0; y < PackedSource::H; ++y)
            for (int x = 0; x < PackedSource::W; ++x)
                if (qRed(image.pixel(x, y)) != PackedSource::expected(x, y, seed)) return false;
        return true;
    }
    FakePictureModel model;
};

TEST_F(PictureWindowThreads, HundredFramesAtTenMillisecondsFromAStreamThread) {
    PictureMdiSubWindow sub;
    const auto constructed = std::chrono::steady_clock::now();
    auto* window = new PictureWindow(model, &sub, true);
    sub.setWidget(window);
    ASSERT_TRUE(window->initialized);
    EXPECT_EQ(model.listeners.size(), 1u);
    const std::vector<uint8_t> frame = PackedSource::frame(5);
    std::atomic<bool> done{false};
    std::thread stream([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            __atomic_add_fetch(&model.frameCounter, 1, __ATOMIC_RELEASE);
            model.DeliverToListeners(frame.data());
        }
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    stream.join();
    // A quarter of 100 at a 40 ms period, and never more than one frame per
    // 40 ms slot since the window was made (a loaded machine stretches the
    // stream's second).
    const auto periods = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             constructed).count() / 40;
    const quint64 accepted = window->acceptedFrameCount();
    EXPECT_GE(accepted, 10u);
    EXPECT_LE(accepted, quint64(std::max<int64_t>(periods, 25)) + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*window, 5); }, 5000));

    EXPECT_TRUE(window->Disconnect());
    EXPECT_TRUE(window->IsDisconnected());
    EXPECT_EQ(model.stops.load(), 1);
    EXPECT_TRUE(model.listeners.empty());
    model.DeliverToListeners(frame.data());  // reaches nobody
    EXPECT_EQ(window->acceptedFrameCount(), accepted);
}

TEST_F(PictureWindowThreads, BusyBuilderDropsTheFrameBeforeCopyingIt) {
    PublishedSettings::instance().internal.setValue("_conf/GUI.PictureWindow.MinimumFramePeriod", 0);
    PictureMdiSubWindow sub;
    PictureWindow window(model, &sub, true);
    ASSERT_TRUE(window.initialized);
    const std::vector<uint8_t> first = PackedSource::frame(1), second = PackedSource::frame(2);
    // The GUI thread shows nothing meanwhile, so the builder stays claimed by
    // the first frame.
    std::thread stream([&] {
        model.DeliverToListeners(first.data());
        model.DeliverToListeners(second.data());
    });
    stream.join();
    EXPECT_EQ(window.acceptedFrameCount(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.shownImage().isNull(); }, 5000));
    EXPECT_TRUE(shows(window, 1));
    model.DeliverToListeners(second.data());  // the builder is free again
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, 2); }, 5000));
}

TEST_F(PictureWindowThreads, ClosingTheWindowWhileFramesArrive) {
    PublishedSettings::instance().internal.setValue("_conf/GUI.PictureWindow.MinimumFramePeriod", 0);
    const std::vector<uint8_t> frame = PackedSource::frame(3);
    std::atomic<bool> stop{false};
    std::thread stream([&] {
        while (!stop) model.DeliverToListeners(frame.data());
    });
    for (int i = 0; i < 5; ++i) {
        auto* sub = new PictureMdiSubWindow;
        auto* window = new PictureWindow(model, sub, true);
        ASSERT_TRUE(window->initialized);
        QTest::qWait(20);
        delete sub;  // the window goes with its sub-window
    }
    stop = true;
    stream.join();
    EXPECT_TRUE(model.listeners.empty());
}

TEST_F(PictureWindowThreads, SignalDeliveryShowsTheModelsCopy) {
    model.directListeners = 0;
    const std::vector<uint8_t> frame = PackedSource::frame(9);
    PictureMdiSubWindow sub;
    PictureWindow window(model, &sub, true);
    ASSERT_TRUE(window.initialized);
    EXPECT_TRUE(model.listeners.empty());
    QTest::qWait(50);  // the first period after construction
    std::thread stream([&] {
        model.frameMutex.lock();
        model.frameCopy = const_cast<uint8_t*>(frame.data());
        model.frameMutex.unlock();
        emit model.newPictureFrame();
    });
    stream.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(window, 9); }, 5000));
    model.frameCopy = nullptr;
}

TEST_F(PictureWindowThreads, HistogramAndFieldCorrectionWhileFramesArriveFromAStreamThread) {
    PublishedSettings::instance().internal.setValue("_conf/GUI.PictureWindow.MinimumFramePeriod", 0);
    PublishedSettings::instance().internal.setValue("_conf/GUI.Histogram.PictureWindow.UpdatePeriod", 0);
    const int W = 64, H = 48;
    model.pixelCode = FakePictureModel::code(1, 0, 5);
    model.grabber = {{"Width", W}, {"Height", H}, {"ColorChannelValueMax", 65535}};
    std::vector<uint8_t> frame(size_t(W) * H * 2);
    for (size_t i = 0; i < frame.size(); i += 2) frame[i + 1] = uint8_t(i % 200);
    model.buffers = {frame, frame};
    PictureMdiSubWindow sub;
    auto* window = new PictureWindow(model, &sub, true);
    sub.setWidget(window);
    sub.show();
    ASSERT_TRUE(window->initialized);
    window->form()->actionHistogram->trigger();
    QAction* calibrate = nullptr;
    for (QAction* a : window->findChild<QToolButton*>(QStringLiteral("darkFieldButton"))->menu()->actions())
        if (a->text() == QLatin1String("Calibrate dark field")) calibrate = a;
    ASSERT_NE(calibrate, nullptr);
    calibrate->trigger();
    window->form()->actionDSNU->trigger();
    std::atomic<bool> done{false};
    std::thread stream([&] {
        for (int i = 0; i < 200; ++i) {
            model.DeliverToListeners(frame.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        done = true;
    });
    // Calibrations replace the field while the stream thread applies it.
    while (!done) {
        calibrate->trigger();
        QTest::qWait(5);
    }
    stream.join();
    UsagePlot* plot = window->histogramDialog()->histogramWidget()->plots()[0];
    // Every sample is corrected to 0 (the frames are the dark field itself).
    EXPECT_TRUE(QTest::qWaitFor([&] { return plot->values().value(0) == W * H; }, 5000));
    EXPECT_TRUE(window->Disconnect());
}

// Frames from a stream thread reach the scene, the status texts and the hex
// views on the GUI thread only, in every setting: pixmaps built inline
// (priority above 6) or on the builder thread, the hex views by signal or
// not. The test main fails on Qt's warnings of an object reached from
// another thread; each case also waits until the frame is on screen.
TEST_F(PictureWindowThreads, EveryWidgetUpdateReachesTheGuiThreadInEverySetting) {
    const struct {
        const char* name;
        int priority;
        int hex;  // -1 picture, else the hex representation
        bool hexBySignal;
    } cases[] = {
        {"inline pixmaps", 7, -1, true},
        {"builder thread", 3, -1, true},
        {"hex view, direct call", 3, 0, false},
        {"hex view, by signal", 3, 0, true},
        {"document view, inline pixmaps", 7, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublishedSettings::cleared();
        PublishedSettings::instance().internal.setValue("_conf/GUI.PictureWindow.MinimumFramePeriod", 0);
        PublishedSettings::instance().internal.setValue("_conf/GUI.PictureWindow.MinimumFramePeriodHex", 0);
        PublishedSettings::instance().internal.setValue("_debug/PictureWindow.ThreadPriorityPixmap", c.priority);
        PublishedSettings::instance().internal.setValue("_beta/PictureWindow.HexRepresentation", std::max(c.hex, 0));
        PublishedSettings::instance().internal.setValue("_beta/GUI.PictureWindow.UseRenderHexSignal", c.hexBySignal);
        PictureMdiSubWindow sub;
        auto* window = new PictureWindow(model, &sub, true);
        sub.setWidget(window);
        sub.show();
        ASSERT_TRUE(window->initialized);
        if (c.hex >= 0) window->form()->actionHex->trigger();
        const std::vector<uint8_t> frame = PackedSource::frame(c.priority + c.hex);
        const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
        auto onScreen = [&] {
            if (c.hex == 0) return window->form()->hexEdit->data() == bytes;
            if (c.hex == 1) return window->form()->frameQuill->data() == bytes;
            return shows(*window, c.priority + c.hex);
        };
        std::atomic<bool> stop{false};
        std::thread stream([&] {
            while (!stop) {
                __atomic_add_fetch(&model.frameCounter, 1, __ATOMIC_RELEASE);
                model.DeliverToListeners(frame.data());
                std::this_thread::yield();
            }
        });
        const bool shown = QTest::qWaitFor(onScreen, 10000);
        stop = true;
        stream.join();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(window->Disconnect());
        QCoreApplication::processEvents();  // hand-overs still queued find the window disconnected
    }
}

}  // namespace PictureIntake_test
