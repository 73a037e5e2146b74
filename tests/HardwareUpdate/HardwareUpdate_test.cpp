// The firmware update tool as a user runs it: its texts and exit codes per
// option, firmware written into the simulated board's flash, the board
// information written and read back, and the temperature test on a terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "VNTestCommand.h"
#include "VNTestFolder.h"

namespace HardwareUpdate_test {
namespace {

constexpr const char* kBanner = "\nVORN hardware update application:\n------------------------------------\n";
constexpr const char* kDemoProduct = "0xFACE0200";
constexpr uint32_t kDemoProductId = 0xFACE0200;
constexpr uint32_t kVendorId = 0x1E7A;

// A HOME of the test's own whose settings keep the simulated board's flash
// in a folder, so that what one run writes the next run reads.
class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = VNTest::FreshFolder();
        ASSERT_FALSE(m_home.empty());
        const std::string settings = m_home + "/.config/VORN Instruments/internal";
        ASSERT_EQ(VNTest::RunCommand({"/bin/mkdir", "-p", settings, m_home + "/flash"}).exitCode, 0);
        std::ofstream(settings + "/VNFGLib.conf") << "_conf.VNHWLib.Demo_Device.FlashFolder=" << m_home << "/flash\n";
    }

    VNTest::CommandRun Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), HARDWARE_UPDATE_PROGRAM);
        return VNTest::RunCommand(arguments, {"HOME=" + m_home, "VORN_SETTINGS_PATH_SUFFIX="});
    }

    std::string WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        const std::string path = m_home + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // An update file for the demo board: 32-byte header (board id, vendor id,
    // version, CRC-32 of the image, flags: 0 for the user slot at half the
    // flash, 1 for address 0) and the image.
    std::string FirmwareFile(const std::string& name, bool damaged = false, size_t imageSize = 30000,
                             uint32_t flags = 0) {
        std::vector<unsigned char> image(imageSize);
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 13 + 1);
        uint32_t crc = static_cast<uint32_t>(::crc32(0, image.data(), static_cast<uInt>(image.size())));
        if (damaged) crc ^= 1;
        const uint32_t words[8] = {kDemoProductId, kVendorId, (6u << 16) | 3u, crc, flags, 1, 0, 0};
        std::vector<unsigned char> bytes;
        for (uint32_t word : words)
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
        bytes.insert(bytes.end(), image.begin(), image.end());
        return WriteFile(name, bytes);
    }

    std::string m_home;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Tool, TextsAndExitCodesPerOption) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> texts;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // The usage names the program as it is called and lists every command.
        {{},
         1,
         {"at least one parameter must be given\nUsage:\n", "no option given - use header",
          "VORN_hardware_update [option] [deviceId] firmware_file\n", "VORN_hardware_update -s [", "  '-s'  ",
          "  '-w'  ", "  '-r'  ", "  '-t'  ", "as 0xFACE0200\n"},
         {".exe"}},
        // A command that cannot do what it was asked ends with 1, as a failed update does.
        {{"-x"}, 1, {"No command specified\n"}, {"Usage:"}},
        // Every board with 4 channels at most: the demo board has 2.
        {{"-s"},
         0,
         {"Found 1 devices: \n", "DMA#0\nStatus register: 0x", "DMA#1\n", "\nTo exit press any key"},
         {"DMA#2"}},
        // An index without a channel count dumps every board so.
        {{"-s", "0"}, 0, {"DMA#1\n"}, {"DMA#2"}},
        {{"-s", "5", "2"}, 1, {"Invalide Frame Grabber index\n"}, {"DMA#0"}},
        {{"-s", "0", "2"}, 0, {"DMA#1\n", "Descriptor fill level: 0x"}, {"DMA#2"}},
        {{"-r", kDemoProduct},
         0,
         {"Connecting to devices pid: 4207804928...", "Product ID: 4207804928\n",
          "Device firmware type: ", "\nTo exit press any key"},
         {}},
        {{"-r", "12345"}, 1, {"No hardware was found\n\nTo exit press any key"}, {"Product ID"}},
        // A product id given without its upper half: the ids present show how
        // one reads.
        {{"-r", "0x200"}, 1, {"(a product id is given whole, as these): 0xFACE0200\nNo hardware was found\n"}, {}},
        // No number: announced as a search for every board, and one is found.
        {{"-r", "board"}, 0, {"Entered wrong pid, Searching for all VORN pids\n", "Product ID: 4207804928\n"}, {}},
        {{"-w", kDemoProduct, "1", "2"}, 1, {"Not enough parameters\n\nTo exit press any key"}, {"info update"}},
        {{"-w", kDemoProduct, "1", "x", "2048", "4"},
         1,
         {"Connecting to device 0...\nEntered wrong revision value\n\nTo exit press any key"},
         {"info update"}},
        {{"-w", "12345", "1", "2", "3", "4"}, 1, {"No hardware was found"}, {}},
        // The record goes only into the boards of a product named by a number,
        // and every number is read whole.
        {{"-w", "board", "1", "2", "3", "4"},
         1,
         {"Entered wrong pid, nothing is written\n"},
         {"Connecting", "info update"}},
        {{"-w", "0xFACE0200abc", "1", "2", "3", "4"}, 1, {"Entered wrong pid"}, {"info update"}},
        {{"-w", kDemoProduct, "1e3", "7", "2048", "8"}, 1, {"Entered wrong serial value\n"}, {"info update"}},
        {{"-r", "0x"}, 0, {"Entered wrong pid, Searching for all VORN pids\n"}, {}},
        // A channel count is read whole and bounded by the board's channels.
        {{"-s", "0", "16"}, 1, {"Invalid DMA channel count, board 0 has 2 DMA channels\n"}, {"DMA#0"}},
        {{"-s", "0", "3"}, 1, {"Invalid DMA channel count, board 0 has 2 DMA channels\n"}, {"DMA#0"}},
        {{"-s", "0", "17"}, 1, {"Invalid DMA channel count, a board has 1 to 16\n"}, {"DMA#0"}},
        {{"-s", "0", "18446744073709551615"}, 1, {"Invalid DMA channel count"}, {"DMA#0"}},
        {{"-s", "0", "4x"}, 1, {"Invalid DMA channel count"}, {"DMA#0"}},
        {{"-t", "12345"}, 1, {"No hardware was found"}, {"Start of temp test"}},
        {{"-u", kDemoProduct}, 1, {"No address specified"}, {"Connecting"}},
        {{"-h", kDemoProduct, m_home + "/missing.bin"}, 1, {"firmware update failed\nPath not found\n"}, {}},
        // The updates write only into the boards of a product named by a
        // number: any other id is refused before a board is touched.
        {{"-u", "12abc", FirmwareFile("any.bin")},
         1,
         {"Entered wrong pid, nothing is written\n", "'12abc' is none"},
         {"Searching for all", "Connecting", "Starting device"}},
        {{"-h", "board", FirmwareFile("any.bin")},
         1,
         {"Entered wrong pid, nothing is written\n"},
         {"Searching for all", "Connecting", "Starting device"}},
        {{m_home + "/missing.bin"}, 1, {"Analizing file '", "File is not suitable for update, status "}, {}},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) name += argument + " ";
        SCOPED_TRACE(name);
        const VNTest::CommandRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output.rfind(kBanner, 0), 0u) << run.output;
        for (const std::string& text : c.texts) EXPECT_TRUE(Contains(run.output, text)) << text << "\n" << run.output;
        for (const std::string& text : c.absent) EXPECT_FALSE(Contains(run.output, text)) << text << "\n" << run.output;
    }
}

// A file larger than any flash is refused before it is read, whatever its
// header says (a sparse file costs nothing to make).
TEST_F(Tool, AFileLargerThanAnyFlashIsRefusedBeforeItIsRead) {
    const std::string path = FirmwareFile("huge.bin");
    constexpr off_t kLargestFlash = 0x8000000;
    ASSERT_EQ(::truncate(path.c_str(), kLargestFlash + 32 + 1), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{path}, std::vector<std::string>{"-h", kDemoProduct, path}}) {
        SCOPED_TRACE(arguments.front());
        const VNTest::CommandRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_FALSE(Contains(run.output, "File is suitable")) << run.output;
        EXPECT_FALSE(Contains(run.output, "update successful")) << run.output;
    }
}

// The simulated board's flash as the tool leaves it between runs.
std::string FlashContent(const std::string& home) {
    std::ifstream file(home + "/flash/SimFlash_FACE0200.bin", std::ios::binary | std::ios::ate);
    std::string content(static_cast<size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
    file.seekg(0).read(content.data(), static_cast<std::streamsize>(content.size()));
    return file ? content : std::string();
}

// The simulated board's flash: 16 MiB in sectors of 64 KiB. An image at half
// the flash has room up to the software information record, two sectors
// before the end, which the board information record follows.
constexpr size_t kFlashSize = 16u << 20;
constexpr size_t kSectorSize = 0x10000;
constexpr size_t kRoomAtHalf = kFlashSize / 2 - 2 * kSectorSize;
constexpr size_t kBoardInformationAddress = kFlashSize - kSectorSize;
constexpr size_t kBoardInformationSize = 32;

// A file that cannot go into the board is refused with the reason and leaves
// the flash as it was, the board's information records included: one with
// nothing to write before any board, one that was not read, or whose image
// runs past the end of the board's 16 MiB flash or, at half the flash, into
// the records at its end, at the board, before the load starts.
TEST_F(Tool, FilesThatCannotBeWrittenAreRefusedWithTheReason) {
    const std::string empty = WriteFile("empty.bin", {});
    const std::string headerOnly = FirmwareFile("header.bin", false, 0);
    const std::string nineMiB = WriteFile("nine.bin", std::vector<unsigned char>(9u << 20, 0x5A));
    const std::string nineMiBWithHeader = FirmwareFile("nine-header.bin", false, 9u << 20);
    const std::string wholeFlashAndOne = FirmwareFile("at-zero.bin", false, kFlashSize + 1, 1);
    const std::string halfFlash = FirmwareFile("half.bin", false, kFlashSize / 2);
    const std::string oneIntoRecords = WriteFile("records.bin", std::vector<unsigned char>(kRoomAtHalf + 1, 0xA5));
    const std::string huge = FirmwareFile("huge.bin");
    constexpr off_t kLargestFlash = 0x8000000;
    ASSERT_EQ(::truncate(huge.c_str(), kLargestFlash + 32 + 1), 0);

    // What the flash holds before: a file written at half the flash.
    ASSERT_EQ(Run({FirmwareFile("good.bin")}).exitCode, 0);
    const std::string before = FlashContent(m_home);
    ASSERT_EQ(before.size(), kFlashSize);
    ASSERT_NE(before.substr(kBoardInformationAddress, kBoardInformationSize),
              std::string(kBoardInformationSize, '\xFF'))
        << "the board information written at production";

    constexpr const char* kTooLarge =
        "File too large: no flash takes more than 134217728 bytes and the 32-byte header\n";
    const auto atHalf = [](size_t bytes) {
        return "Image too large for the board's flash: " + std::to_string(bytes) +
               " bytes, where 8257536 fit (at 0x800000, half of its 16777216 bytes, up to its information records at "
               "0xFE0000); writing it would overwrite the board's information records; nothing was written\n";
    };
    const std::string kNineMiBAtHalf = atHalf(9u << 20);
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
        bool beforeAnyBoard;
    };
    const Case cases[] = {
        {{empty}, "Analizing file '" + empty + "'File is not suitable for update: it is empty\n", true},
        {{headerOnly}, "File is not suitable for update: it holds the 32-byte header and no image behind it\n", true},
        {{"-u", kDemoProduct, empty}, "File is not suitable for update: it is empty\n", true},
        {{"-h", kDemoProduct, headerOnly},
         "File is not suitable for update: it holds the 32-byte header and no image",
         true},
        {{huge}, std::string("File is not suitable for update, status 4109: ") + kTooLarge, true},
        {{"-u", kDemoProduct, huge}, std::string("Device 0 firmware update failed\n") + kTooLarge, false},
        {{"-h", kDemoProduct, huge}, std::string("Device 0 firmware update failed\n") + kTooLarge, false},
        {{"-u", kDemoProduct, nineMiB}, "Device 0 firmware update failed\n" + kNineMiBAtHalf, false},
        {{"-h", kDemoProduct, nineMiBWithHeader}, "Device 0 firmware update failed\n" + kNineMiBAtHalf, false},
        {{nineMiBWithHeader}, "Device 0 firmware update failed\n" + kNineMiBAtHalf, false},
        // Half the flash fits the upper half, but not above the records.
        {{halfFlash}, "Device 0 firmware update failed\n" + atHalf(kFlashSize / 2), false},
        {{"-u", kDemoProduct, oneIntoRecords}, "Device 0 firmware update failed\n" + atHalf(kRoomAtHalf + 1), false},
        // A header whose flag puts the image at address 0: the whole flash.
        {{"-h", kDemoProduct, wholeFlashAndOne},
         "Image too large for the board's flash: 16777217 bytes, where 16777216 fit (at 0x0, the start of its "
         "16777216 bytes); nothing was written\n",
         false},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& argument : c.arguments) name += argument + " ";
        SCOPED_TRACE(name);
        const VNTest::CommandRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Contains(run.output, c.reason)) << c.reason << "\n" << run.output;
        for (const char* text : {"Starting device", "update successful"})
            EXPECT_FALSE(Contains(run.output, text)) << text << "\n" << run.output;
        if (c.beforeAnyBoard) {
            EXPECT_FALSE(Contains(run.output, "suitable for updating")) << run.output;
            EXPECT_FALSE(Contains(run.output, "Connecting to device")) << run.output;
        }
        EXPECT_TRUE(FlashContent(m_home) == before);
    }
}

// An image at half the flash that ends where the software information
// record begins is written, and both information records keep their bytes.
TEST_F(Tool, AnImageUpToTheInformationRecordsIsWrittenAndKeepsThem) {
    ASSERT_EQ(Run({"-r", kDemoProduct}).exitCode, 0);  // the board's flash as it came from production
    const std::string before = FlashContent(m_home);
    ASSERT_EQ(before.size(), kFlashSize);
    const VNTest::CommandRun run =
        Run({"-u", kDemoProduct, WriteFile("fits.bin", std::vector<unsigned char>(kRoomAtHalf, 0x3C))});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Device 0 firmware update successful\n")) << run.output;
    const std::string after = FlashContent(m_home);
    ASSERT_EQ(after.size(), kFlashSize);
    EXPECT_TRUE(after.substr(kFlashSize / 2 + kRoomAtHalf) == before.substr(kFlashSize / 2 + kRoomAtHalf));
    EXPECT_TRUE(after.substr(kFlashSize / 2, kRoomAtHalf) == std::string(kRoomAtHalf, '\x3C'));
}

TEST_F(Tool, WrittenInformationIsReadBackByTheNextRun) {
    const VNTest::CommandRun write = Run({"-w", kDemoProduct, "0x12ab", "7", "2048", "8"});
    ASSERT_EQ(write.exitCode, 0) << write.output;
    EXPECT_TRUE(Contains(write.output, "Device 0 info update was successful")) << write.output;

    const VNTest::CommandRun read = Run({"-r", kDemoProduct});
    ASSERT_EQ(read.exitCode, 0) << read.output;
    for (const char* line : {"Device serial number: 0x000012ab\n", "Device revision: 7\n", "Device memory size: 2048\n",
                             "Device max physical links: 8\n"})
        EXPECT_TRUE(Contains(read.output, line)) << line << "\n" << read.output;
}

TEST_F(Tool, UpdateWritesTheCheckedFileWithProgress) {
    const VNTest::CommandRun good = Run({FirmwareFile("good.bin")});
    EXPECT_EQ(good.exitCode, 0) << good.output;
    for (const char* text : {"File is suitable for updating devices with board ID 4207804928\n",
                             "!--PLEASE DON'T SHUT DOWN THE COMPUTER OR DISCONNECT THE DEVICE--!\n",
                             "Starting device 0 update...  0%", "\b\b\b100%\nStarting firmware validate... ",
                             "\b\b\b\b 100%", "Device 0 firmware update successful\n\n",
                             "IN ORDER FOR CHANGES TO TAKE EFFECT A COMPLETE SHUT DOWN IS REQUIRED!\n"})
        EXPECT_TRUE(Contains(good.output, text)) << text << "\n" << good.output;

    // A file whose image does not match its CRC is refused before anything is
    // written; with its header skipped on purpose it is written as it is.
    const std::string damaged = FirmwareFile("damaged.bin", true);
    const VNTest::CommandRun refused = Run({damaged});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(Contains(refused.output, "Device 0 firmware update failed\n")) << refused.output;
    EXPECT_FALSE(Contains(refused.output, "Starting firmware validate")) << refused.output;
    const VNTest::CommandRun forced = Run({"-h", kDemoProduct, damaged});
    EXPECT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_TRUE(Contains(forced.output, "Device 0 firmware update successful")) << forced.output;
}

// The program on a pseudo-terminal; the terminal's settings before, during
// and after the test are read through the controlling side.
class TemperatureTest : public Tool {
protected:
    void Start() {
        const std::string home = "HOME=" + m_home;
        m_pid = ::forkpty(&m_terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0) {
            ::putenv(const_cast<char*>(home.c_str()));
            ::execl(HARDWARE_UPDATE_PROGRAM, HARDWARE_UPDATE_PROGRAM, "-t", kDemoProduct, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_EQ(::tcgetattr(m_terminal, &m_before), 0);
        ASSERT_TRUE(ReadUntil("Starting temperature test (press e to exit)")) << m_output;
        ASSERT_TRUE(ReadUntil("- \r\n")) << m_output;  // the first reading, "h:m:s -t- "
        struct termios during {};
        ASSERT_EQ(::tcgetattr(m_terminal, &during), 0);
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    }

    // The exit status, once the program ended; the terminal then holds the
    // settings it had before.
    int Finish() {
        if (!m_ended) {
            EXPECT_EQ(::waitpid(m_pid, &m_status, 0), m_pid);
        }
        m_ended = true;
        struct termios after {};
        EXPECT_EQ(::tcgetattr(m_terminal, &after), 0);
        EXPECT_EQ(after.c_lflag, m_before.c_lflag);
        ::close(m_terminal);
        return m_status;
    }

    // Reads until `text` arrived or the program closed the terminal.
    bool ReadUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Contains(m_output, text) && std::chrono::steady_clock::now() < deadline) {
            struct pollfd ready {m_terminal, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) continue;
            char buffer[512];
            const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
            if (n <= 0) break;
            m_output.append(buffer, static_cast<size_t>(n));
        }
        return Contains(m_output, text);
    }

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    int m_terminal = -1;
    struct termios m_before {};
    std::string m_output;
};

TEST_F(TemperatureTest, OtherKeysAreIgnoredAndEEnds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The program discards what was typed before each reading, so keys that
    // arrive while it prints one are lost: type again until it has ended.
    for (int attempt = 0; attempt < 600 && !m_ended; ++attempt) {
        ASSERT_EQ(::write(m_terminal, "xe", 2), 2);
        struct pollfd ready {m_terminal, POLLIN, 0};
        char buffer[512];
        if (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0 && ::read(m_terminal, buffer, sizeof buffer) > 0)
            continue;  // output drained; the program is still running
        m_ended = ::waitpid(m_pid, &m_status, WNOHANG) == m_pid;
    }
    const int status = Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TemperatureTest, TerminationSignalRestoresTheTerminal) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    const int status = Finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST_F(Tool, TemperatureTestEndsAtTheEndOfInput) {
    const VNTest::CommandRun run = Run({"-t", kDemoProduct});  // input closed at once
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Starting temperature test (press e to exit)\n")) << run.output;
}

}  // namespace
}  // namespace HardwareUpdate_test
