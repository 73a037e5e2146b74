/*
 * Connects int properties to slider widgets in both directions. Manager signals enter through the
 * slots and are passed to the private object, which updates the open sliders of that property. A
 * slider's own change enters through slotSetValue, which finds the property by the sending widget
 * and writes to its manager. The manager then reports the new value to the property's sliders,
 * whose signals are blocked during that update, so the exchange ends there.
 */
#include "QtSliderFactory.h"

#include <QSlider>

#include "QtSliderEditors.h"

class QtSliderFactoryPrivate : public QtSliderEditors<QSlider> {};

QtSliderFactory::QtSliderFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent), d_ptr(new QtSliderFactoryPrivate) {}

// The editors go while d_ptr is still alive, because their destroyed signal calls back into
// slotEditorDestroyed, which uses it.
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
    QSlider* editor = d_ptr->createSlider(manager, property, parent);
    // Connected after createSlider has set the range and value, so that filling in a new slider
    // does not write to the property.
    connect(editor, &QSlider::valueChanged, this, &QtSliderFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtSliderFactory::slotEditorDestroyed);
    return editor;
}

void QtSliderFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtSliderFactory::slotPropertyChanged(QtProperty* property, int value) { d_ptr->valueChanged(property, value); }

void QtSliderFactory::slotRangeChanged(QtProperty* property, int min, int max) {
    d_ptr->rangeChanged(propertyManager(property), property, min, max);
}

void QtSliderFactory::slotSingleStepChanged(QtProperty* property, int step) {
    d_ptr->singleStepChanged(property, step);
}

void QtSliderFactory::slotSetValue(int value) {
    // sender() identifies the slider, so this slot works just as the target of a signal; called
    // directly it has no sender to look up.
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtIntPropertyManager* manager = propertyManager(property);
    // The property may no longer belong to a manager of this factory, in which case the change is
    // dropped.
    if (!manager) return;
    manager->setValue(property, value);
}
