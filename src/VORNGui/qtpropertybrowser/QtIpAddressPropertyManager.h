// Holds IPv4 addresses as 32-bit numbers (the first dotted number is bits 31 to
// 24), shown as dotted decimal text. Each property also has an echo
// mode and a read-only flag; valueToString and valueToNumeric define the text.
#ifndef VORNGUI_QTIPADDRESSPROPERTYMANAGER_H
#define VORNGUI_QTIPADDRESSPROPERTYMANAGER_H

#include "QtAbstractPropertyManager.h"

class QtIpAddressPropertyManagerPrivate;

class QtIpAddressPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtIpAddressPropertyManager(QObject* parent = nullptr);
    ~QtIpAddressPropertyManager() override;

    uint value(const QtProperty* property) const;
    QLineEdit::EchoMode echoMode(const QtProperty* property) const override;
    bool isReadOnly(const QtProperty* property) const;

    static QString valueToString(uint value);
    // Groups that do not convert are skipped, missing trailing groups read
    // as 0; groups beyond the address's count are ignored.
    static uint valueToNumeric(const QString& text);

public Q_SLOTS:
    void setValue(QtProperty* property, uint val);
    void setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode);
    void setReadOnly(QtProperty* property, bool readOnly);

Q_SIGNALS:
    void valueChanged(QtProperty* property, uint val);
    void echoModeChanged(QtProperty* property, int echoMode);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    QString valueText(const QtProperty* property) const override;
    QString displayText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtIpAddressPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtIpAddressPropertyManager)
};

#endif
