/*
 * Reads the library's settings, each with its default and often a description, and keeps most of
 * them in two process-wide groups. The load-time group is filled once, on the first call of
 * VNFGLib_LoadSettings, which happens at the latest while the library loads. The other group holds
 * its initial values until the public initialisation runs ReadInitializationSettings. Some values
 * go to static members or globals instead of, or as well as, a group. The link-detection,
 * debug-capability and open-reset settings are kept in no group and are read again at each call.
 */
#include "core/LibrarySettings.h"

#include "VNFGLibInit.h"
#include "core/FGLibLogger.h"
#include "parameters/VN_NodeContext.h"
#include "streams/BufferCalls.h"

VNFG_BIND_UNIT_LOGGER("VNFGcppLib_internal");

// The initialisation's own records go through the library's logger.
static VNPocoLogger* const s_initializationLogger = InitLogger(nullptr, "VNFGLib", VNLOG_LEVEL_INHERIT);

namespace {

constexpr auto kScope = VNSettings::SCOPE_GLOBAL;

// Starts from the default, so a read that leaves the value untouched still returns it. The
// template argument fixes the type the setting is read as, so it should match the field that
// receives the result.
template <class T>
T Register(VNSettings::FeatureType type, const char* key, T defaultValue, const char* description = nullptr) {
    T value = defaultValue;
    VNSettings::Get<T>(kScope, type, key, value, defaultValue, true, description);
    return value;
}

// Runs during static initialisation, before the application has called anything, so it may use
// only what is ready by then. Besides the returned group it fills the static exception-handler
// members of VNFGLib_InitInternalParameters.
VNFGLibLoadSettings ReadLoadSettings() {
    using VNS = VNSettings;
    VNFGLibLoadSettings s;
    // 8 is trace, the most detailed priority.
    s.logLevelSetLeds = Register<uint32_t>(VNS::FT_CONF, "LogLevel.Messages.SetLeds", 8,
                                           "Log level of the record printed when leds value is being changed");
    s.concurrentCallsDetector = Register<int32_t>(VNS::FT_BETA, "VNFGLib.ConcurrentCallsDetector.(Default)", 1);
    // 4112 is 4096 + 16, so bits 12 and 4 are set: 16 is 1 << 4, the interface type of commands,
    // and 4096 lies just above the twelve type bits that 4095 covers.
    s.getParameterProperties = Register<uint32_t>(
        VNS::FT_ALPHA, "XML_Parameters.GetParameterProperties", 4112,
        "bitmask 1 << EInterfaceType, default is 4112(0x1010) - XML extension for Commands + VNFGLib.xml.json for "
        "others. Set to 4095(0xFFF) for XML extension for all types, 4096(0x1000) for only json for all types");

    VNFGLib_InitInternalParameters::s_InitExceptionHandler = Register<uint32_t>(
        VNS::FT_DEBUG, "ExceptionHandler.(Default)", 2, "0 - Do not, 1 - In DLL_PROCESS_ATTACH, 2 - in VN_DeviceScan");
    // Read as a number and reduced to a flag: any value but 0 turns it on. The three switches
    // below the handler choice work alike.
    VNFGLib_InitInternalParameters::sb_SetUnhandledExceptionFilter =
        Register<uint32_t>(VNS::FT_DEBUG, "ExceptionHandler.SetUnhandledExceptionFilter", 1, "0 - Do not, 1 - Do") != 0;
    VNFGLib_InitInternalParameters::sb_AddVectoredExceptionHandler =
        Register<uint32_t>(VNS::FT_DEBUG, "ExceptionHandler.AddVectoredExceptionHandler", 0, "0 - Do not, 1 - Do") != 0;
    VNFGLib_InitInternalParameters::sb_AddVectoredContinueHandler =
        Register<uint32_t>(VNS::FT_DEBUG, "ExceptionHandler.AddVectoredContinueHandler", 0, "0 - Do not, 1 - Do") != 0;

    s.streamsCollectionMutex =
        Register<uint32_t>(VNS::FT_CONF, "Serialize.VNFGSTREAMS.CollectionMutex", 1,
                           "Streams creation/deletion mutex: 0 - Dummy, 1 - Fast, 3 - Std, 4 - Spin, 5 - Platform");
    s.printIOControllerData = Register<uint32_t>(VNS::FT_CONF, "PRIntIOControllerData", 0);
    s.blockCameraConfigInitialParams =
        Register<bool>(VNS::FT_ALPHA, "Discovery.Silent.BlockCameraConfigInitialParams", false,
                       "Block CameraConfigInitialParams() when Silent Discovery is ON.");
    s.allowBufferAnnounceSizeMismatch = Register<uint32_t>(VNS::FT_DEBUG, "VNFGLib.AllowBufferAnnounceSizeMismatch", 0);
    s.verifyScriptedReflector = Register<uint32_t>(VNS::FT_DEBUG, "XML_Parameters.VerifyScriptedReflector", 0);
    s.invalidateAllAfterGettingDefinitions = Register<uint32_t>(
        VNS::FT_BETA, "XML_Parameters.InvalidateAllAfterGettingDefinitions", 0,
        "Set to 1 to return legacy code 'ParameterCallbackFunc(<context>, 0, 0)' (worsens performance)");
    s.blockSetCameraValue = Register<bool>(
        VNS::FT_ALPHA, "Discovery.Silent.BlockSetCameraValue", false,
        "Block SetParameterValue(uint8_t iFGhand, uint8_t iCMhand ... ) for a camera when Silent Discovery is ON.");
    s.injectDelaySetGrabberValue = Register<int32_t>(VNS::FT_DEBUG, "InjectDelay.VNFG_SetGrabberValue", 0);
    s.getParameterAddressFromTransport =
        Register<uint32_t>(VNS::FT_DEBUG, "XML_Parameters.GetParameterAddressFromTransport", 0);
    s.injectDelayGetGrabberValue = Register<int32_t>(VNS::FT_DEBUG, "InjectDelay.VNFG_GetGrabberValue", 0);
    s.stopBeforeStart = Register<uint32_t>(VNS::FT_CONF, "StopBeforeStart", 0);
    return s;
}

// The writable group, for ReadInitializationSettings; the rest of the library gets it as const
// through VNFGLib_InitSettings.
VNFGLibInitSettings& InitSettings() {
    // Never destroyed: threads still in the library use it while the process exits.
    static VNFGLibInitSettings& s_settings = *new VNFGLibInitSettings;
    return s_settings;
}

// The load-time group is read while the library loads.
const VNFGLibLoadSettings& s_loadedAtLoad = VNFGLib_LoadSettings();

}  // namespace

// These are constant initialisers, in place before any code of the library runs. They therefore do
// not overwrite what ReadLoadSettings stores while the library loads, although they stand below
// the line that triggers it. Each repeats the default registered there, so a change must be made
// in both places.
uint32_t VNFGLib_InitInternalParameters::s_InitExceptionHandler = 2;
bool VNFGLib_InitInternalParameters::sb_SetUnhandledExceptionFilter = true;
bool VNFGLib_InitInternalParameters::sb_AddVectoredExceptionHandler = false;
bool VNFGLib_InitInternalParameters::sb_AddVectoredContinueHandler = false;

// Another file's static initialiser may call this before this file's own have run. The group is
// then built at that moment, and later calls return the same object.
const VNFGLibLoadSettings& VNFGLib_LoadSettings() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const VNFGLibLoadSettings& s_settings = *new VNFGLibLoadSettings(ReadLoadSettings());
    return s_settings;
}

// The reference stays the same across the initialisation: a caller that took it earlier sees the
// values once they are read.
const VNFGLibInitSettings& VNFGLib_InitSettings() { return InitSettings(); }

// Called by the public initialisation under its lock, after the hardware layer is started and
// before the start-up batch of settings ends. It writes the fields in place.
void ReadInitializationSettings() {
    using VNS = VNSettings;
    VNFGLibInitSettings& s = InitSettings();
    s.getParameter =
        Register<int32_t>(VNS::FT_DEBUG, "GetParameter", 0,
                          "Break or not in GetParameterValue() calls for parameters listed in 'GetParameterNames'");
    s.setParameter =
        Register<int32_t>(VNS::FT_DEBUG, "SetParameter", 0,
                          "Break or not in SetParameterValue() calls for parameters listed in 'SetParameterNames'");
    s.parameterCallbackOperator = Register<int32_t>(VNS::FT_DEBUG, "ParameterCallbackOperator", 0);
    s.parameterTraverseNode = Register<int32_t>(VNS::FT_DEBUG, "ParameterTraverseNode", 0);
    s.parameterTraceNode = Register<int32_t>(VNS::FT_DEBUG, "ParameterTraceNode", 0);
    // Node contexts trace the features the hosting program lists only while this is on.
    s_DebugParameterTraceNode = s.parameterTraceNode != 0;
    // Goes to the "VNFGLib" logger instead of this file's own, with the line number supplied as an
    // argument of the format.
    VNLOG_TO_PTR<Poco::Message::PRIO_WARNING>(s_initializationLogger, __FUNCTION__,
                                              "[%d]: Embedded Python is suppressed", __LINE__);
    Register<uint32_t>(VNS::FT_CONF, "Serialize.BuffersQueue", 1);
    s.buffersQueueLockType = Register<uint32_t>(VNS::FT_CONF, "Serialize.BuffersQueueLockType", 1,
                                                "0-Dummy, 1-Fast, 3-Std , 4-Spin, 5-Platorm");
    // The default is the global's present value, so it is defined in one place. The result is
    // written back below: if the global holds 7, no setting leaves both at 7, and a setting of 6
    // makes both 6.
    s.logLevelCameraStartStop = Register<uint32_t>(
        VNS::FT_CONF, "LogLevel.Messages.CameraStartStop", s_LogPriorityCameraStartStop,
        "Log level of messages in the CameraStart and CameraStop flows (API Entries are always INFO)");
    s_LogPriorityCameraStartStop = s.logLevelCameraStartStop;
    s.paramTLParamsLocked = Register<uint32_t>(VNS::FT_CONF, "Param.TLParamsLocked", 1);
}

// Puts help texts among the settings: each key has its explanation as both default and
// description, and the value read back is dropped. The public initialisation calls it when the
// caller gives a record that passes the checks.
void RegisterThreadPriorityDescriptions() {
    static const char* const kPolicies =
        "SCHED_OTHER(0) uses the nice value (future enhancements), SCHED_FIFO(1) or SCHED_RR(2) use "
        "pthread_setschedparam(), see 'man pthread_setschedparam'";
    static const char* const kVNPriorities =
        "Idle(0), Lowest(1), Low(2), Normal(3), High(4), Highest(5), TimeCritical(6), Inherit(7, default), if not "
        "'Inherit', used to calculate sched_param.sched_priority if that is not set explicitely";
    static const char* const kSchedPriorities =
        "if not 4294967295 (default), bypasses 'VNPriorities' and sets sched_param.sched_priority directly for "
        "pthread_setschedparam() call";
    const struct {
        const char* key;
        const char* text;
    } keys[] = {{"ThreadPriorities.-Policies", kPolicies},
                {"ThreadPriorities.-VNPriorities", kVNPriorities},
                {"ThreadPriorities.-sched_priorities", kSchedPriorities}};
    for (const auto& k : keys) {
        VORN::kcstring value;
        VNSettings::GetString(kScope, VNSettings::FT_CONF, k.key, value, k.text, true, k.text);
    }
}

// The pair holds the default first and the actual value second. The context is the null pointer
// given at registration and is not used.
void NonDefaultSettingCallback(const VNSettings::FullKey& key, const std::pair<VORN::kcstring, VORN::kcstring>& values,
                               void* /*context*/) {
    VNLOG(Poco::Message::PRIO_WARNING, "Detected non default setting '%s.%s', default: '%s', actual: '%s'",
          VNSettings::FeatureTypeName(static_cast<VNSettings::FeatureType>(key.type)), key.name.c_str(),
          values.first.c_str(), values.second.c_str());
}

// Read at each call, with 0 as the default.
uint32_t __LinksDetectionLaziness() {
    return Register<uint32_t>(VNSettings::FT_ALPHA, "VNFGLib.linksDetectionLaziness", 0);
}

// The position of a name is its bit in the mask of GetDebugCapabilities, so a new name belongs at
// the end: inserting or reordering would move the bits of those behind it.
const std::vector<std::string>& SoftwareDebugCapabilityNames() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::vector<std::string>& s_names = *new std::vector<std::string>{"IsImplemented.SW",
                                                     "IsImplemented.ZID",
                                                     "IsImplemented.KERN",
                                                     "IsImplemented.PARAMREFLECTORS",
                                                     "IsImplemented.I2C",
                                                     "IsImplemented.FanControl",
                                                     "IsImplemented.SystemStatistics"};
    return s_names;
}

// Builds a mask with one bit for each name whose debug setting is not 0. With "IsImplemented.ZID"
// (position 1) and "IsImplemented.I2C" (position 4) on, it is 2 + 16 = 18; with none on, it is 0.
uint64_t GetDebugCapabilities() {
    uint64_t mask = 0;
    const std::vector<std::string>& names = SoftwareDebugCapabilityNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (Register<uint32_t>(VNSettings::FT_DEBUG, names[i].c_str(), 0) == 0) continue;
        // The 64-bit one keeps the shift valid beyond bit 31; the mask has room for 64 names.
        mask |= uint64_t{1} << i;
        VNLOG(Poco::Message::PRIO_WARNING, "DebugCapability '%s' enabled", names[i].c_str());
    }
    return mask;
}

// Returns the raw number, 0 by default, and leaves its meaning to the caller.
uint32_t ForceGrabberOpenReset() { return Register<uint32_t>(VNSettings::FT_DEBUG, "VNFGLib.ForceFGOpenReset", 0); }
