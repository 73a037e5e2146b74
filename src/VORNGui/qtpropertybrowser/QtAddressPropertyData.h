// The records and setters shared by the address managers (IPv4 and MAC): a
// numeric value, an echo mode and a read-only flag per property, each setter
// signalling only a change; and the text-to-number reading of an address.
#ifndef VORNGUI_QTADDRESSPROPERTYDATA_H
#define VORNGUI_QTADDRESSPROPERTYDATA_H

#include <QLineEdit>
#include <QMap>
#include <QStringList>

#include "QtAbstractPropertyManager.h"

// The number of an address text of `groups` byte groups in `base`, split at
// `separator`: groups that are not numbers are passed over, missing ones
// count as 0 at the end, each group keeps its low byte.
template <class Value>
Value qtAddressToNumeric(const QString& text, QChar separator, int groups, int base) {
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);
    Value result = 0;
    int count = 0;
    for (const QString& part : parts) {
        if (count == groups) break;
        bool ok = false;
        const int n = part.toInt(&ok, base);
        if (!ok) continue;
        result = (result << 8) | (Value(n) & 0xFF);
        ++count;
    }
    for (; count < groups; ++count) result <<= 8;
    return result;
}

template <class Value>
class QtAddressPropertyData {
public:
    struct Data {
        Value val = 0;
        int echoMode = QLineEdit::Normal;
        bool readOnly = false;
    };

    Value value(const QtProperty* property) const { return m_values.value(property).val; }
    QLineEdit::EchoMode echoMode(const QtProperty* property) const {
        return QLineEdit::EchoMode(m_values.value(property).echoMode);
    }
    bool isReadOnly(const QtProperty* property) const { return m_values.value(property).readOnly; }

    // The text of the value, or of its echo (dots for a password), as a line
    // edit shows it; empty for an unknown property.
    QString text(const QtProperty* property, QString (*toString)(Value), bool asShown) const {
        const auto it = m_values.constFind(property);
        if (it == m_values.cend()) return QString();
        if (!asShown) return toString(it.value().val);
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::EchoMode(it.value().echoMode));
        edit.setText(toString(it.value().val));
        return edit.displayText();
    }

    template <class Manager>
    void setValue(Manager* manager, QtProperty* property, Value val) {
        const auto it = m_values.find(property);
        if (it == m_values.end() || it.value().val == val) return;
        it.value().val = val;
        emit manager->propertyChanged(property);
        emit manager->valueChanged(property, val);
    }

    template <class Manager>
    void setEchoMode(Manager* manager, QtProperty* property, QLineEdit::EchoMode echoMode) {
        const auto it = m_values.find(property);
        if (it == m_values.end() || it.value().echoMode == echoMode) return;
        it.value().echoMode = echoMode;
        emit manager->propertyChanged(property);
        emit manager->echoModeChanged(property, echoMode);
    }

    template <class Manager>
    void setReadOnly(Manager* manager, QtProperty* property, bool readOnly) {
        const auto it = m_values.find(property);
        if (it == m_values.end() || it.value().readOnly == readOnly) return;
        it.value().readOnly = readOnly;
        emit manager->propertyChanged(property);
        emit manager->readOnlyChanged(property, readOnly);
    }

    void initialize(QtProperty* property) { m_values[property] = Data(); }
    void uninitialize(QtProperty* property) { m_values.remove(property); }

private:
    QMap<const QtProperty*, Data> m_values;
};

#endif
