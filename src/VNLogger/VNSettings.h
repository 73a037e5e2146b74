#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "kcstring.h"

// Typed settings in two property files, "internal" and "public":
//   $HOME/.config/VORN Instruments<suffix>/{internal,public}/VNFGLib.conf
// A setting is addressed by scope, feature type and a dotted name; the feature
// type selects the key prefix ("_alpha.", "_beta.", "_conf.", "_debug.") and
// the file (public conf in the public file, all others in the internal one).

typedef uint64_t VN_HKEY;

// The type of the default argument of VNSettings::Get for each value type.
template <class T>
struct GetIntegerTypes {
    typedef T ValueType;
};

template <>
struct GetIntegerTypes<VORN::kcstring> {
    typedef VORN::kcstring ValueType;
    static const VORN::kcstring DefaultValue;  // empty
};

class VNSettings {
public:
    enum Scope : uint32_t {
        SCOPE_UNDEFINED = 0,
        SCOPE_GLOBAL = 1,  // what every caller passes
    };

    enum FeatureType : uint32_t {
        FT_UNDEFINED = 0,
        FT_ALPHA = 1,
        FT_BETA = 2,
        FT_CONF = 3,
        FT_DEBUG = 4,
        FT_CONF_PUBLIC = 5,
    };

    // Value-type codes of FullKey.
    enum ValueTypeCode : uint32_t {
        VT_UINT32 = 1,
        VT_INT32 = 2,
        VT_UINT64 = 3,
        VT_INT64 = 4,
        VT_BOOL = 5,
        VT_STRING = 6,
    };

    template <class T>
    struct ValueTypeOf;

    // Ordered by scope, feature type, value-type code and name; the
    // description takes no part in ordering or equality.
    struct FullKey {
        uint32_t scope = 0;
        uint32_t type = 0;
        uint32_t valueType = 0;
        VORN::kcstring name{"<invalid_setting>"};
        VORN::kcstring description;

        bool operator<(const FullKey& other) const;
        bool operator==(const FullKey& other) const;
    };

    // first: the default as text, second: the value read, as text.
    typedef std::pair<VORN::kcstring, VORN::kcstring> ValuePair;
    typedef std::map<FullKey, ValuePair> NonDefaultSettingsMap;
    typedef void (*NonDefaultSettingCallback)(const FullKey& key, const ValuePair& values, void* user);

    VNSettings() {}
    ~VNSettings() {}

    // Reads a setting. A missing key takes the default (or the program's
    // override) and, with writeDefault, is written into its file at once.
    // Returns 0 when the value came from the file, from its hexadecimal form,
    // or when the default was written; 1 otherwise. On failures other than a
    // missing key, `value` is left as the caller set it.
    template <class T>
    static uint32_t Get(Scope scope, FeatureType type, const char* name, T& value,
                        typename GetIntegerTypes<T>::ValueType defaultValue, bool writeDefault,
                        const char* description);

    static uint32_t GetString(Scope scope, FeatureType type, const char* name, VORN::kcstring& value,
                              const char* defaultValue, bool writeDefault, const char* description);

    // Writes a setting into memory and its file (memory only in a program
    // whose VNSettingsProcessOnly hook says so). 0 on success, 1 on error: a
    // value that could not be saved to its file (read-only folder, full disk)
    // is an error, logged, and lives in this process's memory only. The
    // description is not stored.
    template <class T>
    static uint32_t Set(Scope scope, FeatureType type, const char* name, T value, const char* description);

    // Adds a registry entry when value and default differ.
    template <class T>
    static void RegisterNonDefaultSetting(Scope scope, FeatureType type, const char* name, T value, T defaultValue,
                                          const char* description);

    // Appends the callback, then calls it at once for every entry already
    // registered, in key order.
    static void RegisterNonDefaultSettingCallback(NonDefaultSettingCallback callback, void* user);

    static const NonDefaultSettingsMap& GetNonDefaultSettingsMap();

    static const char* FeatureTypeName(FeatureType type);

    // Defaults that reads write back while a batch is open stay in memory and
    // are saved together when the last open batch of the process closes: one
    // locked read-merge-write per file instead of one per key. An explicit
    // Set still saves at once (and takes the waiting defaults along).
    //
    // A program's start-up is such a batch: it is open from the moment the
    // library loads, so that the settings that every library reads while it
    // loads are written together. EndStartupBatch() closes it: the program
    // calls it once it is running (first thing in main), and the hardware
    // layer's and the grabber library's initialisation call it too. Until
    // then the waiting defaults are saved with the next Set, or at exit.
    class WriteBackBatch {
    public:
        WriteBackBatch();
        ~WriteBackBatch();
        WriteBackBatch(const WriteBackBatch&) = delete;
        WriteBackBatch& operator=(const WriteBackBatch&) = delete;
    };
    static void EndStartupBatch();
};

template <>
struct VNSettings::ValueTypeOf<uint32_t> {
    static constexpr uint32_t code = VT_UINT32;
};
template <>
struct VNSettings::ValueTypeOf<int32_t> {
    static constexpr uint32_t code = VT_INT32;
};
template <>
struct VNSettings::ValueTypeOf<uint64_t> {
    static constexpr uint32_t code = VT_UINT64;
};
template <>
struct VNSettings::ValueTypeOf<int64_t> {
    static constexpr uint32_t code = VT_INT64;
};
template <>
struct VNSettings::ValueTypeOf<bool> {
    static constexpr uint32_t code = VT_BOOL;
};
template <>
struct VNSettings::ValueTypeOf<VORN::kcstring> {
    static constexpr uint32_t code = VT_STRING;
};

// The key prefix of a feature type: its name followed by ".".
VORN::kcstring FeatureType2ValueNamePrefix(VNSettings::FeatureType type);

#define VN_SETTINGS_EXTERN_TEMPLATES(T)                                                                     \
    extern template uint32_t VNSettings::Get<T>(Scope, FeatureType, const char*, T&, T, bool, const char*); \
    extern template uint32_t VNSettings::Set<T>(Scope, FeatureType, const char*, T, const char*);           \
    extern template void VNSettings::RegisterNonDefaultSetting<T>(Scope, FeatureType, const char*, T, T, const char*);
VN_SETTINGS_EXTERN_TEMPLATES(uint32_t)
VN_SETTINGS_EXTERN_TEMPLATES(int32_t)
VN_SETTINGS_EXTERN_TEMPLATES(uint64_t)
VN_SETTINGS_EXTERN_TEMPLATES(int64_t)
VN_SETTINGS_EXTERN_TEMPLATES(bool)
VN_SETTINGS_EXTERN_TEMPLATES(VORN::kcstring)
#undef VN_SETTINGS_EXTERN_TEMPLATES

// ---- Program hooks -------------------------------------------------------

// What a program's GetVNMetaSettings hook returns. The program owns the record
// and keeps it for the life of the process.
struct VNMetaSettings {
    typedef std::map<VNSettings::FullKey, std::pair<VORN::kcstring, VORN::kcstring>> OverrideMap;

    int32_t kind = 0;                    // 1 for the GUI program; not read by the store
    VN_HKEY rootKey = 0x80000001;        // passed to the configuration, which ignores it
    const char* folderSuffix = nullptr;  // appended to the settings folder name
    // Per key: first, the value to return as text; second, the default to
    // write as text.
    OverrideMap overrides;
};

// What a program's GetVNLoggerMainModuleSettings hook returns.
struct VNLoggerMainModuleSettings {
    int32_t validFields = 0;            // how many of the fields below are valid (0..4)
    int32_t defaultChannel = -1;        // -1: none, channel 1 is used
    int32_t defaultArchivePolicy = -1;  // -1: none, 2 is used
    const char* shortName = nullptr;    // names the log file; null: the invocation name
    // The channel the process logs to whatever "LogChannel.(Default)" says;
    // -1: none, the setting chooses (a run that must leave no trace takes 0).
    int32_t imposedChannel = -1;
};

// Optional hooks a program may define and export; resolved at load time.
extern "C" {
VNMetaSettings* GetVNMetaSettings() __attribute__((weak));
VNLoggerMainModuleSettings* GetVNLoggerMainModuleSettings() __attribute__((weak));
// Nonzero: the program's settings belong to its own process only (a demo
// that must leave the user's settings as it found them). The settings files
// are read when they exist but never created or written; values set and
// defaults written back live in the process's memory. Read at the first
// settings access.
int VNSettingsProcessOnly() __attribute__((weak));
}

typedef VNMetaSettings* (*GetVNMetaSettings_t)();

// The program's GetVNMetaSettings hook, or null.
GetVNMetaSettings_t Get_GetVNMetaSettings();
