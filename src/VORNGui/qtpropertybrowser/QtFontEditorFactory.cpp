/*
 * Connects font properties with their in-cell editors. A font chosen in an editor goes through
 * slotSetValue to the manager, and the manager's valueChanged comes back through
 * slotPropertyChanged to each open editor of the property. Which editor belongs to which property
 * is recorded in d_ptr, so an editor has to be registered there before its signals can be matched.
 */
#include "QtFontEditorFactory.h"

#include "QtFontEditWidget.h"


class QtFontEditorFactoryPrivate : public EditorFactoryPrivate<QtFontEditWidget> {};

QtFontEditorFactory::QtFontEditorFactory(QObject* parent) : QtAbstractEditorFactory<QtFontPropertyManager>(parent), d_ptr(new QtFontEditorFactoryPrivate) {}

QtFontEditorFactory::~QtFontEditorFactory() { d_ptr->deleteEditors(); }

void QtFontEditorFactory::connectPropertyManager(QtFontPropertyManager* manager) {
    connect(manager, &QtFontPropertyManager::valueChanged, this, &QtFontEditorFactory::slotPropertyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtFontEditorFactory::disconnectPropertyManager(QtFontPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtFontEditorFactory::createEditor(QtFontPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QtFontEditWidget* editor = new QtFontEditWidget(parent);
    // Registers the editor under its property; slotSetValue and slotPropertyChanged depend on this
    // link.
    d_ptr->initializeEditor(property, editor);
    editor->setValue(manager->value(property));
    connect(editor, &QtFontEditWidget::valueChanged, this, &QtFontEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtFontEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtFontEditorFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtFontEditorFactory::slotPropertyChanged(QtProperty* property, const QFont& value) {
    const QList<QtFontEditWidget*> editors = d_ptr->editorsOf(property);
    for (QtFontEditWidget* editor : editors) {
        // Signals need no blocking, because setValue of this widget emits nothing. The editor in
        // which the font was chosen already holds it, so an equal font coming back leaves it
        // untouched.
        editor->setValue(value);
    }
}

// Relies on sender() being the editor, so it has to be invoked by a signal. If no property is
// recorded for that editor, or the property has no manager here, the choice is dropped.
void QtFontEditorFactory::slotSetValue(const QFont& value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    if (QtFontPropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
