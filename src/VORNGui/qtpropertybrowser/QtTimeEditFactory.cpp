/*
 * Opens time editors for properties and keeps them in step with the manager. A change in the
 * manager goes to the property's open editors. An edit goes back to the manager, whose signal then
 * updates the property's editors.
 */
#include "QtTimeEditFactory.h"

#include <QTimeEdit>


class QtTimeEditFactoryPrivate : public EditorFactoryPrivate<QTimeEdit> {};

QtTimeEditFactory::QtTimeEditFactory(QObject* parent) : QtAbstractEditorFactory<QtTimePropertyManager>(parent), d_ptr(new QtTimeEditFactoryPrivate) {}

// The editors have to go while the private part that knows them still exists.
QtTimeEditFactory::~QtTimeEditFactory() { d_ptr->deleteEditors(); }

void QtTimeEditFactory::connectPropertyManager(QtTimePropertyManager* manager) {
    connect(manager, &QtTimePropertyManager::valueChanged, this, &QtTimeEditFactory::slotPropertyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtTimeEditFactory::disconnectPropertyManager(QtTimePropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtTimeEditFactory::createEditor(QtTimePropertyManager* manager, QtProperty* property, QWidget* parent) {
    QTimeEdit* editor = new QTimeEdit(parent);
    d_ptr->initializeEditor(property, editor);
    editor->setTime(manager->value(property));
    // Connected after the initial setTime, so filling the editor does not write to the manager.
    connect(editor, &QTimeEdit::timeChanged, this, &QtTimeEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtTimeEditFactory::slotEditorDestroyed);
    return editor;
}

void QtTimeEditFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtTimeEditFactory::slotPropertyChanged(QtProperty* property, const QTime& value) {
    const QList<QTimeEdit*> editors = d_ptr->editorsOf(property);
    for (QTimeEdit* editor : editors) {
        // Otherwise setTime would raise timeChanged and run slotSetValue for a change that came
        // from the manager.
        const bool blocked = editor->blockSignals(true);
        editor->setTime(value);
        editor->blockSignals(blocked);
    }
}

void QtTimeEditFactory::slotSetValue(const QTime& value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    // An editor without a property, such as one whose property was destroyed, changes nothing.
    if (!property) return;
    if (QtTimePropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
