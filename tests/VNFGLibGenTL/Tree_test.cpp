// The object tree on the demo grabber: the system and its interface list,
// an interface and its device list, a device, their information and parents.

#include <climits>

#include "GenTLFixture.h"

namespace Tree_test {
namespace {

using namespace GenTLTest;

using SystemTree = System;

// No TLUpdateInterfaceList comes before the count, so TLGetNumInterfaces has to fill the list
// itself. The explicit update further down then finds the same single interface and reports no
// change.
TEST_F(SystemTree, TheInterfaceListScansOnceByItself) {
    Producer& p = GenTL();
    uint32_t count = 0;
    ASSERT_EQ(p.TLGetNumInterfaces(tl, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 1u) << "one board, exposed although it is the demo board";
    // A null buffer asks for the size alone. The answer counts the terminator, so "FG0" needs 3 +
    // 1 = 4 bytes, and that value goes in as the capacity of id in the next call.
    size_t size = 0;
    ASSERT_EQ(p.TLGetInterfaceID(tl, 0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 4u);
    char id[4];
    ASSERT_EQ(p.TLGetInterfaceID(tl, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "FG0");
    // One byte short: the call fails but still writes the needed 4 back into size, so a caller can
    // allocate and try again.
    size = 3;
    EXPECT_EQ(p.TLGetInterfaceID(tl, 0, id, &size), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(p.TLGetInterfaceID(tl, 5, nullptr, &size), GC_ERR_INVALID_INDEX);
    // As a signed 32-bit number this index would be negative and would pass a check against the
    // upper bound alone.
    EXPECT_EQ(p.TLGetInterfaceID(tl, 0x80000000u, nullptr, &size), GC_ERR_INVALID_INDEX);

    // Set to 1 beforehand, so the 0 below shows that the call wrote the flag. The flag is
    // optional, as the next call with a null pointer shows.
    bool8_t changed = 1;
    EXPECT_EQ(p.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0) << "the same count";
    EXPECT_EQ(p.TLUpdateInterfaceList(tl, nullptr, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(p.TLUpdateInterfaceList(nullptr, nullptr, 0), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(LastError(), "TLUpdateInterfaceList - GC_ERR_INVALID_HANDLE: invalid system handle");

    // Binds interface and command, leaving the type, buffer and size arguments that InfoText
    // supplies. The device queries in the tests below are wrapped the same way.
    auto text = [&](const char* iface, INTERFACE_INFO_CMD command) {
        return InfoText(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return p.TLGetInterfaceInfo(tl, iface, command, t, b, s); });
    };
    EXPECT_EQ(text("FG0", INTERFACE_INFO_ID), "FG0");
    EXPECT_EQ(text("FG0", INTERFACE_INFO_TLTYPE), "CXP");
    EXPECT_EQ(text("FG0", INTERFACE_INFO_DISPLAYNAME), VN_DeviceDisplayName(0));
    INFO_DATATYPE type = 0;
    EXPECT_EQ(p.TLGetInterfaceInfo(tl, "FG7", INTERFACE_INFO_ID, &type, nullptr, &size), GC_ERR_INVALID_ID);
}

TEST_F(SystemTree, InterfaceOpenAndClose) {
    Producer& p = GenTL();
    IF_HANDLE iface = nullptr;
    EXPECT_EQ(p.TLOpenInterface(tl, "FG9", &iface), GC_ERR_INVALID_ID);
    ASSERT_EQ(p.TLOpenInterface(tl, "FG0", &iface), GC_ERR_SUCCESS);
    // Starts as null, so the comparison below proves that the refused second open wrote the
    // handle. A caller must therefore go by the return code, not by whether a handle came back.
    IF_HANDLE again = nullptr;
    EXPECT_EQ(p.TLOpenInterface(tl, "FG0", &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(again, iface) << "the handle is handed out all the same";
    TL_HANDLE parent = nullptr;
    EXPECT_EQ(p.IFGetParentTL(iface, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, tl);
    // Starts at 7 so that the 0 is seen to be written. Unlike the interface list, the device list
    // does not fill itself when it is counted.
    uint32_t devices = 7;
    EXPECT_EQ(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS);
    EXPECT_EQ(devices, 0u) << "until the list is updated";
    bool8_t changed = 1;
    // Updates the parent's list while the interface is open; the handle has to survive, because
    // the rest of the test goes on using it.
    ASSERT_EQ(p.TLUpdateInterfaceList(tl, &changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(p.IFGetNumDevices(iface, &devices), GC_ERR_SUCCESS) << "an unchanged list keeps the open interface";

    EXPECT_EQ(p.IFClose(iface), GC_ERR_SUCCESS);
    EXPECT_EQ(p.IFGetNumDevices(iface, &devices), GC_ERR_INVALID_HANDLE) << "closed";
    EXPECT_EQ(p.IFClose(iface), GC_ERR_INVALID_HANDLE);
    // A closed handle is refused, yet reopening yields the same value. An old copy of the handle
    // therefore becomes valid again, and comparing handles cannot tell the two openings apart.
    ASSERT_EQ(p.TLOpenInterface(tl, "FG0", &again), GC_ERR_SUCCESS) << "opens again";
    EXPECT_EQ(again, iface);
}

using InterfaceTree = Interface;

// Here the device list is already filled when the test body starts, unlike that of the freshly
// opened interface in the test above, which counts 0.
TEST_F(InterfaceTree, DeviceListIdentifiersAndInformation) {
    Producer& p = GenTL();
    uint32_t count = 0;
    ASSERT_EQ(p.IFGetNumDevices(iface, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 2u) << "the demo grabber's two cameras";
    bool8_t changed = 1;
    EXPECT_EQ(p.IFUpdateDeviceList(iface, &changed, 0), GC_ERR_SUCCESS);
    EXPECT_EQ(changed, 0);
    // "Device00" has 8 characters and a terminator, hence 9.
    size_t size = 0;
    ASSERT_EQ(p.IFGetDeviceID(iface, 0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 9u);
    char id[16];
    // size is both input and output: it goes in as the capacity of id and must be set again after
    // a size query.
    size = sizeof id;
    ASSERT_EQ(p.IFGetDeviceID(iface, 1, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Device01");
    // With two devices the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(p.IFGetDeviceID(iface, 2, nullptr, &size), GC_ERR_INVALID_INDEX);
    EXPECT_EQ(LastError(), "GC_ERR_INVALID_INDEX: invalid device index 2");

    auto text = [&](DEVICE_INFO_CMD command) {
        return InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return p.IFGetDeviceInfo(iface, "Device00", command, t, b, s);
        });
    };
    auto number = [&](DEVICE_INFO_CMD command) {
        return InfoNumber([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return p.IFGetDeviceInfo(iface, "Device00", command, t, b, s);
        });
    };
    // The expected texts are taken from the grabber library instead of being written out, so the
    // test checks that the values are passed through and not what the demo camera is called.
    VNFGCAMERA_INFO2 info{};
    ASSERT_EQ(VNFG_CameraInfo2(kDemoCamera, &info), FGSTATUS_OK);
    EXPECT_EQ(text(DEVICE_INFO_ID), "Device00");
    EXPECT_EQ(text(DEVICE_INFO_VENDOR), info.deviceVendorName);
    EXPECT_EQ(text(DEVICE_INFO_MODEL), info.deviceModelName);
    EXPECT_EQ(text(DEVICE_INFO_SERIAL_NUMBER), info.deviceID);
    EXPECT_EQ(text(DEVICE_INFO_TLTYPE), "CXP");
    EXPECT_EQ(number(DEVICE_INFO_ACCESS_STATUS), uint64_t{DEVICE_ACCESS_STATUS_READWRITE});
    EXPECT_EQ(number(DEVICE_INFO_TIMESTAMP_FREQUENCY), 1000000000u) << "timestamps are nanoseconds";
    INFO_DATATYPE type = 0;
    EXPECT_EQ(p.IFGetDeviceInfo(iface, "Device09", DEVICE_INFO_ID, &type, nullptr, &size), GC_ERR_INVALID_ID);

    // An open with an unknown identifier fails first; it must not stand in the way of the valid
    // open that follows.
    DEV_HANDLE device = nullptr;
    EXPECT_EQ(p.IFOpenDevice(iface, "Device07", DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_INVALID_ID);
    EXPECT_EQ(LastError(), "IFOpenDevice - GC_ERR_INVALID_ID: Invalid device Id Device07");
    ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &device), GC_ERR_SUCCESS);
    // The status is asked through the interface, by identifier, and follows the device: READWRITE
    // before the open, OPEN_READWRITE while it is held, READWRITE again after DevClose.
    EXPECT_EQ(number(DEVICE_INFO_ACCESS_STATUS), uint64_t{DEVICE_ACCESS_STATUS_OPEN_READWRITE}) << "held open here";
    DEV_HANDLE again = nullptr;
    EXPECT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &again), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(again, device);
    EXPECT_EQ(
        InfoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return p.DevGetInfo(device, DEVICE_INFO_ID, t, b, s); }),
        "Device00");
    IF_HANDLE parent = nullptr;
    EXPECT_EQ(p.DevGetParentIF(device, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, iface);

    // The vendor, model and serial number had to be compared before this point, because closing
    // empties them. The list entry itself stays and still answers for its access status, while the
    // device handle is refused.
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(text(DEVICE_INFO_VENDOR), "") << "closing clears the description";
    EXPECT_EQ(number(DEVICE_INFO_ACCESS_STATUS), uint64_t{DEVICE_ACCESS_STATUS_READWRITE});
    EXPECT_EQ(p.DevGetInfo(device, DEVICE_INFO_ID, &type, nullptr, &size), GC_ERR_INVALID_HANDLE);
    EXPECT_EQ(p.DevClose(device), GC_ERR_INVALID_HANDLE);
}

using DeviceTree = Device;

// Follows a device through close and reopen, and shows which handles keep their value on the way.
TEST_F(DeviceTree, RemotePortStreamsAndParents) {
    Producer& p = GenTL();
    PORT_HANDLE port = nullptr;
    ASSERT_EQ(p.DevGetPort(device, &port), GC_ERR_SUCCESS);
    // The device handle is itself accepted as a port handle; the check tells the local device
    // module from the remote device's port.
    EXPECT_EQ(p.check_port_handle_device(port), TL_HANDLE_REMOTE_DEVICE);
    EXPECT_EQ(p.check_port_handle_device(device), TL_HANDLE_DEVICE);
    uint32_t streams = 0;
    ASSERT_EQ(p.DevGetNumDataStreams(device, &streams), GC_ERR_SUCCESS);
    EXPECT_EQ(streams, 1u);
    size_t size = 0;
    ASSERT_EQ(p.DevGetDataStreamID(device, 0, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 10u);
    // Exactly the size just reported: 9 characters of "Stream000" and the terminator.
    char id[10];
    ASSERT_EQ(p.DevGetDataStreamID(device, 0, id, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(id, "Stream000");
    EXPECT_EQ(p.DevGetDataStreamID(device, 1, nullptr, &size), GC_ERR_INVALID_INDEX);

    DS_HANDLE stream = nullptr;
    EXPECT_EQ(p.DevOpenDataStream(device, "Stream001", &stream), GC_ERR_INVALID_ID);
    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &stream), GC_ERR_SUCCESS);
    // Opening a stream twice succeeds and gives the same handle, whereas a second open of an
    // interface or device returns GC_ERR_RESOURCE_IN_USE.
    DS_HANDLE again = nullptr;
    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &again), GC_ERR_SUCCESS);
    EXPECT_EQ(again, stream) << "the same stream";
    DEV_HANDLE parent = nullptr;
    EXPECT_EQ(p.DSGetParentDev(stream, &parent), GC_ERR_SUCCESS);
    EXPECT_EQ(parent, device);

    // The stream is deliberately still open when its device is closed. From here until the reopen,
    // the device handle is refused for opening streams.
    ASSERT_EQ(p.DevClose(device), GC_ERR_SUCCESS);
    EXPECT_EQ(p.check_port_handle_device(device), TL_HANDLE_INVALID);
    EXPECT_EQ(p.DevOpenDataStream(device, "Stream000", &again), GC_ERR_INVALID_HANDLE);
    DEV_HANDLE reopened = nullptr;
    ASSERT_EQ(p.IFOpenDevice(iface, "Device00", DEVICE_ACCESS_EXCLUSIVE, &reopened), GC_ERR_SUCCESS);
    EXPECT_EQ(reopened, device);
    // Uses the old variable device, which works again only because the reopen returned the same
    // handle value.
    ASSERT_EQ(p.DevOpenDataStream(device, "Stream000", &again), GC_ERR_SUCCESS);
    EXPECT_EQ(again, stream) << "the stream is the same object for the camera module's life";
}

}  // namespace
}  // namespace Tree_test
