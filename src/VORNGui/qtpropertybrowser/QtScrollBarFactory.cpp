/*
 * Connects int properties and their open scroll bars in both directions. Manager signals go
 * through the slots to d_ptr, which updates the bars of that property; a moved bar calls
 * slotSetValue(), which finds the property from the sender and writes to its manager. That write
 * can come back as the manager's valueChanged(), so other bars on the same property follow.
 */
#include "QtScrollBarFactory.h"

#include <QScrollBar>

#include "QtSliderEditors.h"

class QtScrollBarFactoryPrivate : public QtSliderEditors<QScrollBar> {};

QtScrollBarFactory::QtScrollBarFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent), d_ptr(new QtScrollBarFactoryPrivate) {}

QtScrollBarFactory::~QtScrollBarFactory() { d_ptr->deleteEditors(); }

void QtScrollBarFactory::connectPropertyManager(QtIntPropertyManager* manager) {
    connect(manager, &QtIntPropertyManager::valueChanged, this, &QtScrollBarFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this, &QtScrollBarFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this, &QtScrollBarFactory::slotSingleStepChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

// The wildcard form also drops the lambda connection, whose receiver is this factory as its
// context object.
void QtScrollBarFactory::disconnectPropertyManager(QtIntPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtScrollBarFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QScrollBar* editor = d_ptr->createSlider(manager, property, parent);
    // Connected after createSlider(), so nothing it sets on the bar is written back to the
    // property.
    connect(editor, &QScrollBar::valueChanged, this, &QtScrollBarFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtScrollBarFactory::slotEditorDestroyed);
    return editor;
}

// When destroyed() arrives the scroll bar part is already gone, so the pointer must not be used as
// a QScrollBar.
void QtScrollBarFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtScrollBarFactory::slotPropertyChanged(QtProperty* property, int value) { d_ptr->valueChanged(property, value); }

void QtScrollBarFactory::slotRangeChanged(QtProperty* property, int min, int max) {
    d_ptr->rangeChanged(propertyManager(property), property, min, max);
}

void QtScrollBarFactory::slotSingleStepChanged(QtProperty* property, int step) {
    d_ptr->singleStepChanged(property, step);
}

void QtScrollBarFactory::slotSetValue(int value) {
    // sender() is set only while a bar's signal is being delivered, so a direct call of this slot
    // has no bar to look up.
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    manager->setValue(property, value);
}
