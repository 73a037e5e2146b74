// Edits floating-point properties in a QDoubleSpinBox.
#ifndef VORNGUI_QTDOUBLESPINBOXFACTORY_H
#define VORNGUI_QTDOUBLESPINBOXFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtDoublePropertyManager.h"

class QtDoubleSpinBoxFactoryPrivate;

class QtDoubleSpinBoxFactory : public QtAbstractEditorFactory<QtDoublePropertyManager> {
    Q_OBJECT

public:
    explicit QtDoubleSpinBoxFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtDoubleSpinBoxFactory() override;
    using QtAbstractEditorFactory<QtDoublePropertyManager>::createEditor;

protected:
    // Connections made here must have this factory as receiver or context object, because
    // disconnectPropertyManager removes them by that pair of manager and factory.
    void connectPropertyManager(QtDoublePropertyManager* manager) override;
    QWidget* createEditor(QtDoublePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtDoublePropertyManager* manager) override;

private Q_SLOTS:
    // The first five slots answer signals of the manager; slotSetValue and slotEditorDestroyed
    // answer signals of the editors.
    void slotPropertyChanged(QtProperty* property, double value);
    void slotRangeChanged(QtProperty* property, double min, double max);
    void slotSingleStepChanged(QtProperty* property, double step);
    void slotDecimalsChanged(QtProperty* property, int prec);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue(double value);
    // Receives a plain QObject because destroyed() is emitted from the QObject destructor, when
    // the spin box part is already gone. The pointer may serve as a key but must not be used as a
    // QDoubleSpinBox.
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtDoubleSpinBoxFactoryPrivate> d_ptr;
    friend class QtDoubleSpinBoxFactoryPrivate;
    Q_DISABLE_COPY(QtDoubleSpinBoxFactory)
};

#endif
