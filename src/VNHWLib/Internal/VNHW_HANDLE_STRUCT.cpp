#include "VNHW_HANDLE_STRUCT.h"

#include "VNSettings.h"

namespace {

bool ReadDebugSwitch(const char* name) {
    uint32_t value = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, 0, true, nullptr);
    return value != 0;
}

}  // namespace

VNHW_HANDLE_STRUCT::VNHW_HANDLE_STRUCT() {
    ReadDiagnosticsSwitches();
    Init();
}

VNHW_HANDLE_STRUCT::~VNHW_HANDLE_STRUCT() = default;

void VNHW_HANDLE_STRUCT::ReadDiagnosticsSwitches() {
    logDmaStatistics = ReadDebugSwitch("VNHWLib.LogDmaStatistics");
    logDescriptorConstruction = ReadDebugSwitch("VNHWLib.LogDescriptorConstruction");
    timestampLatestInterrupt = ReadDebugSwitch("VNHWLib.TimestampLatestInterrupt");
    skipNonDefaultMetaInterrupt = ReadDebugSwitch("VNHWLib.SkipNonDefaultMetaInterrupt");
}

void VNHW_HANDLE_STRUCT::Init() {
    driverDevice = nullptr;
    boardEntry = nullptr;
    handle = INVALID_VNHWHANDLE_VALUE;
    productId = 0;
    boardIndex = 0;
    singleStreamHandler = false;
    requestedStreamPriority = 0;
    systemController.reset();
    barFilters.clear();
}

void VNHW_HANDLE_STRUCT::SetSoftwareVirtualRegsInterfaces(VNHW_SoftwareVirtualRegsRead read,
                                                          VNHW_SoftwareVirtualRegsWrite write, void* context) {
    virtualRegsRead = read;
    virtualRegsWrite = write;
    virtualRegsContext = context;
}

uint32_t VNHW_HANDLE_STRUCT::ReadSoftwareVirtualRegs(int link, uint64_t address, void* buffer, uint32_t* size) {
    if (virtualRegsRead == nullptr) return VNHW_NO_VIRTUAL_REGS;
    return virtualRegsRead(VNHWHANDLE(handle), link, address, buffer, size, virtualRegsContext);
}

uint32_t VNHW_HANDLE_STRUCT::WriteSoftwareVirtualRegs(int link, uint64_t address, const void* buffer,
                                                      uint32_t* size) {
    if (virtualRegsWrite == nullptr) return VNHW_NO_VIRTUAL_REGS;
    return virtualRegsWrite(VNHWHANDLE(handle), link, address, buffer, size, virtualRegsContext);
}
