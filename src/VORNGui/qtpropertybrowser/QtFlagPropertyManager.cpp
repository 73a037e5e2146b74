/*
 * Holds an int as a row of boolean sub-properties, one per flag name, and keeps both sides equal.
 * A ticked flag arrives in slotBoolChanged, which computes the new int and passes it to setValue;
 * setValue stores it and then sets every remaining flag to match. Storing first is what ends the
 * resulting round of signals. Two maps link a property to its flags and each flag back to its
 * property, and they must be changed together when flags are made or deleted.
 */
#include "QtFlagPropertyManager.h"

#include <QMap>

#include "QtBoolPropertyManager.h"

class QtFlagPropertyManagerPrivate {
public:
    struct Data {
        // A fresh property holds -1 until setFlagNames or an accepted setValue replaces it; values
        // stored later are not negative.
        int val = -1;
        QStringList flagNames;
    };
    // Flag bits a non-negative int can carry.
    static constexpr int kMaxFlags = 31;

    QMap<const QtProperty*, Data> m_values;
    QtBoolPropertyManager* m_boolPropertyManager = nullptr;
    // The position in the list is the bit number. A flag destroyed from outside leaves a null
    // entry, so loops over the list must check for null and still count it.
    QMap<const QtProperty*, QList<QtProperty*>> m_propertyToFlags;
    QMap<const QtProperty*, QtProperty*> m_flagToProperty;
};

QtFlagPropertyManager::QtFlagPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtFlagPropertyManagerPrivate) {
    d_ptr->m_boolPropertyManager = new QtBoolPropertyManager(this);
    connect(d_ptr->m_boolPropertyManager, &QtBoolPropertyManager::valueChanged, this,
            &QtFlagPropertyManager::slotBoolChanged);
    connect(d_ptr->m_boolPropertyManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtFlagPropertyManager::slotPropertyDestroyed);
}

// The boolean manager is a child of this object and is deleted later, by the QObject destructor,
// so it still exists while clear() removes the properties.
QtFlagPropertyManager::~QtFlagPropertyManager() { clear(); }

QtBoolPropertyManager* QtFlagPropertyManager::subBoolPropertyManager() const { return d_ptr->m_boolPropertyManager; }

int QtFlagPropertyManager::value(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? 0 : it.value().val;
}

QStringList QtFlagPropertyManager::flagNames(const QtProperty* property) const {
    return d_ptr->m_values.value(property).flagNames;
}

// Joins the names of the set bits in list order: with the names A, B and C, value 5 (bits 0 and 2)
// gives "A|C", and 0 gives an empty text.
QString QtFlagPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QtFlagPropertyManagerPrivate::Data& data = it.value();
    QString str;
    int level = 0;
    const QChar bar = QLatin1Char('|');
    for (const QString& name : data.flagNames) {
        if (data.val & (1 << level)) {
            if (!str.isEmpty()) str += bar;
            str += name;
        }
        level++;
    }
    return str;
}

void QtFlagPropertyManager::setValue(QtProperty* property, int val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    QtFlagPropertyManagerPrivate::Data data = it.value();
    if (data.val == val) return;
    // Three names allow 0 to 7. The limit is computed in 64 bits because with 31 names it is 2 to
    // the 31st, which does not fit into an int.
    if (val < 0 || static_cast<qint64>(val) >= (qint64(1) << data.flagNames.count())) return;

    data.val = val;
    // Must be stored before the flags are set, as each changed flag calls slotBoolChanged. Going
    // from 0 to 5, flag 0 then yields 5 | 1 = 5, which equals the stored value, and the nested
    // setValue returns at once. With the old value still stored it would yield 1 and announce
    // that.
    it.value() = data;

    const QList<QtProperty*> flags = d_ptr->m_propertyToFlags.value(property);
    int level = 0;
    for (QtProperty* flag : flags) {
        // A destroyed flag is skipped, but level still advances, so the flags after it keep their
        // bits.
        if (flag) d_ptr->m_boolPropertyManager->setValue(flag, val & (1 << level));
        level++;
    }
    emit propertyChanged(property);
    emit valueChanged(property, data.val);
}

void QtFlagPropertyManager::setFlagNames(QtProperty* property, const QStringList& flagNames) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    if (it.value().flagNames == flagNames) return;
    if (flagNames.count() > QtFlagPropertyManagerPrivate::kMaxFlags) {
        qWarning("QtFlagPropertyManager::setFlagNames: %d flag names for \"%s\" do not fit into its value (at most %d)",
                 int(flagNames.count()), qUtf8Printable(property->propertyName()),
                 QtFlagPropertyManagerPrivate::kMaxFlags);
        return;
    }

    it.value().flagNames = flagNames;
    it.value().val = 0;

    QList<QtProperty*>& flags = d_ptr->m_propertyToFlags[property];
    const QList<QtProperty*> oldFlags = flags;
    flags.clear();
    for (QtProperty* flag : oldFlags) {
        if (!flag) continue;
        // Unlinked before the delete, so that slotPropertyDestroyed finds no owner for this flag
        // and returns early.
        d_ptr->m_flagToProperty.remove(flag);
        delete flag;
    }
    // Deleting may have touched the list (a destroyed flag sets its entry to
    // null); start from an empty one.
    d_ptr->m_propertyToFlags[property].clear();

    for (const QString& flagName : flagNames) {
        QtProperty* prop = d_ptr->m_boolPropertyManager->addProperty();
        prop->setPropertyName(flagName);
        property->addSubProperty(prop);
        // Appending in the order of the names makes the list position equal to the bit that
        // setValue and slotBoolChanged use.
        d_ptr->m_propertyToFlags[property].append(prop);
        d_ptr->m_flagToProperty[prop] = property;
    }

    emit flagNamesChanged(property, flagNames);
    emit propertyChanged(property);
    emit valueChanged(property, 0);
}

// Here property is the flag and prop the property that owns it. From value 5, ticking flag 1 gives
// 5 | 2 = 7; unticking flag 0 after that gives 7 & ~1 = 6.
void QtFlagPropertyManager::slotBoolChanged(QtProperty* property, bool value) {
    QtProperty* prop = d_ptr->m_flagToProperty.value(property, nullptr);
    if (!prop) return;
    const int level = d_ptr->m_propertyToFlags.value(prop).indexOf(property);
    // Guards the shifts below, which are undefined for a negative count.
    if (level < 0) return;
    int v = d_ptr->m_values.value(prop).val;
    if (value)
        v |= (1 << level);
    else
        v &= ~(1 << level);
    setValue(prop, v);
}

void QtFlagPropertyManager::slotPropertyDestroyed(QtProperty* property) {
    QtProperty* flagProperty = d_ptr->m_flagToProperty.value(property, nullptr);
    if (!flagProperty) return;
    QList<QtProperty*>& flags = d_ptr->m_propertyToFlags[flagProperty];
    const int pos = flags.indexOf(property);
    // Set to null and not removed, because removal would shift the later flags: with three flags,
    // losing flag 1 must leave flag 2 on bit 2.
    if (pos >= 0) flags[pos] = nullptr;
    d_ptr->m_flagToProperty.remove(property);
}

void QtFlagPropertyManager::initializeProperty(QtProperty* property) {
    d_ptr->m_values[property] = QtFlagPropertyManagerPrivate::Data();
    d_ptr->m_propertyToFlags[property] = QList<QtProperty*>();
}

// Deletes the flags along with their property, passing over those already destroyed. Each is taken
// out of m_flagToProperty first, and the property's own records go last.
void QtFlagPropertyManager::uninitializeProperty(QtProperty* property) {
    const QList<QtProperty*> flags = d_ptr->m_propertyToFlags.value(property);
    for (QtProperty* flag : flags) {
        if (!flag) continue;
        d_ptr->m_flagToProperty.remove(flag);
        delete flag;
    }
    d_ptr->m_propertyToFlags.remove(property);
    d_ptr->m_values.remove(property);
}
