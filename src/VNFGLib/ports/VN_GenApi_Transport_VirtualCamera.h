#pragma once

// The register store of a virtual camera, a camera without hardware whose
// registers are plain memory: 16 MiB (addresses 0 to 0xFFFFFF), zero at
// construction. An access outside the image, or with a negative address or
// length, throws (TransportErrors.h) with status 0xFFFF and changes nothing.
// The port consults no rules or reflectors.

#include <cstdint>
#include <memory>

#include "VNFGLibExport.h"
#include "ports/VN_GenApi_Transport_Abstract.h"

class VNFG_API VN_GenApi_Transport_VirtualCamera : public VN_GenApi_Transport_Abstract {
public:
    static constexpr int64_t kImageSize = 0x1000000;

    explicit VN_GenApi_Transport_VirtualCamera(unsigned int cameraHandle);
    ~VN_GenApi_Transport_VirtualCamera() override;

    GenApi::EAccessMode GetAccessMode() const override { return GenApi::RW; }
    void Read(void* buffer, int64_t address, int64_t length) override;
    void Write(const void* buffer, int64_t address, int64_t length) override;
    void SyncHardwareAndLogicalAddresses() override {}

    unsigned int Handle() const { return m_handle; }

private:
    unsigned int m_handle;
    std::unique_ptr<uint8_t[]> m_registerImage;
};
