/*
 * Implements the MAC address manager as a thin layer over QtAddressPropertyData, which holds the
 * values, echo modes and read-only flags. The getters and setters forward to it, and both text
 * methods give it valueToString as formatter. What is specific to MAC addresses is the conversion
 * between number and text at the end.
 */
#include "QtMacAddressPropertyManager.h"

#include "QtAddressPropertyData.h"

class QtMacAddressPropertyManagerPrivate : public QtAddressPropertyData<quint64> {};

QtMacAddressPropertyManager::QtMacAddressPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtMacAddressPropertyManagerPrivate) {}

// Cleared here because uninitializeProperty needs d_ptr, which is gone once the base destructor
// runs.
QtMacAddressPropertyManager::~QtMacAddressPropertyManager() { clear(); }

quint64 QtMacAddressPropertyManager::value(const QtProperty* property) const { return d_ptr->value(property); }

QLineEdit::EchoMode QtMacAddressPropertyManager::echoMode(const QtProperty* property) const {
    return d_ptr->echoMode(property);
}

bool QtMacAddressPropertyManager::isReadOnly(const QtProperty* property) const { return d_ptr->isReadOnly(property); }

QString QtMacAddressPropertyManager::valueText(const QtProperty* property) const {
    return d_ptr->text(property, &valueToString, false);
}

QString QtMacAddressPropertyManager::displayText(const QtProperty* property) const {
    return d_ptr->text(property, &valueToString, true);
}

// The private record is built without a link to its manager, so the setters pass this along.
void QtMacAddressPropertyManager::setValue(QtProperty* property, quint64 val) { d_ptr->setValue(this, property, val); }

void QtMacAddressPropertyManager::setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode) {
    d_ptr->setEchoMode(this, property, echoMode);
}

void QtMacAddressPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    d_ptr->setReadOnly(this, property, readOnly);
}

void QtMacAddressPropertyManager::initializeProperty(QtProperty* property) { d_ptr->initialize(property); }

void QtMacAddressPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

QString QtMacAddressPropertyManager::valueToString(quint64 value) {
    QString text;
    // Goes from the highest of the six bytes to the lowest: 0x0A1B2C3D4E5F becomes
    // "0A:1B:2C:3D:4E:5F" and 0 becomes "00:00:00:00:00:00". Bits above 47 are never read, so they
    // are lost in the text.
    for (int shift = 40; shift >= 0; shift -= 8) {
        if (!text.isEmpty()) text += QLatin1Char(':');
        text += QStringLiteral("%1").arg((value >> shift) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

quint64 QtMacAddressPropertyManager::valueToNumeric(const QString& text) {
    // Separator, group count and base mirror valueToString; a change to one side needs the same
    // change on the other.
    return qtAddressToNumeric<quint64>(text, QLatin1Char(':'), 6, 16);
}
