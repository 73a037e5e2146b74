#pragma once

// The Camera Link serial calls of the grabber library, over the serial ports
// that open cameras announce in their descriptions. The ports are not UARTs:
// each carries its bytes over the grabber's link as camera events. Every call
// is also exported with the prefix VN_ (VN_clSerialInit, ...) and behaves the
// same.
//
//     unsigned count = 0;
//     clGetNumSerialPorts(&count);                 // the ports of open cameras
//     void* port = nullptr;
//     if (clSerialInit(0, &port) == CL_ERR_NO_ERR) {
//         unsigned size = 6;
//         clSerialWrite(port, const_cast<char*>("Hello\r"), &size, 100);
//         char answer[6];
//         unsigned wanted = sizeof answer;          // all or nothing
//         clSerialRead(port, answer, &wanted, 1000);
//         clSerialClose(port);
//     }
//
// Results are 0 or one of the negative codes below; clGetErrorText gives the
// text of a code.

#include <cstdint>

#include "VNFGLibExport.h"

#define CL_ERR_NO_ERR 0
#define CL_ERR_BUFFER_TOO_SMALL -10001
#define CL_ERR_MANU_DOES_NOT_EXIST -10002
#define CL_ERR_PORT_IN_USE -10003
#define CL_ERR_TIMEOUT -10004
#define CL_ERR_INVALID_INDEX -10005
#define CL_ERR_INVALID_REFERENCE -10006
#define CL_ERR_ERROR_NOT_FOUND -10007
#define CL_ERR_BAUD_RATE_NOT_SUPPORTED -10008
#define CL_ERR_OUT_OF_MEMORY -10009
#define CL_ERR_REGISTRY_KEY_NOT_FOUND -10010
#define CL_ERR_INVALID_PTR -10011
#define CL_ERR_UNABLE_TO_LOAD_DLL -10098
#define CL_ERR_FUNCTION_NOT_FOUND -10099
#define CL_ERR_INVALID_OPERATION -11000

// The event code of a data-available event.
#define VNSP_EVENT_DATA_AVAILABLE 0x1010

// What a port's callback receives: the event code and the port's serial
// reference.
struct _VNSP_EVENT {
    uint32_t event;
    void* serialRef;
};

// Called on the port's own event thread.
typedef void (*VNSP_EventCallback)(void* context, _VNSP_EVENT* event);

#define VNFG_CL_SERIAL_CALLS(prefix)                                                                                   \
    VNFG_C_API int prefix##clGetNumSerialPorts(unsigned* numSerialPorts);                                              \
    VNFG_C_API int prefix##clGetNumSerialPortsEx(unsigned cameraHandle, unsigned* numSerialPorts);                     \
    VNFG_C_API int prefix##clSerialInit(unsigned serialIndex, void** serialRefPtr);                                    \
    VNFG_C_API int prefix##clSerialInitEx(unsigned cameraHandle, unsigned portIndex, void** serialRefPtr);             \
    VNFG_C_API int prefix##clSerialRead(void* serialRef, char* buffer, unsigned* numBytes, unsigned serialTimeout);    \
    VNFG_C_API int prefix##clSerialWrite(void* serialRef, char* buffer, unsigned* bufferSize, unsigned serialTimeout); \
    VNFG_C_API int prefix##clGetNumBytesAvail(void* serialRef, unsigned* numBytes);                                    \
    VNFG_C_API int prefix##clFlushPort(void* serialRef);                                                               \
    VNFG_C_API void prefix##clSerialClose(void* serialRef);                                                            \
    VNFG_C_API int prefix##clCallbackRegister(void* serialRef, VNSP_EventCallback callback, void* context);            \
    VNFG_C_API int prefix##clCallbackUnregister(void* serialRef, VNSP_EventCallback callback);                         \
    VNFG_C_API int prefix##clGetManufacturerInfo(char* manufacturerName, unsigned* bufferSize, unsigned* version);     \
    VNFG_C_API int prefix##clGetSupportedBaudRates(void* serialRef, unsigned* baudRates);                              \
    VNFG_C_API int prefix##clSetBaudRate(void* serialRef, unsigned baudRate);                                          \
    VNFG_C_API int prefix##clGetErrorText(int errorCode, char* errorText, unsigned* errorTextSize);                    \
    VNFG_C_API int prefix##clGetSerialPortIdentifier(unsigned serialIndex, char* portId, unsigned* bufferSize);        \
    VNFG_C_API int prefix##clSerialComPortInit(void* serialRef, unsigned* comPortNumber, const char* portName);        \
    VNFG_C_API int prefix##clSerialComPortInitEx(unsigned cameraHandle, unsigned portIndex, unsigned* comPortNumber,   \
                                                 const char* portName, void** serialRef);                              \
    VNFG_C_API int prefix##clSerialComPortClose(void* serialRef);

VNFG_CL_SERIAL_CALLS()
VNFG_CL_SERIAL_CALLS(VN_)

#undef VNFG_CL_SERIAL_CALLS
