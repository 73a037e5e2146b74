/*
 * Connects colour properties with their QtColorEditWidget editors. Manager changes are pushed into
 * the editors of the property, and a colour picked in an editor goes through slotSetValue to the
 * manager. The round trip ends there, because the editor's setValue emits nothing.
 */
#include "QtColorEditorFactory.h"

#include "QtColorEditWidget.h"


class QtColorEditorFactoryPrivate : public EditorFactoryPrivate<QtColorEditWidget> {};

QtColorEditorFactory::QtColorEditorFactory(QObject* parent) : QtAbstractEditorFactory<QtColorPropertyManager>(parent), d_ptr(new QtColorEditorFactoryPrivate) {}

// Done while d_ptr is still alive, as the destroyed() signal of a deleted editor can lead back to
// slotEditorDestroyed.
QtColorEditorFactory::~QtColorEditorFactory() { d_ptr->deleteEditors(); }

void QtColorEditorFactory::connectPropertyManager(QtColorPropertyManager* manager) {
    connect(manager, &QtColorPropertyManager::valueChanged, this, &QtColorEditorFactory::slotPropertyChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtColorEditorFactory::disconnectPropertyManager(QtColorPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtColorEditorFactory::createEditor(QtColorPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QtColorEditWidget* editor = new QtColorEditWidget(parent);
    // The widget is built here, so it has to be registered by hand; editorsOf and propertyOf
    // depend on that record to match editors with properties.
    d_ptr->initializeEditor(property, editor);
    editor->setValue(manager->value(property));
    connect(editor, &QtColorEditWidget::valueChanged, this, &QtColorEditorFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtColorEditorFactory::slotEditorDestroyed);
    return editor;
}

// destroyed() is emitted from the QObject destructor, so the object is no longer a usable
// QtColorEditWidget and its pointer serves only to identify the entry.
void QtColorEditorFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtColorEditorFactory::slotPropertyChanged(QtProperty* property, const QColor& value) {
    const QList<QtColorEditWidget*> editors = d_ptr->editorsOf(property);
    for (QtColorEditWidget* editor : editors) {
        // Needs no signal blocking, unlike a plain check box, because this setter does not emit
        // valueChanged.
        editor->setValue(value);
    }
}

void QtColorEditorFactory::slotSetValue(const QColor& value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    // An editor whose property is no longer known is ignored, so its late signals change nothing.
    if (!property) return;
    if (QtColorPropertyManager* manager = propertyManager(property)) manager->setValue(property, value);
}
