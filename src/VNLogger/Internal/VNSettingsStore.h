#pragma once

// The internal layer of the settings store: the two configurations and the
// typed reads and writes of values and their texts.

#include <Poco/Util/AbstractConfiguration.h>

#include <cstdint>
#include <string>

#include "VNSettings.h"

// The configuration of the feature type's file, created on first use.
Poco::Util::AbstractConfiguration* GetPocoAbstractConfiguration(VNSettings::FeatureType type);

// The meta record: the program's, or the built-in one.
const VNMetaSettings& GetVNMetaSettingsRecord();

// Typed reads: Poco's NotFoundException for a missing key, SyntaxException
// for a text the type rejects.
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint32_t& value);
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int32_t& value);
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint64_t& value);
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int64_t& value);
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, bool& value);
void GetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, VORN::kcstring& value);

// Typed writes into memory only; SavePocoConfiguration writes them out.
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint32_t value);
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int32_t value);
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint64_t value);
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int64_t value);
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, bool value);
void StorePocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, const VORN::kcstring& value);

// Typed writes, each followed by SavePocoConfiguration. False when the file
// could not be written.
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint32_t value);
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int32_t value);
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, uint64_t value);
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, int64_t value);
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, bool value);
bool SetPocoValue(Poco::Util::AbstractConfiguration* config, const std::string& key, const VORN::kcstring& value);

// Saves a VNPropertyFileConfiguration; does nothing for other configurations.
bool SavePocoConfiguration(Poco::Util::AbstractConfiguration* config);

// Saves every configuration created so far (those not yet created have
// nothing to save). False when one could not be written.
bool SaveCreatedConfigurations();

// Value texts: decimal integers, bool as "1" or "0", strings as they are; a
// string read from text is one whitespace-delimited word.
template <class T>
std::string SettingValueToString(const T& value);
template <class T>
T SettingValueFromString(const std::string& text);

// "0x"/"0X" + hexadecimal digits (text longer than two characters): stores
// the value truncated to the type and returns 0; otherwise 1, value untouched.
uint32_t FromString(const std::string& text, uint32_t& value);
uint32_t FromString(const std::string& text, int32_t& value);
uint32_t FromString(const std::string& text, uint64_t& value);
uint32_t FromString(const std::string& text, int64_t& value);
