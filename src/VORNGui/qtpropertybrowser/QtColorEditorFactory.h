// Edits colour properties in a QtColorEditWidget (swatch, text and a colour
// dialog).
#ifndef VORNGUI_QTCOLOREDITORFACTORY_H
#define VORNGUI_QTCOLOREDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtColorPropertyManager.h"

class QtColorEditorFactoryPrivate;

class QtColorEditorFactory : public QtAbstractEditorFactory<QtColorPropertyManager> {
    Q_OBJECT

public:
    explicit QtColorEditorFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtColorEditorFactory() override;
    using QtAbstractEditorFactory<QtColorPropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtColorPropertyManager* manager) override;
    QWidget* createEditor(QtColorPropertyManager* manager, QtProperty* property, QWidget* parent) override;
    // Undoes connectPropertyManager as a whole; a connection added there from the manager to this
    // factory is covered without a change here.
    void disconnectPropertyManager(QtColorPropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QColor& value);
    // Relies on sender() to find the property, so it has to be triggered by an editor's
    // valueChanged.
    void slotSetValue(const QColor& value);
    void slotEditorDestroyed(QObject* object);

private:
    // Only the source file sees the full private class, so the destructor that deletes it must be
    // defined there.
    std::unique_ptr<QtColorEditorFactoryPrivate> d_ptr;
    friend class QtColorEditorFactoryPrivate;
    Q_DISABLE_COPY(QtColorEditorFactory)
};

#endif
