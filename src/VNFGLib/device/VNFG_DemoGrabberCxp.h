#pragma once

// The device of a demo CoaXPress grabber without hardware (product id
// 0xFACE0200, simulated by the hardware layer): camera registers live in four
// 1 MiB memories of the device, reached on camera links 8 to 11, and every
// link counts as synchronised. VNFG_DemoGrabber describes its two demo
// cameras.

#include <array>
#include <memory>

#include "device/VNFG_Device.h"

class VNFG_API VNFG_DemoGrabberCxp : public VNFG_Device {
public:
    static constexpr uint32_t kProductId = 0xFACE0200;
    static constexpr uint32_t kCameraMemories = 4;
    static constexpr uint32_t kCameraMemorySize = 0x100000;
    static constexpr unsigned kFirstCameraLink = 8;

    VNFG_DemoGrabberCxp();
    ~VNFG_DemoGrabberCxp() override;

    uint64_t OverriddenSlots() const override;
    bool IsLinkSynchronized(unsigned link) override;
    bool IsLinkSynchronizedMask(unsigned mask, unsigned long& failedLink) override;
    // Links 8 to 11: a copy to or from the link's camera memory at `address`;
    // 0 on success, 0x80000000 for another link or an access beyond 1 MiB.
    uint32_t _RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                              bool checkStatus, unsigned long burstSize, unsigned timeout) override;
    uint32_t _RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size, bool checkStatus,
                             unsigned long burstSize, unsigned timeout) override;
    // "VNFGLib.xml" and "GrabberDemoCxpCamera.xml".
    std::string DeviceXMLFileName() const override;
    std::string CameraXMLFileName() const override;

private:
    // The memory of a camera link and whether [address, address + size) lies
    // in it; null otherwise.
    uint8_t* CameraMemory(unsigned channel, unsigned long address, unsigned long size);

    std::array<std::unique_ptr<uint8_t[]>, kCameraMemories> m_cameraMemories;
};

// The fixed description of the demo grabber's two cameras.
class VNFG_API VNFG_DemoGrabber {
public:
    struct Camera {
        uint32_t linkSpeed;  // CoaXPress bit-rate code
        uint32_t width;
        uint32_t height;
        uint16_t pixelFormat;  // CoaXPress pixel-format code
        double frameRate;
        const char* version;
        const char* vendorName;
        const char* manufacturerInfo;
        const char* modelName;
        const char* deviceId;
        const char* firmwareVersion;
    };

    static uint32_t CameraCount() { return 2; }
    // Index 0 or 1.
    static const Camera& GetCamera(uint32_t index);
};
