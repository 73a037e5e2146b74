// The Camera Link serial calls end to end on the CoaXPress grabber: a
// simulated camera whose description announces serial ports echoes what is
// written to its transmit buffer as a camera event, which reaches the port's
// receive buffer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "CxpGrabberTestSupport.h"
#include "VNFGLibSerial.h"
#include "VNTestWait.h"
#include "cameras/SerialPortTracking.h"
#include "peThreadMessages.h"
#include "serial/SerialDeviceBridge.h"

namespace CxpSerialPorts_test {
namespace {

using namespace CxpGrabberTest;

// The description below repeats this address as a literal, as it does the transmit buffer's
// address and length; a change here must be made there too.
constexpr uint64_t kSelectorRegister = 0x6100;
constexpr uint64_t kEventIdRegister = 0x6104;
constexpr uint64_t kTransmitBuffer = 0x8000;
constexpr uint32_t kTransmitLength = 256;
// Used twice for each serial camera: as the content of the event id register and as the id of the
// echo's events. The two must agree for an echo to find its port.
constexpr uint16_t kEventId = 0x123;

// The simulated cameras' description with a serial-port selector of
// `entries` (name and value), whose event id is read at `eventIdAddress`.
std::string SerialCameraXml(const std::string& entries, uint64_t eventIdAddress) {
    // Works on a copy of the shared description, so the other tests of these simulated cameras
    // keep one without serial ports.
    std::string xml = kSimCameraXml;
    const std::string features = R"(<Enumeration Name="DeviceSerialPortSelector" NameSpace="Standard">)" + entries +
                                 R"(<pValue>DeviceSerialPortSelectorReg</pValue></Enumeration>
  <IntReg Name="DeviceSerialPortSelectorReg">
    <Address>0x6100</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="DeviceSerialPortEventId" NameSpace="Standard">
    <Address>)" + std::to_string(eventIdAddress) +
                                 R"(</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Register Name="DeviceSerialPortTxBuffer" NameSpace="Standard">
    <Address>0x8000</Address><Length>256</Length><AccessMode>WO</AccessMode><pPort>Device</pPort>
  </Register>
  <Port Name="Device")";
    // The inserted text ends with the very words it replaces, so the device port's element
    // survives behind the new features. If the base description lacked those words, find would
    // give npos and replace would throw.
    xml.replace(xml.find(R"(<Port Name="Device")"), std::string(R"(<Port Name="Device")").size(), features);
    return xml;
}

// One entry of the selector. The order of the calls that build the list is the order in the
// description, which the port list test relies on.
std::string Entry(const char* name, int value) {
    return std::string(R"(<EnumEntry Name=")") + name + R"("><Value>)" + std::to_string(value) + "</Value></EnumEntry>";
}

class CxpSerialPorts : public CxpGrabber {
protected:
    void SetUp() override {
        CxpGrabber::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function alone, so it has
        // to be checked here before anything else is done with the grabber.
        if (IsSkipped() || HasFatalFailure()) return;
        SetConf("SerialPort.ThreadTerminationDelay", 0);
    }
    // Opens a camera with the given description, passed through a file in the home folder. The
    // temporary stream closes the file before the library reads it, and a second call with the
    // same name replaces the content.
    FGSTATUS OpenWith(CAMHANDLE handle, const std::string& xml, const char* file) {
        const std::string path = std::string(std::getenv("HOME")) + "/" + file;
        std::ofstream(path) << xml;
        return VNFG_CameraOpen2(handle, path.c_str());
    }
    // One serial camera on links 0-1 with the one port "CameraLink" and its
    // echo; `plain`, when given, on links 2-3 without serial ports.
    CAMHANDLE OpenSerialCamera(const std::shared_ptr<SimCxpCamera>& plain = nullptr) {
        // The event id and the echo are in place before the camera is plugged in, so the scan and
        // the open already meet a complete serial camera.
        serial = TwoLinkCamera("Serial Camera");
        serial->SetRegister(kEventIdRegister, kEventId);
        serial->SetSerialEcho(kTransmitBuffer, kTransmitLength, kEventId);
        Plug(0, serial);
        if (plain) Plug(2, plain);
        CAMHANDLE handles[16];
        // Goes in as the capacity of the array and comes back as the number of cameras found.
        int count = 16;
        EXPECT_EQ(VNFG_CameraScan(kGrabber, handles, &count), FGSTATUS_OK);
        EXPECT_EQ(count, plain ? 2 : 1);
        // The serial camera is on the lower links and is taken as the first handle; the plain one,
        // if plugged, is the second.
        EXPECT_EQ(OpenWith(handles[0], SerialCameraXml(Entry("CameraLink", 0), kEventIdRegister), "Serial.xml"),
                  FGSTATUS_OK);
        if (plain) {
            EXPECT_EQ(OpenCamera(handles[1]), FGSTATUS_OK) << "a camera without serial ports opens";
        }
        return handles[0];
    }
    // The call takes the size by pointer and the text as non-const, hence the local copy and the
    // cast. The last argument is the time limit in milliseconds.
    int Write(void* port, const std::string& text) {
        unsigned size = static_cast<unsigned>(text.size());
        return clSerialWrite(port, const_cast<char*>(text.data()), &size, 100);
    }

    // Kept beyond the open so that a test can look into the simulated camera's registers.
    std::shared_ptr<SimCxpCamera> serial;
};

// What the port's callback saw: the passes, on which thread.
struct CallbackProbe {
    // Both fields are atomic because the port's thread writes them while the test's thread polls
    // them.
    std::atomic<int> passes{0};
    std::atomic<uint32_t> thread{0};
    static void OnEvent(void* context, _VNSP_EVENT* event) {
        auto* self = static_cast<CallbackProbe*>(context);
        if (event->event != VNSP_EVENT_DATA_AVAILABLE) return;
        // The thread is stored before the pass is counted, so a test that sees a pass also sees
        // the thread that made it.
        self->thread = neosmart::peGetCurrentThreadId();
        ++self->passes;
    }
};

TEST_F(CxpSerialPorts, BytesWrittenToTheCameraComeBackThroughItsPort) {
    const CAMHANDLE camera = OpenSerialCamera(TwoLinkCamera("Plain Camera"));
    unsigned count = 0;
    ASSERT_EQ(clGetNumSerialPorts(&count), CL_ERR_NO_ERR);
    EXPECT_EQ(count, 1u) << "the plain camera offers none";
    const auto entry = Record().cameras[0].serialPorts.Entry(0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Serial Camera: CameraLink");
    EXPECT_EQ(entry->eventId, kEventId);

    void* port = nullptr;
    ASSERT_EQ(clSerialInit(0, &port), CL_ERR_NO_ERR);
    void* again = nullptr;
    EXPECT_EQ(VN_clSerialInit(0, &again), CL_ERR_NO_ERR);
    EXPECT_EQ(again, port) << "an open port is handed out again";
    CallbackProbe probe;
    // The library keeps the probe's address, which is on this function's stack; it is unregistered
    // below before the larger writes.
    ASSERT_EQ(clCallbackRegister(port, CallbackProbe::OnEvent, &probe), CL_ERR_NO_ERR);

    ASSERT_EQ(Write(port, "Hello\r"), CL_ERR_NO_ERR);
    // The bytes 48 65 6C 6C are "Hell", read as one big-endian word. They start 12 bytes into the
    // buffer, behind the header.
    EXPECT_EQ(serial->Register(kTransmitBuffer + 12), 0x48656C6Cu) << "the data follow the chunk header";
    unsigned available = 0;
    // The echo comes back as an event on another thread, so the six bytes of the text have to be
    // waited for.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return clGetNumBytesAvail(port, &available) == 0 && available == 6; }));
    // A separate wait: the bytes can be countable a moment before the callback has run.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return probe.passes > 0; }));
    EXPECT_NE(probe.thread.load(), neosmart::peGetCurrentThreadId()) << "callbacks run on the port's thread";
    EXPECT_EQ(clCallbackUnregister(port, CallbackProbe::OnEvent), CL_ERR_NO_ERR);
    char answer[16] = {};
    unsigned size = 6;
    ASSERT_EQ(clSerialRead(port, answer, &size, 1000), CL_ERR_NO_ERR);
    EXPECT_EQ(std::string(answer, size), "Hello\r");

    // A write of several chunks, each longer than one write command, comes
    // back whole and in order.
    std::string text(600, ' ');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
    ASSERT_EQ(Write(port, text), CL_ERR_NO_ERR);
    std::string echoed(text.size(), '\0');
    size = static_cast<unsigned>(echoed.size());
    // Asks for the whole text in one read, which therefore has to gather the echoes of all chunks
    // within its ten seconds.
    ASSERT_EQ(clSerialRead(port, &echoed[0], &size, 10000), CL_ERR_NO_ERR);
    EXPECT_EQ(echoed, text);

    // All or nothing: 10 buffered, 12 asked.
    ASSERT_EQ(Write(port, "0123456789"), CL_ERR_NO_ERR);
    ASSERT_TRUE(VNTest::WaitUntil([&] { return clGetNumBytesAvail(port, &available) == 0 && available == 10; }));
    size = 12;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(clSerialRead(port, answer, &size, 50), CL_ERR_TIMEOUT);
    // Just the lower bound is checked, since a busy machine may return later than the limit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    size = 10;
    // A limit of 0 is enough here because the bytes are already buffered.
    EXPECT_EQ(clSerialRead(port, answer, &size, 0), CL_ERR_NO_ERR) << "the 10 bytes stayed";
    EXPECT_EQ(std::string(answer, size), "0123456789");

    ASSERT_EQ(Write(port, "xy"), CL_ERR_NO_ERR);
    // Without this wait the echo could arrive after the flush, and the count below would not be 0.
    ASSERT_TRUE(VNTest::WaitUntil([&] { return clGetNumBytesAvail(port, &available) == 0 && available == 2; }));
    EXPECT_EQ(clFlushPort(port), CL_ERR_NO_ERR);
    EXPECT_EQ(clGetNumBytesAvail(port, &available), CL_ERR_NO_ERR);
    EXPECT_EQ(available, 0u);

    void* other = nullptr;
    // The count is still 1 here, so it is the index just past the single port.
    EXPECT_EQ(clSerialInit(count, &other), CL_ERR_INVALID_INDEX);
    EXPECT_EQ(clSerialComPortInitEx(camera, 0, &count, "COM1", &other), CL_ERR_FUNCTION_NOT_FOUND);
    EXPECT_EQ(SerDev_DataToDevice(camera, 1, "x", 1), FGSTATUS_INVALID_VALUE) << "past the camera's list";

    // The grabber's bridge to a system COM port.
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "CameraSelector", 0, true), FGSTATUS_OK);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "DeviceSerialPortSelector", 1, true), FGSTATUS_OK);
    // The selector accepts 1, but the camera has a single port, so enabling finds none. With
    // selector 0 the port exists and the answer changes to a feature that is not implemented.
    EXPECT_EQ(SetGrabberValueBool(kGrabber, "DeviceSerialPortComEnable", true, true), FGSTATUS_INVALID_VALUE);
    ASSERT_EQ(SetGrabberValueInt(kGrabber, "DeviceSerialPortSelector", 0, true), FGSTATUS_OK);
    EXPECT_EQ(SetGrabberValueBool(kGrabber, "DeviceSerialPortComEnable", true, true), FGSTATUS_FEATURE_NOT_IMPLEMENTED);

    clSerialClose(port);
    EXPECT_EQ(clGetNumBytesAvail(port, &available), CL_ERR_INVALID_REFERENCE);
    ASSERT_EQ(clSerialInit(0, &port), CL_ERR_NO_ERR) << "a closed port opens again";
    // The camera closes with the port still open, so the open that follows also covers a port that
    // was in use.
    ASSERT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
    ASSERT_EQ(OpenWith(camera, SerialCameraXml(Entry("CameraLink", 0), kEventIdRegister), "Serial.xml"), FGSTATUS_OK);
    // The list must be replaced or kept as it is; entries added by the second open would make it
    // 2.
    EXPECT_EQ(Record().cameras[0].serialPorts.Size(), 1u) << "a second open keeps the list";
}

TEST_F(CxpSerialPorts, ClosingTheCameraEndsAWaitingRead) {
    const CAMHANDLE camera = OpenSerialCamera();
    void* port = nullptr;
    ASSERT_EQ(clSerialInit(0, &port), CL_ERR_NO_ERR);
    std::promise<void> waiting;
    auto read = std::async(std::launch::async, [&] {
        char buffer[4];
        unsigned size = sizeof buffer;
        // Signals just before the read, which shows that the thread is running but not that it
        // already waits inside the call. This gap is why two results are accepted below.
        waiting.set_value();
        // Nothing is written to the camera, so the read cannot be satisfied. If the close did not
        // end it, it would return a timeout after ten seconds and fail the check.
        return clSerialRead(port, buffer, &size, 10000);
    });
    waiting.get_future().wait();
    ASSERT_EQ(VNFG_CameraClose(camera), FGSTATUS_OK);
    // The port is released under the read (or gone before it began).
    const int result = read.get();
    EXPECT_TRUE(result == CL_ERR_INVALID_OPERATION || result == CL_ERR_INVALID_REFERENCE) << result;
    // Starts at a value that is no valid answer here, so the 0 below must have been written by the
    // call.
    unsigned count = 99;
    EXPECT_EQ(clGetNumSerialPorts(&count), CL_ERR_NO_ERR);
    EXPECT_EQ(count, 0u);
}

// Ports in the order the serial calls expect; event ids that cannot be read
// get the stand-in ids.
TEST_F(CxpSerialPorts, PortListOrderAndUnreadableEventIds) {
    auto camera = TwoLinkCamera("Ordered");
    Plug(4, camera);
    const CAMHANDLE handle = ScanOne();
    const std::string entries = Entry("Port1", 0) + Entry("CameraLink", 1) + Entry("Port2", 2);
    // The id's address is 0x20000 instead of the event id register, which makes the read of every
    // entry's id fail.
    ASSERT_EQ(OpenWith(handle, SerialCameraXml(entries, 0x20000), "Ordered.xml"), FGSTATUS_OK);
    const CameraSerialPorts& ports = Record().cameras[0].serialPorts;
    ASSERT_EQ(ports.Size(), 3u);
    // "CameraLink" comes first although it is the second entry of the description; the other two
    // follow in their order there. Their ids count up from 0x8CE0, while the first port has an id
    // of its own.
    const struct {
        const char* name;
        uint32_t extraPort;
        uint16_t eventId;
    } expected[] = {
        {"Ordered: CameraLink", 0, 0x8001},
        {"Ordered: Port1", 1, 0x8CE0},
        {"Ordered: Port2", 1, 0x8CE1},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto entry = ports.Entry(i);
        EXPECT_EQ(entry->name, expected[i].name);
        EXPECT_EQ(entry->extraPort, expected[i].extraPort) << i;
        EXPECT_EQ(entry->eventId, expected[i].eventId) << i;
    }
    // The register starts at 0, so a selector left on the last entry would read 2 here.
    EXPECT_EQ(camera->Register(kSelectorRegister), 0u) << "the selector is left as it was";
    unsigned count = 0;
    // This form counts the ports of one camera, while clGetNumSerialPorts in the other tests is
    // asked without a handle.
    EXPECT_EQ(clGetNumSerialPortsEx(handle, &count), CL_ERR_NO_ERR);
    EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace CxpSerialPorts_test
