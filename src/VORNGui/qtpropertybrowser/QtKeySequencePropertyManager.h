// Holds keyboard shortcuts, shown in the native text format.
#ifndef VORNGUI_QTKEYSEQUENCEPROPERTYMANAGER_H
#define VORNGUI_QTKEYSEQUENCEPROPERTYMANAGER_H

#include <QKeySequence>

#include "QtAbstractPropertyManager.h"

class QtKeySequencePropertyManagerPrivate;

// A value is one whole QKeySequence, with no range, read-only flag or other attribute beside it.
class QtKeySequencePropertyManager : public QtAbstractPropertyManager {
    Q_OBJECT

public:
    explicit QtKeySequencePropertyManager(QObject* parent = nullptr);
    ~QtKeySequencePropertyManager() override;

    // An empty result can mean either an empty shortcut or a property unknown to this manager.
    QKeySequence value(const QtProperty* property) const;

public Q_SLOTS:
    void setValue(QtProperty* property, const QKeySequence& val);

Q_SIGNALS:
    // Emitted after propertyChanged, and only when the stored sequence really changed.
    void valueChanged(QtProperty* property, const QKeySequence& val);

protected:
    QString valueText(const QtProperty* property) const override;
    void initializeProperty(QtProperty* property) override;
    void uninitializeProperty(QtProperty* property) override;

private:
    std::unique_ptr<QtKeySequencePropertyManagerPrivate> d_ptr;
    Q_DISABLE_COPY(QtKeySequencePropertyManager)
};

#endif
