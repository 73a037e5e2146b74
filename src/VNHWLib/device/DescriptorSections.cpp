/*
 * Turns sections of a parsed JSON device descriptor into controller objects held by one device
 * record. Interrupt-driven controllers share a list and a map from interrupt number to list
 * position, which is how a DMA, plain or command interrupt is matched to its controller. The
 * system controller has to be in the record before the host IP and command loaders run, because
 * they read its protocol, capability and classification. Command controllers come from a
 * replaceable factory guarded by a mutex; the record itself is changed without a lock here, so
 * callers must not load into one record concurrently.
 */
#include "DescriptorSections.h"

#include <mutex>

#include "ArbiterController.h"
#include "CommandController.h"
#include "CommandControllerCXPGrabber.h"
#include "CommandControllerTessaro.h"
#include "DMAController.h"
#include "DecoderController.h"
#include "DescriptorMember.h"
#include "HostIPController.h"
#include "HostIPControllerCXP.h"
#include "I2CController.h"
#include "PulseMessageController.h"
#include "SpeedConfigChannel.h"
#include "SpeedConfigController.h"
#include "SpeedConfigControllerFPGATransceiverPhy.h"
#include "SpeedConfigControllerMacom.h"
#include "SystemController.h"
#include "TemperatureController.h"
#include "VNHWMessages.h"
#include "VNHWRegisters.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr uint32_t kInterruptNumbers = 32;
constexpr uint32_t kDefaultTemperatureAddress = 0x5008;
constexpr uint32_t kDefaultTemperatureBar = 2;
// Passed as both base address and BAR when a pulse message controller is built without a register
// block behind it.
constexpr uint32_t kNoPulseMessageBlock = 0xFFFFFFFF;
constexpr uint32_t kSimulatedHostIPProduct = 0xFACE0200;

// The shared log texts contain one %X, so the status has to be passed along with them.
const char* const kSuccess = "Returning success HW_OK (0x%X)";
const char* const kInvalidJson = "Returning error HW_INVALID_JSON_FILE (0x%X)";

// The element's "interrupt" when it is an integer that can index the maps,
// else -1.
int InterruptOf(const Json::Value& element) {
    const int64_t n = DescriptorMember::Int(element, "interrupt", -1);
    // The lower bound is needed as well as the upper one: kInterruptNumbers is widened to signed
    // 64 bits here, so -1 < 32 holds. Testing before the cast means 31 passes, while 32 and -1
    // both give -1.
    return n >= 0 && n < kInterruptNumbers ? static_cast<int>(n) : -1;
}

// map[interrupt] = position, the map grown with -1 entries as needed.
void MapInterrupt(std::vector<VNHW_HANDLE_STRUCT::ChannelIndex>& map, int interrupt, size_t position) {
    // An empty map and interrupt 5 give six entries, with 0 to 4 holding -1 for "no controller".
    // Mapping the same interrupt again overwrites the position, so the last controller loaded for
    // a number is the one found through the map.
    if (map.size() <= static_cast<size_t>(interrupt)) map.resize(static_cast<size_t>(interrupt) + 1, -1);
    map[static_cast<size_t>(interrupt)] = static_cast<VNHW_HANDLE_STRUCT::ChannelIndex>(position);
}

// A number or boolean is not converted to text: it gives the empty string, just as a missing
// member does. The element must be an object or null, since JsonCpp does not allow a lookup by
// name on other types.
std::string TextOf(const Json::Value& element, const char* name) {
    const Json::Value& member = element[name];
    return member.isString() ? member.asString() : std::string();
}

// A copy of the element's member, null when the member is absent.
std::shared_ptr<Json::Value> CopyOf(const Json::Value& element, const char* name) {
    // An explicit JSON null counts as absent. The copy is deep, so it stays valid after the
    // descriptor tree is gone.
    const Json::Value& member = element[name];
    return member.isNull() ? nullptr : std::make_shared<Json::Value>(member);
}

// Both the function and the user data must match, because a listener with the same handler may
// have been registered for a different record.
bool HasMessageDispatch(const VNHW_HANDLE_STRUCT& record) {
    for (const HWCallbackListenner& listener : record.hwMessageCallbacks)
        if (listener.callback == VNHW_HANDLE_STRUCT::hwGenericMsgHandler && listener.userData == &record) return true;
    return false;
}

// The command controllers this layer builds itself; null for a variant it
// does not have.
std::shared_ptr<CommandController> BuiltInCommandController(VNHW_HANDLE_STRUCT& record, const Json::Value& element,
                                                            CommandControllerVariant variant) {
    switch (variant) {
    case CommandControllerVariant::Tessaro: return std::make_shared<CommandControllerTessaro>(record, element);
    case CommandControllerVariant::CXPGrabber: return std::make_shared<CommandControllerCXPGrabber>(record, element);
    case CommandControllerVariant::CXPGrabberV2:
        return std::make_shared<CommandControllerCXPGrabberV2>(record, element);
    // A null result makes the command loader return HW_OPERATION_NOTIMPLEMENTED.
    default: return nullptr;
    }
}

// Guards g_factory, which can be replaced while another thread builds a controller.
std::mutex g_factoryMutex;
CommandControllerFactory g_factory = BuiltInCommandController;

std::shared_ptr<CommandController> BuildCommandController(VNHW_HANDLE_STRUCT& record, const Json::Value& element,
                                                          CommandControllerVariant variant) {
    CommandControllerFactory factory;
    {
        // The factory is copied under the lock and called after it is released. A factory may
        // therefore call SetCommandControllerFactory itself without deadlocking on this
        // non-recursive mutex, and replacing it does not destroy the callable that is running.
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    // Calling an empty std::function would throw std::bad_function_call, so an empty factory is
    // reported as null, like a variant that cannot be built.
    return factory ? factory(record, element, variant) : nullptr;
}

// The board's classification takes precedence over the setting: a "Slave" board gets Tessaro
// whatever version is configured. Without a system controller the setting decides.
CommandControllerVariant VariantOf(const VNHW_HANDLE_STRUCT& record) {
    if (record.systemController && record.systemController->Classification() == VORN::Slave)
        return CommandControllerVariant::Tessaro;
    // Starts at the same value as the default handed to Get, so version 2 is chosen if Get leaves
    // the variable untouched.
    int32_t version = 2;
    VNSettings::Get<int32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_BETA, "VNHWLib.CxpControl.ControllerVersion",
                             version, 2, true, "Command Controller CoaXPress Grabber version");
    // A setting of 1 gives CXPGrabber, and so does 3 or 0, because just the exact value 2 selects
    // V2.
    return version == 2 ? CommandControllerVariant::CXPGrabberV2 : CommandControllerVariant::CXPGrabber;
}

// Picks the class by an exact, case-sensitive match on the type. An unknown type is not refused:
// it falls through to the plain SpeedConfigController at the end, so a misspelt name loads without
// an error.
std::shared_ptr<SpeedConfigController> BuildSpeedConfigController(const std::string& type, unsigned int base,
                                                                  unsigned int bar, unsigned int speed,
                                                                  VNHW_HANDLE_STRUCT& record) {
    const Json::Value none;
    if (type == "MacomHighSpeed")
        return std::make_shared<SpeedConfigControllerMacomHighSpeed>(base, bar, speed, record, none);
    if (type == "MacomLowSpeed")
        return std::make_shared<SpeedConfigControllerMacomLowSpeed>(base, bar, speed, record, none);
    if (type == "MacomHighLowSpeed")
        return std::make_shared<SpeedConfigControllerMacomHighAndLowSpeed>(base, bar, speed, record, none);
    if (type == "FPGATransceiverPhyII")
        return std::make_shared<SpeedConfigControllerFPGATransceiverPhyII>(base, bar, speed, record, none);
    return std::make_shared<SpeedConfigController>(base, bar, speed, record, none);
}

}  // namespace

CommandControllerFactory SetCommandControllerFactory(CommandControllerFactory factory) {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    // Moving the old factory out before storing the new one lets the caller keep it and restore it
    // later. Installing an empty factory is allowed and makes later builds yield null.
    CommandControllerFactory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

// The shape is checked before construction, so a refused section adds nothing to the list. Loading
// the same section twice appends two controllers, as there is no check for duplicates.
VNHWSTATUS LoadDeviceJSON_I2C_Controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (!section.isObject()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
        return HW_INVALID_JSON_FILE;
    }
    record.i2cControllers.push_back(std::make_shared<I2CController>(record, section));
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// Stops at the first element that fails. For an array of an object, a number and another object,
// the first is appended, the number returns HW_INVALID_JSON_FILE and the third is not looked at.
// An empty array is a success.
VNHWSTATUS LoadDeviceJSON_I2C_controllers(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (!section.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, Wrong value type of 'I2CControllers' section in device "
                         "descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    for (const Json::Value& element : section) {
        const VNHWSTATUS hwStatus = LoadDeviceJSON_I2C_Controller(record, element);
        if (hwStatus != HW_OK) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "Returning error hwStatus (0x%X)", hwStatus);
            return hwStatus;
        }
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

VNHWSTATUS LoadDeviceJSON_I2CChannels(VNHW_HANDLE_STRUCT& record, const Json::Value& channels) {
    VNLOG_SCOPE(scope);
    struct Default {
        uint8_t slave, volt, curr;
    };
    // Row i belongs to channel i, and the row count must stay equal to kPoCXPChannels because the
    // default loop below copies that many.
    static const Default kDefaultTable[VNHW_HANDLE_STRUCT::kPoCXPChannels] = {
        {0x90, 0xBC, 0xFC}, {0x90, 0xAC, 0xEC}, {0x90, 0x9C, 0xDC}, {0x90, 0x8C, 0xCC},
        {0x92, 0x8C, 0xCC}, {0x92, 0x9C, 0xDC}, {0x92, 0xAC, 0xEC}, {0x92, 0xBC, 0xFC},
    };
    if (channels.isNull()) {
        for (size_t i = 0; i < VNHW_HANDLE_STRUCT::kPoCXPChannels; ++i) {
            record.pocxpChannelSlaves[i] = kDefaultTable[i].slave;
            record.pocxpChannelRegisters[i].volt = kDefaultTable[i].volt;
            record.pocxpChannelRegisters[i].curr = kDefaultTable[i].curr;
        }
        record.pocxpChannelCount = VNHW_HANDLE_STRUCT::kPoCXPChannels;
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
        return HW_OK;
    }
    if (!channels.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_INVALID_JSON_FILE, \"Channels\" section of \"PoCXP_Monitoring\" must be array");
        return HW_INVALID_JSON_FILE;
    }
    // The table holds eight channels; further elements are not kept.
    const size_t count = std::min<size_t>(channels.size(), VNHW_HANDLE_STRUCT::kPoCXPChannels);
    record.pocxpChannelCount = count;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& element = channels[i];
        if (!element.isObject()) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
            return HW_INVALID_JSON_FILE;
        }
        // The casts keep the low 8 bits, so a value of 0x190 would be stored as 0x90. A missing
        // member falls back to 0 rather than to the default table.
        record.pocxpChannelSlaves[i] = static_cast<uint8_t>(DescriptorMember::Hex32(element, "slave", 0));
        record.pocxpChannelRegisters[i].volt = static_cast<uint8_t>(DescriptorMember::Hex32(element, "volt", 0));
        record.pocxpChannelRegisters[i].curr = static_cast<uint8_t>(DescriptorMember::Hex32(element, "curr", 0));
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// The monitoring section brings its own I2C master, which joins the same list as the ones from
// "I2CControllers" and is afterwards found by its index.
VNHWSTATUS LoadDeviceJSON_PoCXP_Monitoring(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    if (!section.isObject()) return HW_INVALID_JSON_FILE;
    VNHWSTATUS hwStatus = LoadDeviceJSON_I2C_Controller(record, section["I2CController"]);
    if (hwStatus != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Returning error hwStatus (0x%X)", hwStatus);
        return hwStatus;
    }
    // Must directly follow the successful append, since the new controller is the last entry just
    // then. With two controllers already in the list, the index becomes 2. An index stays valid
    // when the vector grows, where a reference to the element would not.
    record.pocxpI2CControllerIndex = record.i2cControllers.size() - 1;
    VNLOG(Poco::Message::PRIO_INFORMATION, "PoCXP I2CController: #%zu",
          static_cast<size_t>(record.pocxpI2CControllerIndex));
    LoadDeviceJSON_I2CChannels(record, section["Channels"]);

    const Json::Value& suppressed = section["AutoPoCXP_suppressed"];
    // When the member is absent, the flag keeps the value it already had in the record.
    if (!suppressed.isNull()) {
        if (!suppressed.isBool()) {
            VNLOG(Poco::Message::PRIO_ERROR, "\"AutoPoCXP_suppressed\" must be boolean");
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error HW_WRONG_PARAMETER (0x%X)", HW_WRONG_PARAMETER);
            return HW_WRONG_PARAMETER;
        }
        record.autoPoCXPSuppressed = suppressed.asBool();
    }
    return HW_OK;
}

// Each accepted element yields one DMAController that is stored in two lists, once as a DMA
// channel and once as an interrupt source, with shared ownership. The channel limit counts the
// controllers already in the record, including those from an earlier load, and not just this
// section's elements.
VNHWSTATUS LoadDeviceJSON_DmaChannels(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (!section.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_NO_PARAMETERS_SECTION, No required 'DmaChannels' section or wrong value type "
                         "in device descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    for (Json::ArrayIndex i = 0; i < section.size(); ++i) {
        const Json::Value& element = section[i];
        const int interrupt = InterruptOf(element);
        // The device streams one stream per channel, at most kDmaChannels.
        if (!element.isObject() || interrupt < 0 || record.dmaControllers.size() >= VNHW_HANDLE_STRUCT::kDmaChannels) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
            return HW_INVALID_JSON_FILE;
        }
        auto controller = std::make_shared<DMAController>(record, element);
        StreamHardwareChannel& channel = controller->channel;
        // Any positive number means the board writes to the host. Zero, a negative number or a
        // missing member means the board reads from it.
        channel.direction = DescriptorMember::Int(element, "ChannelDirection", 0) > 0
                                ? StreamHardwareChannel::DIRECTION_BOARD_WRITES_HOST
                                : StreamHardwareChannel::DIRECTION_BOARD_READS_HOST;
        controller->dispatcherBase = DescriptorMember::Hex32(element, "base_address", 0);
        // Derived from dispatcherBase, so it has to come after the assignment above. A missing
        // "base_address" gives a base of 0 and leaves the bare offset here.
        controller->enableRegister = controller->dispatcherBase + DMAController::kChannelIrqEnableOffset;
        controller->interruptNumber = static_cast<uint32_t>(interrupt);
        // This is the element's position in the JSON array, whereas the maps below hold positions
        // in the record's lists. The two differ once the lists were not empty at the start.
        channel.channelIndex = static_cast<uint8_t>(i);
        // Only a JSON true gives 1; the number 1 or the string "true" gives 0.
        channel.isVirtual = element["isVirtual"].isBool() && element["isVirtual"].asBool() ? 1 : 0;
        channel.deviceModelName = TextOf(element, "deviceModelName");
        channel.deviceVendorName = TextOf(element, "deviceVendorName");
        channel.xmlFileName = TextOf(element, "xmlFileName");
        channel.DeviceID = TextOf(element, "DeviceID");
        channel.DeviceUserID = TextOf(element, "DeviceUserID");
        channel.initialParameterValues = CopyOf(element, "InitialParameterValues");
        channel.sequences = CopyOf(element, "Sequences");

        // The size before the push_back is the index the controller is about to get, so each
        // mapping has to precede its push. With interrupt 4, three DMA controllers and five
        // interrupt controllers present, dmaChannelMap[4] becomes 3 and interruptMap[4] becomes 5.
        // Mapping after the push would point one entry too far.
        MapInterrupt(record.dmaChannelMap, interrupt, record.dmaControllers.size());
        record.dmaControllers.push_back(controller);
        MapInterrupt(record.interruptMap, interrupt, record.interruptControllers.size());
        record.interruptControllers.push_back(controller);
        VNLOG(Poco::Message::PRIO_INFORMATION,
              "Detected DMA channel: direction = %d, DMAController's index %d, InterruptController's index %d",
              static_cast<int>(channel.direction), static_cast<int>(record.dmaControllers.size() - 1),
              static_cast<int>(record.interruptControllers.size() - 1));
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// Handles interrupts that have no DMA channel: they go into interruptMap and the interrupt list
// but leave dmaChannelMap alone. If a number is already mapped, the map switches to the new
// controller while the old one stays in the list.
VNHWSTATUS LoadDeviceJSON_Interrupts(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (!section.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, No \"Interrupts\" section or wrong value type in device "
                         "descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    for (const Json::Value& element : section) {
        const int interrupt = InterruptOf(element);
        if (!element.isObject() || interrupt < 0) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
            return HW_INVALID_JSON_FILE;
        }
        auto controller = std::make_shared<InterruptController>(record, element);
        // The enable register address is taken directly from "aux_base", unlike a DMA channel,
        // where it is computed from the dispatcher base.
        controller->enableRegister = DescriptorMember::Hex32(element, "aux_base", 0);
        controller->SetInterrupt(static_cast<uint32_t>(interrupt));
        MapInterrupt(record.interruptMap, interrupt, record.interruptControllers.size());
        record.interruptControllers.push_back(controller);
        VNLOG(Poco::Message::PRIO_INFORMATION, "Detected NON-DMA interrupt %d: InterruptController's index %zu",
              interrupt, record.interruptControllers.size() - 1);
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// Leaves a non-null pulse message controller on every return path, even on failure, so the slot
// can be used without a null check after this call. A fiber controller needs the announced block
// together with a valid section; otherwise a base controller stands in.
VNHWSTATUS LoadDeviceJSON_PulseMessage_controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section,
                                                  bool hasBlock) {
    VNLOG_SCOPE(scope);
    const Json::Value none;
    auto installBase = [&record, &none] {
        record.pulseMessageController =
            std::make_shared<PulseMessageController>(kNoPulseMessageBlock, kNoPulseMessageBlock, record, none);
    };
    // An announced block without a descriptor entry is logged but tolerated: the base controller
    // is installed and the load succeeds.
    if (hasBlock && section.isNull())
        VNLOG(Poco::Message::PRIO_WARNING,
              "PulseMessage controller exists but there is no corresponding VORN_JSONCPP_NAMESPACE entry");
    if (!hasBlock || section.isNull()) {
        installBase();
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
        return HW_OK;
    }
    const Json::Value& base = DescriptorMember::Member(section, "base_address");
    const Json::Value& bar = DescriptorMember::Member(section, "bar");
    if (!base.isString() || !DescriptorMember::IsInteger(bar)) {
        // A malformed section keeps a controller from an earlier load and fills the slot just when
        // it is empty. The paths above replace the slot unconditionally.
        if (!record.pulseMessageController) installBase();
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
        return HW_INVALID_JSON_FILE;
    }
    record.pulseMessageController = std::make_shared<PulseMessageFiberController>(
        HexString2Uint32(base.asString()), static_cast<unsigned int>(bar.asUInt()), record, none);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

VNHWSTATUS LoadDeviceJSON_SpeedConfig_controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section,
                                                 bool capability) {
    VNLOG_SCOPE(scope);
    // Tested before the section, so a board without the capability succeeds whatever its
    // descriptor holds.
    if (!capability) return HW_OK;
    if (section.isNull()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_JSON_FILE, SpeedConfig controller exists but there is no "
                         "corresponding VORN_JSONCPP_NAMESPACE entry");
        return HW_INVALID_JSON_FILE;
    }
    // Controllers are built before channels because a channel refers to its controller by index
    // into speedConfigControllers.
    const Json::Value& controllers = DescriptorMember::Member(section, "SpeedConfigController");
    if (!controllers.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, Missing \"SpeedConfigController\" section or wrong value "
                         "type in device descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    for (Json::ArrayIndex i = 0; i < controllers.size(); ++i) {
        const Json::Value& element = controllers[i];
        // Reset for every element. The checks below form one chain, so a record with several bad
        // members logs just the first, in the order type, address, BAR, speed.
        const char* refusal = nullptr;
        if (!element.isObject()) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning HW_INVALID_JSON_FILE, invalid \"SpeedConfigController\" record %u", i);
            return HW_INVALID_JSON_FILE;
        }
        if (!element["type"].isString())
            refusal = "Returning HW_INVALID_JSON_FILE, Missing \"SpeedConfigController\" type section";
        else if (!element["base_address"].isString())
            refusal = "Returning HW_INVALID_JSON_FILE, Missing \"SpeedConfigController\" csr_base section";
        else if (!DescriptorMember::IsInteger(element["bar"]))
            refusal = "Returning HW_INVALID_JSON_FILE, Missing \"SpeedConfigController\" csr_bar section";
        else if (!DescriptorMember::IsInteger(element["csr_speed"]))
            refusal = "Returning HW_INVALID_JSON_FILE, Missing \"SpeedConfigController\" csr_speed section";
        if (refusal != nullptr) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "%s", refusal);
            return HW_INVALID_JSON_FILE;
        }
        // Appended as soon as the element passes, so a later bad element leaves the earlier
        // controllers in the record.
        record.speedConfigControllers.push_back(
            BuildSpeedConfigController(element["type"].asString(), HexString2Uint32(element["base_address"].asString()),
                                       static_cast<unsigned int>(element["bar"].asUInt()),
                                       static_cast<unsigned int>(element["csr_speed"].asUInt()), record));
    }
    // Reached after the controllers are already stored; a missing channel array returns
    // HW_NO_PARAMETERS_SECTION but does not remove them.
    const Json::Value& channels = DescriptorMember::Member(section, "SpeedConfigChannels");
    if (!channels.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, Missing \"SpeedConfigChannels\" section or wrong value "
                         "type in device descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    for (Json::ArrayIndex j = 0; j < channels.size(); ++j) {
        const Json::Value& element = channels[j];
        if (!element.isObject()) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                             "Returning HW_INVALID_JSON_FILE, invalid \"SpeedConfigChannels\" record %u", j);
            return HW_INVALID_JSON_FILE;
        }
        if (!DescriptorMember::IsInteger(element["controller_index"])) {
            VNLOG_SCOPE_EXIT(
                scope, Poco::Message::PRIO_ERROR,
                "Returning HW_INVALID_JSON_FILE, Missing \"SpeedConfigChannels\" controller_index section");
            return HW_INVALID_JSON_FILE;
        }
        if (!DescriptorMember::IsInteger(element["channel_select_id"])) {
            VNLOG_SCOPE_EXIT(
                scope, Poco::Message::PRIO_ERROR,
                "Returning HW_INVALID_JSON_FILE, Missing \"SpeedConfigChannels\" channel_select_id section");
            return HW_INVALID_JSON_FILE;
        }
        // The cast to unsigned lets one comparison reject both ends of the range: -1 becomes 2^64
        // - 1. With two controllers, 0 and 1 are accepted while 2 and -1 are skipped.
        const uint64_t index = static_cast<uint64_t>(element["controller_index"].asInt64());
        // A skipped channel leaves no gap in the list. If the list was empty and element 1 of
        // three is skipped, element 2 ends up at position 1.
        if (index >= record.speedConfigControllers.size()) continue;
        record.speedConfigChannels.push_back(std::make_shared<SpeedConfigChannel>(
            static_cast<unsigned int>(element["channel_select_id"].asUInt()), record.speedConfigControllers[index]));
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

VNHWSTATUS LoadDeviceJSON_Temperature_controller(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    // Anything but an object selects the default sensor, including a section of the wrong type. An
    // object must instead be complete, since its missing members are refused rather than filled in
    // from the defaults.
    if (!section.isObject()) {
        record.temperatureController =
            std::make_shared<TemperatureController>(kDefaultTemperatureAddress, kDefaultTemperatureBar, record);
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
        return HW_OK;
    }
    const char* refusal = nullptr;
    if (!section["base_address"].isString())
        refusal = "Returning HW_INVALID_JSON_FILE, Missing \"TemperatureController\" csr_base section";
    else if (!DescriptorMember::IsInteger(section["bar"]))
        refusal = "Returning HW_INVALID_JSON_FILE, Missing \"TemperatureController\" csr_bar section";
    else if (!DescriptorMember::IsInteger(section["formula_type"]))
        refusal = "Returning HW_INVALID_JSON_FILE, Missing \"TemperatureController\" formula_type section";
    if (refusal != nullptr) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, "%s", refusal);
        return HW_INVALID_JSON_FILE;
    }
    const unsigned int address = HexString2Uint32(section["base_address"].asString());
    const unsigned int bar = static_cast<unsigned int>(section["bar"].asUInt());
    // The formula type selects the class, with the same address and BAR for both. Since the slot
    // is assigned inside the cases, an unknown type such as 3 returns HW_INVALID_VALUE and leaves
    // any previous controller in place.
    switch (section["formula_type"].asInt64()) {
    case 1: record.temperatureController = std::make_shared<TemperatureController>(address, bar, record); break;
    case 2: record.temperatureController = std::make_shared<TemperatureCyclon10Controller>(address, bar, record); break;
    default:
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning HW_INVALID_VALUE, Invalid \"TemperatureController\" formula type");
        return HW_INVALID_VALUE;
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// The product id is tested before the system controller, so the simulated grabber needs none to
// get its host IP controller. With another product and no system controller, the slot is left as
// it was.
VNHWSTATUS LoadDeviceJSON_HostIPController(VNHW_HANDLE_STRUCT& record, bool capability, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    if (record.productId == kSimulatedHostIPProduct) {
        // The simulated grabber has a host IP core, used only when the board
        // reports it ("HostIPController" capability).
        if (capability)
            record.hostIPController = HostIPControllerCXP::CreateInstance(record, capability, section);
        else
            record.hostIPController = std::make_shared<HostIPController>(record, section);
    } else if (record.systemController) {
        // The protocol alone picks the class here. The capability flag is not a condition for
        // CoaXPress but is handed on to CreateInstance.
        switch (record.systemController->Protocol()) {
        case VORN::CoaXPress:
            record.hostIPController = HostIPControllerCXP::CreateInstance(record, capability, section);
            break;
        case VORN::CLHS:
        case VORN::GigE:
        case VORN::Mixed: record.hostIPController = std::make_shared<HostIPController>(record, section); break;
        // Other protocols leave the slot unchanged and still end in HW_OK, so users of
        // hostIPController must be prepared for null.
        default: break;
        }
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// One command controller serves all elements of the array. The order is: validate everything,
// build from element 0, store and map it, add the remaining channels, run Init, then register for
// messages. Failures before the build leave the controller slot, list and map untouched; a failing
// Init or registration leaves the new controller stored in them.
VNHWSTATUS LoadDeviceJSON_CommandInterrupts(VNHW_HANDLE_STRUCT& record, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    const bool capability =
        record.systemController && record.systemController->HasCapability(SYSTEM_CAPABILITY_SoftwareCommandController);
    if (!capability) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, Software command controller is not supported by device");
        return HW_NO_PARAMETERS_SECTION;
    }
    if (!section.isArray()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, No required 'CommandInterrupts' section or wrong value "
                         "type in the device descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    if (section.empty()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning HW_NO_PARAMETERS_SECTION, 'CommandInterrupts' array is empty in the device "
                         "descriptor file");
        return HW_NO_PARAMETERS_SECTION;
    }
    const Json::Value& first = section[0];
    const int ownInterrupt = InterruptOf(first);
    if (!first.isObject() || ownInterrupt < 0) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
        return HW_INVALID_JSON_FILE;
    }
    // The remaining elements are checked before anything is built, so the second loop over them
    // can use InterruptOf as a map index without testing for -1.
    for (Json::ArrayIndex i = 1; i < section.size(); ++i) {
        if (!section[i].isObject() || InterruptOf(section[i]) < 0) {
            VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR, kInvalidJson, HW_INVALID_JSON_FILE);
            return HW_INVALID_JSON_FILE;
        }
    }
    ReadMinimalFirmware(record, first);

    std::shared_ptr<CommandController> controller = BuildCommandController(record, first, VariantOf(record));
    if (!controller) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_WARNING,
                         "Returning error HW_OPERATION_NOTIMPLEMENTED (0x%X), no command controller for this board",
                         HW_OPERATION_NOTIMPLEMENTED);
        return HW_OPERATION_NOTIMPLEMENTED;
    }
    // The slot and the interrupt list below share ownership of the controller. A repeated load
    // replaces the slot, but the earlier controller stays alive in the list.
    record.commandController = controller;
    // The access functions are set before Init so that they are in place for any register access
    // made during it.
    controller->RegisterSpace().memoryRead = HW_READ_BOOTSTRAP_REGS_IMPL;
    controller->RegisterSpace().memoryWrite = HW_WRITE_BOOTSTRAP_REGS_IMPL;
    // Taken once, before the push, and reused for the further elements. With five interrupt
    // controllers present and elements on interrupts 7, 8 and 9, interruptMap[7], [8] and [9] all
    // become 5, and the list grows by a single entry.
    const size_t position = record.interruptControllers.size();
    MapInterrupt(record.interruptMap, ownInterrupt, position);
    record.interruptControllers.push_back(controller);

    for (Json::ArrayIndex i = 1; i < section.size(); ++i) {
        controller->AddChannelDescription(section[i]);
        MapInterrupt(record.interruptMap, InterruptOf(section[i]), position);
    }

    // Runs after the loop so that the controller already has its added channels when it
    // initializes.
    const VNHWSTATUS status = controller->Init();
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", status);
        return status;
    }
    // Support in the controller can switch sharing off but not on: 0 stays 0, and a nonzero value
    // becomes 1 or 0.
    if (record.InterruptSharing != 0)
        record.InterruptSharing = controller->SupportsInterProcessGrabberSharing() ? 1 : 0;

    // A repeated load keeps the one registration, so that each message is
    // dispatched once.
    if (!HasMessageDispatch(record)) {
        // The record's address is handed over as raw user data, so the record must neither move
        // nor be destroyed while the registration exists. HasMessageDispatch recognizes the
        // registration by this same pointer.
        const VNHWSTATUS registered =
            VNHW_HWMSGCallbackRegister(VNHWHANDLE(record.handle), VNHW_HANDLE_STRUCT::hwGenericMsgHandler, &record);
        if (registered != HW_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Exit, Returning error _status (0x%X)", registered);
            return registered;
        }
    }
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// The controller is created even when configured is false, with the flag passed to it, so the slot
// is filled after the call and code that tests the pointer learns nothing about the configuration.
VNHWSTATUS LoadDeviceJSON_ArbiterController(VNHW_HANDLE_STRUCT& record, bool configured, bool perChannel,
                                            const Json::Value& section) {
    VNLOG_SCOPE(scope);
    record.arbiterController = std::make_shared<ArbiterController>(record, configured, perChannel, section);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}

// Follows the arbiter's pattern: configured does not decide whether the object exists, it is just
// forwarded to the constructor. A second load replaces the earlier decoder controller.
VNHWSTATUS LoadDeviceJSON_DecoderController(VNHW_HANDLE_STRUCT& record, bool configured, const Json::Value& section) {
    VNLOG_SCOPE(scope);
    record.decoderController = std::make_shared<DecoderController>(record, configured, section);
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_TRACE, kSuccess, HW_OK);
    return HW_OK;
}
