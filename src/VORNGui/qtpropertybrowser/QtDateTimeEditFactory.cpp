/*
 * Connects QDateTimeEdit widgets with date-time properties, passing changes both ways. An edit
 * reaches the manager through slotSetValue, and the manager's valueChanged then refreshes the
 * property's editors through slotPropertyChanged. Signals are blocked during that refresh, which
 * ends the loop. No range is involved, so an editor keeps the limits the widget starts with.
 */
#include "QtDateTimeEditFactory.h"

#include <QDateTimeEdit>


class QtDateTimeEditFactoryPrivate : public EditorFactoryPrivate<QDateTimeEdit> {};

QtDateTimeEditFactory::QtDateTimeEditFactory(QObject* parent) : QtAbstractEditorFactory<QtDateTimePropertyManager>(parent), d_ptr(new QtDateTimeEditFactoryPrivate) {}

// Must come before d_ptr goes, since the record of open editors is kept there.
QtDateTimeEditFactory::~QtDateTimeEditFactory() { d_ptr->deleteEditors(); }

void QtDateTimeEditFactory::connectPropertyManager(QtDateTimePropertyManager* manager) {
    connect(manager, &QtDateTimePropertyManager::valueChanged, this, &QtDateTimeEditFactory::slotPropertyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtDateTimeEditFactory::disconnectPropertyManager(QtDateTimePropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtDateTimeEditFactory::createEditor(QtDateTimePropertyManager* manager, QtProperty* property, QWidget* parent) {
    QDateTimeEdit* editor = new QDateTimeEdit(parent);
    // Registers the editor under its property; propertyOf and editorsOf depend on this link later.
    d_ptr->initializeEditor(property, editor);
    // Done before dateTimeChanged is connected, so showing the initial value does not count as an
    // edit.
    editor->setDateTime(manager->value(property));
    connect(editor, &QDateTimeEdit::dateTimeChanged, this, &QtDateTimeEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtDateTimeEditFactory::slotEditorDestroyed);
    return editor;
}

void QtDateTimeEditFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtDateTimeEditFactory::slotPropertyChanged(QtProperty* property, const QDateTime& value) {
    const QList<QDateTimeEdit*> editors = d_ptr->editorsOf(property);
    for (QDateTimeEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setDateTime(value);
        editor->blockSignals(blocked);
    }
}

void QtDateTimeEditFactory::slotSetValue(const QDateTime& value) {
    // Null once the property is destroyed or when the slot is not called by an editor's signal,
    // and the edit is then dropped.
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtDateTimePropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
