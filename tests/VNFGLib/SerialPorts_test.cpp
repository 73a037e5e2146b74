// The Camera Link serial calls without a camera: error texts, manufacturer
// information and argument checks; the serial port's receive buffer, reads
// and data-available events; the registry's entries and references, also
// under concurrent opens, closes, refreshes and pushes.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../VNHWLib/ControllerTestSupport.h"
#include "FGLibTestSupport.h"
#include "VNFGLibSerial.h"
#include "VNTestWait.h"
#include "serial/SerialDeviceBridge.h"
#include "serial/VnSerialComPort.h"
#include "serial/VnSerialPort.h"
#include "serial/VnSerialPortHandler.h"

namespace SerialPorts_test {
namespace {

using namespace FGLibTest;

// Handles of cameras that no grabber has: connects are never acknowledged.
constexpr uint32_t kNoCamera = 0x70100;

// The port tests use this fixture under the name SerialPort. Their cameras never acknowledge a
// connect, so Init can end only by its timeout, and the short timeout keeps these tests quick.
class SerialSettings : public ::testing::Test {
protected:
    void SetUp() override {
        SetSetting<uint32_t>(VNSettings::FT_CONF, "SerialPort.ConnectTimeout", 1);
        SetSetting<uint32_t>(VNSettings::FT_CONF, "SerialPort.ThreadTerminationDelay", 0);
    }
};

// Both names of every call give the same results.
struct ClCalls {
    const char* name;
    int (*errorText)(int, char*, unsigned*);
    int (*manufacturerInfo)(char*, unsigned*, unsigned*);
    int (*read)(void*, char*, unsigned*, unsigned);
    int (*comPortInitEx)(unsigned, unsigned, unsigned*, const char*, void**);
    int (*baudRates)(void*, unsigned*);
};
// The functions stand in the order of the members of ClCalls. The name in front goes to
// SCOPED_TRACE, so a failure tells which set of calls it came from.
const ClCalls kBothNames[] = {
    {"cl", clGetErrorText, clGetManufacturerInfo, clSerialRead, clSerialComPortInitEx, clGetSupportedBaudRates},
    {"VN_cl", VN_clGetErrorText, VN_clGetManufacturerInfo, VN_clSerialRead, VN_clSerialComPortInitEx,
     VN_clGetSupportedBaudRates},
};

TEST(ClSerialCalls, ErrorTextsManufacturerAndArgumentChecks) {
    for (const ClCalls& calls : kBothNames) {
        SCOPED_TRACE(calls.name);
        char text[128];
        unsigned size = 10;
        // The size is read as the room in the buffer and written back as the room needed. Ten
        // bytes are too few for the 56 characters and the terminator, so it becomes 57, and the
        // second call succeeds with exactly that size.
        EXPECT_EQ(calls.errorText(CL_ERR_TIMEOUT, text, &size), CL_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(size, 57u);
        EXPECT_EQ(calls.errorText(CL_ERR_TIMEOUT, text, &size), CL_ERR_NO_ERR);
        EXPECT_STREQ(text, "Operation not completed within specified timeout period.");
        // Set again before each text because the previous call may have changed it.
        size = sizeof text;
        EXPECT_EQ(calls.errorText(CL_ERR_FUNCTION_NOT_FOUND, text, &size), CL_ERR_NO_ERR);
        // The apostrophe is the single byte 0x92, as in Windows-1252, so the text isn't valid
        // UTF-8. The hexadecimal escape ends before the "s" because that is not a hexadecimal
        // digit.
        EXPECT_STREQ(text, "Function does not exist in the manufacturer\x92s library.");
        size = sizeof text;
        EXPECT_EQ(calls.errorText(CL_ERR_INVALID_OPERATION, text, &size), CL_ERR_NO_ERR);
        EXPECT_STREQ(text, "Operation is invalid for specified serial reference");
        EXPECT_EQ(calls.errorText(-4, text, &size), CL_ERR_ERROR_NOT_FOUND);
        // A missing text buffer is answered like one that is too small. A missing size pointer is
        // an invalid pointer instead, as the next test shows.
        EXPECT_EQ(calls.errorText(CL_ERR_TIMEOUT, nullptr, &size), CL_ERR_BUFFER_TOO_SMALL);

        char name[32] = {};
        // The name has exactly 16 characters, so a buffer of 16 lacks room for the terminator and
        // the call asks for 17. The version is filled in even though the name didn't fit.
        unsigned nameSize = 16;
        unsigned version = 0;
        EXPECT_EQ(calls.manufacturerInfo(name, &nameSize, &version), CL_ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(nameSize, 17u);
        EXPECT_EQ(version, 3u);
        EXPECT_EQ(calls.manufacturerInfo(name, &nameSize, &version), CL_ERR_NO_ERR);
        EXPECT_STREQ(name, "VORN Instruments");

        void* reference = nullptr;
        unsigned number = 0;
        EXPECT_EQ(calls.comPortInitEx(kNoCamera, 0, &number, "COM1", &reference), CL_ERR_FUNCTION_NOT_FOUND);
        unsigned rates = 0;
        // This call accepts a null reference and still reports the rates, unlike clSerialWrite,
        // which refuses one.
        EXPECT_EQ(calls.baudRates(nullptr, &rates), CL_ERR_NO_ERR);
        EXPECT_EQ(rates, 0xFFu);
    }
}

// Each of the five calls logs one line that names the bad argument and one exit line with the
// error code. The checks count the first kind by name and the second kind as a total of 5.
TEST(ClSerialCalls, NullPointersAreRefusedWithTwoErrorLines) {
    ControllerTest::LogRecords log("VNFGLib");
    unsigned size = 0;
    char byte = 0;
    int dummy = 0;
    // Both pointers are null here, but the log line names the size pointer.
    EXPECT_EQ(clGetErrorText(0, nullptr, nullptr), CL_ERR_INVALID_PTR);
    EXPECT_EQ(clGetManufacturerInfo(nullptr, &size, nullptr), CL_ERR_INVALID_PTR);
    // The reference isn't a port either. Getting the pointer error shows that the arguments are
    // checked before the reference is looked up.
    EXPECT_EQ(VN_clSerialRead(&dummy, &byte, nullptr, 0), CL_ERR_INVALID_PTR);
    EXPECT_EQ(clSerialWrite(nullptr, &byte, &size, 0), CL_ERR_INVALID_PTR);
    EXPECT_EQ(clGetNumSerialPorts(nullptr), CL_ERR_INVALID_PTR);
    for (const char* argument : {"pErrorTextSize", "version", "numBytes", "serialRef", "numSerialPorts"})
        EXPECT_EQ(log.Count(std::string("'") + argument + "' is invalid pointer", Poco::Message::PRIO_ERROR), 1)
            << argument;
    EXPECT_EQ(log.Count("Exit, Returning error (-10011) (0xFFFFD8E5)", Poco::Message::PRIO_ERROR), 5);
}

TEST(ClSerialCalls, UnknownReferencesAndIndices) {
    // The address of a plain int stands for a reference that nobody handed out. The calls have to
    // look it up among the known ports and refuse it; using it as a port would read memory that
    // isn't one.
    int notAPort = 0;
    unsigned size = 1;
    char byte = 'x';
    EXPECT_EQ(clSerialRead(&notAPort, &byte, &size, 0), CL_ERR_INVALID_REFERENCE);
    EXPECT_EQ(clSerialWrite(&notAPort, &byte, &size, 0), CL_ERR_INVALID_REFERENCE);
    EXPECT_EQ(clGetNumBytesAvail(&notAPort, &size), CL_ERR_INVALID_REFERENCE);
    EXPECT_EQ(clFlushPort(&notAPort), CL_ERR_INVALID_REFERENCE);
    EXPECT_EQ(clCallbackRegister(&notAPort, nullptr, nullptr), CL_ERR_INVALID_REFERENCE);
    // Returns no status, so the test can only show that closing an unknown reference comes back
    // without harm.
    clSerialClose(&notAPort);
    void* reference = nullptr;
    EXPECT_EQ(clSerialInitEx(kNoCamera, 0, &reference), CL_ERR_INVALID_INDEX);
    EXPECT_EQ(clSerialInit(1000, &reference), CL_ERR_INVALID_INDEX);
}

// A callback that counts its passes, remembers its context and takes one
// byte per pass.
struct EventCounter {
    // The members are atomic because the callback runs on the port's event thread while the test
    // reads them.
    std::atomic<int> passes{0};
    std::atomic<void*> context{nullptr};
    std::atomic<uint32_t> code{0};
    static void OneBytePerPass(void* context, _VNSP_EVENT* event) {
        auto* self = static_cast<EventCounter*>(context);
        self->context = context;
        self->code = event->event;
        char byte = 0;
        unsigned size = 1;
        // The reference in the event is the port itself. Taking just one byte leaves the rest
        // unread, and that is what makes the event repeat.
        static_cast<VnSerialPort*>(event->serialRef)->read(&byte, &size, 0);
        // Counted last, so a test that sees the expected number of passes also sees the context
        // and code that were stored before it.
        ++self->passes;
    }
};

using SerialPort = SerialSettings;

// A port whose event thread runs, though its camera never acknowledged.
std::shared_ptr<VnSerialPort> RunningPort() {
    auto port = std::make_shared<VnSerialPort>(kNoCamera, 0);
    EXPECT_EQ(port->Init(), kSerialFailure) << "no camera acknowledges";
    return port;
}

TEST_F(SerialPort, ReadsTakeWhatIsBufferedAndNeverWait) {
    auto port = std::make_shared<VnSerialPort>(kNoCamera, 0);
    // The receive buffer works without Init, so this test needs no event thread that could take
    // bytes away.
    port->pushData("0123456789", 10);
    char buffer[100];
    unsigned size = 4;
    // On entry the size is the room in the buffer, on return the number of bytes delivered. Four
    // of the ten go out here. The next read asks for 100 and gets the remaining 6 at once, despite
    // its timeout of 1000.
    EXPECT_EQ(port->read(buffer, &size, 1000), kSerialOk);
    EXPECT_EQ(std::string(buffer, size), "0123");
    size = 100;
    EXPECT_EQ(port->read(buffer, &size, 1000), kSerialOk);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buffer, size), "456789");
    port->pushData("ab", 2);
    EXPECT_EQ(port->flush(), kSerialOk);
    // Starts at 99 so that the 0 checked below has to come from the call.
    std::size_t count = 99;
    EXPECT_EQ(port->getNumBytesAvail(count), kSerialOk);
    EXPECT_EQ(count, 0u);
    port->Release();
    EXPECT_EQ(port->getNumBytesAvail(count), kSerialFailure) << "a released port takes no calls";
    EXPECT_EQ(port->pushData("c", 1), kSerialFailure);
}

TEST_F(SerialPort, OverflowKeepsTheNewestBytesAndWarnsOncePerPush) {
    ControllerTest::LogRecords log("VNFGLib");
    auto port = std::make_shared<VnSerialPort>(kNoCamera, 0);
    // The push is 40 MiB and 32 MiB stay, so 8 MiB are dropped, the 8388608 bytes named in the
    // warning. The oldest bytes go, which makes index 8 << 20 of the data the first one left to
    // read.
    std::vector<char> data(40u << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i / 4096);
    port->pushData(data.data(), data.size());
    std::size_t count = 0;
    port->getNumBytesAvail(count);
    ASSERT_EQ(count, VnSerialPort::kReceiveBufferLimit);
    char first = 0;
    unsigned size = 1;
    port->read(&first, &size, 0);
    EXPECT_EQ(first, data[8u << 20]) << "the oldest 8 MiB went";
    // The first count matches any warning about dropped data, the second the full text. Both being
    // 1 means that one large push gives one line, not one for each block dropped.
    EXPECT_EQ(log.Count("dropping data", Poco::Message::PRIO_WARNING), 1);
    EXPECT_EQ(log.Count("Camera 0x70100[Serial=0]: dropping data(8388608 bytes)", Poco::Message::PRIO_WARNING), 1);
}

TEST_F(SerialPort, DataAvailableRepeatsWhileBytesStayUnread) {
    auto port = RunningPort();
    EventCounter counter;
    // Registered twice: one entry, the second context.
    ASSERT_EQ(port->registerEventCallback(EventCounter::OneBytePerPass, nullptr), kSerialOk);
    ASSERT_EQ(port->registerEventCallback(EventCounter::OneBytePerPass, &counter), kSerialOk);
    for (const char* byte : {"a", "b", "c"}) port->pushData(byte, 1);
    // Every pass finds a byte and takes one: three passes, however the
    // pushes and the thread interleave.
    ASSERT_TRUE(VNTest::WaitUntil([&] {
        // Starts at 1 so that a failed call can't be mistaken for an empty buffer.
        std::size_t left = 1;
        port->getNumBytesAvail(left);
        // An empty buffer alone isn't enough: the callback takes the last byte before it counts
        // the pass, so for a moment the buffer is empty while the count is still 2.
        return left == 0 && counter.passes == 3;
    }));
    EXPECT_EQ(counter.context.load(), &counter);
    EXPECT_EQ(counter.code.load(), static_cast<uint32_t>(VNSP_EVENT_DATA_AVAILABLE));
    // The counter is a local declared after the port and is destroyed first. Unregistering keeps
    // the port from holding a pointer to it beyond that.
    port->unregisterEventCallback(EventCounter::OneBytePerPass);
    EXPECT_EQ(port->Release(), kSerialFailure) << "the bridge knows no such camera";
}

TEST_F(SerialPort, ClosingFromItsOwnCallbackEndsThePort) {
    // The registry opens ports only for pairs of camera and index that were added before.
    SerialPortHandler().addEntry(kNoCamera, 7);
    bool alreadyOpen = true;
    VnSerialPortHandler::Port port = SerialPortHandler().initVnSerialPort(kNoCamera, 7, alreadyOpen);
    ASSERT_TRUE(port);
    EXPECT_FALSE(alreadyOpen);
    // The result is ignored because it is a failure without a camera. The call is still needed,
    // since it starts the event thread that runs the callback.
    port->Init();
    // Static for the capture-less callback; cleared for each run of the test.
    static std::atomic<bool> closed;
    closed = false;
    port->registerEventCallback(
        [](void*, _VNSP_EVENT* event) {
            // This runs on the port's own event thread. A close that waited for that thread to
            // finish would be waiting for itself, and the test would never see the flag set.
            clSerialClose(event->serialRef);
            closed = true;
        },
        nullptr);
    port->pushData("x", 1);
    // Drops the test's own reference, so the port isn't kept alive from here while its callback
    // closes it.
    port.reset();
    ASSERT_TRUE(VNTest::WaitUntil([] { return closed.load(); }));
    EXPECT_FALSE(SerialPortHandler().isInitialized(kNoCamera, 7));
    // Closing empties the entry but doesn't remove it. The registry is shared by the process, so
    // the test takes its entry out itself.
    SerialPortHandler().eraseEntry(kNoCamera);
}

TEST(SerialPortRegistry, EntriesReferencesAndKinds) {
    // A registry of its own, apart from the one behind SerialPortHandler(), so the counts don't
    // depend on other tests.
    VnSerialPortHandler registry;
    registry.addEntry(0x20200, 1);
    registry.addEntry(0x20200, 0);
    registry.addEntry(0x10100, 0);
    // Adding the same pair again changes nothing: four calls leave three entries.
    registry.addEntry(0x10100, 0);
    EXPECT_EQ(registry.getSerialPortCount(), 3u);
    EXPECT_EQ(registry.getSerialPortCount(0x20200), 2u);
    bool alreadyOpen = true;
    // The explicit std::size_t picks the overload that takes an index across the cameras. Index 0
    // is 0x10100, although that camera was added after 0x20200.
    VnSerialPortHandler::Port first = registry.initVnSerialPort(std::size_t{0}, alreadyOpen);
    ASSERT_TRUE(first);
    EXPECT_FALSE(alreadyOpen);
    EXPECT_EQ(first->CameraHandle(), 0x10100u) << "entries in key order";
    EXPECT_EQ(registry.initVnSerialPort(0x10100, 0, alreadyOpen), first);
    EXPECT_TRUE(alreadyOpen) << "an open port is handed out again";
    EXPECT_TRUE(registry.isExist(first.get()));
    EXPECT_FALSE(registry.initVnSerialPort(0x30300, 0, alreadyOpen)) << "not registered";
    // The entry now holds a COM port, so asking for an ordinary port on the same pair gives
    // nothing instead of a port of the wrong type.
    EXPECT_TRUE(registry.initVnSerialComPort(0x20200, 0, alreadyOpen));
    EXPECT_FALSE(registry.initVnSerialPort(0x20200, 0, alreadyOpen)) << "another kind of port holds the entry";

    int stranger = 0;
    registry.remove(&stranger);
    EXPECT_EQ(registry.getSerialPortCount(), 3u);
    // Removing a port releases it and empties its entry, but the entry itself stays, so the count
    // is still 3.
    registry.remove(first.get());
    EXPECT_EQ(registry.getSerialPortCount(), 3u) << "the entry stays, empty";
    EXPECT_FALSE(registry.isInitialized(0x10100, 0));
    std::size_t count = 0;
    // The test's shared pointer keeps the object in memory, so the call can be made. It fails
    // because the port has been released.
    EXPECT_EQ(first->getNumBytesAvail(count), kSerialFailure) << "released while still referenced";
    // Erasing by camera takes both indices of 0x20200, including the one that holds the COM port:
    // 3 - 2 = 1.
    registry.eraseEntry(0x20200);
    EXPECT_EQ(registry.getSerialPortCount(), 1u);
}

// Opens, closes and list refreshes on several threads while another thread
// pushes received bytes, as the event-delivery thread does.
TEST_F(SerialPort, RegistryCallsRaceWithTheReceivePath) {
    constexpr uint32_t kCameras = 4;
    std::atomic<bool> stop{false};
    // Pushes to the four cameras in turn whether or not they are registered at that moment, so
    // data also arrives for ports that are just being opened, removed or closed.
    std::thread pusher([&] {
        while (!stop)
            for (uint32_t camera = 0; camera < kCameras; ++camera)
                SerPort_DataFromDevice(kNoCamera + camera, 0, "data", 4);
    });
    // The threads check no results as they go. The test passes if they all come to an end without
    // a crash or deadlock and the final count is right.
    std::vector<std::thread> users;
    for (uint32_t t = 0; t < 3; ++t)
        users.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The offset by thread starts them on different cameras, while the shared range of
                // four makes them meet on the same entries later.
                const uint32_t camera = kNoCamera + (round + t) % kCameras;
                SerPort_DeviceListUpdate({{camera, 0}});
                bool alreadyOpen = false;
                // The port may be empty, because another thread can close the camera between the
                // list update and this call.
                if (VnSerialPortHandler::Port port = SerialPortHandler().initVnSerialPort(camera, 0, alreadyOpen)) {
                    std::size_t count = 0;
                    port->getNumBytesAvail(count);
                    // Another thread may be using the same port. The shared pointer keeps the
                    // object alive for both, even after the registry has let it go.
                    if (round % 3 == 0) SerialPortHandler().remove(port.get());
                }
                if (round % 7 == 0) SerPort_DeviceClosed(camera);
            }
        });
    for (std::thread& user : users) user.join();
    // Set only after the users have finished, so bytes keep arriving during all of their calls.
    stop = true;
    pusher.join();
    // The rounds can leave entries behind, since a camera is closed only in every seventh one.
    // This empties the registry for later tests.
    for (uint32_t camera = 0; camera < kCameras; ++camera) SerPort_DeviceClosed(kNoCamera + camera);
    EXPECT_EQ(SerialPortHandler().getSerialPortCount(kNoCamera), 0u);
}

// Init fails, and each later call fails as well instead of waiting or reporting an empty buffer.
// Registering fails in the same way with no callback given.
TEST(SerialComPort, EveryOperationNeedingASystemPortFails) {
    auto port = std::make_shared<VnSerialComPort>(kNoCamera, 0);
    char byte = 0;
    unsigned size = 1;
    std::size_t count = 0;
    EXPECT_EQ(port->Init(), kSerialFailure);
    EXPECT_EQ(port->read(&byte, &size, 0), kSerialFailure);
    EXPECT_EQ(port->write(&byte, &size, 0), kSerialFailure);
    EXPECT_EQ(port->getNumBytesAvail(count), kSerialFailure);
    EXPECT_EQ(port->registerEventCallback(nullptr, nullptr), kSerialFailure);
}

// The process has one adapter, made by the first device-list request: a request
// for the other variant is refused, and the variant that would forward to
// another process says that this build cannot.
TEST(SerialAdapterVariants, TheFirstRequestChoosesTheAdapterAndTheOtherVariantIsRefused) {
    // Has to come first, because this request creates the adapter that the following checks look
    // at.
    EXPECT_EQ(SerIPC_SerialDeviceListRequest(), 0u);
    ASSERT_NE(SerialAdapter(), nullptr);
    EXPECT_FALSE(SerialAdapter()->isExternalControl());
    // Asks for the external variant after the internal one was chosen. The adapter isn't
    // exchanged, and a repeated request for the internal variant still succeeds.
    EXPECT_EQ(SerDev_SerialPortListRequest(true), FGSTATUS_INVALID_VALUE);
    EXPECT_EQ(SerDev_SerialPortListRequest(false), FGSTATUS_OK);

    // Built directly, so it doesn't replace the process's adapter. The arguments are well formed,
    // which leaves the variant itself as the reason for each refusal.
    SerialAdapterCommExternal external;
    EXPECT_TRUE(external.isExternalControl());
    const char byte = 0;
    EXPECT_EQ(external.SerDev_SerialDeviceList({{kNoCamera, 0}}), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    EXPECT_EQ(external.SerDev_SerialDataFromDevice(kNoCamera, 0, &byte, 1), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    EXPECT_EQ(external.SerDev_SerialDeviceClosed(kNoCamera), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
    EXPECT_EQ(external.SerDev_ConnectAck(kNoCamera, 0), FGSTATUS_FEATURE_NOT_IMPLEMENTED);
}

}  // namespace
}  // namespace SerialPorts_test
