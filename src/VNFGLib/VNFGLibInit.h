#pragma once

// Initialisation of the grabber library, once per process.
//
// An application may call VNFGLib_Initialize itself; otherwise the first board
// scan runs the full start-up (VNFGLib_InitializeInternal without records),
// which ends with the same public initialisation. Both entry points are safe to
// call from several threads: the first caller runs the start-up, the others
// wait for it and then return at once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FGStatus.h"
#include "VNFGCameraInfo.h"
#include "VNFGLibExport.h"
#include "VNFGLibTypes.h"

// The application's record; may be absent.
typedef struct _VNFGLib_InitParameters {
    uint32_t version;           // 1 or 2
    uint32_t concurrency_mode;  // 0 or 1; bit 0: interrupted system calls restart
    uint32_t logging_mode;      // must be 0
    // Read only when version is 2: the process controls or monitors boards but
    // does not stream video.
    uint8_t noVideoStreamProcess;
} VNFGLib_InitParameters;

// Hooks of the optional plug-in "__Plugins/VNFGLib_Plugin.dll" beside the
// library. Each returns true when it replaced what it was given.
typedef bool (*VNFGCAMERA_INFO2_Update_t)(VNFGCAMERA_INFO2* info);
typedef bool (*VNFGCAMERA_XML_Path_Update_t)(VNFGCAMERA_INFO2* info, char* path, size_t capacity);
typedef bool (*VNFGCAMERA_XML_Content_Update_t)(VNFGCAMERA_INFO2* info, const char* content, size_t size,
                                                uint8_t zipped, char* out, size_t* outSize, uint8_t* outZipped);

// The internal record: handed in by the GUI program, absent for a lazy
// start-up. The library keeps its own process-wide instance.
struct VNFG_API VNFGLib_InitInternalParameters {
    uint8_t actAsService;           // the process asks to take the service role
    uint8_t runWithoutService;      // the process works with no service present
    const char* genicamFolder;      // may be null
    const char* genicamNameSuffix;  // may be null
    uint8_t interruptSharing;
    // Filled by the start-up.
    void* pluginHandle;
    VNFGCAMERA_INFO2_Update_t VNFGCAMERA_INFO2_Update;
    VNFGCAMERA_XML_Path_Update_t VNFGCAMERA_XML_Path_Update;
    VNFGCAMERA_XML_Content_Update_t VNFGCAMERA_XML_Content_Update;

    // The exception-handler settings, read when the library loads. Only the
    // first is used (by VN_DeviceScan); this platform installs no handler.
    static uint32_t s_InitExceptionHandler;
    static bool sb_SetUnhandledExceptionFilter;
    static bool sb_AddVectoredExceptionHandler;
    static bool sb_AddVectoredContinueHandler;
};

// The full start-up: version banner, machine description, restart check,
// "VNFGLib.json", service role, service state, plug-in, then
// VNFGLib_Initialize(params). Once done, later calls return FGSTATUS_OK and
// ignore their arguments. Either argument may be null.
FGSTATUS VNFG_API VNFGLib_InitializeInternal(VNFGLib_InitParameters* params, VNFGLib_InitInternalParameters* internal);

extern "C" {
// The public initialisation: service check, parameter record, hardware layer.
// FGSTATUS_SERVICE_NOTRUNNING when no service answers and running without one
// was not asked for; FGSTATUS_INVALID_VALUE for a record out of range, which
// leaves the library uninitialised (a later call with a valid record goes on).
// Once done, later calls return FGSTATUS_OK and ignore their record.
VNFG_API FGSTATUS VNFGLib_Initialize(VNFGLib_InitParameters* params);

// Whether this process holds the service role. Always FGSTATUS_OK.
VNFG_API FGSTATUS VNFG_IsServiceProcess(bool* isService);

// Fills the record with the library's version (6.3.6) as its struct_version
// allows; FGSTATUS_INVALID_VALUE for a null record.
VNFG_API FGSTATUS VN_GetSoftwareVersion(VN_SoftwareVersion* version);
}

// Why the start-up failed with `status` (what VNFGLib_InitializeInternal or
// VNFGLib_Initialize returned), and what the user can do about it, in a
// sentence for a message.
VNFG_API std::string VNFGLib_InitializationFailure(FGSTATUS status);
