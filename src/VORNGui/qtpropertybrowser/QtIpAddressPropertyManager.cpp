#include "QtIpAddressPropertyManager.h"

#include <QMap>
#include <QStringList>

class QtIpAddressPropertyManagerPrivate {
public:
    struct Data {
        uint val = 0;
        int echoMode = QLineEdit::Normal;
        bool readOnly = false;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtIpAddressPropertyManager::QtIpAddressPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtIpAddressPropertyManagerPrivate) {}

QtIpAddressPropertyManager::~QtIpAddressPropertyManager() { clear(); }

uint QtIpAddressPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property).val; }

QLineEdit::EchoMode QtIpAddressPropertyManager::echoMode(const QtProperty* property) const {
    return QLineEdit::EchoMode(d_ptr->m_values.value(property).echoMode);
}

bool QtIpAddressPropertyManager::isReadOnly(const QtProperty* property) const { return d_ptr->m_values.value(property).readOnly; }

QString QtIpAddressPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QString() : valueToString(it.value().val);
}

QString QtIpAddressPropertyManager::displayText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::EchoMode(it.value().echoMode));
    edit.setText(valueToString(it.value().val));
    return edit.displayText();
}

void QtIpAddressPropertyManager::setValue(QtProperty* property, uint val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().val == val) return;
    it.value().val = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtIpAddressPropertyManager::setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().echoMode == echoMode) return;
    it.value().echoMode = echoMode;
    emit propertyChanged(property);
    emit echoModeChanged(property, echoMode);
}

void QtIpAddressPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().readOnly == readOnly) return;
    it.value().readOnly = readOnly;
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtIpAddressPropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QtIpAddressPropertyManagerPrivate::Data(); }

void QtIpAddressPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }

QString QtIpAddressPropertyManager::valueToString(uint value) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}

uint QtIpAddressPropertyManager::valueToNumeric(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    uint result = 0;
    int count = 0;
    for (const QString& part : parts) {
        if (count == 4) break;
        bool ok = false;
        const int n = part.toInt(&ok, 10);
        if (!ok) continue;
        result = (result << 8) | (uint(n) & 0xFF);
        ++count;
    }
    for (; count < 4; ++count) result <<= 8;
    return result;
}
