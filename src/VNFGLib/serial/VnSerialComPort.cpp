#include "serial/VnSerialComPort.h"

#include "core/FGLibLogger.h"
#include "serial/SerialDeviceBridge.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

VnSerialComPort::~VnSerialComPort() { Release(); }

uint32_t VnSerialComPort::Init() {
    VNLOG(Poco::Message::PRIO_DEBUG, "int portNumber = %d, string displayName = %s", 0, "");
    return kSerialFailure;
}

uint32_t VnSerialComPort::Release() {
    if (m_released.exchange(true)) return kSerialOk;
    return SerIPC_SerialPortDisconnect(m_cameraHandle, m_portIndex);
}

uint32_t VnSerialComPort::getNumBytesAvail(std::size_t& /*count*/) const { return kSerialFailure; }

uint32_t VnSerialComPort::flush() { return kSerialOk; }

uint32_t VnSerialComPort::registerEventCallback(VNSP_EventCallback /*callback*/, void* /*context*/) {
    return kSerialFailure;
}

uint32_t VnSerialComPort::unregisterEventCallback(VNSP_EventCallback /*callback*/) { return kSerialFailure; }

uint32_t VnSerialComPort::read(char* /*buffer*/, unsigned* /*size*/, unsigned /*timeout*/) {
    VNLOG(Poco::Message::PRIO_WARNING, "Attempt to read from COM port via unsupported method");
    return kSerialFailure;
}

uint32_t VnSerialComPort::write(char* /*buffer*/, unsigned* /*size*/, unsigned /*timeout*/) {
    VNLOG(Poco::Message::PRIO_WARNING, "Attempt to write to COM port via unsupported method");
    return kSerialFailure;
}

uint32_t VnSerialComPort::pushData(const void* /*data*/, std::size_t /*size*/) { return kSerialOk; }

uint32_t VnSerialComPort::issueEventCallback(int /*event*/) { return kSerialFailure; }
