/*
 * Shows an enumeration property as a combo box whose entry index is the property's value.
 * createEditor copies names, icons, enable flags and the current index from the manager, then
 * connects the box. A choice goes through slotSetValue to the manager, which checks the index and
 * signals back to the slots here, and these update the open editors recorded in d_ptr. Filling or
 * refilling a box moves its current index, so this happens before connecting or with signals
 * blocked.
 */
#include "QtEnumEditorFactory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStandardItemModel>


class QtEnumEditorFactoryPrivate : public EditorFactoryPrivate<QComboBox> {};

QtEnumEditorFactory::QtEnumEditorFactory(QObject* parent) : QtAbstractEditorFactory<QtEnumPropertyManager>(parent), d_ptr(new QtEnumEditorFactoryPrivate) {}

QtEnumEditorFactory::~QtEnumEditorFactory() { d_ptr->deleteEditors(); }

void QtEnumEditorFactory::connectPropertyManager(QtEnumPropertyManager* manager) {
    connect(manager, &QtEnumPropertyManager::valueChanged, this, &QtEnumEditorFactory::slotPropertyChanged);
    connect(manager, &QtEnumPropertyManager::enumNamesChanged, this, &QtEnumEditorFactory::slotEnumNamesChanged);
    connect(manager, &QtEnumPropertyManager::enumIconsChanged, this, &QtEnumEditorFactory::slotEnumIconsChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtEnumEditorFactory::disconnectPropertyManager(QtEnumPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtEnumEditorFactory::createEditor(QtEnumPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QComboBox* editor = d_ptr->createEditor(property, parent);
    editor->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the size policy above, this makes the width hint depend on one character plus
    // icon and not on the longest name, so the box can fit a narrow cell. Long names are elided in
    // the popup list.
    editor->setMinimumContentsLength(1);
    editor->view()->setTextElideMode(Qt::ElideRight);
    const QStringList enumNames = manager->enumNames(property);
    // Adding entries to an empty combo box selects entry 0 and emits currentIndexChanged. As
    // slotSetValue is connected further down, a property with value 2 is not overwritten with 0.
    editor->addItems(enumNames);
    const QMap<int, QIcon> enumIcons = manager->enumIcons(property);
    // The enable flags are read just once, here: setEnumEnabled emits nothing, so there is no
    // signal by which an open editor could follow them.
    const QMap<QString, bool> enablers = manager->enumEnablers(property);
    // Single entries can be disabled only through QStandardItemModel, which a combo box uses by
    // default. With another model the cast gives null and the flags are skipped.
    QStandardItemModel* model = qobject_cast<QStandardItemModel*>(editor->model());
    for (int i = 0; i < enumNames.count(); i++) {
        editor->setItemIcon(i, enumIcons.value(i));
        // Flags go by name, not by index, so entries with the same name share one. A name without
        // a stored flag counts as enabled.
        if (model) model->item(i)->setEnabled(enablers.value(enumNames.at(i), true));
    }
    // A value of -1, held while there are no names, leaves the box without a current entry.
    editor->setCurrentIndex(manager->value(property));
    connect(editor, qOverload<int>(&QComboBox::currentIndexChanged), this, &QtEnumEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtEnumEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtEnumEditorFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtEnumEditorFactory::slotPropertyChanged(QtProperty* property, int changedTo) {
    const int value = currentValue(property, changedTo);
    const QList<QComboBox*> editors = d_ptr->editorsOf(property);
    for (QComboBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setCurrentIndex(value);
        editor->blockSignals(blocked);
    }
}

void QtEnumEditorFactory::slotEnumNamesChanged(QtProperty* property, const QStringList& enumNames) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtEnumPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QMap<int, QIcon> enumIcons = manager->enumIcons(property);
    const QList<QComboBox*> editors = d_ptr->editorsOf(property);
    for (QComboBox* editor : editors) {
        // clear() sets the index to -1 and addItems then selects 0. Unblocked, these steps would
        // reach slotSetValue as choices of the user.
        const bool blocked = editor->blockSignals(true);
        editor->clear();
        editor->addItems(enumNames);
        for (int i = 0; i < enumNames.count(); i++) editor->setItemIcon(i, enumIcons.value(i));
        // The manager stores the new names and the reset value before it emits enumNamesChanged,
        // so this index already belongs to the new list.
        editor->setCurrentIndex(manager->value(property));
        editor->blockSignals(blocked);
    }
}

void QtEnumEditorFactory::slotEnumIconsChanged(QtProperty* property, const QMap<int, QIcon>& enumIcons) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtEnumPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QStringList enumNames = manager->enumNames(property);
    const QList<QComboBox*> editors = d_ptr->editorsOf(property);
    for (QComboBox* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        // Walks the names, not the map: an entry missing from the new map gets a null icon, which
        // removes its old one, and map keys beyond the list have no effect.
        for (int i = 0; i < enumNames.count(); i++) editor->setItemIcon(i, enumIcons.value(i));
        editor->setCurrentIndex(manager->value(property));
        editor->blockSignals(blocked);
    }
}

// The index is passed on unchecked, since the manager's setValue refuses one outside its list of
// names.
void QtEnumEditorFactory::slotSetValue(int value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtEnumPropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
