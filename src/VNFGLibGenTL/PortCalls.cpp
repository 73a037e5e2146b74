// The port calls: register reads and writes (single and stacked), the
// description URLs and the port information, routed by the kind of module
// behind the handle.

#include <cstring>

#include "CallImplementations.h"
#include "BufferModule.h"
#include "CameraModule.h"
#include "DeviceModule.h"
#include "HandleChecks.h"
#include "InfoCalls.h"
#include "InterfaceModule.h"
#include "ModuleDescriptions.h"
#include "ProducerState.h"
#include "StreamModule.h"
#include "SystemModule.h"
#include "VNFGLib.h"
#include "VNFGLibXml.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

// Size of the buffer that receives a URL from the grabber library. The last byte is reserved for
// the terminator, which leaves 4095 characters.
constexpr uint64_t kUrlRoom = 4096;

// Where the registers and the description of a port handle live. Handles
// whose module is closed classify as TL_HANDLE_INVALID.
struct PortRoute {
    // The kind decides which of the two handles below counts; for system and buffer ports both
    // stay 0, as the producer answers those itself.
    TL_HANDLE_TYPE kind = TL_HANDLE_INVALID;
    FGHANDLE grabber = 0;  // interface and device ports
    CAMHANDLE camera = 0;  // remote device and data stream ports
};

// Classifies the handle first and then looks the module up by its kind. The Find results are used
// without a null test, so each lookup belongs under the kind that the classification has just
// established.
PortRoute Route(PORT_HANDLE handle) {
    PortRoute route;
    route.kind = check_port_handle_device(handle);
    switch (route.kind) {
    case TL_HANDLE_INTERFACE: route.grabber = FindInterface(handle)->get_handle(); break;
    // A device port has no registers of its own here: it takes the grabber handle of its
    // interface, so both ports reach the same registers.
    case TL_HANDLE_DEVICE: route.grabber = FindDevice(handle)->get_parent()->get_handle(); break;
    case TL_HANDLE_REMOTE_DEVICE: route.camera = FindCamera(handle)->get_handle(); break;
    // A data stream likewise borrows its parent's camera handle and so shares the registers of the
    // remote device port.
    case TL_HANDLE_DATASTREAM: route.camera = FindStream(handle)->get_parent()->get_handle(); break;
    default: break;
    }
    return route;
}

const char* KindName(const PortRoute& route) { return port_handle_to_string(route.kind); }

// False also for system, buffer and invalid routes, not just for grabber ports, so callers that go
// on to the grabber library must have dealt with those kinds before.
bool UsesCamera(const PortRoute& route) {
    return route.kind == TL_HANDLE_REMOTE_DEVICE || route.kind == TL_HANDLE_DATASTREAM;
}

// The size goes in as the bytes wanted and may be changed by the library; GCReadPort hands the
// resulting value back to its caller.
FGSTATUS ReadRegisters(const PortRoute& route, uint64_t address, void* buffer, uint32_t* size) {
    return UsesCamera(route) ? VNFG_CameraReadReg(route.camera, address, buffer, size)
                             : VNFG_GrabberReadReg(route.grabber, address, buffer, size);
}

FGSTATUS WriteRegisters(const PortRoute& route, uint64_t address, const void* buffer, uint32_t* size) {
    return UsesCamera(route) ? VNFG_CameraWriteReg(route.camera, address, buffer, size)
                             : VNFG_GrabberWriteReg(route.grabber, address, buffer, size);
}

// The first bytes of a transfer (up to four) as a big-endian number.
unsigned FirstWord(const void* buffer, size_t size) {
    // Used for trace output only. The bytes 12 34 give 0x1234, and of a six-byte transfer just the
    // first four count; a size of 0 gives 0.
    unsigned value = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < size && i < 4; ++i) value = (value << 8) | bytes[i];
    return value;
}

// The description URL of the port, or an empty text when the library has none.
std::string DescriptionUrl(const PortRoute& route) {
    // These two descriptions come from the producer itself; for the other kinds the library is
    // asked, with the camera or the grabber handle as the owner.
    if (route.kind == TL_HANDLE_SYSTEM) return GenTLSystem->getXmlUrl();
    if (route.kind == TL_HANDLE_BUFFER) return BufferDescription().getXmlUrl();
    char url[kUrlRoom] = {};
    uint64_t size = kUrlRoom;
    const unsigned owner = UsesCamera(route) ? route.camera : route.grabber;
    // Every library failure becomes an empty text, which the callers report as
    // GC_ERR_NOT_AVAILABLE.
    if (VNFG_GetXmlUrl(owner, url, &size) != FGSTATUS_OK) return std::string();
    // Forces a terminator into the last byte, so that building the string can't run past the array
    // even if the library filled it completely.
    url[kUrlRoom - 1] = '\0';
    return url;
}

// Exactly one byte order per port: the producer's own windows and the
// grabbers are little-endian; the registers of CoaXPress and 10GigE cameras
// are big-endian, those of Camera Link HS cameras little-endian.
bool BigEndianPort(PORT_HANDLE handle, const PortRoute& route) {
    if (!UsesCamera(route)) return false;
    // The handle of a data stream port is a stream, not a camera, so its interface has to be found
    // by another way than that of a remote device port.
    const StreamModule* stream = route.kind == TL_HANDLE_DATASTREAM ? FindStream(handle) : nullptr;
    const InterfaceModule* iface = stream != nullptr ? InterfaceOfStream(stream) : FindCamera(handle)->get_parent();
    // The transport layer is looked up by the grabber's scan index. Only the exact name CLHS makes
    // a camera port little-endian; any other name counts as big-endian.
    return std::strcmp(GrabberGetTransportLayer(iface->get_index()), "CLHS") != 0;
}

// Expects a route that isn't invalid: the handle itself is used as an object below, and
// GCGetPortInfo turns invalid handles away first.
InfoAnswer PortInfo(PORT_HANDLE handle, const PortRoute& route, PORT_INFO_CMD command) {
    auto flag = [](bool v) { return InfoAnswer::Number(INFO_DATATYPE_BOOL8, v ? 1 : 0); };
    switch (command) {
    case PORT_INFO_ID: return InfoAnswer::String(static_cast<PortModule*>(handle)->GetModuleId());
    case PORT_INFO_VENDOR: return InfoAnswer::String("VORN Instruments Ltd.");
    case PORT_INFO_MODEL: return InfoAnswer::String("GenTL Producer");
    case PORT_INFO_TLTYPE: return InfoAnswer::String("Mixed");
    case PORT_INFO_MODULE: return InfoAnswer::String(KindName(route));
    // Both byte order answers come from the same test, one negated, so they can't contradict each
    // other.
    case PORT_INFO_LITTLE_ENDIAN: return flag(!BigEndianPort(handle, route));
    case PORT_INFO_BIG_ENDIAN: return flag(BigEndianPort(handle, route));
    case PORT_INFO_ACCESS_READ:
    case PORT_INFO_ACCESS_WRITE: return flag(true);
    case PORT_INFO_ACCESS_NA:
    case PORT_INFO_ACCESS_NI: return flag(false);
    case PORT_INFO_VERSION: return InfoAnswer::String("1.0");
    // Has to equal the name of the Port node in the description XML, since GenApi connects a port
    // to its node by that name.
    case PORT_INFO_PORTNAME: return InfoAnswer::String("Device");
    default: return InfoAnswer();
    }
}

}  // namespace

namespace gentl_impl {

// System and buffer ports are answered from the producer's description windows, all other valid
// kinds from the registers behind the grabber library. On success *piSize changes from the bytes
// wanted to the bytes read.
GC_ERROR GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_TRACE, "Enter with handle=0x%p, address=0x%lX, pBuffer=%p, piSize=%p", hPort,
          static_cast<unsigned long>(iAddress), pBuffer, static_cast<void*>(piSize));
    GENTL_REQUIRE_INIT();
    if (pBuffer == nullptr || piSize == nullptr) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const PortRoute route = Route(hPort);
    switch (route.kind) {
    case TL_HANDLE_INVALID: VNLOG(Poco::Message::PRIO_DEBUG, "GC_ERR_INVALID_HANDLE"); return GC_ERR_INVALID_HANDLE;
    case TL_HANDLE_SYSTEM: {
        const GC_ERROR result = GenTLSystem->ReadPort(iAddress, pBuffer, piSize);
        if (result != GC_ERR_SUCCESS) return result;
        break;
    }
    case TL_HANDLE_BUFFER: {
        const GC_ERROR result = BufferDescription().ReadPort(iAddress, pBuffer, piSize);
        // This happens when the read starts outside the window; one that merely runs past the end
        // is shortened and succeeds.
        if (result != GC_ERR_SUCCESS) {
            VNLOG(Poco::Message::PRIO_ERROR, "Unsupported port read for address 0x%lx with size %zu",
                  static_cast<unsigned long>(iAddress), *piSize);
            GENTL_EXIT_ERROR(result);
        }
        break;
    }
    default: {
        // The library counts in 32 bits while GenTL uses size_t, hence the local copy. It is
        // written back only after success, so a refused read leaves the caller's size alone.
        uint32_t size = static_cast<uint32_t>(*piSize);
        if (ReadRegisters(route, iAddress, pBuffer, &size) != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_DEBUG, "GC_ERR_ACCESS_DENIED");
            return GC_ERR_ACCESS_DENIED;
        }
        *piSize = size;
        break;
    }
    }
    // Logged after the size is updated, so the data shown is limited to bytes that were really
    // delivered.
    VNLOG(Poco::Message::PRIO_TRACE, "Exit address=0x%X, size=%d, data=%d", static_cast<unsigned>(iAddress),
          static_cast<int>(*piSize), FirstWord(pBuffer, *piSize));
    return GC_ERR_SUCCESS;
}

// Only ports backed by the grabber library accept writes. Their *piSize is replaced by the
// library's count on success and stays as given when the library refuses.
GC_ERROR GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_TRACE, "Enter with handle=0x%p, address=0x%lX, pBuffer=%p, piSize=%p", hPort,
          static_cast<unsigned long>(iAddress), pBuffer, static_cast<void*>(piSize));
    GENTL_REQUIRE_INIT();
    if (pBuffer == nullptr || piSize == nullptr) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    // This second trace looks into *piSize and pBuffer, so it must stay behind the null check; the
    // first one prints only the pointers.
    VNLOG(Poco::Message::PRIO_TRACE, "Enter with handle=0x%p, address=0x%X, size=%d, data=%d", hPort,
          static_cast<unsigned>(iAddress), static_cast<int>(*piSize), FirstWord(pBuffer, *piSize));
    const PortRoute route = Route(hPort);
    if (route.kind == TL_HANDLE_INVALID) GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    // The description windows are read-only, so the size is set to 0 to report that nothing was
    // written.
    if (route.kind == TL_HANDLE_SYSTEM || route.kind == TL_HANDLE_BUFFER) {
        *piSize = 0;
        GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
    }
    uint32_t size = static_cast<uint32_t>(*piSize);
    if (WriteRegisters(route, iAddress, pBuffer, &size) != FGSTATUS_OK) GENTL_EXIT_ERROR(GC_ERR_ACCESS_DENIED);
    *piSize = size;
    VNLOG(Poco::Message::PRIO_TRACE, "Exit GCWritePort, handle = 0x%p", hPort);
    return GC_ERR_SUCCESS;
}

namespace {

// Runs the entries in order through `access`; at the first failure the
// count of entries done is written back and GC_ERR_ACCESS_DENIED returned.
template <class Access>
GC_ERROR Stacked(const char* call, PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries,
                 Access access) {
    // The route is resolved once for the whole stack, since every entry addresses the same port.
    const PortRoute route = Route(hPort);
    if (route.kind == TL_HANDLE_INVALID) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s - GC_ERR_INVALID_HANDLE", call);
        return GC_ERR_INVALID_HANDLE;
    }
    // Refuses reads as well as writes: the description windows of these ports can be read through
    // GCReadPort but not through a stack.
    if (route.kind == TL_HANDLE_SYSTEM || route.kind == TL_HANDLE_BUFFER) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s - GC_ERR_NOT_IMPLEMENTED", call);
        return GC_ERR_NOT_IMPLEMENTED;
    }
    const size_t count = *piNumEntries;
    for (size_t i = 0; i < count; ++i) {
        // A local copy, so the entry keeps the size its caller asked for whatever the library
        // stores here.
        uint32_t size = static_cast<uint32_t>(pEntries[i].Size);
        // The index of the failing entry equals the number done before it: if the third of five
        // fails, *piNumEntries becomes 2 and the last two are not tried. Entries already written
        // are not undone.
        if (access(route, pEntries[i].Address, pEntries[i].pBuffer, &size) != FGSTATUS_OK) {
            *piNumEntries = i;
            // A camera may refuse a read of a register it lacks: information, not an error.
            if (route.kind == TL_HANDLE_REMOTE_DEVICE && std::strcmp(call, "GCReadPortStacked") == 0)
                VNLOG(Poco::Message::PRIO_INFORMATION, "%s - GC_ERR_ACCESS_DENIED, address=0x%X ", call,
                      static_cast<unsigned>(pEntries[i].Address));
            else
                VNLOG(Poco::Message::PRIO_ERROR, "%s - GC_ERR_ACCESS_DENIED, address=0x%X ", call,
                      static_cast<unsigned>(pEntries[i].Address));
            return GC_ERR_ACCESS_DENIED;
        }
    }
    // Reached when every entry succeeded, with *piNumEntries still as given; an empty stack also
    // ends here without any register access.
    return GC_ERR_SUCCESS;
}

}  // namespace

GC_ERROR GCReadPortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter GCReadPortStacked");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(pEntries) || !IsValidPointer(piNumEntries)) return GC_ERR_INVALID_PARAMETER;
    // The name is more than log text: Stacked compares it to choose the log level of a refused
    // camera read, so the two strings must stay the same.
    const GC_ERROR result = Stacked("GCReadPortStacked", hPort, pEntries, piNumEntries,
                                    [](const PortRoute& route, uint64_t address, void* buffer, uint32_t* size) {
                                        return ReadRegisters(route, address, buffer, size);
                                    });
    if (result == GC_ERR_SUCCESS) VNLOG(Poco::Message::PRIO_DEBUG, "Exit GCReadPortStacked");
    return result;
}

GC_ERROR GCWritePortStacked(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    VNLOG(Poco::Message::PRIO_DEBUG, "Enter GCWritePortStacked");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(pEntries) || !IsValidPointer(piNumEntries)) return GC_ERR_INVALID_PARAMETER;
    // Under this name a refused access is logged as an error for every kind of port, cameras
    // included.
    const GC_ERROR result = Stacked("GCWritePortStacked", hPort, pEntries, piNumEntries,
                                    [](const PortRoute& route, uint64_t address, void* buffer, uint32_t* size) {
                                        return WriteRegisters(route, address, buffer, size);
                                    });
    if (result == GC_ERR_SUCCESS) VNLOG(Poco::Message::PRIO_DEBUG, "Exit GCWritePortStacked");
    return result;
}

// Answers 1 for every valid port without asking the library for the URL, so GCGetPortURL can still
// end in GC_ERR_NOT_AVAILABLE. The count goes with GCGetPortURLInfo, which accepts index 0 only.
GC_ERROR GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCGetNumPortURLs, handle=0x%p", hPort);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piNumURLs)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const PortRoute route = Route(hPort);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Get URL count for device type %s", KindName(route));
    if (route.kind == TL_HANDLE_INVALID) GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    *piNumURLs = 1;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit URL count=%d", 1);
    return GC_ERR_SUCCESS;
}

// Builds the URL anew on each call and leaves the copying to WriteInfoString. A null sURL isn't
// refused here but passed on.
GC_ERROR GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCGetPortURL, port handle=0x%p", hPort);
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piSize)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const PortRoute route = Route(hPort);
    if (route.kind == TL_HANDLE_INVALID) GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    const std::string url = DescriptionUrl(route);
    // An empty text is the only sign of failure that DescriptionUrl gives.
    if (url.empty()) {
        VNLOG(Poco::Message::PRIO_ERROR, "Getting xml url failed for %s", KindName(route));
        GENTL_EXIT_ERROR(GC_ERR_NOT_AVAILABLE);
    }
    const GC_ERROR result = WriteInfoString("GCGetPortURL", url, sURL, piSize);
    if (result != GC_ERR_SUCCESS) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(result);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Found url %s for %s", url.c_str(), KindName(route));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCGetPortURL");
    return GC_ERR_SUCCESS;
}

GC_ERROR GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                          void* pBuffer, size_t* piSize) {
    // This trace runs before the parameters are checked, so it tests piSize itself before reading
    // through it.
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCGetPortURLInfo, handle=0x%p, URL index=%d, info=%d, size=%d", hPort,
          static_cast<int>(iURLIndex), iInfoCmd, IsValidPointer(piSize) ? static_cast<int>(*piSize) : 0);
    GENTL_REQUIRE_INIT();
    // A null pBuffer is accepted with any size; what is refused is a buffer said to have no room.
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    // The index is checked before the handle, so a wrong index on an invalid handle reports
    // GC_ERR_INVALID_INDEX.
    if (iURLIndex != 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "GCGetPortURLInfo [GC_ERR_INVALID_PARAMETER]: Invalid URL index=%d",
              static_cast<int>(iURLIndex));
        return GC_ERR_INVALID_INDEX;
    }
    const PortRoute route = Route(hPort);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Get URL info for device type %s", KindName(route));
    if (route.kind == TL_HANDLE_INVALID) GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    // The URL text is the only item answered; for other commands the size is cleared and *piType
    // stays untouched.
    if (iInfoCmd != URL_INFO_URL) {
        *piSize = 0;
        VNLOG(Poco::Message::PRIO_ERROR, "info= %d", iInfoCmd);
        GENTL_EXIT_ERROR(GC_ERR_NOT_IMPLEMENTED);
    }
    *piType = INFO_DATATYPE_STRING;
    // The type has been set by now, so a caller sees it as a string even if no URL is found.
    const std::string url = DescriptionUrl(route);
    if (url.empty()) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "GCGetPortURLInfo [GC_ERR_NOT_AVAILABLE]: getting xml string failed");
        // Without a URL, interface and device ports report size 0, while camera and stream ports
        // keep the caller's size.
        if (!UsesCamera(route)) *piSize = 0;
        return GC_ERR_NOT_AVAILABLE;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "GCGetPortURLInfo URL=%s", url.c_str());
    const GC_ERROR result = WriteInfoString("GCGetPortURLInfo", url, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) {
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(result);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCGetPortURLInfo");
    return GC_ERR_SUCCESS;
}

GC_ERROR GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                       size_t* piSize) {
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    // Placed after the check, unlike the entry trace of GCGetPortURLInfo, because it reads *piSize
    // without a test.
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter GCGetPortInfo, info=%d, buffer size=%d", iInfoCmd,
          static_cast<int>(*piSize));
    const PortRoute route = Route(hPort);
    if (route.kind == TL_HANDLE_INVALID) GENTL_EXIT_ERROR(GC_ERR_INVALID_HANDLE);
    // The answer is made without regard to the caller's buffer; WriteInfo then gets the type,
    // buffer and size pointers to deliver it.
    const InfoAnswer answer = PortInfo(hPort, route, iInfoCmd);
    const GC_ERROR result = WriteInfo("GCGetPortInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit GCGetPortInfo, handle=%s, info= %d", KindName(route), iInfoCmd);
    return GC_ERR_SUCCESS;
}

}  // namespace gentl_impl
