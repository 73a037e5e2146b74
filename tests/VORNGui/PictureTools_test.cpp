// The picture window's viewing tools as tables: zoom steps and fitting,
// cross-hair segments, probe texts at 8 and 16 bits, the replay range with
// wrapped and unwrapped buffers (an empty one included) and the byte-offset
// mapping of the hex dump.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsView>

#include <cstdint>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "FrameFiles.h"
#include "HexOffsets.h"
#include "PictureZoom.h"
#include "PixelProbe.h"
#include "ReplayRange.h"

namespace PictureTools_test {

// The order of steps matters here, because each check starts from the transform and scroll bar
// policy that the step before it left on the same view.
TEST(PictureZoomSteps, FitInAndOutAndReset) {
    QGraphicsScene scene(0, 0, 2000, 1000);
    QGraphicsView view(&scene);
    // Without a frame the viewport can be the full 800 x 800, which the exact scale below depends
    // on.
    view.setFrameShape(QFrame::NoFrame);
    view.resize(800, 800);
    view.show();
    // The fit turns the scroll bars off first: the viewport is the whole view.
    ASSERT_TRUE(PictureZoom::fit(view));
    // The smaller ratio wins so that the whole scene fits: 800 / 2000 = 0.4 across against 800 /
    // 1000 = 0.8 down, and 0.4 is used for both axes.
    EXPECT_DOUBLE_EQ(view.transform().m11(), 0.4);
    EXPECT_DOUBLE_EQ(view.transform().m22(), 0.4);
    const QPoint centre = view.mapFromScene(scene.sceneRect().center());
    EXPECT_NEAR(centre.y(), 400, 1);
    // A successful fit hands the scroll bars back; compare the failed fit at the end.
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    PictureZoom::zoomIn(view, 1.15);
    PictureZoom::zoomOut(view, 1.15);
    // Multiplying by 1.15 and then undoing it can leave a rounding error, hence the tolerance.
    EXPECT_NEAR(view.transform().m11(), 0.4, 1e-12);
    PictureZoom::reset(view);
    EXPECT_TRUE(view.transform().isIdentity());
    // Base and exponent: 2 to the power of -2 is 0.25.
    PictureZoom::toPower(view, 2, -2);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 0.25);

    // A degenerate scene stops the fit with the scroll bars off.
    QGraphicsScene empty(0, 0, 0, 0);
    view.setScene(&empty);
    EXPECT_FALSE(PictureZoom::fit(view));
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(PixelProbeTable, CrossHairSegments) {
    // In the corner the Up and Left segments end at -1, one pixel before the probed one, so they
    // run backwards out of the image instead of being dropped.
    const auto at00 = PixelProbe::crossHair(QPoint(0, 0), QSize(10, 8));
    EXPECT_EQ(at00[PixelProbe::Up], QLineF(0, 0, 0, -1));
    EXPECT_EQ(at00[PixelProbe::Left], QLineF(0, 0, -1, 0));
    const auto mid = PixelProbe::crossHair(QPoint(4, 3), QSize(10, 8));
    // Segments leave out the probed pixel and stop at the last one: down from y 3 + 1 = 4 to 8 - 1
    // = 7, right from x 4 + 1 = 5 to 10 - 1 = 9.
    EXPECT_EQ(mid[PixelProbe::Down], QLineF(4, 4, 4, 7));
    EXPECT_EQ(mid[PixelProbe::Right], QLineF(5, 3, 9, 3));
}

TEST(PixelProbeTable, Texts) {
    std::vector<uint16_t> mono(16 * 8, 0);
    // Samples are stored row by row, so pixel 5:7 of a 16 wide image is at 5 + 16 * 7 = 117. The
    // text pads it to four hex digits, 03A1.
    mono[5 + 16 * 7] = 0x3A1;
    EXPECT_EQ(PixelProbe::text<uint16_t>(mono.data(), nullptr, 1, 5, 7, QSize(16, 8)),
              "<p align=right>5:7 [03A1 ]</p>");
    std::vector<uint8_t> rgb(4 * 2 * 3, 0);
    // Pixel 1:1 of a 4 wide image is number 1 + 4 * 1 = 5, and its three interleaved samples start
    // at index 15.
    rgb[3 * 5 + 0] = 0x0A, rgb[3 * 5 + 1] = 0xFF, rgb[3 * 5 + 2] = 0x01;
    EXPECT_EQ(PixelProbe::text<uint8_t>(rgb.data(), nullptr, 3, 1, 1, QSize(4, 2)),
              "<p align=right>1:1 [0A FF 01 ]</p>");
    // With a converted frame given, the text shows the source sample first and then the three
    // converted ones for the same pixel.
    std::vector<uint16_t> bayer(4 * 2, 0x10), converted(4 * 2 * 3, 0x200);
    EXPECT_EQ(PixelProbe::text<uint16_t>(bayer.data(), converted.data(), 1, 3, 0, QSize(4, 2)),
              "<p align=right>3:0 [0010 ]=>[0200 0200 0200 ]</p>");
    // Outside the image or without a frame: empty.
    EXPECT_EQ(PixelProbe::text<uint16_t>(mono.data(), nullptr, 1, 16, 0, QSize(16, 8)), "");
    EXPECT_EQ(PixelProbe::text<uint16_t>(mono.data(), nullptr, 1, -1, 0, QSize(16, 8)), "");
    EXPECT_EQ(PixelProbe::text<uint16_t>(nullptr, nullptr, 1, 0, 0, QSize(16, 8)), "");
}

TEST(ReplayRangeTable, ShiftsAndEmptyRanges) {
    const struct {
        uint64_t received, buffers;
        uint32_t last, count, shift, position, index;
    } cases[] = {
        {100, 32, 3, 32, 4, 0, 4},     // wrapped: position 0 is the oldest frame
        {100, 32, 3, 32, 4, 31, 3},    // the newest frame last
        {20, 32, 19, 20, 0, 0, 0},     // not wrapped
        {32, 32, 31, 32, 0, 5, 5},     // exactly full: not wrapped
        {64, 32, 31, 32, 0, 1, 1},     // wrapped with the last frame at the end
    };
    for (const auto& c : cases) {
        // The count is the smaller of received and buffers. Once wrapped, the shift is last + 1,
        // and a position maps to (position + shift) % count: 100 frames in 32 buffers with last 3
        // give (31 + 4) % 32 = 3. The shift itself is not reduced, so last 31 gives 32, and
        // position 1 still lands on (1 + 32) % 32 = 1.
        const ReplayRange r = ReplayRange::prepare(c.received, c.buffers, c.last);
        EXPECT_EQ(r.count, c.count) << c.received << "/" << c.buffers;
        EXPECT_EQ(r.shift, c.shift) << c.received << "/" << c.buffers;
        EXPECT_EQ(r.bufferIndex(c.position), c.index) << c.received << "/" << c.buffers;
    }
    EXPECT_TRUE(ReplayRange::prepare(0, 32, 0).empty());
    // Frames were received but there are no buffers to index, so the range is empty and the shift
    // stays 0 although last is 7.
    EXPECT_TRUE(ReplayRange::prepare(100, 0, 7).empty());
    EXPECT_EQ(ReplayRange::prepare(100, 0, 7).shift, 0u);
}

TEST(HexOffsetsTable, BothWays) {
    const HexOffsets mono16{1280, 16, 1};
    // 2563 = 2 * 1280 + 3, and byte 3 of the row is the second byte of 16-bit pixel 1. The way
    // back gives the pixel's first byte, 2562, so a round trip rounds down to the pixel start.
    EXPECT_EQ(mono16.pointFromByteOffset(2563), QPoint(1, 2));
    EXPECT_EQ(mono16.byteOffsetFromPoint(QPoint(1, 2)), 2562);
    const HexOffsets rgb8{3 * 100, 8, 3};
    // Offset 304 is 4 bytes into row 1, and 4 / 3 rounds down to pixel 1.
    EXPECT_EQ(rgb8.pointFromByteOffset(3 * 100 + 4), QPoint(1, 1));
    EXPECT_EQ(rgb8.pointFromByteOffset(0), QPoint(0, 0));
    EXPECT_EQ(rgb8.byteOffsetFromPoint(QPoint(0, 0)), 0);
    const HexOffsets none{};
    // With no geometry set, the offset maps to the origin.
    EXPECT_EQ(none.pointFromByteOffset(77), QPoint(0, 0));
}

TEST(FrameFilesTable, PictureFiltersExtensionsAndAlignment) {
    const struct {
        const char *name, *filter;
        bool ok;
        const char* file;
        int alignment;
    } cases[] = {
        {"shot", "Windows Bitmap (*.bmp)", true, "shot.bmp", 0},
        {"shot", "Portable Network Graphics (*.png)", true, "shot.png", 0},
        {"shot", "Tagged Image File Format, LSB (*.tif)", true, "shot.tif", 2},
        {"shot", "Tagged Image File Format, MSB (*.tif)", true, "shot.tif", 1},
        {"shot", "Tagged Image File Format (*.tif)", true, "shot.tif", 0},
        {"shot.PNG", "Windows Bitmap (*.bmp)", true, "shot.PNG", 0},
        {"shot.tif", "Tagged Image File Format, MSB (*.tif)", true, "shot.tif", 1},
        {"shot", "Raw (*.raw)", false, "shot", 0},
    };
    for (const auto& c : cases) {
        // The filter decides the extension only for a name that has none: shot.PNG keeps its own
        // under the bitmap filter. The alignment follows the filter either way, 2 for LSB, 1 for
        // MSB and 0 for the rest.
        const FrameFiles::PictureTarget t = FrameFiles::pictureTarget(c.name, c.filter, 0);
        EXPECT_EQ(t.ok, c.ok) << c.name << " " << c.filter;
        // A refused target is checked for its ok flag alone.
        if (!c.ok) continue;
        EXPECT_EQ(t.fileName, QLatin1String(c.file)) << c.filter;
        EXPECT_EQ(t.alignment, c.alignment) << c.filter;
    }
}

TEST(FrameFilesTable, RawFilesAreTheFrame) {
    QTemporaryDir folder;
    // The odd length, 2563 bytes, would show up any padding or rounding to whole rows or samples.
    std::vector<uint8_t> frame(640 * 4 + 3);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    QString error;
    // The name is passed without an extension, and the file is then opened as frame.raw.
    ASSERT_TRUE(FrameFiles::writeRaw(folder.filePath("frame"), frame.data(), static_cast<long long>(frame.size()), &error));
    QFile file(folder.filePath("frame.raw"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(frame.data()), int(frame.size())));
    // The parent folders do not exist and are not created, so the write fails and the error
    // carries the path and the system's reason.
    const QString missing = folder.filePath("missing/folder/frame.raw");
    EXPECT_FALSE(FrameFiles::writeRaw(missing, frame.data(), 4, &error));
    EXPECT_EQ(error.toStdString(), "Cannot write '" + missing.toStdString() + "': No such file or directory");
}

TEST(FrameFilesTable, HexTextTable) {
    const unsigned short values[] = {1, 0x2A, 0x300, 0xFFFF};
    DataTextParams params;
    params.valuesPerLine = 4;
    // A header row of column numbers and a blank line come first, then the values as four
    // lower-case hex digits.
    EXPECT_EQ(data2hextext(4, values, &params), "   0    1    2    3 \n\n0001 002a 0300 ffff ");
    params.valuesPerLine = 2;
    params.separator = "|";
    // The separator follows only the last value; those before it keep their space, and a line
    // breaks after every second value.
    EXPECT_EQ(data2hextext(4, values, &params), "   0    1 \n\n0001 002a \n0300 ffff|");
    // Without values the header still appears, and no separator is written.
    EXPECT_EQ(data2hextext(0, values, &params), "   0    1 \n\n");
}

}  // namespace PictureTools_test
