// The board acceptance-test calls.

#include "VNFGLibATP.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "VNFGLibParameters.h"
#include "VNHWBoardInfo.h"
#include "VNHWSelfTest.h"
#include "core/FGLibLogger.h"
#include "core/LibraryCall.h"
#include "grabber/GrabberInformation.h"
#include "parameters/GrabberValues.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"
#include "records/Handles.h"
#include "simulator/VNFG_Tessaro_Device.h"
#include "streams/FGSTREAM.h"
#include "streams/VNFG_regs_interface.h"

// Runs acceptance tests on an open grabber: DMA, memory, LEDs and I/O lines, plus the rewriting of
// its board parameters. Most calls first turn the handle into the grabber's record through
// AtpOpenGrabber and then work on the hardware layer or on the line features. The DMA test is the
// one that reports through a callback: it parks the caller's block and function in the record, and
// DMACheckTestCallback finds them again through a record pointer stored behind the test data. The
// I/O checks share one loop-back routine that serves both grabber and camera features.
VNFG_BIND_UNIT_LOGGER("VNFGATP");

namespace {

constexpr uint32_t kLedsLow = 0x300008;
constexpr uint32_t kLedsHigh = 0x30000C;
constexpr uint32_t kLedsPerRegister = 4;
constexpr uint64_t kDmaTestControl = 0x402000;
constexpr uint64_t kDmaTestSize = 0x20000;
constexpr std::size_t kContextOffset = 48;

// The record pointer is written at byte 48, directly behind the hardware layer's fields. If that
// structure grew, the pointer would overwrite one of them, so the build stops instead.
static_assert(sizeof(DMA_TEST_DATA_HW) == kContextOffset, "the context word follows the hardware layer's record");

// The record of an open grabber; null otherwise.
FG_HANDLE_INFO* AtpOpenGrabber(FGHANDLE handle) {
    // The two reserved handle values are refused before an index is taken from them, and the index
    // is checked before it reaches the table.
    if (handle == 0 || handle == 0xFFFFFFFF) return nullptr;
    const uint32_t index = GrabberIndexOfHandle(handle);
    if (index >= VN_MAX_GRABBERS) return nullptr;
    FG_HANDLE_INFO* record = FG_HANDLE_PTRS[index].get();
    // A record counts as open when it has both a valid hardware handle and a device, which is why
    // callers use record->device without a test. The pointer is borrowed; the table keeps
    // ownership.
    return record != nullptr && record->HasValidHardwareHandle() && record->device ? record : nullptr;
}

FGSTATUS AtpUnknownHandle() {
    VNFG_LOG_EXIT_ERROR("FGSTATUS_UNKNOWN_HANDLE", FGSTATUS_UNKNOWN_HANDLE);
    return FGSTATUS_UNKNOWN_HANDLE;
}

FGSTATUS MemoryTestStatus(VNHWSTATUS status) {
    switch (status) {
    case 0x1000: return FGSTATUS_OK;
    case 0x1001: return FGSTATUS_HARDWARE_ERROR;
    case 0x1005:
    case 0x100C: return FGSTATUS_INVALID_VALUE;
    case 0x1007: return FGSTATUS_BUSY;
    case 0x1008: return FGSTATUS_MEMORY_ERROR;
    default: return FGSTATUS_UNKNOWN_ERROR;
    }
}

// Line features of the grabber or of a simulated camera.
struct LineFeatures {
    uint32_t handle;
    // Selects the family of feature calls that handle is passed to, so the line tests need no
    // second version for cameras.
    bool camera;

    FGSTATUS Int(const char* name, int64_t value) const {
        return camera ? SetCameraValueInt(handle, name, value, false) : SetGrabberValueInt(handle, name, value, false);
    }
    void Entry(const char* name, const char* entry) const {
        if (camera)
            SetCameraValueEnum_ByValueName(handle, name, entry, false);
        else
            SetGrabberValueEnum_ByValueName(handle, name, entry, false);
    }
    bool Status() const {
        return camera ? VNFG_GetCameraValueBool(handle, "LineStatus") : GetGrabberValueBool(handle, "LineStatus");
    }
    // Drives line A at `high` and reads it back on line B.
    bool Loop(int64_t a, int64_t b, bool high, bool sources) const {
        // LineSelector decides which line the following writes and the final status read apply to.
        // Line A therefore has to be fully set up before the selector moves to B, and B must still
        // be selected when Status runs.
        Int("LineSelector", a);
        if (sources) Entry("LineSource", "VN_DISABLED");
        Entry("LineMode", "Output");
        // The inverter sets the level: with the line source disabled, the inverter alone makes the
        // output high or low.
        Int("LineInverter", high ? 1 : 0);
        Int("LineSelector", b);
        if (sources) Entry("LineSource", "VN_DISABLED");
        // B is read without inversion, so its status is the level that A drives.
        Int("LineInverter", 0);
        Entry("LineMode", "Input");
        return Status();
    }
};

// Whether the pair (baseA + index, baseB + index) passes: B follows A low
// and high.
bool LinePairPasses(const LineFeatures& lines, uint32_t baseA, uint32_t baseB, uint32_t index, bool sources) {
    const int64_t a = baseA + index, b = baseB + index;
    // A grabber without line A passes: there is nothing to test.
    if (sources && lines.Int("LineSelector", a) != FGSTATUS_OK) return true;
    // Both levels are needed. A line stuck high would pass the high test alone and a line stuck
    // low the low test alone; here the first fails because Loop returns true for a low drive.
    if (lines.Loop(a, b, false, sources)) return false;
    return lines.Loop(a, b, true, sources);
}

// The indexes are added to both bases: {12, 14, {0, 1, 4, 5}} tests 12 with 14, 13 with 15, 16
// with 18 and 17 with 19. Indexes 2 and 3 are left out, as 14 and 15 already serve as B lines.
struct LinePairs {
    uint32_t baseA;
    uint32_t baseB;
    std::initializer_list<uint32_t> indexes;
};

// Passes progress on to the caller's own block. The hardware layer hands back the copy made by
// VNFG_ATP_DMA_test, so the record pointer is read from behind it and leads to the caller's block
// and callback. Without either pointer there is nobody to report to and the data is dropped.
void DMACheckTestCallback(DMA_TEST_DATA_HW* data) {
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    FG_HANDLE_INFO* record = nullptr;
    std::memcpy(&record, bytes + kContextOffset, sizeof record);
    if (record == nullptr || record->acceptanceDmaCaller == nullptr) return;
    auto* caller = static_cast<VNFG_ATP_DMA_TEST*>(record->acceptanceDmaCaller);
    // Saved first, because the copy below overwrites the whole block, and in the internal copy
    // these words hold the library's own stream and record pointers.
    const uint64_t stream = caller->stream, context = caller->context;
    std::memcpy(caller, bytes, sizeof *caller);
    // The caller keeps its own stream and context words.
    caller->stream = stream;
    caller->context = context;
    // Computed after the copy, which would otherwise overwrite it.
    caller->durationMs = data->endTimeMs - data->startTimeMs;
    auto callback = reinterpret_cast<VNFG_ATP_DMA_CALLBACK>(record->acceptanceDmaCallback);
    if (callback != nullptr) callback(caller);
}

}  // namespace

FGSTATUS VNFG_ATP_Init(FGHANDLE handle) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = AtpOpenGrabber(handle);
    if (record == nullptr) return AtpUnknownHandle();
    // The other calls here do not check for this suspension, so calling Init first is up to the
    // caller.
    record->device->SuspendForAcceptanceTest();
    return FGSTATUS_OK;
}

FGSTATUS VNFG_ATP_PCIe_info(FGHANDLE handle, uint32_t* linkSpeed, uint32_t* linkWidth, float* firmwareVersion) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    // Starts zeroed, so a field that GetInfo leaves alone is reported as 0. Each output pointer
    // may be null.
    _fg_info info{};
    GetInfo(handle, &info);
    if (linkSpeed != nullptr) *linkSpeed = info.pciGeneration;
    if (linkWidth != nullptr) *linkWidth = info.pciLanes;
    if (firmwareVersion != nullptr) *firmwareVersion = info.firmwareVersion;
    return FGSTATUS_OK;
}

// Returns 1 once the test has been handed to the hardware layer and 0 for an unopened grabber or a
// null test; it is not an FGSTATUS and says nothing about the outcome. The test block must stay
// valid until the last callback, which writes into it. A grabber's record has room for one test,
// so a second call replaces the block and callback of the first.
uint32_t VNFG_ATP_DMA_test(FGHANDLE handle, VNFG_ATP_DMA_CALLBACK callback, VNFG_ATP_DMA_TEST* test) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = AtpOpenGrabber(handle);
    if (record == nullptr || test == nullptr) return 0;
    uint8_t* copy = record->acceptanceDmaTest;
    std::memcpy(copy, test, kContextOffset);
    const StreamRef first = StreamAt(0);
    VNHWDMA_STREAM* stream = first ? &first->dmaStream : nullptr;
    // Replaces the stream word copied from the caller with the library's first DMA stream, or null
    // when there is none.
    std::memcpy(copy + offsetof(DMA_TEST_DATA_HW, stream), &stream, sizeof stream);
    std::memcpy(copy + kContextOffset, &record, sizeof record);
    // Stored before the test starts, since the callback depends on both.
    record->acceptanceDmaCaller = test;
    record->acceptanceDmaCallback = reinterpret_cast<void*>(callback);
    VNHW_DmaTest(record->hwHandle, reinterpret_cast<DMA_TEST_DATA_HW*>(copy), kDmaTestControl, kDmaTestSize,
                 DMACheckTestCallback);
    return 1;
}

FGSTATUS VNFG_ATP_Control_LEDs(FGHANDLE handle, uint32_t colour, uint32_t behaviour) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = AtpOpenGrabber(handle);
    if (record == nullptr) return AtpUnknownHandle();
    const uint32_t led = (colour & 15) << 4 | (behaviour & 15);
    // The multiplication repeats the LED byte four times, once per LED of the register: colour 2
    // and behaviour 1 give 0x21 and the word 0x21212121.
    uint32_t word = led * 0x01010101u;
    const uint32_t index = GrabberIndexOfHandle(handle);
    WriteRegs(index, kLedsLow, 0, 1, &word);
    if (record->info.links > kLedsPerRegister) WriteRegs(index, kLedsHigh, 0, 1, &word);
    return FGSTATUS_OK;
}

FGSTATUS VNFG_ATP_memory_check(FGHANDLE handle, uint32_t* words1, uint32_t* words2, uint32_t* status1,
                               uint32_t* status2, uint32_t* count) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = AtpOpenGrabber(handle);
    if (record == nullptr) return AtpUnknownHandle();
    FGSTATUS result = FGSTATUS_OK;
    struct Test {
        uint8_t mode;
        uint32_t* words;
        uint32_t* status;
    };
    for (const Test& test : {Test{1, words1, status1}, Test{2, words2, status2}}) {
        // A caller can leave out a test by passing null for its words or its status.
        if (test.words == nullptr || test.status == nullptr) continue;
        bool passed = true;
        *test.status = MemoryTestStatus(VNHW_MemoryTest(record->hwHandle, test.words, &passed, test.mode, count));
        // Each test's own code goes to its status; a failure in the first neither skips the second
        // nor is cleared by it.
        if (!passed) result = FGSTATUS_UNKNOWN_ERROR;
    }
    return result;
}

FGSTATUS VNFG_ATP_io_check(FGHANDLE handle, uint64_t* failed) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (AtpOpenGrabber(handle) == nullptr) return AtpUnknownHandle();
    // One bit per failed pair, numbered by its line A: the pair 30 and 2 sets bit 30. Line A goes
    // up to 39, so the mask and the shifted 1 must be 64 bits wide.
    uint64_t mask = 0;
    const LineFeatures lines{handle, false};
    for (const LinePairs& pairs : {LinePairs{28, 0, {0, 1, 2, 3, 4, 5, 6, 7}}, LinePairs{36, 8, {0, 1, 2, 3}},
                                   LinePairs{12, 14, {0, 1, 4, 5}}, LinePairs{20, 21, {0, 2, 4, 6}}})
        for (uint32_t index : pairs.indexes)
            if (!LinePairPasses(lines, pairs.baseA, pairs.baseB, index, true))
                mask |= uint64_t{1} << (pairs.baseA + index);
    if (failed != nullptr) *failed = mask;
    return mask == 0 ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS VNFG_ATP_TESSARO_io_check(FGHANDLE handle, CAMHANDLE camera, uint64_t* failed) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    if (AtpOpenGrabber(handle) == nullptr) return AtpUnknownHandle();
    uint64_t mask = 0;
    // The same loop-back on the camera's features, with half the pairs. LineSource is left alone,
    // and the test for a missing line A is not made.
    const LineFeatures lines{camera, true};
    for (const LinePairs& pairs : {LinePairs{28, 0, {0, 1, 2, 3}}, LinePairs{36, 8, {0, 1}}, LinePairs{12, 14, {0, 1}},
                                   LinePairs{20, 21, {0, 2}}})
        for (uint32_t index : pairs.indexes)
            if (!LinePairPasses(lines, pairs.baseA, pairs.baseB, index, false))
                mask |= uint64_t{1} << (pairs.baseA + index);
    if (failed != nullptr) *failed = mask;
    return mask == 0 ? FGSTATUS_OK : FGSTATUS_UNKNOWN_ERROR;
}

FGSTATUS VNFG_ATP_update_parameters(FGHANDLE handle, uint32_t serialNumber, uint32_t revision, uint32_t third,
                                    uint32_t physicalLinks, uint32_t memorySize) {
    VNFG_LIBRARY_CALL(FGSTATUS_OPERATION_BLOCKED);
    FG_HANDLE_INFO* record = AtpOpenGrabber(handle);
    if (record == nullptr) return AtpUnknownHandle();
    VNHW_BOARD_INFO info;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&info);
    const std::pair<std::size_t, uint32_t> fields[] = {{0, serialNumber},   {4, revision}, {8, third},
                                                       {16, physicalLinks}, {24, 1},       {28, memorySize}};
    // The offsets follow the layout of VNHW_BOARD_INFO, so a change to that structure has to be
    // repeated in this table.
    for (const auto& field : fields) std::memcpy(bytes + field.first, &field.second, 4);
    if (VNHW_ParametersUpdate(record->hwHandle, info) != HW_OK) return FGSTATUS_UNKNOWN_ERROR;
    const FGHANDLE grabber = MakeGrabberHandle(GrabberIndexOfHandle(handle));
    // The record is refreshed after the board has accepted the update, and the feature description
    // after the record. When the update fails, the old information stays. VNFG_ATP_Control_LEDs
    // takes its link count from this record.
    GetInfo(grabber, &record->info);
    set_xml_hardware_info(grabber);
    if (dynamic_cast<VNFG_Tessaro_Device*>(record->device.get()) != nullptr) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Refresh parameters for Tessaro device 0x%X", grabber);
        record->device->SetGenICamDefaultValues(grabber | 0x100);
    } else {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Refresh parameters for Frame Grabber device 0x%X", grabber);
    }
    return FGSTATUS_OK;
}
