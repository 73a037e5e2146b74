/*
 * Plays a CoaXPress grabber whose cameras are plain memory in this process. The constructor
 * allocates the memories and queues one built-in descriptor per row of the demo table; the base's
 * CameraScan later turns those descriptors into camera records. Both transfer methods get their
 * pointer from CameraMemory, so the channel and range rules are kept in that one place.
 */
#include "device/VNFG_DemoGrabberCxp.h"

#include <cstring>

#include "core/FGLibLogger.h"
#include "core/StatusCodes.h"

VNFG_BIND_UNIT_LOGGER("vnfg_device_demo_grabber_cxp");

namespace {

const VNFG_DemoGrabber::Camera kDemoCameras[2] = {
    {0x48, 1280, 720, 0x0101, 60.0, "1.1", "VORN Instruments", "VORN Instruments", "VORN Instruments Demo Camera1",
     "DEMOCAMERA1", "1.01.10"},
    {0x30, 640, 480, 0x0101, 60.0, "1.2", "VORN Instruments", "VORN Instruments", "VORN Instruments Demo Camera2",
     "DEMOCAMERA2", "2.02.20"},
};

}  // namespace

VNFG_DemoGrabberCxp::VNFG_DemoGrabberCxp() {
    // The trailing parentheses zero the array, so a register that was never written reads as 0.
    for (auto& memory : m_cameraMemories) memory.reset(new uint8_t[kCameraMemorySize]());
    // One built-in camera per demo row, on camera links 8 and 9.
    for (uint32_t i = 0; i < VNFG_DemoGrabber::CameraCount(); ++i) {
        const VNFG_DemoGrabber::Camera& row = VNFG_DemoGrabber::GetCamera(i);
        CameraDescriptor descriptor;
        // Without this flag CameraScan would take the descriptor only during a bandwidth test.
        descriptor.builtIn = true;
        descriptor.modelName = row.modelName;
        descriptor.vendorName = row.vendorName;
        descriptor.serialNumber = row.deviceId;
        // Rows 0 and 1 get links 8 and 9, numbers that CameraMemory accepts as channels.
        descriptor.link = static_cast<uint16_t>(kFirstCameraLink + i);
        m_cameraDescriptors.push_back(descriptor);
    }
}

VNFG_DemoGrabberCxp::~VNFG_DemoGrabberCxp() { VNLOG(Poco::Message::PRIO_DEBUG, "."); }

uint64_t VNFG_DemoGrabberCxp::OverriddenSlots() const {
    // These bits name the virtual methods this class overrides, so adding or dropping an override
    // means changing the mask too.
    return SlotBit(Slot_IsLinkSynchronized) | SlotBit(Slot_IsLinkSynchronizedMask) | SlotBit(Slot__RemotePortWrite) |
           SlotBit(Slot__RemotePortRead) | SlotBit(Slot_DeviceXMLFileName) | SlotBit(Slot_CameraXMLFileName);
}

bool VNFG_DemoGrabberCxp::IsLinkSynchronized(unsigned /*link*/) { return true; }

// Unlike the base, this also accepts a mask of 0; failedLink is left untouched.
bool VNFG_DemoGrabberCxp::IsLinkSynchronizedMask(unsigned /*mask*/, unsigned long& /*failedLink*/) { return true; }

uint8_t* VNFG_DemoGrabberCxp::CameraMemory(unsigned channel, unsigned long address, unsigned long size) {
    if (channel < kFirstCameraLink || channel >= kFirstCameraLink + kCameraMemories) return nullptr;
    // Comparing size with the space left avoids the wrap that address + size could have. Address
    // 0xFFFFC leaves 4 bytes, so a size of 8 is refused; address 0x100000 passes only with size 0.
    if (address > kCameraMemorySize || size > kCameraMemorySize - address) return nullptr;
    return m_cameraMemories[channel - kFirstCameraLink].get() + address;
}

uint32_t VNFG_DemoGrabberCxp::_RemotePortWrite(unsigned channel, unsigned long address, const void* data,
                                               unsigned long size, bool /*checkStatus*/, unsigned long /*burstSize*/,
                                               unsigned /*timeout*/) {
    uint8_t* memory = CameraMemory(channel, address, size);
    if (memory == nullptr || (data == nullptr && size != 0)) return VN_RESULT_FAILED;
    // An empty transfer may come with null data, which memcpy must not be given even for 0 bytes.
    if (size != 0) std::memcpy(memory, data, size);
    return 0;
}

uint32_t VNFG_DemoGrabberCxp::_RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size,
                                              bool /*checkStatus*/, unsigned long /*burstSize*/, unsigned /*timeout*/) {
    uint8_t* memory = CameraMemory(channel, address, size);
    if (memory == nullptr || (data == nullptr && size != 0)) return VN_RESULT_FAILED;
    if (size != 0) std::memcpy(data, memory, size);
    return 0;
}

std::string VNFG_DemoGrabberCxp::DeviceXMLFileName() const { return "VNFGLib.xml"; }

std::string VNFG_DemoGrabberCxp::CameraXMLFileName() const { return "GrabberDemoCxpCamera.xml"; }

// The mask keeps the lookup inside the two rows: index 2 yields row 0 again.
const VNFG_DemoGrabber::Camera& VNFG_DemoGrabber::GetCamera(uint32_t index) { return kDemoCameras[index & 1]; }
