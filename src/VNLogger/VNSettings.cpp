#include "VNSettings.h"

#include <Poco/Exception.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Internal/VNPropertyFileConfiguration.h"
#include "Internal/VNSettingsStore.h"
#include "VNLogger.h"

const VORN::kcstring GetIntegerTypes<VORN::kcstring>::DefaultValue;

namespace {

typedef std::pair<VNSettings::NonDefaultSettingCallback, void*> CallbackEntry;

// Process-wide state of the non-default registry. It lives until exit; entries
// are only ever added.
struct NonDefaultRegistry {
    std::mutex mutex;
    VNSettings::NonDefaultSettingsMap map;
    std::vector<CallbackEntry> callbacks;
    // Names already tested, per value-type code, whatever their feature type.
    std::set<std::string> seenNames[VNSettings::VT_STRING + 1];
};

NonDefaultRegistry& registry() {
    static NonDefaultRegistry* instance = new NonDefaultRegistry;  // never destroyed: usable in exit handlers
    return *instance;
}

// True the first time a name is seen for a value type.
bool firstSight(uint32_t valueType, const char* name) {
    NonDefaultRegistry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.mutex);
    return reg.seenNames[valueType].insert(name).second;
}

VNSettings::FullKey makeFullKey(VNSettings::Scope scope, VNSettings::FeatureType type, uint32_t valueType,
                                const char* name, const char* description) {
    VNSettings::FullKey key;
    key.scope = scope;
    key.type = type;
    key.valueType = valueType;
    key.name = name;
    key.description = description != nullptr ? description : "";
    return key;
}

// ---- write-back batches ----------------------------------------------------

// Open batches of the process. The start-up batch is open from constant
// initialisation on, before any load-time initialiser reads a setting.
struct WriteBackBatches {
    std::mutex mutex;
    int open = 1;
    bool startupOpen = true;
};

WriteBackBatches& batches() {
    static WriteBackBatches* instance = new WriteBackBatches;  // never destroyed: usable at exit
    return *instance;
}

// Stores a default that a read writes back: into memory while a batch is
// open (saved when the last one closes, or at exit), else into its file now.
template <class T>
void writeBackDefault(Poco::Util::AbstractConfiguration* config, const std::string& key, const T& value) {
    // A default written back never replaces a value that another process
    // has put into the file meanwhile.
    VNPropertyFileConfiguration::WriteModeScope mode(VNPropertyFileConfiguration::WriteMode::KeepExisting);
    {
        WriteBackBatches& state = batches();
        std::lock_guard<std::mutex> guard(state.mutex);
        if (state.open > 0) {
            StorePocoValue(config, key, value);
            return;
        }
    }
    SetPocoValue(config, key, value);
}

void openBatch() {
    WriteBackBatches& state = batches();
    std::lock_guard<std::mutex> guard(state.mutex);
    ++state.open;
}

// Closing the last batch saves under the batch lock, so that no default
// stored meanwhile misses the save.
void closeBatch(bool startup) {
    WriteBackBatches& state = batches();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (startup) {
        if (!state.startupOpen) return;
        state.startupOpen = false;
    }
    if (--state.open == 0) SaveCreatedConfigurations();
}

VNPocoLogger* storeLogger() {
    // Bound on first use: the logger reads settings itself when it is made.
    static VNPocoLogger* logger = InitLogger(nullptr, __FILE__, VNLOG_LEVEL_INHERIT);
    return logger;
}

void logFailedSave(const std::string& key) {
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(storeLogger(), "Set",
                                            "%s could not be saved to its settings file; the value is kept in "
                                            "this process's memory only",
                                            key.c_str());
}

std::string storedKey(VNSettings::FeatureType type, const char* name) {
    return FeatureType2ValueNamePrefix(type).str() + name;
}

// The value and the default to write for a missing key: the program's
// override when it has one, else the caller's default.
template <class T>
void missingKeyValues(const VNSettings::FullKey& key, const T& defaultValue, T& value, T& toWrite) {
    const VNMetaSettings::OverrideMap& overrides = GetVNMetaSettingsRecord().overrides;
    const auto found = overrides.find(key);
    if (found == overrides.end()) {
        value = defaultValue;
        toWrite = defaultValue;
        return;
    }
    value = SettingValueFromString<T>(found->second.first.str());
    toWrite = SettingValueFromString<T>(found->second.second.str());
}

// What a read does with a text the typed getter rejects.
template <class T>
uint32_t readRejectedText(VNSettings::Scope scope, VNSettings::FeatureType type, const char* name, T& value) {
    VORN::kcstring text;
    VNSettings::GetString(scope, type, name, text, nullptr, false, nullptr);
    return FromString(text.str(), value);
}

template <>
uint32_t readRejectedText<bool>(VNSettings::Scope, VNSettings::FeatureType, const char*, bool&) {
    return 1;
}

template <>
uint32_t readRejectedText<VORN::kcstring>(VNSettings::Scope, VNSettings::FeatureType, const char*, VORN::kcstring&) {
    return 1;
}

// How a report names the type a text was read as.
template <class T>
const char* typeWords() {
    if (std::is_same<T, uint32_t>::value) return "an unsigned 32-bit integer";
    if (std::is_same<T, int32_t>::value) return "a signed 32-bit integer";
    if (std::is_same<T, uint64_t>::value) return "an unsigned 64-bit integer";
    if (std::is_same<T, int64_t>::value) return "a signed 64-bit integer";
    if (std::is_same<T, bool>::value) return "a boolean";
    return "a text";
}

// Says once per key of a file that its text is not of the type read and
// which value the read goes on with. Once, because some keys are read in
// loops; a key whose report is cut short (a read made while the report's own
// logger is being made) is reported at a later read.
template <class T>
void reportRejectedText(Poco::Util::AbstractConfiguration* config, VNSettings::FeatureType type, const std::string& key,
                        const T& used) {
    thread_local bool reporting = false;
    if (reporting) return;
    {
        static std::mutex* lock = new std::mutex;           // never destroyed: usable at exit
        static auto* reported = new std::set<std::string>;  // file group and key
        const std::string group = type == VNSettings::FT_CONF_PUBLIC ? "public:" : "internal:";
        std::lock_guard<std::mutex> guard(*lock);
        if (!reported->insert(group + key).second) return;
    }
    reporting = true;
    std::string text;
    try {
        text = config->getRawString(key, "");
    } catch (...) {
    }
    VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(storeLogger(), "Get", "[%d]: %s: '%s' is not %s, %s is used", __LINE__,
                                            key.c_str(), text.c_str(), typeWords<T>(),
                                            SettingValueToString(used).c_str());
    reporting = false;
}

}  // namespace

bool VNSettings::FullKey::operator<(const FullKey& other) const {
    if (scope != other.scope) return scope < other.scope;
    if (type != other.type) return type < other.type;
    if (valueType != other.valueType) return valueType < other.valueType;
    return name < other.name;
}

bool VNSettings::FullKey::operator==(const FullKey& other) const {
    return scope == other.scope && type == other.type && valueType == other.valueType && name == other.name;
}

const char* VNSettings::FeatureTypeName(FeatureType type) {
    switch (type) {
    case FT_UNDEFINED: return "UNDEFINED";
    case FT_ALPHA: return "_alpha";
    case FT_BETA: return "_beta";
    case FT_CONF: return "_conf";
    case FT_DEBUG: return "_debug";
    case FT_CONF_PUBLIC: return "_conf";
    }
    return "_wrong_type";
}

VORN::kcstring FeatureType2ValueNamePrefix(VNSettings::FeatureType type) {
    return VORN::kcstring(std::string(VNSettings::FeatureTypeName(type)) + ".");
}

template <class T>
uint32_t VNSettings::Get(Scope scope, FeatureType type, const char* name, T& value,
                         typename GetIntegerTypes<T>::ValueType defaultValue, bool writeDefault,
                         const char* description) {
    if (name == nullptr) return 1;
    try {
        Poco::Util::AbstractConfiguration* config = GetPocoAbstractConfiguration(type);
        const std::string key = storedKey(type, name);
        try {
            T read{};
            GetPocoValue(config, key, read);
            value = read;
            if (firstSight(ValueTypeOf<T>::code, name))
                RegisterNonDefaultSetting<T>(scope, type, name, value, defaultValue, description);
            return 0;
        } catch (const Poco::NotFoundException&) {
            T toWrite{};
            missingKeyValues(makeFullKey(scope, type, ValueTypeOf<T>::code, name, description), defaultValue, value,
                             toWrite);
            if (!writeDefault) return 1;
            writeBackDefault(config, key, toWrite);
            return 0;
        } catch (const Poco::SyntaxException&) {
            const uint32_t result = readRejectedText<T>(scope, type, name, value);
            if (result != 0) reportRejectedText(config, type, key, value);
            return result;
        }
    } catch (...) {
        return 1;
    }
}

uint32_t VNSettings::GetString(Scope scope, FeatureType type, const char* name, VORN::kcstring& value,
                               const char* defaultValue, bool writeDefault, const char* description) {
    return Get<VORN::kcstring>(scope, type, name, value, VORN::kcstring(defaultValue != nullptr ? defaultValue : ""),
                               writeDefault, description);
}

template <class T>
uint32_t VNSettings::Set(Scope /*scope*/, FeatureType type, const char* name, T value, const char* /*description*/) {
    if (name == nullptr) return 1;
    const std::string key = storedKey(type, name);
    try {
        // A value that reached memory but not the file is reported as a failure.
        if (SetPocoValue(GetPocoAbstractConfiguration(type), key, value)) return 0;
    } catch (...) {
    }
    logFailedSave(key);
    return 1;
}

VNSettings::WriteBackBatch::WriteBackBatch() { openBatch(); }

VNSettings::WriteBackBatch::~WriteBackBatch() { closeBatch(false); }

void VNSettings::EndStartupBatch() { closeBatch(true); }

template <class T>
void VNSettings::RegisterNonDefaultSetting(Scope scope, FeatureType type, const char* name, T value, T defaultValue,
                                           const char* description) {
    if (value == defaultValue || name == nullptr) return;
    const FullKey key = makeFullKey(scope, type, ValueTypeOf<T>::code, name, description);
    const ValuePair values(SettingValueToString(defaultValue), SettingValueToString(value));
    std::vector<CallbackEntry> callbacks;
    {
        NonDefaultRegistry& reg = registry();
        std::lock_guard<std::mutex> guard(reg.mutex);
        if (!reg.map.emplace(key, values).second) return;
        callbacks = reg.callbacks;
    }
    // Called without the lock held, so that a callback may read settings.
    for (const CallbackEntry& callback : callbacks) callback.first(key, values, callback.second);
}

void VNSettings::RegisterNonDefaultSettingCallback(NonDefaultSettingCallback callback, void* user) {
    if (callback == nullptr) return;
    NonDefaultSettingsMap existing;
    {
        NonDefaultRegistry& reg = registry();
        std::lock_guard<std::mutex> guard(reg.mutex);
        reg.callbacks.emplace_back(callback, user);
        existing = reg.map;
    }
    for (const auto& entry : existing) callback(entry.first, entry.second, user);
}

const VNSettings::NonDefaultSettingsMap& VNSettings::GetNonDefaultSettingsMap() { return registry().map; }

GetVNMetaSettings_t Get_GetVNMetaSettings() { return &GetVNMetaSettings != nullptr ? &GetVNMetaSettings : nullptr; }

#define VN_SETTINGS_INSTANTIATE(T)                                                                   \
    template uint32_t VNSettings::Get<T>(Scope, FeatureType, const char*, T&, T, bool, const char*); \
    template uint32_t VNSettings::Set<T>(Scope, FeatureType, const char*, T, const char*);           \
    template void VNSettings::RegisterNonDefaultSetting<T>(Scope, FeatureType, const char*, T, T, const char*);
VN_SETTINGS_INSTANTIATE(uint32_t)
VN_SETTINGS_INSTANTIATE(int32_t)
VN_SETTINGS_INSTANTIATE(uint64_t)
VN_SETTINGS_INSTANTIATE(int64_t)
VN_SETTINGS_INSTANTIATE(bool)
VN_SETTINGS_INSTANTIATE(VORN::kcstring)
#undef VN_SETTINGS_INSTANTIATE
