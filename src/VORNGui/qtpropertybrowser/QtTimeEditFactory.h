// Edits time properties in a QTimeEdit.
#ifndef VORNGUI_QTTIMEEDITFACTORY_H
#define VORNGUI_QTTIMEEDITFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtTimePropertyManager.h"

class QtTimeEditFactoryPrivate;

class QtTimeEditFactory : public QtAbstractEditorFactory<QtTimePropertyManager> {
    Q_OBJECT

public:
    explicit QtTimeEditFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtTimeEditFactory() override;
    using QtAbstractEditorFactory<QtTimePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtTimePropertyManager* manager) override;
    // The returned editor is a child of `parent` and already shows the property's time.
    QWidget* createEditor(QtTimePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtTimePropertyManager* manager) override;

private Q_SLOTS:
    // The manager's change reaches every open editor of the property, the one that was edited
    // included.
    void slotPropertyChanged(QtProperty* property, const QTime& value);
    // Has to be called by an editor's signal, as the editor is found through sender().
    void slotSetValue(const QTime& value);
    void slotEditorDestroyed(QObject* object);

private:
    // The type is incomplete here, so the destructor has to be defined where it is complete.
    std::unique_ptr<QtTimeEditFactoryPrivate> d_ptr;
    friend class QtTimeEditFactoryPrivate;
    Q_DISABLE_COPY(QtTimeEditFactory)
};

#endif
