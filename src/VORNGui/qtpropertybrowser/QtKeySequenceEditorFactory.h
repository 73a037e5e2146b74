// Edits key-sequence properties in a QtKeySequenceEdit.
#ifndef VORNGUI_QTKEYSEQUENCEEDITORFACTORY_H
#define VORNGUI_QTKEYSEQUENCEEDITORFACTORY_H

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtKeySequencePropertyManager.h"

class QtKeySequenceEditorFactoryPrivate;

// One factory can serve several managers, so the slots look up the manager from the property.
class QtKeySequenceEditorFactory : public QtAbstractEditorFactory<QtKeySequencePropertyManager> {
    Q_OBJECT

public:
    explicit QtKeySequenceEditorFactory(QObject* parent = nullptr);
    // Deletes the editors still open.
    ~QtKeySequenceEditorFactory() override;
    using QtAbstractEditorFactory<QtKeySequencePropertyManager>::createEditor;

protected:
    void connectPropertyManager(QtKeySequencePropertyManager* manager) override;
    // The new editor belongs to the given parent, and it is also tracked until it is destroyed.
    QWidget* createEditor(QtKeySequencePropertyManager* manager, QtProperty* property, QWidget* parent) override;
    void disconnectPropertyManager(QtKeySequencePropertyManager* manager) override;

private Q_SLOTS:
    void slotPropertyChanged(QtProperty* property, const QKeySequence& value);
    // Works only as a slot of an editor's signal, because the property is found through sender().
    void slotSetValue(const QKeySequence& value);
    void slotEditorDestroyed(QObject* object);

private:
    // Holds the link between properties and open editors. The destructor is defined in the .cpp,
    // as deleting this needs the complete type.
    std::unique_ptr<QtKeySequenceEditorFactoryPrivate> d_ptr;
    friend class QtKeySequenceEditorFactoryPrivate;
    Q_DISABLE_COPY(QtKeySequenceEditorFactory)
};

#endif
