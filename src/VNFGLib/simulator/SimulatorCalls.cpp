// The exported simulator calls: each finds the simulator device of its
// grabber handle and forwards. A handle that names no open grabber, or an
// open grabber that is not a camera-simulator board, gives
// FGSTATUS_UNKNOWN_HANDLE.

#include "VNFGLibSimulator.h"

#include "FGStatus.h"
#include "core/LibraryCall.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "simulator/VNFG_Tessaro_Device.h"

namespace {

constexpr _io_source kTriggerInput = 25;

// Gives callers one null test for several cases: an index out of range, an empty table slot, a
// record without a valid hardware handle, and a device of another class.
VNFG_Tessaro_Device* SimulatorOf(FGHANDLE handle) {
    const uint32_t index = GrabberIndexOfHandle(handle);
    // The index comes from the caller's handle, so it is bounded before it subscripts the table.
    if (index >= VN_MAX_GRABBERS) return nullptr;
    FG_HANDLE_INFO* record = FG_HANDLE_PTRS[index].get();
    if (record == nullptr || !record->HasValidHardwareHandle()) return nullptr;
    // The cast checks the device's real class at run time and gives null for another board kind,
    // and also for a record that holds no device.
    return dynamic_cast<VNFG_Tessaro_Device*>(record->device.get());
}

}  // namespace

// Expands to a declaration and two returns, so it must be the last statement of a function whose
// handle parameter is named handle, and it fits only once in a scope.
#define VNCS_FORWARD(call)                                 \
    VNFG_Tessaro_Device* device = SimulatorOf(handle);     \
    if (device == nullptr) return FGSTATUS_UNKNOWN_HANDLE; \
    return device->call

uint32_t VNCS_ReadBootstrapRegs(FGHANDLE handle, unsigned address, void* buffer, unsigned length) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(ReadBootstrapRegs(0, address, buffer, length));
}

uint32_t VNCS_WriteBootstrapRegs(FGHANDLE handle, unsigned address, const void* data, unsigned length) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(WriteBootstrapRegs(0, address, data, length));
}

uint32_t VNCS_SetOutputEnable(FGHANDLE handle, _io_source source) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(SetOutputEnable(source));
}

uint32_t VNCS_ConfigureIO(FGHANDLE handle, _io_source source, _io_source destination, unsigned char enable) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(ConfigureIO(source, destination, enable));
}

uint32_t VNCS_SetTriggerSource(FGHANDLE handle, _io_source source) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // Routes the source to the fixed destination kTriggerInput with enable 0. It goes through the
    // exported call, not the macro, so VNFG_LIBRARY_CALL is entered a second time on the same
    // thread, and the handle is resolved there.
    return VNCS_ConfigureIO(handle, source, kTriggerInput, 0);
}

uint32_t VNCS_GenerateCxpEvent(FGHANDLE handle, _VN_CXPEVENT_PACK* event) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(GenerateCxpEvent(event));
}

uint32_t VNCS_InjectImageHeader(FGHANDLE handle, const unsigned char* header, unsigned size, int count) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(InjectImageHeader(header, size, count));
}

uint32_t VNCS_GetImageHeader(FGHANDLE handle, unsigned char* header, unsigned size) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(GetImageHeader(header, size));
}

uint32_t VNCS_InjectControlCRCErrors(FGHANDLE handle, int cycles) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(InjectControlCRCErrors(cycles));
}

uint32_t VNCS_InjectVideoCRCErrors(FGHANDLE handle, int cycles) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    VNCS_FORWARD(InjectVideoCRCErrors(cycles));
}

#undef VNCS_FORWARD
