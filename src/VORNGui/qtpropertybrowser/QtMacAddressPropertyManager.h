// Holds MAC addresses in 64-bit numbers, of which bits 47 to 0 are shown as six
// colon-separated pairs of upper-case hexadecimal digits. Each property also has an echo
// mode and a read-only flag; valueToString and valueToNumeric define the text.
#ifndef VORNGUI_QTMACADDRESSPROPERTYMANAGER_H
#define VORNGUI_QTMACADDRESSPROPERTYMANAGER_H

#include "QtAbstractPropertyManager.h"

class QtMacAddressPropertyManagerPrivate;

class QtMacAddressPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtMacAddressPropertyManager(QObject* parent = nullptr);
    ~QtMacAddressPropertyManager() override;

    quint64 value(const QtProperty* property) const;
    QLineEdit::EchoMode echoMode(const QtProperty* property) const override;
    bool isReadOnly(const QtProperty* property) const;

    static QString valueToString(quint64 value);
    // Groups that do not convert are skipped, missing trailing groups read
    // as 0; groups beyond the address's count are ignored.
    static quint64 valueToNumeric(const QString& text);

public Q_SLOTS:
    void setValue(QtProperty* property, quint64 val);
    void setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode);
    void setReadOnly(QtProperty* property, bool readOnly);

Q_SIGNALS:
    void valueChanged(QtProperty* property, quint64 val);
    void echoModeChanged(QtProperty* property, int echoMode);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    QString displayText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtMacAddressPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtMacAddressPropertyManager)
};

#endif
