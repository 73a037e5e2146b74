// Edits the 64-bit properties in a QLongLongSpinBox, hexadecimal with "0x" when
// the property's base is 16 at the time the editor is made.
#ifndef VORNGUI_QTSPINBOX64FACTORY_H
#define VORNGUI_QTSPINBOX64FACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtInt64PropertyManager.h"

class QtSpinBox64FactoryPrivate;

class QtSpinBox64Factory : public QtAbstractEditorFactory<QtInt64PropertyManager> {
    Q_OBJECT

public:
    explicit QtSpinBox64Factory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtSpinBox64Factory() override;
    using QtAbstractEditorFactory<QtInt64PropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtInt64PropertyManager* manager) override;
    QWidget* createEditor(QtInt64PropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtInt64PropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, vn_int64_t value);
    void slotRangeChanged(QtProperty* property, vn_int64_t min, vn_int64_t max);
    void slotSingleStepChanged(QtProperty* property, vn_int64_t step);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue(vn_int64_t value);
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtSpinBox64FactoryPrivate> d_ptr;
    friend class QtSpinBox64FactoryPrivate;
    Q_DISABLE_COPY(QtSpinBox64Factory)
};

#endif
