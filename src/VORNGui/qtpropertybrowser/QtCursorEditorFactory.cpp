/*
 * Lets a cursor property be edited in a combo box by mirroring it in an internal enumeration
 * property whose value is the position in the cursor table. A choice in the combo box changes the
 * enumeration property, and slotEnumChanged turns the position back into a cursor for the
 * property's manager; a change in the manager takes the reverse path through slotPropertyChanged.
 * Editors of the same cursor property share one enumeration property, made with the first editor
 * and deleted with the last. The maps in the private class tie these objects together and have to
 * change in step.
 */
#include "QtCursorEditorFactory.h"

#include <QMap>

#include "QtCursorDatabase.h"
#include "QtEnumEditorFactory.h"

class QtCursorEditorFactoryPrivate {
public:
    QtEnumEditorFactory* m_enumEditorFactory = nullptr;
    QtEnumPropertyManager* m_enumPropertyManager = nullptr;
    QMap<QtProperty*, QtProperty*> m_propertyToEnum;
    QMap<QtProperty*, QtProperty*> m_enumToProperty;
    QMap<QtProperty*, QList<QWidget*>> m_enumToEditors;
    QMap<QWidget*, QtProperty*> m_editorToEnum;
    // True while slotPropertyChanged copies a cursor into the enumeration property, so that
    // slotEnumChanged does not send the same change back to the cursor manager.
    bool m_updatingEnum = false;
};

QtCursorEditorFactory::QtCursorEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtCursorPropertyManager>(parent), d_ptr(new QtCursorEditorFactoryPrivate) {
    d_ptr->m_enumEditorFactory = new QtEnumEditorFactory(this);
    d_ptr->m_enumPropertyManager = new QtEnumPropertyManager(this);
    connect(d_ptr->m_enumPropertyManager, &QtEnumPropertyManager::valueChanged, this,
            &QtCursorEditorFactory::slotEnumChanged);
    // Registers the manager so that the internal factory can find it when createEditor passes just
    // an enumeration property and a parent.
    d_ptr->m_enumEditorFactory->addPropertyManager(d_ptr->m_enumPropertyManager);
}

QtCursorEditorFactory::~QtCursorEditorFactory() = default;

void QtCursorEditorFactory::connectPropertyManager(QtCursorPropertyManager* manager) {
    connect(manager, &QtCursorPropertyManager::valueChanged, this, &QtCursorEditorFactory::slotPropertyChanged);
    // The combo boxes of a destroyed property no longer write to it.
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this, [this](QtProperty* property) {
        // The enumeration property itself stays alive, because its open editors still refer to it;
        // slotEditorDestroyed deletes it with the last of them.
        QtProperty* enumProp = d_ptr->m_propertyToEnum.take(property);
        if (enumProp) d_ptr->m_enumToProperty.remove(enumProp);
    });
}

void QtCursorEditorFactory::disconnectPropertyManager(QtCursorPropertyManager* manager) {
    // Every connection from the manager to this factory was made above.
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* QtCursorEditorFactory::createEditor(QtCursorPropertyManager* manager, QtProperty* property,
                                             QWidget* parent) {
    QtProperty* enumProp = d_ptr->m_propertyToEnum.value(property, nullptr);
    if (!enumProp) {
        QtCursorDatabase* db = qtCursorEditorDatabase();
        enumProp = d_ptr->m_enumPropertyManager->addProperty(property->propertyName());
        d_ptr->m_enumPropertyManager->setEnumNames(enumProp, db->cursorShapeNames());
        d_ptr->m_enumPropertyManager->setEnumIcons(enumProp, db->cursorShapeIcons());
        // Set before the maps know enumProp, so a valueChanged from here finds no cursor property
        // in slotEnumChanged and nothing is written back.
        d_ptr->m_enumPropertyManager->setValue(enumProp, db->cursorToValue(manager->value(property)));
        d_ptr->m_propertyToEnum[property] = enumProp;
        d_ptr->m_enumToProperty[enumProp] = property;
    }
    QtAbstractEditorFactoryBase* af = d_ptr->m_enumEditorFactory;
    QWidget* editor = af->createEditor(enumProp, parent);
    d_ptr->m_enumToEditors[enumProp].append(editor);
    d_ptr->m_editorToEnum[editor] = enumProp;
    connect(editor, &QObject::destroyed, this, &QtCursorEditorFactory::slotEditorDestroyed);
    return editor;
}

void QtCursorEditorFactory::slotPropertyChanged(QtProperty* property, const QCursor& cursor) {
    QtProperty* enumProp = d_ptr->m_propertyToEnum.value(property, nullptr);
    if (!enumProp) return;
    d_ptr->m_updatingEnum = true;
    d_ptr->m_enumPropertyManager->setValue(enumProp, qtCursorEditorDatabase()->cursorToValue(cursor));
    d_ptr->m_updatingEnum = false;
}

void QtCursorEditorFactory::slotEnumChanged(QtProperty* property, int value) {
    if (d_ptr->m_updatingEnum) return;
    QtProperty* prop = d_ptr->m_enumToProperty.value(property, nullptr);
    if (!prop) return;
    if (QtCursorPropertyManager* cManager = propertyManager(prop))
        cManager->setValue(prop, qtCursorEditorDatabase()->valueToCursor(value));
}

void QtCursorEditorFactory::slotEditorDestroyed(QObject* object) {
    for (auto it = d_ptr->m_editorToEnum.begin(); it != d_ptr->m_editorToEnum.end(); ++it) {
        // destroyed() comes from the QObject destructor, when the QWidget part is already gone, so
        // the keys are compared as addresses and the object is not used.
        if (static_cast<QObject*>(it.key()) != object) continue;
        QWidget* editor = it.key();
        QtProperty* enumProp = it.value();
        d_ptr->m_editorToEnum.erase(it);
        QList<QWidget*>& editors = d_ptr->m_enumToEditors[enumProp];
        editors.removeAll(editor);
        if (editors.isEmpty()) {
            d_ptr->m_enumToEditors.remove(enumProp);
            // Null when the cursor property was destroyed first, as the propertyDestroyed handler
            // has then removed both map entries.
            QtProperty* property = d_ptr->m_enumToProperty.take(enumProp);
            if (property) d_ptr->m_propertyToEnum.remove(property);
            delete enumProp;
        }
        return;
    }
}
