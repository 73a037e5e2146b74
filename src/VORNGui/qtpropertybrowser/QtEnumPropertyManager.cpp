/*
 * Stores for each property an index into its list of names, along with icons, enable flags and
 * flag names. Records are made in initializeProperty and dropped in uninitializeProperty; setters
 * ignore a property without a record, and getters answer with -1 or something empty. Setters that
 * signal store the new state first, so that a slot reading back through the getters sees it.
 * Replacing the names resets the index, which keeps it valid for the list.
 */
#include "QtEnumPropertyManager.h"

class QtEnumPropertyManagerPrivate {
public:
    struct Data {
        // An index into enumNames. It is -1 exactly while that list is empty and otherwise lies
        // from 0 to count - 1; setValue and setEnumNames keep this rule.
        int val = -1;
        QStringList enumNames;
        // Stored, returned and announced, but without influence on the value or its text.
        QStringList flagNames;
        QMap<int, QIcon> enumIcons;
        QMap<QString, bool> enumEnablers;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtEnumPropertyManager::QtEnumPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtEnumPropertyManagerPrivate) {}

// clear() has to run here, while m_values still exists and virtual calls still reach the overrides
// of this class. From the base destructor they no longer would.
QtEnumPropertyManager::~QtEnumPropertyManager() { clear(); }

int QtEnumPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? -1 : it.value().val;
}

QStringList QtEnumPropertyManager::enumNames(const QtProperty* property) const {
    return d_ptr->m_values.value(property).enumNames;
}

QStringList QtEnumPropertyManager::flagNames(const QtProperty* property) const {
    return d_ptr->m_values.value(property).flagNames;
}

QMap<int, QIcon> QtEnumPropertyManager::enumIcons(const QtProperty* property) const {
    return d_ptr->m_values.value(property).enumIcons;
}

QMap<QString, bool> QtEnumPropertyManager::enumEnablers(const QtProperty* property) const {
    return d_ptr->m_values.value(property).enumEnablers;
}

// With the names Low and High, value 1 gives "High"; value -1 gives an empty text.
QString QtEnumPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QtEnumPropertyManagerPrivate::Data& data = it.value();
    const int v = data.val;
    return (v >= 0 && v < data.enumNames.count()) ? data.enumNames.at(v) : QString();
}

QIcon QtEnumPropertyManager::valueIcon(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QIcon();
    return it.value().enumIcons.value(it.value().val);
}

// With three names, 0 to 2 are accepted, while 3 and -1 are refused without a signal. With no
// names every negative number becomes -1, which is already held, so nothing is emitted then
// either.
void QtEnumPropertyManager::setValue(QtProperty* property, int val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    // Works on a copy, so that the number sent with valueChanged stays valid even if a slot of
    // propertyChanged alters or removes the record.
    QtEnumPropertyManagerPrivate::Data data = it.value();
    const int count = data.enumNames.count();
    if (val >= count) return;
    if (count > 0 && val < 0) return;
    if (val < 0) val = -1;
    if (data.val == val) return;
    data.val = val;
    it.value() = data;
    emit propertyChanged(property);
    emit valueChanged(property, data.val);
}

void QtEnumPropertyManager::setEnumNames(QtProperty* property, const QStringList& enumNames) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QtEnumPropertyManagerPrivate::Data data = it.value();
    if (data.enumNames == enumNames) return;
    data.enumNames = enumNames;
    // The old index is not carried over even if it would fit: value 2 of four names becomes 0 with
    // any other non-empty list.
    data.val = enumNames.isEmpty() ? -1 : 0;
    it.value() = data;
    // The names are announced before the value, so that editors have the new entries when the
    // index arrives. valueChanged is emitted even if the index was 0 before, since it now stands
    // for another list.
    emit enumNamesChanged(property, data.enumNames);
    emit propertyChanged(property);
    emit valueChanged(property, data.val);
}

void QtEnumPropertyManager::setFlagNames(QtProperty* property, const QStringList& flagNames) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().flagNames == flagNames) return;
    it.value().flagNames = flagNames;
    emit enumFlagNamesChanged(property, flagNames);
    emit propertyChanged(property);
}

// QIcon has no equality operator, so there is no check for an unchanged map and each call for a
// known property signals.
void QtEnumPropertyManager::setEnumIcons(QtProperty* property, const QMap<int, QIcon>& enumIcons) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    it.value().enumIcons = enumIcons;
    emit enumIconsChanged(property, enumIcons);
    emit propertyChanged(property);
}

void QtEnumPropertyManager::setEnumEnabled(QtProperty* property, const QString& name, bool enabled) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    it.value().enumEnablers[name] = enabled;
}

void QtEnumPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtEnumPropertyManagerPrivate::Data();
}

void QtEnumPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
