/*
 * Ties QDateEdit widgets to date properties in both directions, with the manager holding the value
 * that counts. A user's edit goes through slotSetValue to the manager, whose valueChanged comes
 * back to slotPropertyChanged and refreshes the property's editors, the edited one included. A new
 * range arrives at slotRangeChanged. The link between editors and properties is kept by the
 * EditorFactoryPrivate base, so an editor must be registered there before its signals can be
 * traced to a property.
 */
#include "QtDateEditFactory.h"

#include <QDateEdit>


class QtDateEditFactoryPrivate : public EditorFactoryPrivate<QDateEdit> {};

QtDateEditFactory::QtDateEditFactory(QObject* parent) : QtAbstractEditorFactory<QtDatePropertyManager>(parent), d_ptr(new QtDateEditFactoryPrivate) {}

QtDateEditFactory::~QtDateEditFactory() { d_ptr->deleteEditors(); }

void QtDateEditFactory::connectPropertyManager(QtDatePropertyManager* manager) {
    connect(manager, &QtDatePropertyManager::valueChanged, this, &QtDateEditFactory::slotPropertyChanged);
    connect(manager, &QtDatePropertyManager::rangeChanged, this, &QtDateEditFactory::slotRangeChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtDateEditFactory::disconnectPropertyManager(QtDatePropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtDateEditFactory::createEditor(QtDatePropertyManager* manager, QtProperty* property, QWidget* parent) {
    QDateEdit* editor = new QDateEdit(parent);
    d_ptr->initializeEditor(property, editor);
    editor->setCalendarPopup(true);
    // The range goes in before the date, so that the date is checked against the property's own
    // limits and not the widget's defaults. The signals are connected last, so this set-up writes
    // nothing back to the manager.
    editor->setDateRange(manager->minimum(property), manager->maximum(property));
    editor->setDate(manager->value(property));
    connect(editor, &QDateEdit::dateChanged, this, &QtDateEditFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtDateEditFactory::slotEditorDestroyed);
    return editor;
}

void QtDateEditFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtDateEditFactory::slotPropertyChanged(QtProperty* property, const QDate& value) {
    const QList<QDateEdit*> editors = d_ptr->editorsOf(property);
    for (QDateEdit* editor : editors) {
        // Blocked so that setDate does not reach slotSetValue and start another round; the earlier
        // state is put back afterwards, in case the signals were blocked already.
        const bool blocked = editor->blockSignals(true);
        editor->setDate(value);
        editor->blockSignals(blocked);
    }
}

void QtDateEditFactory::slotSetValue(const QDate& value) {
    // sender() identifies the editor, so this works just when called through an editor's signal; a
    // direct call finds no property and returns.
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtDatePropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}

void QtDateEditFactory::slotRangeChanged(QtProperty* property, const QDate& min, const QDate& max) {
    QtDatePropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QDateEdit*> editors = d_ptr->editorsOf(property);
    for (QDateEdit* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setDateRange(min, max);
        // The manager has already moved the value into the new range when it emits rangeChanged.
        // With the value at 2024-05-20 and a new maximum of 2024-04-30, value() gives 2024-04-30
        // here, before valueChanged follows.
        editor->setDate(manager->value(property));
        editor->blockSignals(blocked);
    }
}
