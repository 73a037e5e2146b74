// Holds text values, each with a validation pattern, an echo mode and a
// read-only flag.
#ifndef VORNGUI_QTSTRINGPROPERTYMANAGER_H
#define VORNGUI_QTSTRINGPROPERTYMANAGER_H

#include <QRegExp>

#include "QtAbstractPropertyManager.h"

// Defined in the source file, which keeps the record layout out of the code that includes this
// header.
class QtStringPropertyManagerPrivate;

class QtStringPropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtStringPropertyManager(QObject* parent = nullptr);
    ~QtStringPropertyManager() override;

    QString value(const QtProperty* property) const;
    QRegExp regExp(const QtProperty* property) const;
    // Overrides the base class, so code that knows just the abstract manager can ask for the echo
    // mode as well.
    QLineEdit::EchoMode echoMode(const QtProperty* property) const override;
    bool isReadOnly(const QtProperty* property) const;

public Q_SLOTS:
    // Refused when a valid pattern does not match the whole text.
    void setValue(QtProperty* property, const QString& val);
    // Applies to later setValue calls; the text already held is kept even if it does not match.
    void setRegExp(QtProperty* property, const QRegExp& regExp);
    void setEchoMode(QtProperty* property, QLineEdit::EchoMode echoMode);
    // A flag for editors to honour: setValue does not test it, so program code can still change a
    // read-only property.
    void setReadOnly(QtProperty* property, bool readOnly);

Q_SIGNALS:
    void valueChanged(QtProperty* property, const QString& val);
    void regExpChanged(QtProperty* property, const QRegExp& regExp);
    // Carries the mode as an int, so a receiver has to cast it back to QLineEdit::EchoMode.
    void echoModeChanged(QtProperty* property, int echoMode);
    void readOnlyChanged(QtProperty* property, bool readOnly);

protected:
    // The plain text, unmasked even in Password mode; displayText is the one that follows the echo
    // mode.
    QString valueText(const QtProperty* property) const override;
    QString displayText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtStringPropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtStringPropertyManager)
};

#endif
