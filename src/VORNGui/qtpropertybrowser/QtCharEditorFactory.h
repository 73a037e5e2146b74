// Edits character properties in a QtCharEdit.
#ifndef VORNGUI_QTCHAREDITORFACTORY_H
#define VORNGUI_QTCHAREDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtCharPropertyManager.h"

class QtCharEditorFactoryPrivate;

class QtCharEditorFactory : public QtAbstractEditorFactory<QtCharPropertyManager> {
    Q_OBJECT

public:
    explicit QtCharEditorFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtCharEditorFactory() override;
    using QtAbstractEditorFactory<QtCharPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtCharPropertyManager* manager) override;
    // The new editor becomes a child of parent, starts with the manager's value and writes edits
    // back.
    QWidget* createEditor(QtCharPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtCharPropertyManager* manager) override;

private Q_SLOTS:
    // Connected to the manager; updates the property's open editors.
    void slotPropertyChanged(QtProperty* property, const QChar& value);
    // Finds the editor through sender(), so it must be reached by a signal and not by a direct
    // call.
    void slotSetValue(const QChar& value);
    void slotEditorDestroyed(QObject* object);

private:
    // The class is incomplete here, so the destructor is defined in the .cpp, where it is
    // complete.
    std::unique_ptr<QtCharEditorFactoryPrivate> d_ptr;
    friend class QtCharEditorFactoryPrivate;
    Q_DISABLE_COPY(QtCharEditorFactory)
};

#endif
