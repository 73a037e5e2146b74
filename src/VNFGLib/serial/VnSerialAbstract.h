#pragma once

// One serial port of a camera as the serial calls see it: the registry
// (VnSerialPortHandler) owns the objects by shared reference, so a call that
// is using a port keeps it alive while the port is closed under it.
// Ports are always created by make_shared. Every operation returns kSerialOk
// or kSerialFailure.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VNFGLibExport.h"
#include "VNFGLibSerial.h"

constexpr uint32_t kSerialOk = 0;
constexpr uint32_t kSerialFailure = 0x80000000;

class VNFG_API VnSerialAbstract : public std::enable_shared_from_this<VnSerialAbstract> {
public:
    VnSerialAbstract(uint32_t cameraHandle, uint32_t portIndex)
        : m_cameraHandle(cameraHandle), m_portIndex(portIndex) {}
    virtual ~VnSerialAbstract() = default;
    VnSerialAbstract(const VnSerialAbstract&) = delete;
    VnSerialAbstract& operator=(const VnSerialAbstract&) = delete;

    // Makes the port usable (connects it to the camera's channel).
    virtual uint32_t Init() = 0;
    // Ends the port: no further bytes, events or callbacks; disconnected.
    virtual uint32_t Release() = 0;
    virtual uint32_t getNumBytesAvail(std::size_t& count) const = 0;
    virtual uint32_t flush() = 0;
    virtual uint32_t registerEventCallback(VNSP_EventCallback callback, void* context) = 0;
    virtual uint32_t unregisterEventCallback(VNSP_EventCallback callback) = 0;
    // Takes up to *size buffered bytes; *size becomes the count taken.
    virtual uint32_t read(char* buffer, unsigned* size, unsigned timeout) = 0;
    virtual uint32_t write(char* buffer, unsigned* size, unsigned timeout) = 0;
    // The receive path: bytes that arrived from the camera.
    virtual uint32_t pushData(const void* data, std::size_t size) = 0;
    virtual uint32_t issueEventCallback(int event) = 0;

    uint32_t CameraHandle() const { return m_cameraHandle; }
    uint32_t PortIndex() const { return m_portIndex; }
    bool Connected() const { return m_connected.load(); }
    // Set by the bridge's connect acknowledgement.
    void SetConnected(bool connected) { m_connected.store(connected); }

protected:
    const uint32_t m_cameraHandle;
    const uint32_t m_portIndex;
    std::atomic<bool> m_connected{false};
    // Guards the receive side.
    mutable std::mutex m_mutex;
};
