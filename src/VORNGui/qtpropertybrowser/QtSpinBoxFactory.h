// Edits the int properties in a spin box, hexadecimal with "0x" when the
// property's base is 16 at the time the editor is made.
#ifndef VORNGUI_QTSPINBOXFACTORY_H
#define VORNGUI_QTSPINBOXFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtIntPropertyManager.h"

class QtSpinBoxFactoryPrivate;

class QtSpinBoxFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit QtSpinBoxFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtSpinBoxFactory() override;
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, int value);
    void slotRangeChanged(QtProperty* property, int min, int max);
    void slotSingleStepChanged(QtProperty* property, int step);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtSpinBoxFactoryPrivate> d_ptr;
    friend class QtSpinBoxFactoryPrivate;
    Q_DISABLE_COPY(QtSpinBoxFactory)
};

#endif
