// Edits boolean properties in a QtBoolEdit (a check box with a "True"/"False"
// caption).
#ifndef VORNGUI_QTCHECKBOXFACTORY_H
#define VORNGUI_QTCHECKBOXFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtBoolPropertyManager.h"

class QtCheckBoxFactoryPrivate;

class QtCheckBoxFactory : public QtAbstractEditorFactory<QtBoolPropertyManager> {
    Q_OBJECT

public:
    explicit QtCheckBoxFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtCheckBoxFactory() override;
    using QtAbstractEditorFactory<QtBoolPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtBoolPropertyManager* manager) override;
    // Returns an editor that already shows the property's value and text visibility, and that is
    // connected for later changes.
    QWidget* createEditor(QtBoolPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtBoolPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, bool value);
    void slotTextVisibleChanged(QtProperty* property, bool textVisible);
    // Carries no property: the implementation looks it up from sender(), so call it through an
    // editor's signal and not directly.
    void slotSetValue(bool value);
    void slotEditorDestroyed(QObject* object);

private:
    // With the private class only declared here, the destructor has to stay in the source file,
    // where the type is complete and unique_ptr can delete it.
    std::unique_ptr<QtCheckBoxFactoryPrivate> d_ptr;
    friend class QtCheckBoxFactoryPrivate;
    Q_DISABLE_COPY(QtCheckBoxFactory)
};

#endif
