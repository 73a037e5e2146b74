/*
 * Creates the internal and the public configuration on first use and passes typed values between
 * them and the callers. The meta record and the environment decide the folder, and a hook of the
 * program decides whether changes reach the file. Store functions change memory only, while Set
 * functions store and then save at once. An exit handler per configuration writes what was stored
 * but not yet saved. The text conversions at the end work on strings alone and use no
 * configuration.
 */
#include "Internal/VNSettingsStore.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

#include "Internal/VNPropertyFileConfiguration.h"
#include "VNHexString.h"

namespace {

constexpr const char* InternalGroup = "internal";
constexpr const char* PublicGroup = "public";

// Both parts are optional and the environment's comes first: "-a" from the environment and "-b"
// from the record give "-a-b". The suffix is read when a configuration is created, so a later
// change of the variable does not move that configuration.
std::string settingsFolderSuffix() {
    std::string suffix;
    if (const char* env = std::getenv("VORN_SETTINGS_PATH_SUFFIX")) suffix += env;
    if (const char* own = GetVNMetaSettingsRecord().folderSuffix) suffix += own;
    return suffix;
}

// The program's choice through its VNSettingsProcessOnly hook.
VNPropertyFileConfiguration::Storage settingsStorage() {
    // The address is tested before the call because calling through a null address would crash. No
    // hook, or one returning 0, selects File.
    return &VNSettingsProcessOnly != nullptr && VNSettingsProcessOnly() != 0
               ? VNPropertyFileConfiguration::Storage::ProcessOnly
               : VNPropertyFileConfiguration::Storage::File;
}

// The new object starts with one reference, which the caller's AutoPtr takes over.
VNPropertyFileConfiguration* createConfiguration(const char* group) {
    const VNMetaSettings& meta = GetVNMetaSettingsRecord();
    return new VNPropertyFileConfiguration(meta.rootKey, SettingsFolderName(settingsFolderSuffix(), group),
                                           settingsStorage());
}

// Each configuration from its creation to its save at exit, for saves that
// must not create one. The save holds a reference of its own, so that it
// finds the configuration whatever order exit runs the handlers and the
// static destructors in (under ThreadSanitizer the handler ran after the
// configuration's destructor).
std::atomic<VNPropertyFileConfiguration*> s_createdInternal{nullptr};
std::atomic<VNPropertyFileConfiguration*> s_createdPublic{nullptr};

// The exchange hands the pointer to one caller only, so the save at exit and the release happen
// once. The slot is null afterwards, and SaveCreatedConfigurations then passes over it. The
// configuration must not be used after the release, which may drop the last reference.
void saveAtExit(std::atomic<VNPropertyFileConfiguration*>& created) {
    if (VNPropertyFileConfiguration* config = created.exchange(nullptr)) {
        config->saveChanges();
        config->release();
    }
}

// atexit accepts only functions without arguments, hence one wrapper for each slot.
void saveInternalAtExit() { saveAtExit(s_createdInternal); }
void savePublicAtExit() { saveAtExit(s_createdPublic); }

// The reference is taken before the pointer is published, so whoever reads the slot finds it
// already backed by the slot's own reference. release() in saveAtExit is its counterpart.
bool registerSaveAtExit(VNPropertyFileConfiguration* config, std::atomic<VNPropertyFileConfiguration*>& created,
                        void (*save)()) {
    config->duplicate();
    created.store(config);
    return std::atexit(save) == 0;
}

// The configurations live until exit. They are function-local statics so that
// the store works from any load-time initialiser, before or after the loggers.
Poco::Util::AbstractConfiguration* internalConfiguration() {
    static Poco::AutoPtr<VNPropertyFileConfiguration> config(createConfiguration(InternalGroup));
    // Being static, this runs once, after the configuration exists. On every call it would add
    // another reference and another exit handler.
    static const bool registered = registerSaveAtExit(config.get(), s_createdInternal, &saveInternalAtExit);
    (void)registered;
    return config.get();
}

Poco::Util::AbstractConfiguration* publicConfiguration() {
    static Poco::AutoPtr<VNPropertyFileConfiguration> config(createConfiguration(PublicGroup));
    static const bool registered = registerSaveAtExit(config.get(), s_createdPublic, &savePublicAtExit);
    (void)registered;
    return config.get();
}

}  // namespace

// The choice is made on the first call and kept, so a hook that appears later has no effect. Only
// the pointer is stored: a record supplied by the program must stay valid until exit. No hook, or
// a hook returning null, gives the built-in record.
const VNMetaSettings& GetVNMetaSettingsRecord() {
    static const VNMetaSettings builtIn;
    static const VNMetaSettings* record = [] {
        GetVNMetaSettings_t hook = Get_GetVNMetaSettings();
        const VNMetaSettings* programs = hook != nullptr ? hook() : nullptr;
        return programs != nullptr ? programs : &builtIn;
    }();
    return *record;
}

// Every type other than FT_CONF_PUBLIC leads to the internal configuration.
Poco::Util::AbstractConfiguration* GetPocoAbstractConfiguration(VNSettings::FeatureType type) {
    return type == VNSettings::FT_CONF_PUBLIC ? publicConfiguration() : internalConfiguration();
}

// In all these reads the getter runs before the assignment, so when it throws, the caller's value
// keeps what it held before.
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint32_t& value) {
    value = config->getUInt(key);
}

void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int32_t& value) {
    value = config->getInt(key);
}

void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint64_t& value) {
    value = config->getUInt64(key);
}

void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int64_t& value) {
    value = config->getInt64(key);
}

void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, bool& value) {
    value = config->getBool(key);
}

// Poco's getString expands ${name} references to other keys, so the text returned can differ from
// the text in the file.
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, VORN::kcstring& value) {
    value = config->getString(key);
}

void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint32_t value) {
    config->setUInt(key, value);
}

// A false result concerns the file only: memory already holds the new value, and for a
// VNPropertyFileConfiguration the change stays pending for the next save.
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint32_t value) {
    StorePocoValue(config, key, value);
    return SavePocoConfiguration(config);
}

void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int32_t value) {
    config->setInt(key, value);
}

bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int32_t value) {
    StorePocoValue(config, key, value);
    return SavePocoConfiguration(config);
}

void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint64_t value) {
    config->setUInt64(key, value);
}

bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint64_t value) {
    StorePocoValue(config, key, value);
    return SavePocoConfiguration(config);
}

void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int64_t value) {
    config->setInt64(key, value);
}

bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int64_t value) {
    StorePocoValue(config, key, value);
    return SavePocoConfiguration(config);
}

// Poco writes "true" or "false" here, unlike SettingValueToString, which gives "1" or "0". Poco's
// getBool reads both forms.
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, bool value) {
    config->setBool(key, value);
}

bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, bool value) {
    StorePocoValue(config, key, value);
    return SavePocoConfiguration(config);
}

void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, const VORN::kcstring& value) {
    config->setString(key, value.str());
}

bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, const VORN::kcstring& value) {
    StorePocoValue(config, key, value);
    return SavePocoConfiguration(config);
}

// The cast gives null for another kind of configuration and for a null pointer; both count as
// saved.
bool SavePocoConfiguration(Poco::Util::AbstractConfiguration* config) {
    auto* file = dynamic_cast<VNPropertyFileConfiguration*>(config);
    return file == nullptr || file->saveChanges();
}

// Goes on after a failure, so one unwritable file does not keep the other from being saved. A slot
// is null before its configuration is created and again after its save at exit.
bool SaveCreatedConfigurations() {
    bool saved = true;
    for (VNPropertyFileConfiguration* config : {s_createdInternal.load(), s_createdPublic.load()})
        if (config != nullptr && !config->saveChanges()) saved = false;
    return saved;
}

template <class T>
std::string SettingValueToString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Parse errors are not reported. For an integer type, "12 abc" gives 12, while "abc" and empty
// text give 0. A number too large for the type gives the type's largest value.
template <class T>
T SettingValueFromString(const std::string& text) {
    T value{};
    std::istringstream in(text);
    in >> value;
    return value;
}

// The template bodies are visible in this source only, so other sources can link just the types
// listed here; a further type needs its own pair of lines.
template std::string SettingValueToString<uint32_t>(const uint32_t&);
template std::string SettingValueToString<int32_t>(const int32_t&);
template std::string SettingValueToString<uint64_t>(const uint64_t&);
template std::string SettingValueToString<int64_t>(const int64_t&);
template std::string SettingValueToString<bool>(const bool&);
template std::string SettingValueToString<VORN::kcstring>(const VORN::kcstring&);
template uint32_t SettingValueFromString<uint32_t>(const std::string&);
template int32_t SettingValueFromString<int32_t>(const std::string&);
template uint64_t SettingValueFromString<uint64_t>(const std::string&);
template int64_t SettingValueFromString<int64_t>(const std::string&);
template bool SettingValueFromString<bool>(const std::string&);
template VORN::kcstring SettingValueFromString<VORN::kcstring>(const std::string&);

namespace {

// At least one character must follow the prefix: "0x" is refused and "0x1" accepted. The digits
// themselves are not checked here.
bool hasHexPrefix(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// "0X1F" is passed on as "0x1F" and stores 31. "0xFFFFFFFF" read into an int32_t becomes -1
// through the cast, while a uint32_t keeps 4294967295. Decimal text such as "10" has no prefix and
// returns 1.
template <class T>
uint32_t fromHexString(const std::string& text, T& value) {
    if (!hasHexPrefix(text)) return 1;
    // The parser wants a lower-case "0x".
    value = static_cast<T>(HexString2Uint64("0x" + text.substr(2)));
    return 0;
}

}  // namespace

uint32_t FromString(const std::string& text, uint32_t& value) { return fromHexString(text, value); }
uint32_t FromString(const std::string& text, int32_t& value) { return fromHexString(text, value); }
uint32_t FromString(const std::string& text, uint64_t& value) { return fromHexString(text, value); }
uint32_t FromString(const std::string& text, int64_t& value) { return fromHexString(text, value); }
