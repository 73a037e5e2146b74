// The two initialisation entry points. Both take one lock, so that the first
// of several concurrent callers runs the start-up and the others then find it
// done.

#include "core/LibraryInit.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "VNHWInitParameters.h"
#include "VNHWService.h"
#include "VNLoadFile.h"
#include "VNSettings.h"
#include "core/FGLibLogger.h"
#include "core/LibrarySettings.h"
#include "core/Plugin.h"
#include "core/ServiceClient.h"
#include "core/StartupDiagnostics.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

namespace {

constexpr const char* kConfigurationFile = "VNFGLib.json";

// What both entry points share. The lock is held for a whole start-up and guards the flags and the
// filling of the records; the parsed configuration has a lock of its own, so reading it does not
// wait for a start-up to end.
struct InitState {
    std::mutex lock;
    // Set by either entry point, while fullDone is set by the internal one alone. An internal
    // initialisation after a public one therefore still runs its own steps, but the public part
    // then returns at once and the hardware layer keeps the record it was first given.
    bool publicDone = false;
    bool fullDone = false;
    bool nonDefaultCallbackRegistered = false;
    VNFGLib_InitParameters publicRecord{1, 0, 0, 0};
    VNFGLib_InitInternalParameters internalRecord{};
    std::mutex configurationLock;
    Json::Value configuration;
    // What "VNFGLib.json" names; the internal record points at them.
    std::string genicamFolder;
    std::string genicamNameSuffix;
};

// Built on first use, so it is ready even for a call made while other files' static objects are
// still being constructed.
InitState& State() {
    // Never destroyed: threads still in the library use it while the process exits.
    static InitState& s_state = *new InitState;
    return s_state;
}

void ResetPublicRecord(VNFGLib_InitParameters& record) { record = VNFGLib_InitParameters{1, 0, 0, 0}; }

// Step 4 of the start-up: the optional library configuration.
void ReadConfiguration(InitState& state) {
    // Without the environment variable there is no configuration, and the start-up goes on with
    // the defaults.
    const char* folder = std::getenv("VORN_ZANDREL_CONF");
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/" + kConfigurationFile;
    std::string text;
    if (Load_File_As_String(path, &text) != 0) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "VNFGLib custom configuration from '%s' was not loaded", path.c_str());
        return;
    }
    if (text.empty()) {
        VNLOG(Poco::Message::PRIO_WARNING, "VNFGLib custom configuration loaded from '%s' is empty", path.c_str());
        return;
    }
    VNLOG(Poco::Message::PRIO_WARNING, "Reading VNFGLib custom configuration from '%s'", path.c_str());
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!parser->parse(text.data(), text.data() + text.size(), &document, &errors))
        VNLOG(Poco::Message::PRIO_ERROR, "Couldn't parse configuration file");
    {
        // Stored before the look-ups below, because indexing a non-const Json::Value by a missing
        // name adds that name to it as null. The copy kept for VNFGLib_Configuration stays as
        // parsed.
        std::lock_guard<std::mutex> guard(state.configurationLock);
        state.configuration = document;
    }
    const Json::Value& genicam = document["GenICam"];
    // A missing "GenICam" entry is null and ends here too. The test is needed because jsoncpp
    // throws when a string or a number is indexed by name.
    if (!genicam.isObject()) return;
    const Json::Value& genicamFolder = genicam["folder"];
    if (genicamFolder.isString()) {
        state.genicamFolder = genicamFolder.asString();
        // Taken after the assignment, which may move the characters. A start-up repeated after a
        // failure assigns the string again and must renew the pointer in the same way.
        state.internalRecord.genicamFolder = state.genicamFolder.c_str();
        VNLOG(Poco::Message::PRIO_WARNING,
              "GenICam folder path is defined by 'GenICam.folder' entry in 'VNFGLib.json': '%s'",
              state.genicamFolder.c_str());
    }
    const Json::Value& suffix = genicam["name_suffix"];
    if (suffix.isString()) {
        state.genicamNameSuffix = suffix.asString();
        state.internalRecord.genicamNameSuffix = state.genicamNameSuffix.c_str();
        VNLOG(Poco::Message::PRIO_WARNING,
              "GenICam DLL names suffix is defined by 'GenICam.name_suffix' entry in 'VNFGLib.json': '%s'",
              state.genicamNameSuffix.c_str());
    }
}

// Step 5: what the caller's internal record asks for.
void TakeInternalRecord(InitState& state, const VNFGLib_InitInternalParameters& internal) {
    VNFGLib_InitInternalParameters& own = state.internalRecord;
    own.actAsService = internal.actAsService;
    own.runWithoutService = internal.runWithoutService;
    if (internal.genicamFolder != nullptr) {
        own.genicamFolder = internal.genicamFolder;
        VNLOG(Poco::Message::PRIO_WARNING, "GenICam folder path is supplied by internal initialization structure: '%s'",
              internal.genicamFolder);
    }
    if (internal.genicamNameSuffix != nullptr) {
        own.genicamNameSuffix = internal.genicamNameSuffix;
        VNLOG(Poco::Message::PRIO_WARNING,
              "GenICam DLL names suffix is supplied by internal initialization structure: '%s'",
              internal.genicamNameSuffix);
    }
    own.interruptSharing = internal.interruptSharing;
}

// Step 6: the service role, when asked for. False when it cannot be taken.
bool TakeServiceRole(InitState& state) {
    if (!state.internalRecord.actAsService) return true;
    bool running = false;
    VNHW_IsServiceRunning(&running);
    if (running) {
        // Another process has the role, so this one goes on as a client. With the flag cleared,
        // the public initialisation expects the service to respond unless the process runs without
        // it.
        state.internalRecord.actAsService = 0;
        VNLOG(Poco::Message::PRIO_WARNING, "A Service proces is already locked, requests will be forwarded to it");
        return true;
    }
    if (VNHW_LockService() != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "Failed to lock this process as service");
        // The caller ends the start-up with FGSTATUS_SERVICE_LOCK_FAILED and leaves fullDone
        // false, so a later call tries again.
        return false;
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Service process locked successfully");
    return true;
}

// Step 7: the service's state; only its interrupt-sharing flag is used.
void TakeServiceState(InitState& state, VNFGLib_InitInternalParameters* internal) {
    GetServiceState();
    const Json::Value sharing = VNFGService::ServiceState()["00. Initialization"]["InterruptSharing"];
    // A missing entry or a number such as 1 is not a boolean and changes nothing.
    if (!sharing.isBool() || !sharing.asBool()) return;
    state.internalRecord.interruptSharing = 1;
    if (internal != nullptr) internal->interruptSharing = 1;
}

// Derives the hardware layer's record from the two library records, so both must be final before
// the call.
VNHWLib_InitParameters HardwareLayerRecord(const InitState& state) {
    const VNFGLib_InitInternalParameters& internal = state.internalRecord;
    VNHWLib_InitParameters hw{};
    hw.InterruptRestart = static_cast<uint8_t>(state.publicRecord.concurrency_mode & 1u);
    // A process that acts as the service or runs without it gets 1 whatever the application asked
    // for. For others the public record decides: a version 2 record with noVideoStreamProcess 5
    // was stored as 1 and gives 1, a version 1 record gives 0.
    hw.NoExclusiveLock = (internal.actAsService || internal.runWithoutService)
                             ? 1
                             : static_cast<uint8_t>(state.publicRecord.noVideoStreamProcess != 0);
    hw.ServiceProcess = 0;
    // The hardware layer asks the service nothing only where the library does.
    hw.ServiceLessRun = VNFGService::RunsWithoutService() ? 1 : 0;
    hw.InterruptSharing = internal.interruptSharing ? 1 : 0;
    return hw;
}

// Lets a check of the public record end in a single return statement: the text becomes the scope's
// exit message at error level, and the status is the same for every refused field. The format
// attribute makes the compiler check the arguments against the text, which is cut at 511
// characters.
__attribute__((format(printf, 2, 3))) FGSTATUS InvalidRecord(VNLoggerScopeHandler<char>& scope, const char* format,
                                                             ...) {
    scope.exitLine = __LINE__;
    scope.priority = Poco::Message::PRIO_ERROR;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    VNLOG_SCOPE_MSG_HELPER(scope.message, "%s", text);
    return FGSTATUS_INVALID_VALUE;
}

// The public initialisation; the caller holds the state's lock.
FGSTATUS InitializePublic(InitState& state, const VNFGLib_InitParameters* params) {
    VNLOG_SCOPE(scope);
    if (state.publicDone) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning FGSTATUS_OK, Already initialized");
        return FGSTATUS_OK;
    }
    // Registered ahead of the settings read below, so that it is in place for them. The flag keeps
    // a repeated attempt from registering it a second time.
    if (!state.nonDefaultCallbackRegistered) {
        VNSettings::RegisterNonDefaultSettingCallback(NonDefaultSettingCallback, nullptr);
        state.nonDefaultCallbackRegistered = true;
    }
    uint32_t serviceLessRun = 0;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNFGLib.ServiceLessRun", serviceLessRun,
                              0, true, "Allow VNFGLib initialization when VNService is not running");
    const VNFGLib_InitInternalParameters& internal = state.internalRecord;
    // The service is asked last, when none of the three exemptions holds. The debug setting counts
    // only as exactly 1; a 2 still requires the service.
    if (!internal.actAsService && !internal.runWithoutService && serviceLessRun != 1 && !IsServiceResponding()) {
        VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_ERROR,
                         "Returning FGSTATUS_SERVICE_NOTRUNNING, VNService is not running");
        return FGSTATUS_SERVICE_NOTRUNNING;
    }

    // Back to the defaults before the checks: a null or refused record leaves version 1 and zeros,
    // not values from an earlier attempt. The fields are copied only after every check has passed.
    ResetPublicRecord(state.publicRecord);
    if (params != nullptr) {
        if (params->version != 1 && params->version != 2)
            return InvalidRecord(scope,
                                 "Returning FGSTATUS_INVALID_VALUE, VNFGLib_InitParameters with unsupported 'version' "
                                 "%u won't be applied",
                                 params->version);
        if (params->logging_mode != 0)
            return InvalidRecord(scope,
                                 "Returning FGSTATUS_INVALID_VALUE, VNFGLib_InitParameters with unsupported "
                                 "'logging_mode' %u won't be applied",
                                 params->logging_mode);
        // Bit 0 is the one accepted: 0 and 1 pass, 2 and 3 are refused.
        if ((params->concurrency_mode & ~1u) != 0)
            return InvalidRecord(scope,
                                 "Returning FGSTATUS_INVALID_VALUE, VNFGLib_InitParameters with unsupported "
                                 "'concurrency_mode' 0x%X won't be applied",
                                 params->concurrency_mode);
        RegisterThreadPriorityDescriptions();
        state.publicRecord.version = params->version;
        state.publicRecord.concurrency_mode = params->concurrency_mode;
        state.publicRecord.logging_mode = params->logging_mode;
        // The field counts in version 2 alone, where any nonzero value becomes 1; with version 1
        // the result is 0 whatever the caller's field holds.
        state.publicRecord.noVideoStreamProcess = params->version == 2 ? (params->noVideoStreamProcess != 0) : 0;
    }

    VNHWLib_InitParameters hw = HardwareLayerRecord(state);
    VNHW_Initialize(&hw);
    // Has to come before the batch ends, so that the defaults it registers are written with the
    // others.
    ReadInitializationSettings();
    // Initialisation ends the program's start-up: the defaults read so far
    // reach the settings files together now.
    VNSettings::EndStartupBatch();
    // Set last, so that an exception from a step above leaves the library uninitialised and the
    // next call repeats the work.
    state.publicDone = true;
    VNLOG_SCOPE_EXIT(scope, Poco::Message::PRIO_INFORMATION, "Returning success FGSTATUS_OK (0x%X)",
                     static_cast<unsigned>(FGSTATUS_OK));
    return FGSTATUS_OK;
}

}  // namespace

// Gives the live record, not a copy, and does not take the state's lock. Code that the start-up
// runs while holding that lock can therefore call it.
VNFGLib_InitInternalParameters& VNFGLib_InternalParameters() { return State().internalRecord; }

const VNFGLib_InitParameters& VNFGLib_PublicParameters() { return State().publicRecord; }

// Returns a copy made under the configuration's lock, which the caller may keep and read without
// locking.
Json::Value VNFGLib_Configuration() {
    InitState& state = State();
    std::lock_guard<std::mutex> guard(state.configurationLock);
    return state.configuration;
}

// Waits for a start-up in progress. The mutex is not recursive, so code that runs inside a
// start-up, on its thread, must not call this.
bool VNFGLib_IsInitialized() {
    InitState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.publicDone;
}

// Standard exceptions end here as FGSTATUS_UNKNOWN_ERROR and do not reach the application. The
// guard sits inside the try block, so the lock is already released when the handler logs.
FGSTATUS VNFGLib_Initialize(VNFGLib_InitParameters* params) {
    InitState& state = State();
    try {
        std::lock_guard<std::mutex> guard(state.lock);
        return InitializePublic(state, params);
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception: %s", e.what());
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

// The order of the steps decides which source wins: the configuration file, then the caller's
// record, then the service's role and state. A failed step returns with fullDone false, so the
// next call repeats the sequence from the banner on.
FGSTATUS VNFGLib_InitializeInternal(VNFGLib_InitParameters* params, VNFGLib_InitInternalParameters* internal) {
    InitState& state = State();
    try {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.fullDone) return FGSTATUS_OK;

        LogVersionBanner();
        LogMachineDescription();
        VNLOG(Poco::Message::PRIO_INFORMATION, "%s", std::string(25, '=').c_str());
        ReadConfiguration(state);
        if (internal != nullptr) TakeInternalRecord(state, *internal);
        if (!TakeServiceRole(state)) return FGSTATUS_SERVICE_LOCK_FAILED;
        TakeServiceState(state, internal);
        // Placed where the internal record has been filled from all its sources and the hardware
        // layer's record has not yet been built from it.
        VNFGLib_LoadPlugin(VNFGLib_LibraryFolder(), state.internalRecord);

        const FGSTATUS status = InitializePublic(state, params);
        if (status != FGSTATUS_OK) {
            VNLOG(Poco::Message::PRIO_ERROR, "Cannot initialize VNFGLib, status: 0x%X", static_cast<unsigned>(status));
            return status;
        }
        // Reached also when a public initialisation was done earlier, since InitializePublic then
        // reports success.
        state.fullDone = true;
        return FGSTATUS_OK;
    } catch (const std::exception& e) {
        VNLOG(Poco::Message::PRIO_ERROR, "Exception: %s", e.what());
        return FGSTATUS_UNKNOWN_ERROR;
    }
}

FGSTATUS VNFG_IsServiceProcess(bool* isService) {
    if (isService == nullptr) return FGSTATUS_INVALID_VALUE;
    // The answer is the hardware layer's, not the actAsService flag of the internal record.
    VNHW_IsServiceProcess(isService);
    return FGSTATUS_OK;
}
