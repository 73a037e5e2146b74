// Cameras of the simulated demo grabber (no service): scan, open with the
// demo camera description, the demo table written into the camera features,
// register access through the port and over the link, information, lookups
// and close.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "../common/OtherUsers.h"
#include "FGLibTestSupport.h"
#include "VNFGLib.h"
#include "VNFGLibCamera.h"
#include "VNFGLibParameterQueries.h"
#include "VNFGLibXml.h"
#include "cameras/CameraRegisters.h"
#include "device/VNFG_Device.h"
#include "parameters/XmlSources.h"
#include "records/FG_HANDLE_INFO.h"
#include "streams/StreamControl.h"
#include "streams/StreamControlVirtualChannel.h"

namespace DemoCameras_test {
namespace {

using namespace FGLibTest;

// The demo description lies among the test binaries; it is given by full path so that the working
// directory does not matter.
const std::string kDemoXml = std::string(VNFG_TEST_BIN_DIR) + "/GrabberDemoCxpCamera.xml";

// Each test starts with the grabber open, its two demo cameras found and neither opened. Tests
// open what they need, and the tear-down closes the grabber without closing the cameras first.
class DemoCameras : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the scan, which would otherwise look for the service these tests
        // run without.
        SetSetting<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", 1);
        // The override wins over a path given to the open call, so one left from elsewhere would
        // change which description the tests get.
        SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", "");
        unsigned ids[8] = {};
        ASSERT_GE(VNFG_Scan(ids, 8), 1);
        ASSERT_EQ(ids[0], 0xFACE0200u);
        m_grabber = VNFG_OpenEx(0, nullptr);
        // The handles carry the position: the grabber is 0x10000 and its cameras are 0x10100 and
        // 0x10200. By the same pattern 0x10900, used below, is a slot in which no camera was
        // found.
        ASSERT_EQ(m_grabber, 0x10000u);
        int count = 16;
        ASSERT_EQ(VNFG_CameraScan(m_grabber, m_cameras, &count), FGSTATUS_OK);
        ASSERT_EQ(count, 2);
    }
    void TearDown() override {
        // Some tests point the override at files of their own; clearing it keeps that from
        // reaching the next test.
        SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", "");
        VNFG_Close(m_grabber);
    }

    // The library's own record of the grabber at index 0. Tests read and change it directly, which
    // works from the open in the set-up until the close in the tear-down.
    FG_HANDLE_INFO& Record() { return *FG_HANDLE_PTRS[0]; }
    FG_CAMERA_INTERNAL_INFO& Camera(int index) { return Record().cameras[index]; }

    FGHANDLE m_grabber = 0;
    // Sized for the capacity of 16 that the set-up passes to the scan.
    CAMHANDLE m_cameras[16] = {};
};

TEST_F(DemoCameras, ScanFindsTheDemoTableOnLinks8And9WithStableHandles) {
    EXPECT_EQ(m_cameras[0], 0x10100u);
    EXPECT_EQ(m_cameras[1], 0x10200u);
    EXPECT_EQ(Camera(0).info.masterLink, 8);
    EXPECT_EQ(Camera(1).info.masterLink, 9);
    // The virtual camera number counts from 1 while the record index counts from 0, so camera 0
    // has number 1.
    EXPECT_EQ(Camera(0).info.virtualCamera, 1);
    EXPECT_STREQ(Camera(0).info.deviceModelName, "VORN Instruments Demo Camera1");
    EXPECT_EQ(Record().links[8].state, LINK_STATE_MASTER);

    // A second scan goes into a fresh array, so equal handles show that the scan handed out the
    // same ones again.
    CAMHANDLE again[16] = {};
    int count = 16;
    ASSERT_EQ(VNFG_CameraScan(m_grabber, again, &count), FGSTATUS_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(again[0], m_cameras[0]);
    EXPECT_EQ(again[1], m_cameras[1]);

    // The handle array is null here, and the count that comes back is the number of records
    // instead of the cameras found.
    VNFGLib_CameraScanParameters params{1, nullptr, 0, 0};
    ASSERT_EQ(VNFG_CameraScanEx(m_grabber, &params), FGSTATUS_OK);
    EXPECT_EQ(params.nCameraCount, static_cast<int>(Record().info.maxCameras)) << "a null array asks the record count";
    params = {1, again, 1, 0};
    ASSERT_EQ(VNFG_CameraScanEx(m_grabber, &params), FGSTATUS_OK);
    EXPECT_EQ(params.nCameraCount, 1) << "the capacity limits the handles reported";
    // The same call with 2 in the first field is refused; 1 was accepted above with the same
    // array.
    params = {2, again, 16, 0};
    EXPECT_EQ(VNFG_CameraScanEx(m_grabber, &params), FGSTATUS_INVALID_VALUE);

    // The size is checked at both ends: 17 is one above the array's 16 and 0 leaves no room for a
    // handle.
    int size = 17;
    EXPECT_EQ(VNFG_UpdateCameraList(m_grabber, again, &size), FGSTATUS_INVALID_VALUE);
    size = 0;
    EXPECT_EQ(VNFG_UpdateCameraList(m_grabber, again, &size), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_CameraScan(m_grabber, nullptr, nullptr), FGSTATUS_INVALID_VALUE);
    // No grabber is open under this handle, and that is reported although the size passed is 0.
    EXPECT_EQ(VNFG_CameraScan(0x90000, again, &size), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(DemoCameras, OpenWritesTheDemoTableAndReadsItBack) {
    const CAMHANDLE camera = m_cameras[0];
    ASSERT_EQ(VNFG_CameraOpen2(camera, kDemoXml.c_str()), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "Width"), 1280);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "Height"), 720);
    // One byte for each pixel: 1280 * 720 = 921600.
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "PayloadSize"), 921600);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "PixelFormat"), 0x0101);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "ConnectionConfig"), 0x48) << "a demo camera has no host link bits";
    // The open writes the camera's own handle into this feature, where it can be read back through
    // the description.
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "MasterHostConnectionID"), static_cast<int64_t>(camera));
    // The record keeps its own copy of the geometry, which has to agree with the features just
    // read.
    EXPECT_EQ(Camera(0).width, 1280u);
    EXPECT_EQ(Camera(0).height, 720u);
    EXPECT_DOUBLE_EQ(Camera(0).frameRate, 60.0);
    const uint32_t streamId = Camera(0).info.streamId;  // packed: no reference to it
    EXPECT_EQ(streamId, 1u);
    ASSERT_NE(Camera(0).streamControl, nullptr);
    // A built-in camera has a virtual channel, its link, with no decoder to
    // program.
    const StreamControl& control = *Camera(0).streamControl;
    EXPECT_NE(dynamic_cast<const StreamControlVirtualChannel*>(&control), nullptr);
    // The channel is the number of the camera's master link, 8 for the first camera.
    EXPECT_EQ(control.getStreamChannel(0), 8u);

    // The second camera gets its own row.
    ASSERT_EQ(VNFG_CameraOpen2(m_cameras[1], nullptr), FGSTATUS_OK) << "the scan's path of the demo XML";
    EXPECT_EQ(VNFG_GetCameraValueInt(m_cameras[1], "Width"), 640);
    EXPECT_EQ(VNFG_GetCameraValueInt(m_cameras[1], "PayloadSize"), 640 * 480);
}

TEST_F(DemoCameras, RegistersAreBigEndianInTheLinksMemory) {
    const CAMHANDLE camera = m_cameras[0];
    ASSERT_EQ(VNFG_CameraOpen2(camera, kDemoXml.c_str()), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetCameraValueInt(camera, "Width", 640), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "Width"), 640);
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    ASSERT_EQ(VNFG_CameraReadReg(camera, 0x6000, bytes, &size), FGSTATUS_OK);
    // The description puts Width at 0x6000: 640 is 0x280, so the four bytes are 00 00 02 80,
    // highest first.
    EXPECT_EQ(std::memcmp(bytes, "\x00\x00\x02\x80", 4), 0);

    const uint8_t height[4] = {0x00, 0x00, 0x01, 0x00};
    size = sizeof height;
    // The opposite direction: the raw bytes 00 00 01 00 go to 0x6004 and the feature reads 256.
    ASSERT_EQ(VNFG_CameraWriteReg(camera, 0x6004, height, &size), FGSTATUS_OK);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "Height"), 256) << "the register write reached the same memory";

    // Beyond the camera memory the port raises, which the call reports.
    size = sizeof bytes;
    // Four bytes from 0xFFFFD end one past the memory's size of 0x100000; the last word that fits
    // starts at 0xFFFFC.
    EXPECT_EQ(VNFG_CameraReadReg(camera, 0xFFFFD, bytes, &size), FGSTATUS_GENICAM_EXCEPTION);
    EXPECT_FALSE(VNFG_GetCameraLastErrorDescription(camera).empty());
}

TEST_F(DemoCameras, DemoMemoryBoundsAndLinks) {
    VNFG_Device& device = *Record().device;
    const uint32_t word = 0x12345678;
    // Each limit is tried from both sides. Links 8 and 11 have memory and 7 and 12 have none,
    // while 0xFFFFC is the last address at which a whole word fits and 0xFFFFD the first at which
    // it does not.
    const struct {
        unsigned link;
        uint64_t address;
        uint32_t result;
    } table[] = {
        {8, 0xFFFFC, 0},    {11, 0, 0},          {8, 0xFFFFD, 0x80000000},
        {7, 0, 0x80000000}, {12, 0, 0x80000000}, {16, 0, 0x80000000},  // beyond the 16 remote-port channels
    };
    for (const auto& row : table) {
        EXPECT_EQ(device.RemotePortWrite(row.link, row.address, &word, 4, true, 0xFFFFFFFF, 0xFFFFFFFF), row.result)
            << row.link << " 0x" << std::hex << row.address;
    }
    uint32_t read = 0;
    // Reads back the word of the first row, which also shows that the refused write one byte
    // further left it alone.
    ASSERT_EQ(device.RemotePortRead(8, 0xFFFFC, &read, 4, true, 0xFFFFFFFF, 0xFFFFFFFF), 0u);
    EXPECT_EQ(read, word);
}

TEST_F(DemoCameras, PortCallsCheckTheLinkIndex) {
    const uint32_t links = Record().maxAvailableLinks;
    ASSERT_GT(links, 0u);
    uint32_t value = 0;
    uint32_t size = 4;
    // The number of links is itself the first index that is out of range, since links count from
    // 0.
    EXPECT_EQ(VNFG_WritePortReg(m_grabber, links, 0, 1), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_ReadPortReg(m_grabber, links, 0, &value), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_WritePortBlock(m_grabber, links, 0, &value, &size), FGSTATUS_INVALID_VALUE);
    // The largest 32-bit value catches a check that adds to the index or treats it as signed.
    EXPECT_EQ(VNFG_ReadPortReg(m_grabber, 0xFFFFFFFF, 0, &value), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_ReadPortReg(0x90000, 0, 0, &value), FGSTATUS_UNKNOWN_HANDLE);
    // The demo's links 0 to 3 carry no camera memory: the transfer fails and
    // the block call reports nothing moved.
    EXPECT_EQ(VNFG_ReadPortBlock(m_grabber, 0, 0, &value, &size), FGSTATUS_TRANSFER_FAILED);
    EXPECT_EQ(size, 0u);
}

TEST_F(DemoCameras, TransportRegisterTimeoutOfTheHostCore) {
    // These calls take the grabber's index and not its handle, hence the 0. The value is read back
    // unchanged.
    ASSERT_EQ(set_rw_timeout(0, 1250000), FGSTATUS_OK);
    uint32_t timeout = 0;
    ASSERT_EQ(get_rw_timeout(0, &timeout), FGSTATUS_OK);
    EXPECT_EQ(timeout, 1250000u);
    // The index is valid here, so the answer is about the null pointer.
    EXPECT_EQ(get_rw_timeout(0, nullptr), FGSTATUS_MEMORY_ERROR);
    EXPECT_EQ(get_rw_timeout(1, &timeout), FGSTATUS_UNKNOWN_HANDLE) << "no grabber open at index 1";
    EXPECT_EQ(set_rw_timeout(8, 1), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(DemoCameras, RemotePortStatisticsKeepDurationsUntilReset) {
    VNFG_Device& device = *Record().device;
    device.EnableRemotePortStatistics(true);
    uint32_t value = 0;
    // Three reads on link 8 give the statistics something to print; their values do not matter.
    for (int i = 0; i < 3; ++i) device.RemotePortRead(8, 0, &value, 4, true, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(device.PrintRemotePortStatistics(8), 0u);
    // Channels run from 0 to 15, so 16 is the first one refused.
    EXPECT_EQ(device.PrintRemotePortStatistics(16), 0x80000000u);
    device.ResetStatistics(0xFFFFFFFF);
    device.EnableRemotePortStatistics(false);
    // This value is accepted although 16 is not, and printing still succeeds after the reset and
    // with the statistics turned off.
    EXPECT_EQ(device.PrintRemotePortStatistics(0xFFFFFFFF), 0u);
}

TEST_F(DemoCameras, SecondOpenAndDoubleCloseChangeNothing) {
    const CAMHANDLE camera = m_cameras[0];
    ASSERT_EQ(VNFG_CameraOpen2(camera, kDemoXml.c_str()), FGSTATUS_OK);
    // The bare address is kept for comparison alone: the second open must leave the same node map
    // in place and not build an equal one.
    GenApi::CNodeMapRef* map = Camera(0).nodes.primary.get();
    // The name of another file does not matter, because a camera that is already open is answered
    // with success before a description is loaded.
    EXPECT_EQ(VNFG_CameraOpen2(camera, "other.xml"), FGSTATUS_OK);
    EXPECT_EQ(Camera(0).nodes.primary.get(), map);
    EXPECT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
    EXPECT_FALSE(Camera(0).opened);
    EXPECT_EQ(Camera(0).nodes.primary, nullptr);
    EXPECT_EQ(Camera(0).port, nullptr);
    EXPECT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
    EXPECT_EQ(VNFG_CameraClose(0x10900), FGSTATUS_OK) << "a handle without a camera is already closed";
    uint32_t size = 4;
    uint8_t bytes[4];
    // A closed camera keeps its record, so the error says that it is not open. Once the record is
    // reset below, the same call no longer knows the handle.
    EXPECT_EQ(VNFG_CameraReadReg(camera, 0x6000, bytes, &size), FGSTATUS_CAMERA_NOT_OPENED);

    Camera(0).Reset();
    EXPECT_EQ(VNFG_CameraReadReg(camera, 0x6000, bytes, &size), FGSTATUS_UNKNOWN_HANDLE);
    EXPECT_EQ(VNFG_CameraOpen2(camera, nullptr), FGSTATUS_UNKNOWN_HANDLE);
}

TEST_F(DemoCameras, XmlSources) {
    const CAMHANDLE camera = m_cameras[0];
    // The rows follow the order of the checks: a name without a dot, then an ending that is not
    // accepted, then a file that cannot be read. Each gives its own status.
    const struct {
        const char* argument;
        FGSTATUS status;
    } refused[] = {
        {"camera", FGSTATUS_INVALID_VALUES_FILE},             // no '.'
        {"camera.txt", FGSTATUS_XML_FILE_NOT_LOADED},         // another ending
        {"/nonexistent/camera.xml", FGSTATUS_UNKNOWN_ERROR},  // cannot be read
        {"/nonexistent/camera.ZIP", FGSTATUS_UNKNOWN_ERROR},  // zip accepted in capitals, then unreadable
    };
    for (const auto& row : refused) {
        EXPECT_EQ(VNFG_CameraOpen2(camera, row.argument), row.status) << row.argument;
        EXPECT_FALSE(Camera(0).opened) << row.argument;
        EXPECT_EQ(Camera(0).nodes.primary, nullptr) << row.argument;
    }
    // The refused open still stored this flag in the record. The successful open below has to set
    // it back.
    EXPECT_TRUE(Camera(0).xmlZipped) << "the last path ended in .ZIP";

    // The setting wins over the argument.
    SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", kDemoXml);
    // The argument alone would be refused, as the first row above shows, so success means that the
    // setting was used.
    ASSERT_EQ(VNFG_CameraOpen2(camera, "camera"), FGSTATUS_OK);
    EXPECT_EQ(Camera(0).xmlPath, kDemoXml);
    EXPECT_FALSE(Camera(0).xmlZipped);
    EXPECT_EQ(VNFG_GetCameraValueInt(camera, "Width"), 1280);
}

// A root process opens a camera with a description path that another user's
// link turns to a file only root may read, and the same through the
// "CameraXMLPath" override: the description is refused, and nothing of the
// file is copied into the log folder as a dump of camera bytes.
TEST_F(DemoCameras, ARefusedDescriptionFileIsNeverDumped) {
    const std::string logs = std::getenv("VORN_ZANDREL_LOGS");
    // The target lies in the log folder, the same folder in which a dump would appear.
    const std::string secret = logs + "/root-only.xml";
    const std::string link = logs + "/planted.xml";
    std::ofstream(secret) << "secret of root";
    // Mode 0600 leaves reading and writing to the file's owner alone.
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
    if (OtherUsers::Available()) {
        // lchown changes the owner of the link itself; chown would follow it and change the file
        // behind it.
        ASSERT_EQ(::lchown(link.c_str(), OtherUsers::Id(OtherUsers::Role::Other), 0), 0);
    }
    // The result is dropped on purpose: this takes away a dump left by an earlier test, so the
    // empty results below speak for this one.
    TakeCorruptedXmlDump(".xml");
    const CAMHANDLE camera = m_cameras[0];
    EXPECT_NE(VNFG_CameraOpen2(camera, link.c_str()), FGSTATUS_OK);
    EXPECT_EQ(TakeCorruptedXmlDump(".xml"), "") << "description path";
    // The second way in: the argument is null and the path comes from the setting, which must end
    // in the same refusal.
    SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", link);
    EXPECT_NE(VNFG_CameraOpen2(camera, nullptr), FGSTATUS_OK);
    EXPECT_EQ(TakeCorruptedXmlDump(".xml"), "") << "override";
    ::unlink(link.c_str());
    ::unlink(secret.c_str());
}

// The URL a camera publishes: register 0x18 names where its text lies, read
// into a buffer of 512 bytes.
TEST_F(DemoCameras, UrlsWithoutEndOrWithAnUnreasonableSizeAreRefused) {
    const CAMHANDLE camera = m_cameras[0];
    const uint8_t urlAddress[4] = {0x00, 0x04, 0x00, 0x00};  // 0x40000, big-endian
    ASSERT_EQ(WriteCameraRegs(camera, 0x18, urlAddress, sizeof urlAddress), FGSTATUS_OK);
    // The sizes sit at the edges: 600 characters have no end within 512 bytes, and 511 with the
    // terminator fill them exactly. The size field is hexadecimal, so 4000001 is 64 MiB plus one
    // byte.
    const struct {
        std::string text;
        FGSTATUS status;
    } cases[] = {
        {std::string(600, 'x'), FGSTATUS_XML_FILE_NOT_LOADED},         // no end within the buffer
        {std::string(511, 'x') + '\0', FGSTATUS_XML_FILE_NOT_LOADED},  // ends in the last byte, not a URL
        {std::string("Local:camera.xml;40400;4000001") + '\0', FGSTATUS_XML_FILE_NOT_LOADED},  // above 64 MiB
        {std::string("Local:camera.xml;40400;10") + '\0', FGSTATUS_OK},
    };
    for (const auto& c : cases) {
        // Each text is written over the one before. What remains of a longer one lies behind the
        // new terminator and is not part of the URL.
        ASSERT_EQ(WriteCameraRegs(camera, 0x40000, c.text.data(), static_cast<uint32_t>(c.text.size())), FGSTATUS_OK);
        std::string url, fileName;
        uint64_t size = 0, address = 0;
        // 9 is neither of the flag's values, so the 0 checked below must have been written by the
        // call.
        uint8_t zipped = 9;
        EXPECT_EQ(GetCameraXMLParameters(camera, url, fileName, &size, &address, &zipped), c.status) << c.text;
        // The outputs are checked for an accepted URL alone; nothing is expected of them after a
        // refusal.
        if (c.status != FGSTATUS_OK) continue;
        EXPECT_EQ(url, "Local:camera.xml;40400;10");
        // Both numbers of the URL are read as hexadecimal: 40400 becomes 0x40400, and 10 becomes
        // 16 bytes.
        EXPECT_EQ(address, 0x40400u);
        EXPECT_EQ(size, 0x10u);
        EXPECT_EQ(zipped, 0);
    }
}

TEST_F(DemoCameras, XmlAddressServesTheOverrideFile) {
    const CAMHANDLE camera = m_cameras[0];
    // Opened before the override is set, since the override would win and its content of plain
    // letters is no description.
    ASSERT_EQ(VNFG_CameraOpen2(camera, kDemoXml.c_str()), FGSTATUS_OK);
    const std::string path = std::string(std::getenv("HOME")) + "/override.xml";
    // Larger than the first buffer below, so the size check has something to refuse.
    const std::string content(10000, 'x');
    std::ofstream(path) << content;
    SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", path);

    std::string buffer(4096, '\0');
    uint32_t size = static_cast<uint32_t>(buffer.size());
    // This address does not go to the camera but is answered from the override file. A buffer that
    // is too small gets the needed size back, and the second read uses that size.
    EXPECT_EQ(VNFG_CameraReadReg(camera, 0x88888888, &buffer[0], &size), FGSTATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 10000u);
    EXPECT_EQ(buffer, std::string(4096, '\0')) << "nothing read";
    buffer.assign(10000, '\0');
    size = 10000;
    EXPECT_EQ(VNFG_CameraReadReg(camera, 0x88888888, &buffer[0], &size), FGSTATUS_OK);
    EXPECT_EQ(buffer, content);

    SetTextSetting(VNSettings::FT_CONF, "CameraXMLPath", path + ".missing");
    // The file is looked up again at each read, so a changed setting takes effect while the camera
    // is open.
    EXPECT_EQ(VNFG_CameraReadReg(camera, 0x88888888, &buffer[0], &size), FGSTATUS_MEMORY_ERROR);
    std::remove(path.c_str());
}

TEST_F(DemoCameras, InformationAndLookups) {
    const CAMHANDLE camera = m_cameras[0];
    VNFGCAMERA_INFO2 info{};
    // The fill makes untouched bytes visible. It also overwrites the version, which the caller has
    // to set, so that is assigned afterwards.
    std::memset(&info, 0x5A, sizeof info);
    info.version = 0;
    ASSERT_EQ(VNFG_CameraInfo2(camera, &info), FGSTATUS_OK) << "the camera need not be open";
    EXPECT_STREQ(info.deviceModelName, "VORN Instruments Demo Camera1");
    EXPECT_EQ(static_cast<uint8_t>(info.deviceFirmwareVersion[0]), 0x5A) << "version 0 ends before the firmware text";
    // The demo camera's text is put into the record by hand, so version 1 has a known value to
    // copy.
    std::strcpy(Camera(0).info.deviceFirmwareVersion, "1.01.10");
    info.version = 1;
    ASSERT_EQ(VNFG_CameraInfo2(camera, &info), FGSTATUS_OK);
    EXPECT_STREQ(info.deviceFirmwareVersion, "1.01.10");
    // 2 is the first version the call does not know; it is refused rather than treated as the
    // newest known one.
    info.version = 2;
    EXPECT_EQ(VNFG_CameraInfo2(camera, &info), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_CameraInfo2(camera, nullptr), FGSTATUS_MEMORY_ERROR);
    EXPECT_EQ(VNFG_CameraInfo2(0x10900, &info), FGSTATUS_UNKNOWN_HANDLE);
    VNFGCAMERA_INFO old{};
    ASSERT_EQ(VNFG_CameraInfo(camera, &old), FGSTATUS_OK);
    EXPECT_EQ(old.masterLink, 8);
    EXPECT_STREQ(old.deviceID, "DEMOCAMERA1");

    CAMHANDLE found = 0;
    EXPECT_EQ(VNFG_GetCameraByIndex(m_grabber, 1, &found), FGSTATUS_OK);
    EXPECT_EQ(found, 0x10200u);
    // Indexes below and beyond the camera records. A failed lookup also overwrites the output with
    // 0xFFFFFFFF, so a handle from an earlier call cannot be mistaken for a result.
    for (int index : {-1, 32, 40, 255}) {
        EXPECT_EQ(VNFG_GetCameraByIndex(m_grabber, index, &found), FGSTATUS_INVALID_VALUE) << index;
        EXPECT_EQ(found, 0xFFFFFFFFu) << index;
    }
    // User ids are written straight into the records, which shows that the lookup searches the
    // records of the last scan.
    std::strcpy(Camera(1).info.deviceUserID, "left");
    EXPECT_EQ(VNFG_GetCameraByDeviceUserID(m_grabber, "left", &found), FGSTATUS_OK);
    EXPECT_EQ(found, 0x10200u);
    EXPECT_EQ(VNFG_GetCameraByDeviceUserID(m_grabber, "right", &found), FGSTATUS_CAMERA_NOT_CONNECTED);
    EXPECT_EQ(found, 0xFFFFFFFFu);
    EXPECT_EQ(VNFG_GetCameraByDeviceUserID(m_grabber, nullptr, &found), FGSTATUS_INVALID_VALUE);
    long index = 0;
    EXPECT_EQ(VNFG_GetCameraIndex(m_grabber, "", &index), FGSTATUS_OK) << "camera 0 has an empty user id";
    EXPECT_EQ(index, 0);
    // Now both cameras have a user id and the slots without a camera are what is left with an
    // empty one. The lookup has to skip them.
    Camera(0).info.deviceUserID[0] = 'x';
    EXPECT_EQ(VNFG_GetCameraIndex(m_grabber, "", &index), FGSTATUS_CAMERA_NOT_CONNECTED)
        << "an empty slot is no camera";
    // The largest value of a 64-bit long marks a failed lookup; 0 could not, being a valid index.
    EXPECT_EQ(index, 0x7FFFFFFFFFFFFFFF);

    uint32_t status = 99;
    EXPECT_EQ(VNFG_GetPortStatus(m_grabber, 0, &status), FGSTATUS_OK);
    EXPECT_EQ(status, 1u) << "synchronised, no camera";
    // The index is signed in this call, so a negative one has to be refused as well.
    EXPECT_EQ(VNFG_GetPortStatus(m_grabber, -1, &status), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(VNFG_GetPortStatus(m_grabber, 0, nullptr), FGSTATUS_INVALID_VALUE);
}

bool Refused(FGSTATUS status) { return status == FGSTATUS_INVALID_VALUE; }

// Every typed feature call, on a grabber handle, a camera handle and a
// grabber handle on behalf of a camera, refuses a null feature name with
// FGSTATUS_INVALID_VALUE (the value getters with their failure value) and
// changes nothing.
TEST_F(DemoCameras, TypedCallsRefuseANullFeatureName) {
    ASSERT_EQ(VNFG_CameraOpen2(m_cameras[0], kDemoXml.c_str()), FGSTATUS_OK);
    // Read before the refused calls and compared at the end, to show that none of the setters
    // reached the camera.
    const int64_t width = VNFG_GetCameraValueInt(m_cameras[0], "Width");
    ASSERT_EQ(width, 1280);
    using Call = std::function<bool(uint32_t)>;  // true: refused as it should be
    // Targets for the calls that return through pointers. They are valid, so the name is the one
    // argument that can cause the refusal.
    int64_t i64 = 0, i64b = 0;
    double f = 0, fb = 0;
    char* text = nullptr;
    char buffer[64] = {};
    uint32_t size = sizeof buffer;
    NodeDescriptor descriptor{};
    // Each row pairs the grabber form of a call with its camera form. Getters that return the
    // value itself have no status and are judged by their failure value: INT64_MAX, false,
    // infinity or the unknown type.
    const struct {
        const char* name;
        Call grabber;
        Call camera;
    } calls[] = {
        {"GetValue", [&](uint32_t h) { return Refused(VNFG_GetGrabberValue(h, nullptr, &i64)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValue(h, nullptr, &i64)); }},
        {"GetValueInt", [](uint32_t h) { return VNFG_GetGrabberValueInt(h, nullptr) == INT64_MAX; },
         [](uint32_t h) { return VNFG_GetCameraValueInt(h, nullptr) == INT64_MAX; }},
        {"GetValueEnum", [](uint32_t h) { return VNFG_GetGrabberValueEnum(h, nullptr) == INT64_MAX; },
         [](uint32_t h) { return VNFG_GetCameraValueEnum(h, nullptr) == INT64_MAX; }},
        {"GetValueBool", [](uint32_t h) { return !VNFG_GetGrabberValueBool(h, nullptr); },
         [](uint32_t h) { return !VNFG_GetCameraValueBool(h, nullptr); }},
        {"GetValueFloat", [](uint32_t h) { return std::isinf(VNFG_GetGrabberValueFloat(h, nullptr)); },
         [](uint32_t h) { return std::isinf(VNFG_GetCameraValueFloat(h, nullptr)); }},
        {"GetValueIntMaxMin", [&](uint32_t h) { return Refused(VNFG_GetGrabberValueIntMaxMin(h, nullptr, &i64, &i64b)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValueIntMaxMin(h, nullptr, &i64, &i64b)); }},
        {"GetValueFloatMaxMin", [&](uint32_t h) { return Refused(VNFG_GetGrabberValueFloatMaxMin(h, nullptr, &f, &fb)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValueFloatMaxMin(h, nullptr, &f, &fb)); }},
        {"GetValueType", [](uint32_t h) { return VNFG_GetGrabberValueType(h, nullptr) == PROPERTY_TYPE_UNKNOWN; },
         [](uint32_t h) { return VNFG_GetCameraValueType(h, nullptr) == PROPERTY_TYPE_UNKNOWN; }},
        {"GetValueString", [&](uint32_t h) { return Refused(VNFG_GetGrabberValueString(h, nullptr, &text)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValueString(h, nullptr, &text)); }},
        {"GetValueStringCopy",
         [&](uint32_t h) { return Refused(VNFG_GetGrabberValueStringCopy(h, nullptr, buffer, &size)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValueStringCopy(h, nullptr, buffer, &size)); }},
        {"SetValue", [&](uint32_t h) { return Refused(VNFG_SetGrabberValue(h, nullptr, &i64)); },
         [&](uint32_t h) { return Refused(VNFG_SetCameraValue(h, nullptr, &i64)); }},
        {"SetValueInt", [](uint32_t h) { return Refused(VNFG_SetGrabberValueInt(h, nullptr, 1)); },
         [](uint32_t h) { return Refused(VNFG_SetCameraValueInt(h, nullptr, 1)); }},
        {"SetValueEnum", [](uint32_t h) { return Refused(VNFG_SetGrabberValueEnum(h, nullptr, 1)); },
         [](uint32_t h) { return Refused(VNFG_SetCameraValueEnum(h, nullptr, 1)); }},
        {"SetValueBool", [](uint32_t h) { return Refused(VNFG_SetGrabberValueBool(h, nullptr, true)); },
         [](uint32_t h) { return Refused(VNFG_SetCameraValueBool(h, nullptr, true)); }},
        {"SetValueFloat", [](uint32_t h) { return Refused(VNFG_SetGrabberValueFloat(h, nullptr, 1.0)); },
         [](uint32_t h) { return Refused(VNFG_SetCameraValueFloat(h, nullptr, 1.0)); }},
        {"SetValueString", [](uint32_t h) { return Refused(VNFG_SetGrabberValueString(h, nullptr, "x")); },
         [](uint32_t h) { return Refused(VNFG_SetCameraValueString(h, nullptr, "x")); }},
        {"ExecuteCommand", [](uint32_t h) { return Refused(VNFG_GrabberExecuteCommand(h, nullptr)); },
         [](uint32_t h) { return Refused(VNFG_CameraExecuteCommand(h, nullptr)); }},
        {"GetValueDescriptor", [&](uint32_t h) { return Refused(VNFG_GetGrabberValueDescriptor(h, nullptr, &descriptor)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValueDescriptor(h, nullptr, &descriptor)); }},
        {"GetValueRegister", [&](uint32_t h) { return Refused(VNFG_GetGrabberValueRegister(h, nullptr, buffer, &size)); },
         [&](uint32_t h) { return Refused(VNFG_GetCameraValueRegister(h, nullptr, buffer, &size)); }},
        {"SetValueEnum_ByValueName",
         [](uint32_t h) { return Refused(VNFG_SetGrabberValueEnum_ByValueName(h, nullptr, "Mono8")); },
         [](uint32_t h) { return Refused(VNFG_SetCameraValueEnum_ByValueName(h, nullptr, "Mono8")); }},
    };
    for (const auto& call : calls) {
        EXPECT_TRUE(call.grabber(m_grabber)) << "grabber " << call.name;
        // The grabber form also accepts a camera's handle, which takes another way through the
        // library and needs its own check.
        EXPECT_TRUE(call.grabber(m_cameras[0])) << "grabber on behalf of a camera " << call.name;
        EXPECT_TRUE(call.camera(m_cameras[0])) << "camera " << call.name;
    }
    // The string getters return a pointer; still being null shows that neither form stored one.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(VNFG_GetCameraValueInt(m_cameras[0], "Width"), width);
}

// The URL copy needs the buffer's size: without one nothing is copied.
TEST_F(DemoCameras, XmlUrlNeedsTheBuffersSize) {
    ASSERT_EQ(VNFG_CameraOpen2(m_cameras[0], kDemoXml.c_str()), FGSTATUS_OK);
    for (const uint32_t handle : {static_cast<uint32_t>(m_grabber), static_cast<uint32_t>(m_cameras[0])}) {
        // The dots are no terminated text, so the test compares the first character instead of
        // treating the array as a string.
        char url[4] = {'.', '.', '.', '.'};
        EXPECT_EQ(VNFG_GetXmlUrl(handle, url, nullptr), FGSTATUS_INVALID_VALUE) << std::hex << handle;
        EXPECT_EQ(url[0], '.') << std::hex << handle;
        EXPECT_EQ(VNFG_GetXmlUrl(handle, nullptr, nullptr), FGSTATUS_INVALID_VALUE) << std::hex << handle;
        uint64_t size = 0;
        // A null buffer together with a size asks for the length, and that length is then used to
        // allocate the buffer for the second call.
        ASSERT_EQ(VNFG_GetXmlUrl(handle, nullptr, &size), FGSTATUS_OK) << std::hex << handle;
        std::string whole(size, '\0');
        EXPECT_EQ(VNFG_GetXmlUrl(handle, &whole[0], &size), FGSTATUS_OK) << std::hex << handle;
        // The reported size includes the terminator, hence the 1 added to the length of the text.
        EXPECT_EQ(std::strlen(whole.c_str()) + 1, size) << std::hex << handle;
    }
}

// Does nothing, as no stream is started here; the tests need a function whose address can be
// registered.
void OnFrame(void*, STREAM_HANDLE) {}

TEST_F(DemoCameras, CallbacksAndEventsNeedAnOpenCamera) {
    const CAMHANDLE camera = m_cameras[0];
    int context = 0;
    // Both calls are tried before the open and again after it, so the difference in their results
    // comes from the open alone.
    EXPECT_EQ(VNFG_CameraCallbackRegister(camera, OnFrame, &context), FGSTATUS_CAMERA_NOT_OPENED);
    EXPECT_EQ(VNFG_CameraSendEventMessage(camera, 1, "x", 1), FGSTATUS_CAMERA_NOT_OPENED);
    ASSERT_EQ(VNFG_CameraOpen2(camera, kDemoXml.c_str()), FGSTATUS_OK);
    EXPECT_EQ(VNFG_CameraCallbackRegister(camera, OnFrame, &context), FGSTATUS_OK);
    EXPECT_EQ(Camera(0).GetCameraCallback().context, &context);
    EXPECT_EQ(VNFG_CameraCallbackUnregister(camera, nullptr), FGSTATUS_OK) << "any function removes it";
    // Registering stores one function with its context in the camera's record, and removing it
    // leaves the function null.
    EXPECT_EQ(Camera(0).GetCameraCallback().function, nullptr);
    EXPECT_EQ(VNFG_CameraCallbackUnregister(0x10900, nullptr), FGSTATUS_OK);
    // On an open camera the call gets past the check for an open camera and reports that a demo
    // camera has no such feature.
    EXPECT_EQ(VNFG_CameraSendEventMessage(camera, 1, "x", 1), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    // Set by hand, since a demo camera has no cable to pull. The camera stays open meanwhile, so
    // the status below is about the connection and not about the open.
    Camera(0).connectionLost = 1;
    EXPECT_EQ(VNFG_CameraDebug(camera, nullptr), FGSTATUS_CAMERA_NOT_CONNECTED);
    // With the flag cleared the same call succeeds, and the tear-down meets a camera that counts
    // as connected.
    Camera(0).connectionLost = 0;
    EXPECT_EQ(VNFG_CameraDebug(camera, nullptr), FGSTATUS_OK);
}

}  // namespace
}  // namespace DemoCameras_test
