// Per-source-file loggers: naming, levels from the settings store, and the
// default channel built with the first logger of the process.
#include "VNLogger.h"

#include <Poco/Exception.h>

#include <mutex>
#include <string>

#include "Internal/VNLoggerState.h"
#include "VNLoggerChannel.h"
#include "VNSettings.h"

uint32_t globalVNLOG_PRIORYTY = 0;

namespace {

constexpr uint32_t kDefaultGlobalLevel = Poco::Message::PRIO_INFORMATION;
constexpr const char* kGlobalLevelKey = "LogLevel.(Default)";
constexpr const char* kLevelKeyPrefix = "LogLevel.";
constexpr const char* kChannelKey = "LogChannel.(Default)";
constexpr const char* kChannelDescription =
    "0 - Null channel, all records discarded, 1 - File, 2 - DbgView, 3 - Internal buffer, "
    "4 - Console output, 5 - Syslog";

// Last path component without its extension, with "prefix." in front.
std::string LoggerName(const char* prefix, const char* file) {
    std::string base = file != nullptr ? file : "";
    const std::size_t slash = base.rfind('/');
    if (slash != std::string::npos) base.erase(0, slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    if (prefix != nullptr && *prefix != '\0') return std::string(prefix) + "." + base;
    return base;
}

// "LogLevel." + the name with every "." written as "$".
std::string LevelKey(const std::string& loggerName) {
    std::string key = kLevelKeyPrefix;
    for (char c : loggerName) key += (c == '.') ? '$' : c;
    return key;
}

int ReadLevel(const std::string& name, const char* prefix, int defaultLevel) {
    const uint32_t fallback = static_cast<uint32_t>(defaultLevel);
    uint32_t level = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, LevelKey(name).c_str(), level, fallback,
                              true, nullptr);
    if (static_cast<int32_t>(level) != VNLOG_LEVEL_INHERIT) return static_cast<int>(level);

    if (prefix != nullptr && *prefix != '\0') {
        if (Poco::Logger::Ptr parent = Poco::Logger::has(prefix)) return parent->getLevel();
    }
    return static_cast<int>(globalVNLOG_PRIORYTY);
}

// Installs the channel the program imposes, else that of
// "LogChannel.(Default)", when none is installed yet.
void InstallDefaultChannel() {
    const int32_t imposed = VNLoggerInternal::MainModule().imposedChannel;
    if (imposed >= 0) {
        VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(imposed), false);
        return;
    }
    const int32_t programDefault = VNLoggerInternal::MainModule().defaultChannel;
    const uint32_t fallback =
        programDefault == -1 ? static_cast<uint32_t>(VN_LOGGER_CHANNEL_FILE) : static_cast<uint32_t>(programDefault);
    uint32_t channel = fallback;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF_PUBLIC, kChannelKey, channel, fallback,
                              true, kChannelDescription);
    VNSwitchLoggerChannel(static_cast<VN_LOGGER_CHANNEL>(channel), false);
}

}  // namespace

namespace VNLoggerInternal {

MainModuleDefaults& MainModule() {
    static MainModuleDefaults defaults;
    return defaults;
}

void FetchMainModuleDefaults() {
    MainModuleDefaults& defaults = MainModule();
    if (defaults.fetched) return;
    defaults.fetched = true;
    if (GetVNLoggerMainModuleSettings == nullptr) return;
    const VNLoggerMainModuleSettings* program = GetVNLoggerMainModuleSettings();
    if (program == nullptr) return;
    if (program->validFields >= 1) defaults.defaultChannel = program->defaultChannel;
    if (program->validFields >= 2) defaults.defaultArchivePolicy = program->defaultArchivePolicy;
    if (program->validFields >= 3) defaults.shortName = program->shortName;
    if (program->validFields >= 4) defaults.imposedChannel = program->imposedChannel;
}

void LoadGlobalLevel() {
    static std::once_flag once;
    std::call_once(once, [] {
        uint32_t level = kDefaultGlobalLevel;
        VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, kGlobalLevelKey, level,
                                  kDefaultGlobalLevel, true, nullptr);
        globalVNLOG_PRIORYTY = level;
    });
}

}  // namespace VNLoggerInternal

VNPocoLogger* InitLogger(const char* prefix, const char* file, int level) {
    // Serialises first creations, so that loggers bound on several threads
    // at once build the default channel once. Recursive: the settings store
    // may itself bind a logger while a level is read.
    static std::recursive_mutex creation;
    std::lock_guard<std::recursive_mutex> guard(creation);

    // Loggers bound by other load-time initialisers may come before this
    // library's own, so the global level is read on the first call.
    VNLoggerInternal::LoadGlobalLevel();
    VNLoggerInternal::FetchMainModuleDefaults();

    const std::string name = LoggerName(prefix, file);
    if (Poco::Logger::Ptr existing = Poco::Logger::has(name)) return existing.get();

    const int resolvedLevel = ReadLevel(name, prefix, level);

    if (!VNLoggerInternal::CurrentChannel() && !VNLoggerInternal::FileChannelFailed()) {
        InstallDefaultChannel();
        if (!VNLoggerInternal::CurrentChannel()) return nullptr;
    }

    try {
        return &Poco::Logger::create(name, VNLoggerInternal::CurrentChannel(), resolvedLevel);
    } catch (const Poco::ExistsException&) {
        // Another thread created it in the meantime.
        return &Poco::Logger::get(name);
    }
}
