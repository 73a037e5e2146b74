/*
 * Stores IPv4 addresses through the shared address template, instantiated for uint, and adds what
 * is special to IPv4: the conversion between a number and four dotted decimal groups. Getters and
 * setters forward to d_ptr; the setters also pass this manager along. Both text methods hand
 * valueToString to the template as the formatter.
 */
#include "QtIpAddressPropertyManager.h"

#include "QtAddressPropertyData.h"

class QtIpAddressPropertyManagerPrivate : public QtAddressPropertyData<uint> {};

QtIpAddressPropertyManager::QtIpAddressPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtIpAddressPropertyManagerPrivate) {}

// Must happen before the base destructor, where uninitializeProperty would no longer reach the
// override that uses d_ptr.
QtIpAddressPropertyManager::~QtIpAddressPropertyManager() { clear(); }

uint QtIpAddressPropertyManager::value(const QtProperty* property) const { return d_ptr->value(property); }

QLineEdit::EchoMode QtIpAddressPropertyManager::echoMode(const QtProperty* property) const {
    return d_ptr->echoMode(property);
}

bool QtIpAddressPropertyManager::isReadOnly(const QtProperty* property) const { return d_ptr->isReadOnly(property); }

QString QtIpAddressPropertyManager::valueText(const QtProperty* property) const {
    // valueToString is static, so its address is a plain function pointer. The last argument is
    // all that differs between this call and the one in displayText.
    return d_ptr->text(property, &valueToString, false);
}

QString QtIpAddressPropertyManager::displayText(const QtProperty* property) const {
    return d_ptr->text(property, &valueToString, true);
}

void QtIpAddressPropertyManager::setValue(QtProperty* property, uint val) { d_ptr->setValue(this, property, val); }

void QtIpAddressPropertyManager::setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode) {
    d_ptr->setEchoMode(this, property, echoMode);
}

void QtIpAddressPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    d_ptr->setReadOnly(this, property, readOnly);
}

void QtIpAddressPropertyManager::initializeProperty(QtProperty* property) { d_ptr->initialize(property); }

void QtIpAddressPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->uninitialize(property); }

// Each shift brings one byte to the bottom and the mask drops those above it: for 0x01020304, the
// shift by 16 leaves 0x0102 and the mask leaves 2. The four groups are then 1, 2, 3 and 4.
QString QtIpAddressPropertyManager::valueToString(uint value) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}

uint QtIpAddressPropertyManager::valueToNumeric(const QString& text) {
    return qtAddressToNumeric<uint>(text, QLatin1Char('.'), 4, 10);
}
