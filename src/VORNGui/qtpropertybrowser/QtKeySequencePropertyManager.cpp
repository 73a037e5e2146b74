/*
 * Maps each property to its key sequence. initializeProperty must come first, since setValue
 * ignores a property without an entry; reads of such a property give an empty sequence or text.
 */
#include "QtKeySequencePropertyManager.h"

#include <QMap>

class QtKeySequencePropertyManagerPrivate {
public:
    QMap<const QtProperty*, QKeySequence> m_values;
};

QtKeySequencePropertyManager::QtKeySequencePropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtKeySequencePropertyManagerPrivate) {}

// Called while m_values still exists, because uninitializeProperty removes entries from it.
QtKeySequencePropertyManager::~QtKeySequencePropertyManager() { clear(); }

QKeySequence QtKeySequencePropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, QKeySequence()); }

QString QtKeySequencePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QKeySequence& v = it.value();
    return v.toString(QKeySequence::NativeText);
}

void QtKeySequencePropertyManager::setValue(QtProperty* property, const QKeySequence& val) {
    const auto it = d_ptr->m_values.find(property);
    // Dropping an equal value also stops an update that comes back from an editor.
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    // Stored before the signals go out, so a receiver that calls value() gets the new sequence.
    it.value() = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtKeySequencePropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QKeySequence(); }

void QtKeySequencePropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
