#pragma once

// Handles and small records that applications exchange with the grabber
// library.

#include <cstddef>
#include <cstdint>

// A grabber: (grabber index + 1) << 16, grabber index 0 to 7.
typedef uint32_t FGHANDLE;
// A camera: the grabber's FGHANDLE ORed with (camera index + 1) << 8, camera
// index 0 to 31. Camera byte 0 names the grabber itself where a call takes
// either.
typedef uint32_t CAMHANDLE;

constexpr FGHANDLE INVALID_FGHANDLE = 0xFFFFFFFF;

// A stream of a camera: the CAMHANDLE with the stream slot + 1 in the low
// byte.
typedef uint32_t STREAM_HANDLE;

// The camera frame callback, called on the stream-handler thread for every
// frame of the camera.
typedef void (*CameraCallbackFunc)(void* userContext, STREAM_HANDLE stream);

// Grabbers and cameras a process can hold.
constexpr uint32_t VN_MAX_GRABBERS = 8;
constexpr uint32_t VN_MAX_CAMERAS = 32;

// Version of the library, filled by VN_GetSoftwareVersion. The caller sets
// struct_version: 0 fills the three numbers, 1 also clears reserved1, 2 also
// reserved2.
typedef struct _VN_SoftwareVersion {
    uint16_t struct_version;
    uint16_t Major;
    uint16_t Minor;
    uint16_t SubMinor;
    uint32_t reserved1;
    uint16_t reserved2;
} VN_SoftwareVersion;

// A grabber's health: the caller sets the version (1 or 2; 2 adds warnings).
#pragma pack(push, 1)
typedef struct _VNDEVICE_STATUS {
    uint32_t version;
    // Bit 1: a memory module is required but not installed.
    uint64_t errors;
    // Version 2 and above. Bit 0: firmware update required.
    uint64_t warnings;
} VNDEVICE_STATUS;
#pragma pack(pop)
static_assert(sizeof(_VNDEVICE_STATUS) == 20, "the device status record is packed");

constexpr uint64_t VNDEVICE_STATUS_ERROR_MEMORY_MODULE_MISSING = 0x2;
constexpr uint64_t VNDEVICE_STATUS_WARNING_FIRMWARE_UPDATE_REQUIRED = 0x1;

// Ids of device events fired by the library itself; device kinds fire more.
enum VNDEVICE_EVENT_ID : uint32_t {
    // Camera-simulator board: the remote grabber started the camera's
    // acquisition.
    VNDEVICE_EVENT_ACQUISITION_START = 0,
    VNDEVICE_EVENT_CAMERA_LOST = 1,
    VNDEVICE_EVENT_TEMPERATURE = 2,
    VNDEVICE_EVENT_CXP2_HEARTBEAT = 3,
    VNDEVICE_EVENT_CXP2_EVENT = 4,
};

// A device event: the id first, the rest laid out by the id, packed: the
// first word of every layout follows the id at byte 4.
#pragma pack(push, 1)
typedef struct _VNDEVICE_EVENT {
    uint32_t eventId;
    union {
        // VNDEVICE_EVENT_CAMERA_LOST
        struct {
            uint32_t cameraHandle;
            uint64_t failedLink;
            uint64_t failedLinkPosition;
        } cameraLost;
        // VNDEVICE_EVENT_ACQUISITION_START
        struct {
            uint32_t cameraHandle;
        } camera;
        // VNDEVICE_EVENT_TEMPERATURE: 0 normal, 1 warning, 2 critical.
        struct {
            uint32_t level;
        } temperature;
        // Room for the larger records of the device kinds' events.
        uint8_t data[1056];
    };
} VNDEVICE_EVENT;
#pragma pack(pop)
static_assert(offsetof(_VNDEVICE_EVENT, temperature) == 4, "the event's first word follows its id");

typedef void (*VNDeviceEventCallBack)(void* userContext, _VNDEVICE_EVENT* event);

// A grabber's frame callback: the stream handle of the frame and the
// registered context.
typedef void (*GrabberCallbackFunc)(uint32_t streamHandle, void* userContext);

// An interrupt notification of the board, handed to aux-data callbacks.
#pragma pack(push, 1)
typedef struct _VNFG_AUX_DATA {
    // The board interrupt number of the notification.
    uint32_t type;
    uint8_t reserved;
    // The notification's data length.
    uint64_t length;
    // The first min(length, 16) bytes of the notification, the rest 0.
    // Interrupt 11 (IO controller): a little-endian state word (bits 0-39 IO
    // lines, 40-43 encoders, 44-51 timers, 52-59 camera triggers, 60-63
    // triggers), then the time stamp in the board's clock times 8.
    // Interrupt 10 (line counter): the line count (u32) and a flag byte
    // (bit 0 done, bit 1 interrupt).
    uint8_t data[16];
} VNFG_AUX_DATA;
#pragma pack(pop)
static_assert(sizeof(_VNFG_AUX_DATA) == 29, "the aux-data record is packed");

typedef void (*VNFG_AuxDataCallback)(VNFG_AUX_DATA* data, void* userContext);

// What the library knows of an open grabber.
typedef struct _fg_info {
    float firmwareVersion;  // major + minor / 1000; a caller's -1.0 is kept
    uint32_t serialNumber;
    uint32_t revision;
    uint32_t memorySize;
    uint32_t links;
    uint32_t pciGeneration;
    uint32_t pciLanes;
    uint32_t temperature;  // degrees Celsius
    uint32_t maxCameras;
    uint32_t firmwareInfo[6];
    uint32_t externalMemorySize;
} FG_INFO;

// Power-over-CoaXPress command of one channel, sent to the service as one
// character: '-' only asks for the configuration, 'A' switches the channel to
// automatic power, '0' switches it off, 'R' is passed on as 'R'.
enum PocxCommand : int32_t {
    PocxCommand_Query = 0,
    PocxCommand_Auto = 1,
    PocxCommand_Off = 2,
    PocxCommand_Reset = 3,
};
