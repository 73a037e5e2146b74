// Edits int properties with a horizontal scroll bar.
#ifndef VORNGUI_QTSCROLLBARFACTORY_H
#define VORNGUI_QTSCROLLBARFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtIntPropertyManager.h"

class QtScrollBarFactoryPrivate;

class QtScrollBarFactory : public QtAbstractEditorFactory<QtIntPropertyManager> {
    Q_OBJECT

public:
    explicit QtScrollBarFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtScrollBarFactory() override;
    using QtAbstractEditorFactory<QtIntPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtIntPropertyManager* manager) override;
    // This overload would hide the base class's other createEditor() without the using-declaration
    // above.
    QWidget* createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtIntPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, int value);
    // A new range may also have moved the value, so the bars take the manager's value along with
    // it.
    void slotRangeChanged(QtProperty* property, int min, int max);
    void slotSingleStepChanged(QtProperty* property, int step);
    void slotSetValue(int value);
    void slotEditorDestroyed(QObject* object);

private:
    // The private class is incomplete here, so the constructor and destructor must be defined
    // where it is complete.
    std::unique_ptr<QtScrollBarFactoryPrivate> d_ptr;
    friend class QtScrollBarFactoryPrivate;
    Q_DISABLE_COPY(QtScrollBarFactory)
};

#endif
