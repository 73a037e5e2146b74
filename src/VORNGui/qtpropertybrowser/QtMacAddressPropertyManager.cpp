#include "QtMacAddressPropertyManager.h"

#include <QMap>
#include <QStringList>

class QtMacAddressPropertyManagerPrivate {
public:
    struct Data {
        quint64 val = 0;
        int echoMode = QLineEdit::Normal;
        bool readOnly = false;
    };
    QMap<const QtProperty*, Data> m_values;
};

QtMacAddressPropertyManager::QtMacAddressPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtMacAddressPropertyManagerPrivate) {}

QtMacAddressPropertyManager::~QtMacAddressPropertyManager() { clear(); }

quint64 QtMacAddressPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property).val; }

QLineEdit::EchoMode QtMacAddressPropertyManager::echoMode(const QtProperty* property) const {
    return QLineEdit::EchoMode(d_ptr->m_values.value(property).echoMode);
}

bool QtMacAddressPropertyManager::isReadOnly(const QtProperty* property) const { return d_ptr->m_values.value(property).readOnly; }

QString QtMacAddressPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QString() : valueToString(it.value().val);
}

QString QtMacAddressPropertyManager::displayText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::EchoMode(it.value().echoMode));
    edit.setText(valueToString(it.value().val));
    return edit.displayText();
}

void QtMacAddressPropertyManager::setValue(QtProperty* property, quint64 val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().val == val) return;
    it.value().val = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtMacAddressPropertyManager::setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().echoMode == echoMode) return;
    it.value().echoMode = echoMode;
    emit propertyChanged(property);
    emit echoModeChanged(property, echoMode);
}

void QtMacAddressPropertyManager::setReadOnly(QtProperty* property, bool readOnly) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().readOnly == readOnly) return;
    it.value().readOnly = readOnly;
    emit propertyChanged(property);
    emit readOnlyChanged(property, readOnly);
}

void QtMacAddressPropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QtMacAddressPropertyManagerPrivate::Data(); }

void QtMacAddressPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }

QString QtMacAddressPropertyManager::valueToString(quint64 value) {
    QString text;
    for (int shift = 40; shift >= 0; shift -= 8) {
        if (!text.isEmpty()) text += QLatin1Char(':');
        text += QStringLiteral("%1").arg((value >> shift) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

quint64 QtMacAddressPropertyManager::valueToNumeric(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    quint64 result = 0;
    int count = 0;
    for (const QString& part : parts) {
        if (count == 6) break;
        bool ok = false;
        const int n = part.toInt(&ok, 16);
        if (!ok) continue;
        result = (result << 8) | (quint64(n) & 0xFF);
        ++count;
    }
    for (; count < 6; ++count) result <<= 8;
    return result;
}
