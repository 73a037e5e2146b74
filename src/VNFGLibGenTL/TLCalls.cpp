// The system calls: open and close, system information, the interface list
// and interface information and open.

#include <cstring>

#include "CallImplementations.h"
#include "GrabberDiscoveries.h"
#include "HandleChecks.h"
#include "InfoCalls.h"
#include "InterfaceModule.h"
#include "ProducerExit.h"
#include "ProducerState.h"
#include "SystemModule.h"
#include "VNFGLib.h"
#include "VNFGLibInit.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint64_t kFirstScanTimeout = 200;

// The one valid system handle is the address of the current GenTLSystem. The null test is needed
// because GenTLSystem is itself null while no system is open, and a null handle would otherwise
// compare equal.
bool IsSystem(TL_HANDLE handle) { return handle != nullptr && handle == static_cast<TL_HANDLE>(GenTLSystem); }

// The four list calls scan once by themselves while the list is empty.
void ScanWhenEmpty() {
    // Callers must have passed IsSystem first, since GenTLSystem is dereferenced here. A scan that
    // finds no board leaves the list empty, so the next list call scans again.
    if (GenTLSystem->get_GrabberAmount() != 0) return;
    bool8_t changed = 0;
    gentl_impl::TLUpdateInterfaceList(GenTLSystem, &changed, kFirstScanTimeout);
}

}  // namespace

// Answers from the interface's index and identifier alone, so the interface need not be open. An
// unknown command gives a default InfoAnswer, and the caller leaves it to WriteInfo to turn that
// into a result.
InfoAnswer InterfaceInfo(const InterfaceModule& iface, INTERFACE_INFO_CMD command) {
    switch (command) {
    case INTERFACE_INFO_ID: return InfoAnswer::String(iface.GetModuleId());
    case INTERFACE_INFO_DISPLAYNAME: {
        const char* name = VN_DeviceDisplayName(iface.get_index());
        // A board without a display name is answered with an empty string, so no null pointer goes
        // into the answer.
        return InfoAnswer::String(name != nullptr ? name : "");
    }
    case INTERFACE_INFO_TLTYPE: return InfoAnswer::String(GrabberGetTransportLayer(iface.get_index()));
    default: return InfoAnswer();
    }
}

namespace gentl_impl {

// Only one system can exist at a time, and a second open is refused before the grabber library is
// touched. GenTLSystem is assigned only once the library has started, so after a failed start
// TLOpen can be called again. The new system has an empty interface list; the first list call
// fills it.
GC_ERROR TLOpen(TL_HANDLE* phSystem) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLOpen");
    GENTL_REQUIRE_INIT();
    if (!IsValidPointer(phSystem)) return GC_ERR_INVALID_PARAMETER;
    if (GenTLSystem != nullptr) return GC_ERR_RESOURCE_IN_USE;
    // The grabber library starts here; a library that cannot start finds no
    // board, and the consumer learns why.
    const FGSTATUS started = VNFGLib_InitializeInternal(nullptr, nullptr);
    if (started != FGSTATUS_OK) {
        // The text is recorded before logging because the log line reads it back through
        // GetErrorMessage.
        SetErrorMessage("TLOpen - GC_ERR_NOT_AVAILABLE: " + VNFGLib_InitializationFailure(started));
        VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
        GENTL_EXIT_ERROR(GC_ERR_NOT_AVAILABLE);
    }
    GenTLSystem = new SystemModule();
    *phSystem = GenTLSystem;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLOpen, systemHandle= 0x%p", static_cast<void*>(GenTLSystem));
    return GC_ERR_SUCCESS;
}

// Deleting the system also destroys its interfaces, so interface handles given out earlier end
// here too. GCCloseLib calls this without checking for an open system: the handle is then null,
// IsSystem rejects it and nothing is deleted.
GC_ERROR TLClose(TL_HANDLE hSystem) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLClose");
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) return GC_ERR_INVALID_HANDLE;
    SystemModule* system = GenTLSystem;
    delete system;
    // Clearing the pointer makes IsSystem reject the old handle and lets TLOpen create a new
    // system.
    GenTLSystem = nullptr;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLClose");
    return GC_ERR_SUCCESS;
}

GC_ERROR TLGetInfo(TL_HANDLE hSystem, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLGetInfo, handle=0x%p, info=%d", hSystem, iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) return GC_ERR_INVALID_HANDLE;
    // A null pBuffer is let through as a query without data, while a real buffer with a stated
    // size of 0 is refused.
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || (pBuffer != nullptr && *piSize == 0))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    const InfoAnswer answer = SystemInfo(iInfoCmd);
    const GC_ERROR result = WriteInfo("TLGetInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    if (answer.type == INFO_DATATYPE_INT32 && pBuffer != nullptr)
        VNLOG(Poco::Message::PRIO_INFORMATION, "Type INFO_DATATYPE_INT32: value=%d", static_cast<int>(answer.number));
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLGetInfo");
    return GC_ERR_SUCCESS;
}

GC_ERROR TLGetNumInterfaces(TL_HANDLE hSystem, uint32_t* piNumIfaces) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLGetNumInterfaces");
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) return GC_ERR_INVALID_HANDLE;
    if (!IsValidPointer(piNumIfaces)) return GC_ERR_INVALID_PARAMETER;
    ScanWhenEmpty();
    *piNumIfaces = static_cast<uint32_t>(GenTLSystem->get_GrabberAmount());
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLGetNumInterfaces, amount=%d", static_cast<int>(*piNumIfaces));
    return GC_ERR_SUCCESS;
}

GC_ERROR TLGetInterfaceID(TL_HANDLE hSystem, uint32_t iIndex, char* sID, size_t* piSize) {
    // This runs before the parameter check below, so the size is read only if the pointer passes
    // IsValidPointer; otherwise 0 is logged.
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLGetInterfaceID, handle=0x%p, index=%d, size=%d", hSystem,
          static_cast<int>(iIndex), IsValidPointer(piSize) ? static_cast<int>(*piSize) : 0);
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) return GC_ERR_INVALID_HANDLE;
    if (!IsValidPointer(piSize)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    ScanWhenEmpty();
    // An index from 0x80000000 up does not fit an int, so it is turned away before the cast.
    // Smaller ones are checked by get_grabber: with two interfaces, index 1 gives FG1 and index 2
    // gives null.
    const InterfaceModule* iface = iIndex >= 0x80000000u ? nullptr : GenTLSystem->get_grabber(static_cast<int>(iIndex));
    if (iface == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid inteface index %u", iIndex);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_INDEX);
    }
    const std::string id = iface->GetModuleId();
    // The size includes the terminating null, so "FG0" needs 4. With a null sID the caller just
    // gets 4 back; with a buffer of 3 it gets 4 and GC_ERR_BUFFER_TOO_SMALL, and the buffer stays
    // unwritten.
    const size_t needed = id.size() + 1;
    if (sID != nullptr) {
        if (*piSize < needed) {
            SetErrorMessage("GC_ERR_BUFFER_TOO_SMALL: buffer length is too small to hold Interface Id data");
            *piSize = needed;
            VNLOG(Poco::Message::PRIO_ERROR, "%s", GetErrorMessage().c_str());
            GENTL_EXIT_ERROR(GC_ERR_BUFFER_TOO_SMALL);
        }
        std::memcpy(sID, id.c_str(), needed);
        VNLOG(Poco::Message::PRIO_INFORMATION, "New grabber id was filled=%s", id.c_str());
    }
    *piSize = needed;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLGetInterfaceID, size=%d, Interface ID=%s", static_cast<int>(needed),
          id.c_str());
    return GC_ERR_SUCCESS;
}

GC_ERROR TLGetInterfaceInfo(TL_HANDLE hSystem, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                            void* pBuffer, size_t* piSize) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLGetInterfaceInfo, hTL=0x%p, info=%d", hSystem, iInfoCmd);
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) return GC_ERR_INVALID_HANDLE;
    if (!IsValidPointer(piType) || !IsValidPointer(piSize) || !IsValidPointer(sIfaceID))
        GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    ScanWhenEmpty();
    // The identifier must match exactly, and it stands for a position in the list: FG1 is
    // whichever board has index 1 after the latest rebuild.
    const InterfaceModule* iface = GenTLSystem->find_grabber(sIfaceID);
    if (iface == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid grabber Id %s", sIfaceID);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_ID);
    }
    const InfoAnswer answer = InterfaceInfo(*iface, iInfoCmd);
    const GC_ERROR result = WriteInfo("TLGetInterfaceInfo", answer, piType, pBuffer, piSize);
    if (result != GC_ERR_SUCCESS) GENTL_INFO_FAILURE(result, iInfoCmd, answer);
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLGetInterfaceInfo");
    return GC_ERR_SUCCESS;
}

// Opens the grabber behind an interface and marks the interface open. The InterfaceModule stays
// owned by the system's list; the caller receives only its address as the handle.
GC_ERROR TLOpenInterface(TL_HANDLE hSystem, const char* sIfaceID, IF_HANDLE* phIface) {
    GENTL_DURATION_SCOPE();
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLOpenInterface");
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) return GC_ERR_INVALID_HANDLE;
    if (!IsValidPointer(phIface) || !IsValidPointer(sIfaceID)) GENTL_EXIT_ERROR(GC_ERR_INVALID_PARAMETER);
    ScanWhenEmpty();
    InterfaceModule* iface = GenTLSystem->find_grabber(sIfaceID);
    if (iface == nullptr) {
        VNLOG(Poco::Message::PRIO_ERROR, "Invalid grabber Id %s", sIfaceID);
        GENTL_EXIT_ERROR(GC_ERR_INVALID_ID);
    }
    // An interface that is already open is still handed back along with GC_ERR_RESOURCE_IN_USE, so
    // the caller can reach the existing one. Its grabber is not opened a second time.
    if (iface->is_open()) {
        *phIface = iface;
        GENTL_EXIT_ERROR(GC_ERR_RESOURCE_IN_USE);
    }
    const int index = iface->get_index();
    // A grabber whose discovery holds it open is taken as it is.
    const DeviceDiscovery* discovery = FindGrabberDiscovery(static_cast<unsigned>(index));
    // The list position doubles as the board number, so FG2 opens board 2.
    const FGHANDLE grabber = discovery != nullptr ? discovery->grabber() : VNFG_Open(index);
    // The interface has not been changed yet, so it stays closed and a later call can try again.
    if (grabber == INVALID_FGHANDLE) {
        *phIface = nullptr;
        GENTL_EXIT_ERROR(GC_ERR_ACCESS_DENIED);
    }
    ArmProducerExit(ExitArming::AfterGrabberOpen);
    // The handle is stored before the open state is set, so the interface is not marked open while
    // it still lacks its grabber.
    iface->set_handle(grabber);
    iface->set_open_state(true);
    *phIface = iface;
    VNLOG(Poco::Message::PRIO_INFORMATION,
          "Exit, Returning success GC_ERR_SUCCESS (0x%X), Exit TLOpenInterface, index=%d, fgHandle=0x%X, "
          "interfaceHandle=0x%p",
          0u, index, grabber, static_cast<void*>(iface));
    return GC_ERR_SUCCESS;
}

// Scans for boards and rebuilds the list only when the number of boards to show differs from the
// present one. With an equal number the existing InterfaceModule objects stay, and with them the
// open interfaces and the handles already given out.
GC_ERROR TLUpdateInterfaceList(TL_HANDLE hSystem, bool8_t* pbChanged, uint64_t) {
    VNLOG(Poco::Message::PRIO_INFORMATION, "Enter TLUpdateInterfaceList");
    GENTL_REQUIRE_INIT();
    if (!IsSystem(hSystem)) {
        SetErrorMessage("TLUpdateInterfaceList - GC_ERR_INVALID_HANDLE: invalid system handle");
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", GetErrorMessage().c_str());
        return GC_ERR_INVALID_HANDLE;
    }
    // Starting at 0 means that a scan which leaves the count untouched is taken as no boards. With
    // the demo setting at 0, a scan count of 3 becomes 2, while a count of 1 stays 1.
    unsigned count = 0;
    VN_DeviceScan(&count);
    // The last board of a scan is the demo board: it is shown only when it is
    // the one board or when the setting asks for it.
    if (ReadConfSetting("GenTL.Interface.ExposeDemoGrabber", 0) == 0 && count > 1) --count;
    VNLOG(Poco::Message::PRIO_INFORMATION, "TLUpdateInterfaceList - Found %d Grabbers", static_cast<int>(count));
    if (static_cast<int>(count) == GenTLSystem->get_GrabberAmount()) {
        // The changed flag is optional; a null pointer skips it on both paths.
        if (pbChanged != nullptr) *pbChanged = 0;
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Exit TLUpdateInterfaceList - GC_ERR_SUCCESS, number of interfaces hasn't changed");
        return GC_ERR_SUCCESS;
    }
    // This destroys the old interfaces, open ones included, before creating the new ones.
    // Interface handles obtained before a reported change must not be used afterwards; the caller
    // has to look the interfaces up and open them again.
    GenTLSystem->create_new_grabber_list(static_cast<int>(count));
    if (pbChanged != nullptr) *pbChanged = 1;
    VNLOG(Poco::Message::PRIO_INFORMATION, "Exit TLUpdateInterfaceList");
    return GC_ERR_SUCCESS;
}

}  // namespace gentl_impl
