#pragma once

// A system COM port bridged to a camera's serial port. This build has no
// system COM-port object, so such a port never opens and every operation
// that would need one fails.

#include <memory>

#include "serial/VORN_COMPort.h"
#include "serial/VnSerialAbstract.h"

class VNFG_API VnSerialComPort : public VnSerialAbstract {
public:
    VnSerialComPort(uint32_t cameraHandle, uint32_t portIndex) : VnSerialAbstract(cameraHandle, portIndex) {}
    ~VnSerialComPort() override;

    uint32_t Init() override;
    // Disconnects through the bridge.
    uint32_t Release() override;
    uint32_t getNumBytesAvail(std::size_t& count) const override;
    uint32_t flush() override;
    uint32_t registerEventCallback(VNSP_EventCallback callback, void* context) override;
    uint32_t unregisterEventCallback(VNSP_EventCallback callback) override;
    uint32_t read(char* buffer, unsigned* size, unsigned timeout) override;
    uint32_t write(char* buffer, unsigned* size, unsigned timeout) override;
    // Bytes for the COM port, when there is one.
    uint32_t pushData(const void* data, std::size_t size) override;
    uint32_t issueEventCallback(int event) override;

private:
    std::atomic<bool> m_released{false};
    // The system COM port; none in this build.
    std::unique_ptr<VORN_COMPort> m_comPort;
};

// The COM port's receive hook: bytes that arrived on the COM port (event type
// kComPortDataReceived) go to the port's camera.
VNFG_API void VORN_COMPortCallback(const VORN_COMPortEvent* event, VnSerialComPort* port);
