// Edits command properties with an "Execute" push button: every click is one
// setValue on the manager (disabled while read-only).
#ifndef VORNGUI_QTCOMMANDEDITFACTORY_H
#define VORNGUI_QTCOMMANDEDITFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtCommandPropertyManager.h"

class QtCommandEditFactoryPrivate;

class QtCommandEditFactory : public QtAbstractEditorFactory<QtCommandPropertyManager> {
    Q_OBJECT

public:
    explicit QtCommandEditFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtCommandEditFactory() override;
    using QtAbstractEditorFactory<QtCommandPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtCommandPropertyManager* manager) override;
    QWidget* createEditor(QtCommandPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtCommandPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, bool value);
    void slotReadOnlyChanged(QtProperty* property, bool readOnly);
    void slotSetValue(bool value);
    void slotEditorDestroyed(QObject* object);

private:
    std::unique_ptr<QtCommandEditFactoryPrivate> d_ptr;
    friend class QtCommandEditFactoryPrivate;
    Q_DISABLE_COPY(QtCommandEditFactory)
};

#endif
