// Image files: alignment of TIFF samples, colour order, encoder options,
// loading with resizing, and the refusals. Files are read back by outside
// readers (tiffdump, python3-pil) where the library's own reader would hide
// a fault.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "ImageFiles.h"
#include "ImageProcTestSupport.h"

namespace ImageFiles_test {
namespace {

using ImageProcTest::CommandOutput;
using ImageProcTest::LogRecords;
using ImageProcTest::TempFolder;

// Debian's interpreter, which python3-pil serves (another python3 may come
// first on the path).
const std::string kPython = "/usr/bin/python3";

// Writes small frames through VN_WriteImage and loads images through VN_LoadImage, then compares
// bytes, samples, status codes and log records. The fixture gives a test its own folder, and
// WriteParams fills a write record whose file name points into m_names, so the names must outlive
// the call. The latest path is m_names.back(), which the checks use to find the file just written.
// TagValue and FileBytes work together: the first finds the strip offset in the text of tiffdump,
// the second supplies the raw bytes at that offset.
class ImageFiles : public ::testing::Test {
protected:
    VN_WriteImag_Params WriteParams(const std::string& name, const void* data, int w, int h, int bits, int channels) {
        // The record borrows the character pointer of the stored string. A later push_back may
        // move the strings, so a record should be used before WriteParams is called again.
        m_names.push_back(m_folder.File(name));
        VN_WriteImag_Params p;
        p.pszFileName = m_names.back().c_str();
        p.pData = data;
        p.nWidth = w;
        p.nHeight = h;
        p.nBits = bits;
        p.nChannels = channels;
        return p;
    }

    // The value of a numeric TIFF tag as tiffdump prints it ("<value>" or
    // "<value> (0x...)" after "<Name> (<id>) <TYPE> (<n>) <count><").
    static long TagValue(const std::string& dump, const std::string& tag) {
        const std::regex pattern(tag + R"( \(\d+\) \w+ \(\d+\) \d+<(\d+))");
        std::smatch match;
        // -1 stands for a missing tag, so checks on an offset fail instead of reading at a wrong
        // place. For a tag with several values, such as BitsPerSample of a four-channel frame, the
        // pattern captures the first one.
        if (!std::regex_search(dump, match, pattern)) return -1;
        return std::stol(match[1]);
    }

    static std::vector<uint8_t> FileBytes(const std::string& path) {
        // A file that cannot be opened gives an empty vector, which the refusal tests use to show
        // that nothing was written.
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempFolder m_folder;
    std::vector<std::string> m_names{};
};

// The first sample of the single-strip TIFF is found at the strip offset that
// tiffdump reads.
TEST_F(ImageFiles, TwelveBitTiffIsStoredMsbAlignedWithoutTouchingTheCallersFrame) {
    // The value fills the low 12 bits of a 16-bit word. Moving it to the top is a shift by 16 - 12
    // = 4 bits, so 0x0ABC becomes 0xABC0.
    std::vector<uint16_t> frame(4 * 3, 0x0ABC);
    const struct {
        uint32_t alignment;
        bool copy;
        uint16_t stored;
    } cases[] = {{0, false, 0xABC0}, {0, true, 0xABC0}, {1, false, 0xABC0}, {2, false, 0x0ABC}};
    // Alignments 0 and 1 both expect the shifted value and 2 the original one. The path is the
    // same in each pass, so the file is written over.
    for (const auto& c : cases) {
        VN_WriteImag_Params p = WriteParams("frame12.tif", frame.data(), 4, 3, 12, 1);
        p.nTifAlignment = c.alignment;
        p.bCopyData = c.copy;
        ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(p));
        // This must hold with bCopyData off as well, where a shift done in place and not undone
        // would show up here and spoil the next pass.
        EXPECT_EQ(std::vector<uint16_t>(12, 0x0ABC), frame) << "the caller's frame changed";

        const std::string dump = CommandOutput("tiffdump '" + m_names.back() + "' 2>&1");
        // 0x4949 marks a little-endian TIFF, on which the byte order used below depends.
        ASSERT_NE(std::string::npos, dump.find("Magic: 0x4949")) << dump;
        EXPECT_EQ(16, TagValue(dump, "BitsPerSample")) << dump;
        // Compression 1 means none, so the strip holds the samples as they are and can be read
        // directly.
        EXPECT_EQ(1, TagValue(dump, "Compression")) << dump;
        const long offset = TagValue(dump, "StripOffsets");
        const std::vector<uint8_t> bytes = FileBytes(m_names.back());
        ASSERT_GT(offset, 0) << dump;
        // Both bytes of the first sample must lie inside the file before they are indexed.
        ASSERT_LT(static_cast<size_t>(offset) + 1, bytes.size());
        // The low byte comes first: 0xC0 | 0xAB << 8 gives 0xABC0. The shift binds tighter than
        // the bitwise or.
        EXPECT_EQ(c.stored, bytes[offset] | bytes[offset + 1] << 8) << "alignment " << c.alignment;

        std::vector<uint16_t> loaded(12, 0);
        // The fields after the buffer are height, width and the number of samples, here 3 * 4 =
        // 12.
        VN_LoadImag_Params load{m_names.back().c_str(), loaded.data(), 3, 4, 12};
        ASSERT_EQ(FGSTATUS_OK, VN_LoadImage(load));
        // Loading does not undo the alignment: a sample stored as 0xABC0 comes back as 0xABC0.
        EXPECT_EQ(std::vector<uint16_t>(12, c.stored), loaded);
    }
}

// 8-bit and 16-bit frames keep their samples whatever the alignment says.
TEST_F(ImageFiles, FullWidthSamplesAreNeverShifted) {
    // The top four bits of 0x0ABC are clear, so a mistaken shift by four would lose nothing but
    // would still change the value to 0xABC0.
    const std::vector<uint16_t> frame16(6, 0x0ABC);
    const std::vector<uint8_t> frame8(6, 0x2B);
    for (uint32_t alignment : {0u, 1u}) {
        VN_WriteImag_Params p = WriteParams("frame16.tif", frame16.data(), 3, 2, 16, 1);
        p.nTifAlignment = alignment;
        ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(p));
        // Without IMREAD_ANYDEPTH OpenCV would reduce the samples to 8 bits, and the type check
        // below would fail.
        const cv::Mat wide = cv::imread(m_names.back(), cv::IMREAD_ANYDEPTH);
        ASSERT_EQ(CV_16UC1, wide.type());
        // Row 1, column 2 is the last sample of the 3x2 frame, so a short write would show here
        // too.
        EXPECT_EQ(0x0ABC, wide.at<uint16_t>(1, 2));

        p = WriteParams("frame8.tif", frame8.data(), 3, 2, 8, 1);
        p.nTifAlignment = alignment;
        p.bCopyData = true;  // copies the frame's own size: a byte per sample
        ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(p));
        const cv::Mat narrow = cv::imread(m_names.back(), cv::IMREAD_ANYDEPTH);
        ASSERT_EQ(CV_8UC1, narrow.type());
        EXPECT_EQ(0x2B, narrow.at<uint8_t>(1, 2));
    }
}

// The frame holds R, G, B (and A); a viewer must see them so.
TEST_F(ImageFiles, ColourFramesKeepTheirChannelOrderOnDisk) {
    const std::vector<uint8_t> rgb{10, 20, 30, 40, 50, 60};
    ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(WriteParams("rgb.png", rgb.data(), 2, 1, 8, 3)));
    const std::vector<uint8_t> rgba{1, 2, 3, 4};
    ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(WriteParams("rgba.png", rgba.data(), 1, 1, 8, 4)));
    const std::string script = m_folder.File("show.py");
    ImageProcTest::WriteText(script,
                             "import sys\n"
                             "from PIL import Image\n"
                             "a, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n"
                             "print(a.mode, a.getpixel((0, 0)), a.getpixel((1, 0)), b.mode, b.getpixel((0, 0)))\n");
    // The script prints the mode and the pixels on one line. Its error output is joined to the
    // text, so a Python failure appears in the message of the failed comparison.
    EXPECT_EQ("RGB (10, 20, 30) (40, 50, 60) RGBA (1, 2, 3, 4)\n",
              CommandOutput(kPython + " '" + script + "' '" + m_names[0] + "' '" + m_names[1] + "' 2>&1"));
}

// Four channels keep their fourth in PNG and TIFF, at 8 and 16 bits; the
// formats without alpha refuse such a frame and write nothing.
TEST_F(ImageFiles, FourChannelFramesKeepTheirAlphaOrAreRefused) {
    const std::vector<uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint16_t> wide{0x0100, 0x0200, 0x0300, 0x0400};
    // The upper-case extension must select the TIFF encoder as well.
    ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(WriteParams("rgba.TIF", rgba.data(), 2, 1, 8, 4)));
    // The script's path does not go through WriteParams, so m_names[0] is still the TIFF.
    const std::string script = m_folder.File("show.py");
    ImageProcTest::WriteText(script,
                             "import sys\n"
                             "from PIL import Image\n"
                             "a = Image.open(sys.argv[1])\n"
                             "print(a.mode, a.getpixel((0, 0)), a.getpixel((1, 0)))\n");
    EXPECT_EQ("RGBA (1, 2, 3, 4) (5, 6, 7, 8)\n", CommandOutput(kPython + " '" + script + "' '" + m_names[0] + "' 2>&1"));

    ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(WriteParams("rgba16.tiff", wide.data(), 1, 1, 16, 4)));
    const std::string dump = CommandOutput("tiffdump '" + m_names.back() + "' 2>&1");
    EXPECT_EQ(4, TagValue(dump, "SamplesPerPixel")) << dump;
    EXPECT_EQ(16, TagValue(dump, "BitsPerSample")) << dump;
    const long offset = TagValue(dump, "StripOffsets");
    const std::vector<uint8_t> tiff = FileBytes(m_names.back());
    ASSERT_GE(offset, 0) << dump;
    // One pixel of four 16-bit samples takes eight bytes from the strip offset on.
    ASSERT_GE(tiff.size(), static_cast<size_t>(offset) + 8);
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 0, 2, 0, 3, 0, 4}),
              std::vector<uint8_t>(tiff.begin() + offset, tiff.begin() + offset + 8))
        << "R, G, B, A as little-endian words";

    ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(WriteParams("rgba16.png", wide.data(), 1, 1, 16, 4)));
    const std::vector<uint8_t> png = FileBytes(m_names.back());
    ASSERT_GT(png.size(), 26u);
    // A PNG starts with 8 signature bytes, then 4 of chunk length, 4 of chunk type, 4 of width and
    // 4 of height. The bit depth is therefore byte 24 and the colour type byte 25.
    EXPECT_EQ(16, png[24]) << "IHDR bit depth";
    EXPECT_EQ(6, png[25]) << "IHDR colour type: RGBA";

    for (const char* name : {"rgba.bmp", "rgba.jpg"}) {
        EXPECT_EQ(FGSTATUS_IMAGE_WRITE_FAILED, VN_WriteImage(WriteParams(name, rgba.data(), 2, 1, 8, 4))) << name;
        EXPECT_TRUE(FileBytes(m_names.back()).empty()) << name << " written";
    }
}

// PNG is written without compression: a flat frame keeps its full size.
TEST_F(ImageFiles, PngIsWrittenUncompressed) {
    // Equal samples would shrink to a small fraction under compression. Stored plainly, the 64 *
    // 64 * 3 = 12288 bytes and the PNG's own headers must exceed the frame's size.
    const std::vector<uint8_t> flat(64 * 64 * 3, 7);
    ASSERT_EQ(FGSTATUS_OK, VN_WriteImage(WriteParams("flat.png", flat.data(), 64, 64, 8, 3)));
    EXPECT_GT(FileBytes(m_names.back()).size(), flat.size());
}

TEST_F(ImageFiles, EncoderFailuresAreReported) {
    LogRecords log(ImageProcTest::kLogger);
    // Eight bytes cover the largest frame that is meant to be read here, 2x2 with two channels.
    const std::vector<uint8_t> frame(8, 1);
    // No encoder for the extension: OpenCV's own error.
    VN_WriteImag_Params p = WriteParams("frame.nosuchformat", frame.data(), 2, 2, 8, 1);
    EXPECT_EQ(FGSTATUS_IMAGE_WRITE_FAILED, VN_WriteImage(p));
    EXPECT_EQ(1, log.Count("CV Exception: ", Poco::Message::PRIO_ERROR));
    // Two channels have no colour order to swap.
    p = WriteParams("two.png", frame.data(), 2, 2, 8, 2);
    EXPECT_EQ(FGSTATUS_IMAGE_WRITE_FAILED, VN_WriteImage(p));
    // The counts run over the whole test: this is the record of the first failure plus a new one.
    EXPECT_EQ(2, log.Count("CV Exception: ", Poco::Message::PRIO_ERROR));
    // A file that cannot be created.
    p = WriteParams("no/such/folder/frame.png", frame.data(), 2, 2, 8, 1);
    EXPECT_EQ(FGSTATUS_IMAGE_WRITE_FAILED, VN_WriteImage(p));
    EXPECT_EQ(1, log.Count("imwrite failed for '", Poco::Message::PRIO_ERROR));
    // A channel count no matrix can hold.
    p = WriteParams("many.png", frame.data(), 1, 1, 8, 100000);
    // The frame claims far more bytes than the eight behind it, so it has to be refused before its
    // samples are read.
    EXPECT_EQ(FGSTATUS_IMAGE_WRITE_FAILED, VN_WriteImage(p));
    EXPECT_EQ(1, log.Count("Runtime Exception: ", Poco::Message::PRIO_ERROR));
    // Four writes were tried but three were announced, so one attempt ends before that record is
    // made.
    EXPECT_EQ(3, log.Count("Writing file '", Poco::Message::PRIO_INFORMATION));
}

TEST_F(ImageFiles, LoadingResizesBilinearlyToTheRequestedSize) {
    // The gradient makes neighbouring samples differ, so a wrong filter or swapped sides would
    // show. Its largest value, 479 * 100 + 639 = 48539, fits in 16 bits.
    cv::Mat big(480, 640, CV_16UC1);
    for (int r = 0; r < big.rows; ++r)
        for (int c = 0; c < big.cols; ++c) big.at<uint16_t>(r, c) = static_cast<uint16_t>(r * 100 + c);
    const std::string path = m_folder.File("big.tif");
    ASSERT_TRUE(cv::imwrite(path, big));
    cv::Mat expected;
    cv::resize(big, expected, cv::Size(320, 240), 0, 0, cv::INTER_LINEAR);

    // The extra element at the end is a guard that shows a write past the 320 * 240 samples.
    std::vector<uint16_t> dst(320 * 240 + 1, 0x7777);
    LogRecords log(ImageProcTest::kLogger);
    VN_LoadImag_Params p{path.c_str(), dst.data(), 240, 320, 76800};
    ASSERT_EQ(FGSTATUS_OK, VN_LoadImage(p));
    // The record gives the size in the file, width first, not the size after resizing.
    EXPECT_EQ(1, log.Count("Type of original image '" + path + "': 16UC1 (640x480)", Poco::Message::PRIO_INFORMATION));
    // The expected matrix was newly allocated by cv::resize, so its rows follow one another
    // without gaps and can be compared as one run.
    EXPECT_TRUE(std::equal(dst.begin(), dst.end() - 1, expected.ptr<uint16_t>()));
    EXPECT_EQ(0x7777, dst.back());
}

// Only what the image holds is copied; the rest of the destination stays.
TEST_F(ImageFiles, LoadingCopiesNoMoreThanTheImageHolds) {
    const std::string path = m_folder.File("small.tif");
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(2, 2, CV_16UC1, cv::Scalar(9))));
    std::vector<uint16_t> dst(10, 0x7777);
    // Ten samples are asked for, but a 2x2 image holds four, and the smaller number decides.
    VN_LoadImag_Params p{path.c_str(), dst.data(), 2, 2, 10};
    ASSERT_EQ(FGSTATUS_OK, VN_LoadImage(p));
    EXPECT_EQ((std::vector<uint16_t>{9, 9, 9, 9, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777}), dst);
}

TEST_F(ImageFiles, LoadingRefusesWhatIsNoSixteenBitImage) {
    LogRecords log(ImageProcTest::kLogger);
    std::vector<uint16_t> dst(4, 0x7777);
    const std::string missing = m_folder.File("missing.tif");
    VN_LoadImag_Params p{missing.c_str(), dst.data(), 2, 2, 4};
    EXPECT_EQ(FGSTATUS_IMAGE_LOAD_FAILED, VN_LoadImage(p));
    EXPECT_EQ(1, log.Count("imread failed for '" + missing + "'", Poco::Message::PRIO_ERROR));

    const std::string eightBit = m_folder.File("eight.png");
    ASSERT_TRUE(cv::imwrite(eightBit, cv::Mat(2, 2, CV_8UC1, cv::Scalar(3))));
    p.pszFileName = eightBit.c_str();
    EXPECT_EQ(FGSTATUS_IMAGE_LOAD_FAILED, VN_LoadImage(p));
    // The type is logged before the image is refused, so the log tells why an 8-bit file was not
    // accepted.
    EXPECT_EQ(1, log.Count("Type of original image '" + eightBit + "': 8UC1 (2x2)", Poco::Message::PRIO_INFORMATION));

    const std::string sixteen = m_folder.File("sixteen.png");
    ASSERT_TRUE(cv::imwrite(sixteen, cv::Mat(2, 2, CV_16UC1, cv::Scalar(3))));
    p.pszFileName = sixteen.c_str();
    // The file itself is a valid 16-bit image, so the missing width is what causes this refusal.
    p.nWidth = 0;  // no size to resize to
    EXPECT_EQ(FGSTATUS_IMAGE_LOAD_FAILED, VN_LoadImage(p));
    // None of the three refusals may have touched the destination.
    EXPECT_EQ(std::vector<uint16_t>(4, 0x7777), dst);
}

}  // namespace
}  // namespace ImageFiles_test
