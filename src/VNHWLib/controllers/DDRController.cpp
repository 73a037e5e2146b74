/*
 * Reads a memory module's part number over I2C and flags whether the module is required and
 * installed. CreateInstance checks the descriptor section, appends its I2C master to the board
 * record and turns "Sequence" into steps, refusing the whole section at the first bad entry. Init
 * then sets the flags and gets the part number in one of two ways: by asking the service, or by
 * replaying the steps on the bus itself. Both ways store the text in m_partNumber, so Init has to
 * run before GetPartNumber gives anything.
 */
#include "DDRController.h"

#include <algorithm>
#include <sstream>

#include "DescriptorMember.h"
#include "DescriptorSections.h"
#include "I2CController.h"
#include "SystemController.h"
#include "VNHWRegisters.h"
#include "VNHWServiceRequester.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNHexString.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

bool ForcePerProcessI2CAccess() {
    // The function-local static runs the lookup once, so later calls get the same answer and a
    // setting changed while the process runs has no effect.
    static const bool force = [] {
        bool value = false;
        VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.DDR.ForcePerProcessI2CAccess",
                              value, false, true,
                              "Force local I2C read/write operations instead of routing them via service");
        return value;
    }();
    return force;
}

// The setting is read when the library loads, before any controller asks.
const bool g_ddrForcePerProcessI2CAccessLoaded = (ForcePerProcessI2CAccess(), true);

const char* TrueFalse(bool on) { return on ? "true" : "false"; }

// Most bytes one I2C transfer carries.
constexpr uint32_t kMaxTransferLength = 0xFFFF;

// The bytes of a step's register range, 0 without one. A range that ends
// before it starts or is longer than one transfer carries would wrap around
// or ask for gigabytes of buffer: it counts as none.
uint32_t StepLength(const DDRController::Step& step) {
    if (step.start == DDRController::kNotGiven || step.end == DDRController::kNotGiven) return 0;
    // The order of the two tests matters: the subtraction is only taken once end is known not to
    // lie below start. Range 0x10..0x1F gives 16, equal ends give 1, and the longest accepted
    // range, a difference of 0xFFFE, gives 0xFFFF, which still fits the uint16_t count of a
    // transfer.
    if (step.end < step.start || step.end - step.start >= kMaxTransferLength) {
        VNLOG(Poco::Message::PRIO_WARNING, "DDR sequence: register range 0x%X..0x%X ignored", step.start, step.end);
        return 0;
    }
    return step.end - step.start + 1;
}

// "0x.. 0x.." split at blanks, each piece one byte.
std::vector<uint8_t> ParseBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Extraction skips runs of blanks, so empty or blank text gives no bytes. Each piece keeps
    // only its low 8 bits: "0x1A0" would become 0xA0.
    std::istringstream pieces(text);
    std::string piece;
    while (pieces >> piece) bytes.push_back(static_cast<uint8_t>(HexString2Uint32(piece)));
    return bytes;
}

}  // namespace

DDRController::DDRController(VNHW_HANDLE_STRUCT& record, const Json::Value& section)
    : AbstractHWController(record, section) {}

DDRController::~DDRController() = default;

std::unique_ptr<DDRController> DDRController::CreateInstance(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (section.isNull()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, "null json object passed, no instance will be created");
        return nullptr;
    }
    if (!section.isObject()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning nullptr, section is not object");
        return nullptr;
    }
    // The controller has no register block of its own.
    Json::Value placed = section;
    // These two members overwrite whatever the copy holds, so that the base class gets a placement
    // to accept; the caller's section is untouched.
    placed["bar"] = 0;
    placed["base_address"] = "0x0";
    std::unique_ptr<DDRController> controller(new DDRController(record, placed));
    if (!controller->IsPlacementValid()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "base controller construction failed, no instance will be created");
        return nullptr;
    }
    const VNHWSTATUS i2c = LoadDeviceJSON_I2C_Controller(record, section["I2CController"]);
    if (i2c != HW_OK || record.i2cControllers.empty()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error nullptr (0x%X)", i2c);
        return nullptr;
    }
    controller->m_i2c = record.i2cControllers.back();

    // A missing "Sequence" yields a null value here and is refused, while an empty array is
    // accepted and gives a controller without steps.
    const Json::Value& sequence = section["Sequence"];
    if (!sequence.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning nullptr, \"sequence\" not specified or invalid, no instance will be created");
        return nullptr;
    }
    for (const Json::Value& entry : sequence) {
        // The tests run from outer to inner: members are looked up only once the entry is known to
        // be an object, and the operation is compared only once it is known to be a string.
        const char* refusal = nullptr;
        if (!entry.isObject())
            refusal = "Returning nullptr, an entry in 'sequence' is not object";
        else if (!entry["slave"].isString())
            refusal = "Returning nullptr, an entry in 'slave' is not string";
        else if (!entry["operation"].isString())
            refusal = "Returning nullptr, an entry in 'operation' is not string";
        else if (entry["operation"].asString() != "write" && entry["operation"].asString() != "read")
            refusal = "Returning nullptr, an entry in 'operation' is not 'read' or 'write'";
        if (refusal != nullptr) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "%s", refusal);
            return nullptr;
        }
        Step step;
        step.write = entry["operation"].asString() == "write";
        step.slave = static_cast<uint8_t>(HexString2Uint32(entry["slave"].asString()));
        step.start = DescriptorMember::Value32(entry, "start", kNotGiven);
        step.end = DescriptorMember::Value32(entry, "end", kNotGiven);
        if (entry["data"].isString()) step.data = ParseBytes(entry["data"].asString());
        controller->m_sequence.push_back(step);
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "DDR I2CController: #%d",
          static_cast<int>(record.i2cControllers.size() - 1));
    return controller;
}

bool DDRController::IsSodimmInstalled(uint64_t address) const {
    // Starts at 0 so that a read that stores nothing counts as no module. With the default check
    // address the register read is 0x7104 + 4 = 0x7108.
    uint32_t presence = 0;
    ReadRegisters(kPresenceBar, address + 4, &presence, 1);
    return (presence & 1) != 0;
}

VNHWSTATUS DDRController::Init() {
    VNLOG_SCOPE(scope);
    SystemController* system = m_record.systemController.get();
    // True also without a system controller, so the branch guarded by !noPresenceCheck below may
    // use system without testing it again.
    const bool noPresenceCheck = system == nullptr || system->HasCapability(SYSTEM_CAPABILITY_Minimal);
    // The board record's size (or the descriptor's "on_board_memory" for a
    // record never written); the information record's size is only filled
    // once the device is open.
    const uint32_t onBoardMemory = system != nullptr ? system->DeviceInfo().boardInfo.memorySize : 0;

    uint64_t checkAddress = 0;
    const bool found = DescriptorMember::ParseValue(m_descriptor["sodimm_check_address"], &checkAddress);
    if (found) m_checkAddress = checkAddress;

    const Json::Value& required = m_descriptor["sodimm_required"];
    // The presence register is read only if both the flag and the address are given; otherwise the
    // else branch can still set the required flag, but logs the module as not installed without
    // looking.
    if (required.isBool() && found) {
        if (required.asBool() && system != nullptr) system->DeviceInfo().memoryModule |= VNHW_MEMORY_MODULE_REQUIRED;
        VNLOG(Poco::Message::PRIO_INFORMATION, "SODIMM required: %s, check address: 0x%lX",
              TrueFalse(required.asBool()), static_cast<unsigned long>(m_checkAddress));
        if (!noPresenceCheck) {
            const bool installed = IsSodimmInstalled(m_checkAddress);
            VNLOG(Poco::Message::PRIO_INFORMATION, "OnBoardMemory: %u MB. SODIMM installed: %s", onBoardMemory,
                  TrueFalse(installed));
            if (installed) system->DeviceInfo().memoryModule |= VNHW_MEMORY_MODULE_INSTALLED;
        }
    } else {
        if (required.isBool() && required.asBool() && system != nullptr)
            system->DeviceInfo().memoryModule |= VNHW_MEMORY_MODULE_REQUIRED;
        VNLOG(Poco::Message::PRIO_WARNING, "Failed to find SODIMM requirments, check address: 0x%lX",
              static_cast<unsigned long>(m_checkAddress));
        if (!noPresenceCheck)
            VNLOG(Poco::Message::PRIO_INFORMATION, "OnBoardMemory: %u MB. SODIMM installed: %s", onBoardMemory,
                  TrueFalse(false));
    }

    // Only a board shared with the service has the service to ask; a process
    // that opened the board for itself drives the bus alone.
    const bool sharedWithService = m_record.ServiceProcess == 0 && m_record.InterruptSharing != 0;
    if (sharedWithService && !ForcePerProcessI2CAccess()) {
        m_status = ReadPartNumberFromService();
        return m_status;
    }
    ReadPartNumberLocally();
    m_status = HW_OK;
    return m_status;
}

VNHWSTATUS DDRController::ReadPartNumberFromService() {
    const std::string reply = VNHW_RequestService(VNHWServiceRequests::DdrPartNumberRead(VNHWHANDLE(m_record.handle)));
    std::string partNumber;
    // The text goes to a local first, so a refused request leaves m_partNumber unchanged.
    if (!VNHW_IsServiceAck(reply, &partNumber)) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_FAILED (0x%X)", HW_FAILED);
        return HW_FAILED;
    }
    m_partNumber = partNumber;
    return HW_OK;
}

void DDRController::ReadPartNumberLocally() {
    if (!m_i2c) return;
    // The transfers do not program the core themselves; without this a
    // sequence on a core nobody has used yet would read nothing.
    m_i2c->LazyInit();
    for (Step& step : m_sequence) {
        const uint32_t length = StepLength(step);
        // Only the low byte of start goes out as the register: 0x149 is sent as 0x49.
        const uint8_t reg = static_cast<uint8_t>(step.start & 0xFF);
        if (step.write) {
            const uint8_t zero = 0;
            const uint8_t* data = step.data.empty() ? &zero : step.data.data();
            // The smaller of range and data wins: range 0x10..0x13 with two data bytes writes two.
            // Without data the count is 0 and zero merely gives the call a valid pointer.
            const uint32_t count = std::min<uint32_t>(length, static_cast<uint32_t>(step.data.size()));
            m_i2c->I2CWrite(step.slave, reg, data, static_cast<uint16_t>(count));
        } else {
            // One byte more than is asked for, set to 0, so that the text ends inside the buffer
            // even when the length is 0.
            step.data.assign(length + 1, 0);
            m_i2c->I2CRead(step.slave, reg, step.data.data(), static_cast<uint16_t>(length));
            // The conversion stops at the first zero byte. Each read step replaces the previous
            // result, so the last one in the sequence decides the part number.
            m_partNumber = reinterpret_cast<const char*>(step.data.data());
        }
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "DDR part number: %s", m_partNumber.c_str());
}
