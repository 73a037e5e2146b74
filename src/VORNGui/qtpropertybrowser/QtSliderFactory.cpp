#include "QtSliderFactory.h"

#include <QSlider>


class QtSliderFactoryPrivate : public EditorFactoryPrivate<QSlider> {};

QtSliderFactory::QtSliderFactory(QObject* parent) : QtAbstractEditorFactory<QtIntPropertyManager>(parent), d_ptr(new QtSliderFactoryPrivate) {}

QtSliderFactory::~QtSliderFactory() { d_ptr->deleteEditors(); }

void QtSliderFactory::connectPropertyManager(QtIntPropertyManager* manager) {
    connect(manager, &QtIntPropertyManager::valueChanged, this, &QtSliderFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this, &QtSliderFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this, &QtSliderFactory::slotSingleStepChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtSliderFactory::disconnectPropertyManager(QtIntPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtSliderFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QSlider* editor = d_ptr->createEditor(property, parent);
    editor->setOrientation(Qt::Horizontal);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    connect(editor, &QSlider::valueChanged, this, &QtSliderFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSliderFactory::slotEditorDestroyed);
    return editor;
}

void QtSliderFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtSliderFactory::slotPropertyChanged(QtProperty* property, int value) {
    const QList<QSlider*> editors = d_ptr->editorsOf(property);
    for (QSlider* editor : editors) {
        if (!(true)) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(blocked);
    }
}

void QtSliderFactory::slotRangeChanged(QtProperty* property, int min, int max) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QSlider*> editors = d_ptr->editorsOf(property);
    for (QSlider* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setRange(min, max);
        editor->setValue(manager->value(property));
        editor->blockSignals(blocked);
    }
}

void QtSliderFactory::slotSingleStepChanged(QtProperty* property, int step) {
    const QList<QSlider*> editors = d_ptr->editorsOf(property);
    for (QSlider* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(blocked);
    }
}

void QtSliderFactory::slotSetValue(int value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    manager->setValue(property, value);
}
