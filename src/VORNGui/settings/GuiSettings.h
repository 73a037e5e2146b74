// The GUI's settings helpers: every widget and the GUI program read a setting
// with InitSetting<T> and write one with SaveSetting<T>, naming it by its
// dotted name and feature type. The two Qt settings stores and the map of
// settings that differ from their defaults belong to the GUI program, which
// publishes their addresses on the application object (dynamic properties
// "pVORNSettings", "pUserSettings" and "pNonDefaultSettingsMap", each a
// qlonglong) before it creates any widget; the helpers only find them there.
//
// Key of a setting: the feature type's prefix followed by the name, every
// ".(Default)" written "..Default", and the first "." turned into the "/" that
// makes the feature-type word a group of the store:
//     InitSetting<bool>(SettingConf, "GUI.PictureWindow.Grid.(Default)", false)
//     -> internal store, "_conf/GUI.PictureWindow.Grid..Default"
#ifndef VORNGUI_SETTINGS_GUISETTINGS_H
#define VORNGUI_SETTINGS_GUISETTINGS_H

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// Where a setting lives (callers may pass the numbers; any other number goes
// to the internal store under "_wrong_type"); the numbers are one lower than
// those of the same feature types of the grabber library's settings.
enum SettingFeatureType {
    SettingAlpha = 0,
    SettingBeta = 1,
    SettingConf = 2,
    SettingDebug = 3,
    SettingUser = 4,  // the public store
};

// The full store key of a setting: one map entry per key, whichever store.
struct SettingFullKey {
    QString key;
    bool operator<(const SettingFullKey& other) const { return key < other.key; }
    bool operator==(const SettingFullKey& other) const { return key == other.key; }
};

// A setting that differs from its default: the default and the value read.
struct SettingState {
    QVariant defaultValue;
    QVariant value;
};

typedef QMap<SettingFullKey, SettingState> NonDefaultSettingsMap;

// Rewrites a key by the ".(Default)" and first-dot rules; opens no group of
// the store, which reads the "/" as its group separator.
class SettingNameToSubGroup {
public:
    SettingNameToSubGroup(QSettings& store, QString key) : m_store(store), m_key(rewrite(std::move(key))) {}
    QSettings& store() const { return m_store; }
    const QString& key() const { return m_key; }

    static QString rewrite(QString key) {
        key.replace(QStringLiteral(".(Default)"), QStringLiteral("..Default"));
        const int dot = key.indexOf(QLatin1Char('.'));
        if (dot >= 0) key[dot] = QLatin1Char('/');
        return key;
    }

private:
    QSettings& m_store;
    QString m_key;
};

namespace VORNGuiSettings {

// The stores as published on the application object (null until published).
struct Stores {
    QSettings* internal = nullptr;
    QSettings* user = nullptr;
};

inline void* publishedPointer(const char* property) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    const QVariant v = app->property(property);
    return v.isValid() ? reinterpret_cast<void*>(static_cast<quintptr>(v.toLongLong())) : nullptr;
}

// Copies of the published store pointers, taken once they are found and
// kept for the process (the GUI program keeps the stores alive until exit).
inline void retainStores(Stores& stores) {
    if (stores.internal && stores.user) return;
    stores.internal = static_cast<QSettings*>(publishedPointer("pVORNSettings"));
    stores.user = static_cast<QSettings*>(publishedPointer("pUserSettings"));
}

inline QString prefixOf(int featureType) {
    switch (featureType) {
    case SettingAlpha: return QStringLiteral("_alpha.");
    case SettingBeta: return QStringLiteral("_beta.");
    case SettingConf:
    case SettingUser: return QStringLiteral("_conf.");
    case SettingDebug: return QStringLiteral("_debug.");
    default: return QStringLiteral("_wrong_type");
    }
}

inline QSettings* storeOf(const Stores& stores, int featureType) {
    return featureType == SettingUser ? stores.user : stores.internal;
}

inline QString fullKey(int featureType, const QString& name) {
    return SettingNameToSubGroup::rewrite(prefixOf(featureType) + name);
}

// The stored variant as T: taken as it is when it already has T's type,
// converted otherwise; T's empty value when it does not convert.
template <typename T>
T variantAs(QVariant v) {
    if (v.userType() == qMetaTypeId<T>()) return v.value<T>();
    if (!v.convert(qMetaTypeId<T>())) return T();
    return v.value<T>();
}

}  // namespace VORNGuiSettings

// Reads a setting (the default when it is missing or no store is published
// yet), records it in the non-default map when it differs from the default,
// and writes the value back so that every setting read stands in its store.
template <typename T>
T InitSetting(int featureType, const QString& name, const T& defaultValue) {
    static VORNGuiSettings::Stores stores;
    static NonDefaultSettingsMap* nonDefault = nullptr;
    VORNGuiSettings::retainStores(stores);
    QSettings* store = VORNGuiSettings::storeOf(stores, featureType);
    if (!store) return defaultValue;

    const QString key = VORNGuiSettings::fullKey(featureType, name);
    const T value = VORNGuiSettings::variantAs<T>(store->value(key, QVariant::fromValue(defaultValue)));
    if (!(value == defaultValue)) {
        if (!nonDefault)
            nonDefault = static_cast<NonDefaultSettingsMap*>(VORNGuiSettings::publishedPointer("pNonDefaultSettingsMap"));
        if (nonDefault)
            nonDefault->insert(SettingFullKey{key}, SettingState{QVariant::fromValue(defaultValue), QVariant::fromValue(value)});
    }
    store->setValue(key, QVariant::fromValue(value));
    return value;
}

// Writes a setting; the non-default map learns of it at the next read.
template <typename T>
void SaveSetting(int featureType, const QString& name, const T& value) {
    static VORNGuiSettings::Stores stores;
    VORNGuiSettings::retainStores(stores);
    QSettings* store = VORNGuiSettings::storeOf(stores, featureType);
    if (!store) return;
    store->setValue(VORNGuiSettings::fullKey(featureType, name), QVariant::fromValue(value));
}

#endif
