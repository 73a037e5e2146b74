// Firmware through the grabber model on the simulated demo grabber: an update
// file written by the test is checked and written into the board's flash
// with progress reports (and found in the firmware exported back), and files
// the board must refuse get their messages.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "GrabberModel.h"
#include "GuiTestSupport.h"
#include "SerialFlash.h"
#include "VNFGLib.h"

namespace GrabberFirmware_test {
namespace {

// Bits are taken lowest first: the register starts at all ones, each byte goes in at the low end,
// and the register shifts right eight times per byte. The final inversion turns the untouched
// start value into 0, so an empty image has the CRC 0.
uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // char may be signed; without the cast a byte such as 0x80 would widen to 0xFFFFFF80 and
        // disturb the upper 24 bits too.
        crc ^= static_cast<uint8_t>(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low size bytes of value, least significant first: value 7 with size 2 at offset 10
// gives 07 00. It overwrites bytes in place, so the array must already reach offset + size, and
// size must not exceed 4, the width of value.
void PutLe(QByteArray& bytes, int offset, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// What the progress callback saw.
struct Progress {
    int calls = 0;
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;
    bool sawWriting = false;
    // Static, so that it can be handed over as a plain function pointer; the object to fill
    // travels separately as the context pointer.
    static unsigned char Report(const _update_status_hw* status, void* context);
};

unsigned char Progress::Report(const _update_status_hw* status, void* context) {
    Progress* progress = static_cast<Progress*>(context);
    ++progress->calls;
    progress->lastDone = status->done;
    progress->lastTotal = status->total;
    // Stays true once a single report had programming set, whatever later reports say; lastDone
    // and lastTotal keep just the newest report.
    if (status->programming) progress->sawWriting = true;
    return 0;
}

// A global, because the model's box hook is a plain function pointer and can carry no object.
// SetUp clears it, so no text is left from an earlier test.
QString lastBoxText;
void RecordBox(const QString& text) { lastBoxText = text; }

class DemoFirmware : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        m_model = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
        ASSERT_TRUE(m_model->Open(QString()));
        m_previousBox = GrabberModel::firmwareFileErrorBox;
        GrabberModel::firmwareFileErrorBox = &RecordBox;
        lastBoxText.clear();
        uint16_t vendor = 0;
        // Asks about no file at all: each argument but the handle and the vendor is null, and the
        // call still fills in the board's vendor id. UpdateFile needs it for the header, so this
        // must come after the open.
        ASSERT_EQ(VNFG_CheckUpdateFile(m_model->GetHandle(), nullptr, nullptr, nullptr, nullptr, nullptr, &vendor,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  FGSTATUS_OK);
        m_vendor = vendor;
    }
    void TearDown() override {
        // The hook is a static member and outlives the fixture, so the earlier function has to go
        // back for the tests that follow.
        GrabberModel::firmwareFileErrorBox = m_previousBox;
        m_model.reset();
    }
    // An update file: the 32-byte header (board id, vendor id, minor, major,
    // CRC-32 of the image, flags, third number, build time), then the image.
    QString UpdateFile(const QString& name, const QByteArray& image, uint32_t boardId, bool damaged = false) {
        // The whole header starts at zero, so the bytes no PutLe reaches, 16 to 19 (the flags) and
        // 28 to 31 (the upper half of the build time), are zero in each file.
        QByteArray bytes(32, '\0');
        PutLe(bytes, 0, boardId, 4);
        PutLe(bytes, 4, m_vendor, 4);
        PutLe(bytes, 8, 2, 2);
        PutLe(bytes, 10, 7, 2);
        // For a damaged file the lowest bit of the stored CRC is flipped; the image stays intact
        // but can no longer match its header.
        PutLe(bytes, 12, Crc32(image) ^ (damaged ? 1u : 0u), 4);
        PutLe(bytes, 20, 5, 4);
        PutLe(bytes, 24, 0, 4);
        bytes += image;
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope at the return, before the
        // caller can use the path.
        file.write(bytes);
        return path;
    }
    uint32_t BoardId() const { return m_model->GetDeviceInfo().devicePid; }

    std::unique_ptr<GrabberModel> m_model;
    void (*m_previousBox)(const QString&) = nullptr;
    uint32_t m_vendor = 0;
    QTemporaryDir m_dir;
};

TEST_F(DemoFirmware, AFileForTheBoardIsCheckedAndWrittenWithProgress) {
    QByteArray image(8192, '\0');
    // 7 is odd, so each run of 256 bytes holds every byte value once before the pattern repeats.
    for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7) & 0xFF);
    const QString path = UpdateFile("update.bin", image, BoardId());

    uint16_t minor = 0, major = 0;
    // buildTime starts at 1 because the header holds 0: the check further down passes only if the
    // model really writes the value.
    uint32_t third = 0, buildTime = 1;
    ASSERT_TRUE(m_model->CheckUpdateFile(path, minor, major, third, buildTime, false)) << lastBoxText.toStdString();
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(third, 5u);
    EXPECT_EQ(buildTime, 0u);
    EXPECT_TRUE(lastBoxText.isEmpty());

    Progress progress;
    ASSERT_TRUE(m_model->UpdateFirmware(path, &Progress::Report, &progress));
    EXPECT_GT(progress.calls, 0);
    EXPECT_TRUE(progress.sawWriting);
    // The last report must stand at the full amount, so the progress does not stop short of its
    // end.
    EXPECT_EQ(progress.lastDone, progress.lastTotal);

}

// Reading the whole simulated flash back takes minutes.
using DemoFirmwareExport = DemoFirmware;

TEST_F(DemoFirmwareExport, TheWrittenImageIsInTheExportedFirmware) {
    QByteArray image(8192, '\0');
    for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 13 + 1) & 0xFF);
    ASSERT_TRUE(m_model->UpdateFirmware(UpdateFile("update.bin", image, BoardId()), nullptr, nullptr));
    const QString exported = m_dir.filePath("export.bin");
    ASSERT_TRUE(m_model->ExportFirmware(exported, nullptr, nullptr));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks for the image anywhere in the export, so neither its position nor what surrounds it is
    // fixed by this test.
    EXPECT_TRUE(file.readAll().contains(image));
}

TEST_F(DemoFirmware, FilesTheBoardCannotTakeGetTheirMessages) {
    const QByteArray image(4096, '\x5A');
    uint16_t minor = 0, major = 0;
    uint32_t third = 0, buildTime = 0;
    struct Case {
        QString path;
        bool allowMismatch;
        bool ok;
        QString message;
    };
    const QString missing = m_dir.filePath("missing.bin");
    // A file cut short inside its header: its missing bytes are no header.
    const QString truncated = m_dir.filePath("truncated.bin");
    {
        // The enclosing block closes both files, so the 20 bytes are on disk before the model
        // opens the path.
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        QFile whole(UpdateFile("whole.bin", image, BoardId()));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        cut.write(whole.read(20));
    }
    // Each case gives the path, whether another board's id is allowed, the expected result and the
    // expected text. The id XOR 0x10000 differs from the board's in one bit: refused at first,
    // accepted once mismatches are allowed. The truncated file shows that this allowance does not
    // excuse a short header.
    const Case cases[] = {
        {UpdateFile("damaged.bin", image, BoardId(), true), false, false,
         QStringLiteral("The file cannot be read or its checksum is wrong (status 0x3005).")},
        {UpdateFile("other.bin", image, BoardId() ^ 0x10000u), false, false,
         QStringLiteral("The file is for another board (wrong board ID) (status 0x3301).")},
        {UpdateFile("other2.bin", image, BoardId() ^ 0x10000u), true, true, QString()},
        {missing, false, false, QStringLiteral("Cannot open file %1: No such file or directory").arg(missing)},
        {truncated, true, false,
         QStringLiteral("File %1 is truncated: 20 bytes, too short for the 32-byte header of a firmware update file")
             .arg(truncated)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        lastBoxText.clear();
        // Starts with a text no case expects, so the accepted file passes only if the model
        // empties the reason itself.
        QString reason = QStringLiteral("unset");
        EXPECT_EQ(m_model->CheckUpdateFile(c.path, minor, major, third, buildTime, c.allowMismatch, &reason), c.ok);
        EXPECT_EQ(lastBoxText, c.message);
        EXPECT_EQ(reason, c.message);
    }
    // A damaged file writes nothing and says so through its result.
    EXPECT_FALSE(m_model->UpdateFirmware(UpdateFile("damaged2.bin", image, BoardId(), true), nullptr, nullptr));
}

}  // namespace
}  // namespace GrabberFirmware_test
