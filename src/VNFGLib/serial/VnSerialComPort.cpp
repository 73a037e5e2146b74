/*
 * Relays bytes between a camera's serial port and a system COM port without the application taking
 * part, which is why read, write and event callbacks are refused. Camera bytes come in through
 * pushData and go to m_comPort; COM port bytes come in through VORN_COMPortCallback and go to the
 * bridge. Init always fails, and while m_comPort is null, pushData and flush do nothing and still
 * report success.
 */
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
    // Only the first call disconnects; later ones, the destructor's included, return kSerialOk at
    // once.
    if (m_released.exchange(true)) return kSerialOk;
    const uint32_t result = SerIPC_SerialPortDisconnect(m_cameraHandle, m_portIndex);
    // Taken after the bridge call, so the lock is not held across it. It makes a running pushData
    // or flush finish before the COM port object is destroyed.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_comPort.reset();
    return result;
}

uint32_t VnSerialComPort::getNumBytesAvail(std::size_t& /*count*/) const { return kSerialFailure; }

uint32_t VnSerialComPort::flush() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_comPort) m_comPort->flush();
    return kSerialOk;
}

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

uint32_t VnSerialComPort::pushData(const void* data, std::size_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_comPort) m_comPort->write(data, size);
    return kSerialOk;
}

uint32_t VnSerialComPort::issueEventCallback(int /*event*/) { return kSerialFailure; }

void VORN_COMPortCallback(const VORN_COMPortEvent* event, VnSerialComPort* port) {
    if (event == nullptr) return;
    VNLOG(Poco::Message::PRIO_DEBUG, "Event has arrived, event info: type=%d, buffPtr=%p, count=%u", event->type,
          event->buffPtr, event->count);
    // Other event types are only logged. The outcome of the send is dropped, as the hook has no
    // way to return it.
    if (event->type == kComPortDataReceived && port != nullptr)
        SerIPC_DataToDevice(port->CameraHandle(), port->PortIndex(), event->buffPtr, event->count);
}
