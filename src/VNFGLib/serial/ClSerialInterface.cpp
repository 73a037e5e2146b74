// The Camera Link serial calls over the registry of camera serial ports.
// Every call exists twice, under its standard name and with the prefix VN_.

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "VNFGLibSerial.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "serial/ClSerialModule.h"
#include "serial/SerialDeviceBridge.h"
#include "serial/VnSerialPortHandler.h"

// Answers the serial calls by looking up a port in the registry and passing the work to it. A
// public call first passes the process-exit guard, then enters its Impl function, which checks
// pointers, resolves the reference to a port and translates the port's result into a CL_ERR code.
// A serial reference is the port's address, accepted while the registry holds it. Calls that count
// or open ports set up the registry first, and the IPC must be started before a device list is
// requested or a port is initialised.
VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

const char* const kManufacturer = "VORN Instruments";
constexpr unsigned kManufacturerVersion = 3;
constexpr unsigned kAllBaudRates = 0xFF;

// In "\x92s" the escape ends at the s because s is no hex digit; a letter from a to f in that
// place would be read as part of the escape.
const std::map<int, std::string>& ErrorTexts() {
    // The apostrophes of -10002 and -10099 are the single byte 0x92.
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::map<int, std::string>& texts = *new std::map<int, std::string>{
        {CL_ERR_NO_ERR, "Function returned successfully."},
        {CL_ERR_BUFFER_TOO_SMALL, "User buffer not large enough to hold data."},
        {CL_ERR_MANU_DOES_NOT_EXIST, "The requested manufacturer\x92s DLL does not exist on your system."},
        {CL_ERR_PORT_IN_USE, "Port is valid but cannot be opened because it is in use."},
        {CL_ERR_TIMEOUT, "Operation not completed within specified timeout period."},
        {CL_ERR_INVALID_INDEX, "Not a valid index."},
        {CL_ERR_INVALID_REFERENCE, "The serial reference is not valid."},
        {CL_ERR_ERROR_NOT_FOUND, "Could not find the error description for this error code."},
        {CL_ERR_BAUD_RATE_NOT_SUPPORTED, "Requested baud rate not supported by this interface."},
        {CL_ERR_OUT_OF_MEMORY, "System is out of memory and could not perform required actions."},
        {CL_ERR_REGISTRY_KEY_NOT_FOUND, "DLL location registry key was not found."},
        {CL_ERR_INVALID_PTR, "Some parameters' reference is invalid."},
        {CL_ERR_UNABLE_TO_LOAD_DLL,
         "The DLL was unable to load due to a lack of memory or because it does not export all required functions."},
        {CL_ERR_FUNCTION_NOT_FOUND, "Function does not exist in the manufacturer\x92s library."},
        {CL_ERR_INVALID_OPERATION, "Operation is invalid for specified serial reference"},
    };
    return texts;
}

// The registry is set up once per process and is not set up again, even after ReleaseIpc.
std::once_flag s_registryInitialised;
// Guards s_ipcStarted and is held across the start and the release of the IPC, so the two cannot
// overlap. A plain flag is used instead of a once_flag because the IPC can be started again after
// a release.
std::mutex s_ipcLock;
bool s_ipcStarted = false;

// The priority is asked from the registry each time, so it is not fixed when the library loads.
int Trace() { return SerialPortHandler().getLogClservniPriority(); }

// Logs under the name of the calling function and hands the code back, so that a caller can log
// and return in one statement. Negative codes appear in two's complement: -10004 is logged as
// 0xFFFFD8EC.
int ExitError(const char* function, const char* name, int code) {
    VNFG_LogAt(VNLOG_FILE_LOGGER, function, Poco::Message::PRIO_ERROR, "Exit, Returning error %s (0x%X)", name,
               static_cast<unsigned>(code));
    return code;
}

int InvalidPointer(const char* function, const char* argument) {
    VNFG_LogAt(VNLOG_FILE_LOGGER, function, Poco::Message::PRIO_ERROR, "'%s' is invalid pointer", argument);
    VNFG_LogAt(VNLOG_FILE_LOGGER, function, Poco::Message::PRIO_ERROR, "Exit, Returning error (%d) (0x%X)",
               CL_ERR_INVALID_PTR, static_cast<unsigned>(CL_ERR_INVALID_PTR));
    return CL_ERR_INVALID_PTR;
}

// A macro rather than a function, because it must return from the function that uses it and
// because __FUNCTION__ must give that function's name. It fits functions that return an int code.
#define CL_CHECK_POINTER(argument, name) \
    if ((argument) == nullptr) return InvalidPointer(__FUNCTION__, name)

// The port of a serial reference the registry holds; null for any other.
VnSerialPortHandler::Port PortOf(void* serialRef) { return SerialPortHandler().getSerial(serialRef); }

// Opens `port` as clSerialInit and clSerialInitEx do; 0 or -10004.
int OpenPort(const VnSerialPortHandler::Port& port, bool alreadyOpen) {
    // A port that is open already is shared as it is; a second Init is not made.
    if (alreadyOpen) return CL_ERR_NO_ERR;
    InitIpc();
    if (port->Init() == kSerialOk) return CL_ERR_NO_ERR;
    // A port whose Init failed is given back by the same remove() that a close uses. Whatever the
    // cause was, the caller is told CL_ERR_TIMEOUT.
    SerialPortHandler().remove(port.get());
    return CL_ERR_TIMEOUT;
}

// Counts the ports of all cameras. The registry must be set up before the first log line, as
// Trace() already asks it for the priority.
int clGetNumSerialPortsImpl(unsigned* numSerialPorts) {
    CL_CHECK_POINTER(numSerialPorts, "numSerialPorts");
    InitializeClservni();
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "Enter: numSerialPorts=%u", *numSerialPorts);
    InitIpc();
    // The list is requested on each call and before the count is taken, so that ports which
    // appeared since the last call can be included.
    SerIPC_SerialDeviceListRequest();
    *numSerialPorts = static_cast<unsigned>(SerialPortHandler().getSerialPortCount());
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "Exit: numSerialPorts=%u", *numSerialPorts);
    return CL_ERR_NO_ERR;
}

// Works like clGetNumSerialPorts, but counts the ports of one camera handle.
int clGetNumSerialPortsExImpl(unsigned cameraHandle, unsigned* numSerialPorts) {
    CL_CHECK_POINTER(numSerialPorts, "numSerialPorts");
    InitializeClservni();
    InitIpc();
    SerIPC_SerialDeviceListRequest();
    *numSerialPorts = static_cast<unsigned>(SerialPortHandler().getSerialPortCount(cameraHandle));
    return CL_ERR_NO_ERR;
}

// Opens a port by its position in the whole registry. The reference is stored on success only, so
// after an error the caller's pointer is unchanged.
int clSerialInitImpl(unsigned serialIndex, void** serialRefPtr) {
    CL_CHECK_POINTER(serialRefPtr, "serialRefPtr");
    InitializeClservni();
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_INFORMATION, "Enter: serialIndex=%u", serialIndex);
    // An index beyond the known ports gets one more chance after a fresh device list. With 2 ports
    // known, index 2 fails the first test, and it is accepted if the new count is 3 or more.
    if (serialIndex >= SerialPortHandler().getSerialPortCount()) {
        unsigned count = 0;
        clGetNumSerialPortsImpl(&count);
        if (serialIndex >= count) return ExitError(__FUNCTION__, "CL_ERR_INVALID_INDEX", CL_ERR_INVALID_INDEX);
    }
    bool alreadyOpen = false;
    const VnSerialPortHandler::Port port = SerialPortHandler().initVnSerialPort(std::size_t{serialIndex}, alreadyOpen);
    // An empty result is taken to mean that the port is in use, since the index was checked above.
    if (!port) return ExitError(__FUNCTION__, "CL_ERR_PORT_IN_USE", CL_ERR_PORT_IN_USE);
    if (OpenPort(port, alreadyOpen) != CL_ERR_NO_ERR) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wasn't able to initialize serial port %u", serialIndex);
        return ExitError(__FUNCTION__, "CL_ERR_TIMEOUT", CL_ERR_TIMEOUT);
    }
    *serialRefPtr = port.get();
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_INFORMATION, "Exit: serialRefPtr=%p",
               *serialRefPtr);
    return CL_ERR_NO_ERR;
}

// Opens a port by camera handle and port index. Unlike clSerialInit it does not request a new
// device list for an unknown port: what the registry holds at this moment decides.
int clSerialInitExImpl(unsigned cameraHandle, unsigned portIndex, void** serialRefPtr) {
    CL_CHECK_POINTER(serialRefPtr, "serialRefPtr");
    InitializeClservni();
    if (!SerialPortHandler().isExist(cameraHandle, portIndex))
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_INDEX", CL_ERR_INVALID_INDEX);
    bool alreadyOpen = false;
    const VnSerialPortHandler::Port port = SerialPortHandler().initVnSerialPort(cameraHandle, portIndex, alreadyOpen);
    if (!port) return ExitError(__FUNCTION__, "CL_ERR_PORT_IN_USE", CL_ERR_PORT_IN_USE);
    if (OpenPort(port, alreadyOpen) != CL_ERR_NO_ERR) {
        VNLOG(Poco::Message::PRIO_ERROR, "Wasn't able to initialize serial port handle=%u, index=%u", cameraHandle,
              portIndex);
        return ExitError(__FUNCTION__, "CL_ERR_TIMEOUT", CL_ERR_TIMEOUT);
    }
    *serialRefPtr = port.get();
    return CL_ERR_NO_ERR;
}

// Reads the full number of bytes asked for or reports a timeout. It waits by polling the port's
// count and calls read() once enough bytes are there.
int clSerialReadImpl(void* serialRef, char* buffer, unsigned* numBytes, unsigned serialTimeout) {
    CL_CHECK_POINTER(buffer, "buffer");
    CL_CHECK_POINTER(numBytes, "numBytes");
    // Held until the read ends: a close meanwhile releases the port, and the
    // count below then fails.
    const VnSerialPortHandler::Port port = PortOf(serialRef);
    if (!port) return CL_ERR_INVALID_REFERENCE;
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "try to read=%ubytes, serialTimeout=%u", *numBytes,
               serialTimeout);
    std::size_t available = 0;
    // A timeout of zero skips the wait, and the single count below decides.
    if (serialTimeout != 0) {
        // The steady clock keeps the wait right when the system time is changed meanwhile.
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(serialTimeout);
        for (;;) {
            if (port->getNumBytesAvail(available) != kSerialOk)
                return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
            // The count comes before the time test, so the port is asked at least once however
            // short the timeout is. A request for 0 bytes leaves the loop on the first pass.
            if (available >= *numBytes || std::chrono::steady_clock::now() - start >= limit) break;
            // The pause keeps the polling from using a whole processor core; the wait can
            // therefore run past its limit by about the length of one sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // This count is the first one when the timeout is zero. After a wait it also picks up bytes
    // that arrived since the last poll.
    if (port->getNumBytesAvail(available) != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    // Nothing is taken from the port here. If 10 bytes are wanted and 4 have come when the time is
    // up, the call returns CL_ERR_TIMEOUT, *numBytes stays 10 and the 4 bytes remain for a later
    // read.
    if (available < *numBytes) {
        VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "timeout only=%ubytes.", static_cast<unsigned>(available));
        return CL_ERR_TIMEOUT;
    }
    // The count goes in by pointer, and the log line below prints what it holds after the read.
    if (port->read(buffer, numBytes, serialTimeout) != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "Successful read=%ubytes.", *numBytes);
    return CL_ERR_NO_ERR;
}

// A null reference is reported here as CL_ERR_INVALID_PTR, as it is tested before the registry is
// asked; a non-null one that the registry does not hold gives CL_ERR_INVALID_REFERENCE.
int clSerialWriteImpl(void* serialRef, char* buffer, unsigned* bufferSize, unsigned serialTimeout) {
    CL_CHECK_POINTER(serialRef, "serialRef");
    CL_CHECK_POINTER(buffer, "buffer");
    CL_CHECK_POINTER(bufferSize, "bufferSize");
    const VnSerialPortHandler::Port port = PortOf(serialRef);
    if (!port) return CL_ERR_INVALID_REFERENCE;
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "try to write %u bytes, serialTimeout=%u", *bufferSize,
               serialTimeout);
    if (port->write(buffer, bufferSize, serialTimeout) != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    return CL_ERR_NO_ERR;
}

// Asks for the count without waiting; *numBytes is written on success only.
int clGetNumBytesAvailImpl(void* serialRef, unsigned* numBytes) {
    CL_CHECK_POINTER(numBytes, "numBytes");
    const VnSerialPortHandler::Port port = PortOf(serialRef);
    if (!port) return CL_ERR_INVALID_REFERENCE;
    std::size_t available = 0;
    if (port->getNumBytesAvail(available) != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    *numBytes = static_cast<unsigned>(available);
    return CL_ERR_NO_ERR;
}

int clFlushPortImpl(void* serialRef) {
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "serialRef=%p", serialRef);
    const VnSerialPortHandler::Port port = PortOf(serialRef);
    if (!port) return CL_ERR_INVALID_REFERENCE;
    if (port->flush() != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    return CL_ERR_NO_ERR;
}

// There is no result, so a reference the registry does not hold cannot be reported. A call still
// running on the port keeps the hold it got from PortOf.
void clSerialCloseImpl(void* serialRef) {
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Poco::Message::PRIO_INFORMATION, "serialRef=%p", serialRef);
    SerialPortHandler().remove(serialRef);
}

// Callback and context are passed to the port unchecked; whether they are acceptable is the port's
// decision.
int clCallbackRegisterImpl(void* serialRef, VNSP_EventCallback callback, void* context) {
    const VnSerialPortHandler::Port port = PortOf(serialRef);
    if (!port) return CL_ERR_INVALID_REFERENCE;
    if (port->registerEventCallback(callback, context) != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    return CL_ERR_NO_ERR;
}

int clCallbackUnregisterImpl(void* serialRef, VNSP_EventCallback callback) {
    const VnSerialPortHandler::Port port = PortOf(serialRef);
    if (!port) return CL_ERR_INVALID_REFERENCE;
    if (port->unregisterEventCallback(callback) != kSerialOk)
        return ExitError(__FUNCTION__, "CL_ERR_INVALID_OPERATION", CL_ERR_INVALID_OPERATION);
    return CL_ERR_NO_ERR;
}

// Serves as a size query as well: a null name is allowed and gives CL_ERR_BUFFER_TOO_SMALL
// together with the size needed. Version and size are set in both outcomes.
int clGetManufacturerInfoImpl(char* manufacturerName, unsigned* bufferSize, unsigned* version) {
    CL_CHECK_POINTER(bufferSize, "pBufferSize");
    CL_CHECK_POINTER(version, "version");
    *version = kManufacturerVersion;
    // The final zero is counted: the name has 16 characters, so 17 bytes are needed and a buffer
    // of 16 is refused.
    const unsigned needed = static_cast<unsigned>(std::strlen(kManufacturer)) + 1;
    const bool fits = manufacturerName != nullptr && *bufferSize >= needed;
    if (fits) std::memcpy(manufacturerName, kManufacturer, needed);
    *bufferSize = needed;
    return fits ? CL_ERR_NO_ERR : ExitError(__FUNCTION__, "CL_ERR_BUFFER_TOO_SMALL", CL_ERR_BUFFER_TOO_SMALL);
}

// The answer is the same for every port, so the reference is not looked up and an unknown one is
// no error.
int clGetSupportedBaudRatesImpl(void* /*serialRef*/, unsigned* baudRates) {
    CL_CHECK_POINTER(baudRates, "baudRates");
    *baudRates = kAllBaudRates;
    return CL_ERR_NO_ERR;
}

int clGetErrorTextImpl(int errorCode, char* errorText, unsigned* errorTextSize) {
    CL_CHECK_POINTER(errorTextSize, "pErrorTextSize");
    const auto found = ErrorTexts().find(errorCode);
    // For an unknown code the caller's size is left as it was.
    if (found == ErrorTexts().end()) return ExitError(__FUNCTION__, "CL_ERR_ERROR_NOT_FOUND", CL_ERR_ERROR_NOT_FOUND);
    const std::string& text = found->second;
    // The size given must be saved first, as the next statement overwrites it with the size
    // needed.
    const unsigned given = *errorTextSize;
    *errorTextSize = static_cast<unsigned>(text.size()) + 1;
    // Equal is still too small because of the final zero: "Not a valid index." has 18 characters,
    // so 18 bytes are refused and 19 are enough. The caller can repeat the call with the size now
    // stored.
    if (errorText == nullptr || given <= text.size())
        return ExitError(__FUNCTION__, "CL_ERR_BUFFER_TOO_SMALL", CL_ERR_BUFFER_TOO_SMALL);
    std::memcpy(errorText, text.c_str(), text.size() + 1);
    return CL_ERR_NO_ERR;
}

// The name is a parameter so that the log shows the entry point that was called and not this
// helper.
int FunctionNotFound(const char* function) {
    return ExitError(function, "CL_ERR_FUNCTION_NOT_FOUND", CL_ERR_FUNCTION_NOT_FOUND);
}

// Closes like clSerialClose and reports success for any reference, since the close gives no
// result.
int clSerialComPortCloseImpl(void* serialRef) {
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "serialRef=0x%p", serialRef);
    clSerialCloseImpl(serialRef);
    return CL_ERR_NO_ERR;
}

}  // namespace

// Threads that arrive during the first call wait until the registry is ready. If Init throws, the
// next caller tries again.
void InitializeClservni() {
    std::call_once(s_registryInitialised, [] { SerialPortHandler().Init(); });
}

// May be called before every use of the IPC; calls after the first return at once. The flag is set
// after SerIPC_Init has returned, and the lock makes a second thread wait for that.
void InitIpc() {
    std::lock_guard<std::mutex> lock(s_ipcLock);
    if (s_ipcStarted) return;
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "InitIpc");
    SerIPC_Init();
    s_ipcStarted = true;
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "InitIpc finish");
}

void ReleaseIpc() {
    std::lock_guard<std::mutex> lock(s_ipcLock);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, Trace(), "ReleaseIpc");
    SerIPC_Release();
    // Clearing the flag lets the next InitIpc start the IPC again.
    s_ipcStarted = false;
}

// Neither takes s_ipcLock nor changes s_ipcStarted.
void Terminating() { SerIPC_Terminating(); }

// What a serial call answers once the process's exit refuses it.
template <class Result>
Result RefusedAtExit() {
    return CL_ERR_INVALID_OPERATION;
}
// A call without a result needs its own version, because the general one returns an error code,
// which cannot become void. clSerialClose uses it.
template <>
void RefusedAtExit<void>() {}

// Both names of every call lead to the same implementation.
#define CL_SERIAL_CALL(result, name, params, args)      \
    result name params {                                \
        VNFG_LIBRARY_CALL(RefusedAtExit<result>());     \
        return name##Impl args;                         \
    }                                                   \
    result VN_##name params {                           \
        VNFG_LIBRARY_CALL(RefusedAtExit<result>());     \
        return name##Impl args;                         \
    }

// Each line defines two functions, and the Impl function must bear the same name plus Impl. The
// parentheses around the parameters and the arguments keep their commas from splitting the macro's
// own arguments. Code inside this unit calls the Impl functions directly and so does not pass the
// exit guard a second time.
CL_SERIAL_CALL(int, clGetNumSerialPorts, (unsigned* numSerialPorts), (numSerialPorts))
CL_SERIAL_CALL(int, clGetNumSerialPortsEx, (unsigned cameraHandle, unsigned* numSerialPorts),
               (cameraHandle, numSerialPorts))
CL_SERIAL_CALL(int, clSerialInit, (unsigned serialIndex, void** serialRefPtr), (serialIndex, serialRefPtr))
CL_SERIAL_CALL(int, clSerialInitEx, (unsigned cameraHandle, unsigned portIndex, void** serialRefPtr),
               (cameraHandle, portIndex, serialRefPtr))
CL_SERIAL_CALL(int, clSerialRead, (void* serialRef, char* buffer, unsigned* numBytes, unsigned serialTimeout),
               (serialRef, buffer, numBytes, serialTimeout))
CL_SERIAL_CALL(int, clSerialWrite, (void* serialRef, char* buffer, unsigned* bufferSize, unsigned serialTimeout),
               (serialRef, buffer, bufferSize, serialTimeout))
CL_SERIAL_CALL(int, clGetNumBytesAvail, (void* serialRef, unsigned* numBytes), (serialRef, numBytes))
CL_SERIAL_CALL(int, clFlushPort, (void* serialRef), (serialRef))
CL_SERIAL_CALL(void, clSerialClose, (void* serialRef), (serialRef))
CL_SERIAL_CALL(int, clCallbackRegister, (void* serialRef, VNSP_EventCallback callback, void* context),
               (serialRef, callback, context))
CL_SERIAL_CALL(int, clCallbackUnregister, (void* serialRef, VNSP_EventCallback callback), (serialRef, callback))
CL_SERIAL_CALL(int, clGetManufacturerInfo, (char* manufacturerName, unsigned* bufferSize, unsigned* version),
               (manufacturerName, bufferSize, version))
CL_SERIAL_CALL(int, clGetSupportedBaudRates, (void* serialRef, unsigned* baudRates), (serialRef, baudRates))
CL_SERIAL_CALL(int, clGetErrorText, (int errorCode, char* errorText, unsigned* errorTextSize),
               (errorCode, errorText, errorTextSize))
CL_SERIAL_CALL(int, clSerialComPortClose, (void* serialRef), (serialRef))

int clSetBaudRate(void* /*serialRef*/, unsigned /*baudRate*/) { return CL_ERR_NO_ERR; }
// Under both names any rate is accepted for any reference, and nothing is changed on the port.
int VN_clSetBaudRate(void* /*serialRef*/, unsigned /*baudRate*/) { return CL_ERR_NO_ERR; }

// Not available in this library: identifiers of ports and system COM ports.
int clGetSerialPortIdentifier(unsigned, char*, unsigned*) { return FunctionNotFound(__FUNCTION__); }
// __FUNCTION__ is expanded in each of these functions, so the log tells the prefixed name from the
// standard one. The arguments are not touched, and output parameters keep their values.
int VN_clGetSerialPortIdentifier(unsigned, char*, unsigned*) { return FunctionNotFound(__FUNCTION__); }
int clSerialComPortInit(void*, unsigned*, const char*) { return FunctionNotFound(__FUNCTION__); }
int VN_clSerialComPortInit(void*, unsigned*, const char*) { return FunctionNotFound(__FUNCTION__); }
int clSerialComPortInitEx(unsigned, unsigned, unsigned*, const char*, void**) { return FunctionNotFound(__FUNCTION__); }
int VN_clSerialComPortInitEx(unsigned, unsigned, unsigned*, const char*, void**) {
    return FunctionNotFound(__FUNCTION__);
}

#undef CL_CHECK_POINTER
#undef CL_SERIAL_CALL
