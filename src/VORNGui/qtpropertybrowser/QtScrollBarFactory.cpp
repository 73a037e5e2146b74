#include "QtScrollBarFactory.h"

#include <QScrollBar>


class QtScrollBarFactoryPrivate : public EditorFactoryPrivate<QScrollBar> {};

QtScrollBarFactory::QtScrollBarFactory(QObject* parent) : QtAbstractEditorFactory<QtIntPropertyManager>(parent), d_ptr(new QtScrollBarFactoryPrivate) {}

QtScrollBarFactory::~QtScrollBarFactory() { d_ptr->deleteEditors(); }

void QtScrollBarFactory::connectPropertyManager(QtIntPropertyManager* manager) {
    connect(manager, &QtIntPropertyManager::valueChanged, this, &QtScrollBarFactory::slotPropertyChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this, &QtScrollBarFactory::slotRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this, &QtScrollBarFactory::slotSingleStepChanged);
    // The editors of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* property) { d_ptr->propertyDestroyed(property); });
}

void QtScrollBarFactory::disconnectPropertyManager(QtIntPropertyManager* manager) {
    // Every connection from the manager to this factory was made in
    // connectPropertyManager (the destroyed() one is gone already).
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtScrollBarFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property, QWidget* parent) {
    QScrollBar* editor = d_ptr->createEditor(property, parent);
    editor->setOrientation(Qt::Horizontal);
    editor->setSingleStep(manager->singleStep(property));
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setValue(manager->value(property));
    connect(editor, &QScrollBar::valueChanged, this, &QtScrollBarFactory::slotSetValue);
    connect(editor, &QObject::destroyed, this, &QtScrollBarFactory::slotEditorDestroyed);
    return editor;
}

void QtScrollBarFactory::slotEditorDestroyed(QObject* object) { d_ptr->slotEditorDestroyed(object); }

void QtScrollBarFactory::slotPropertyChanged(QtProperty* property, int value) {
    const QList<QScrollBar*> editors = d_ptr->editorsOf(property);
    for (QScrollBar* editor : editors) {
        if (!(true)) continue;
        const bool blocked = editor->blockSignals(true);
        editor->setValue(value);
        editor->blockSignals(blocked);
    }
}

void QtScrollBarFactory::slotRangeChanged(QtProperty* property, int min, int max) {
    if (!d_ptr->m_createdEditors.contains(property)) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    const QList<QScrollBar*> editors = d_ptr->editorsOf(property);
    for (QScrollBar* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setRange(min, max);
        editor->setValue(manager->value(property));
        editor->blockSignals(blocked);
    }
}

void QtScrollBarFactory::slotSingleStepChanged(QtProperty* property, int step) {
    const QList<QScrollBar*> editors = d_ptr->editorsOf(property);
    for (QScrollBar* editor : editors) {
        const bool blocked = editor->blockSignals(true);
        editor->setSingleStep(step);
        editor->blockSignals(blocked);
    }
}

void QtScrollBarFactory::slotSetValue(int value) {
    QtProperty* property = d_ptr->propertyOf(sender());
    if (!property) return;
    QtIntPropertyManager* manager = propertyManager(property);
    if (!manager) return;
    manager->setValue(property, value);
}
