// The editor factory framework: the type-free interface a browser holds, the
// layer over one manager type that routes editor requests to the typed
// factory and follows the managers' lives, and the bookkeeping of open
// editors that every typed factory keeps.
#ifndef VORNGUI_QTABSTRACTEDITORFACTORY_H
#define VORNGUI_QTABSTRACTEDITORFACTORY_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QWidget>

#include "QtAbstractPropertyManager.h"

class QtAbstractEditorFactoryBase : public QObject {
    Q_OBJECT

public:
    // Leaves the browsers' factory bindings.
    ~QtAbstractEditorFactoryBase() override;

    virtual QWidget* createEditor(QtProperty* property, QWidget* parent) = 0;

protected:
    explicit QtAbstractEditorFactoryBase(QObject* parent = nullptr) : QObject(parent) {}

    // Called by a browser when no browser pairs the manager with this factory
    // any longer.
    virtual void breakConnection(QtAbstractPropertyManager* manager) = 0;

protected Q_SLOTS:
    virtual void managerDestroyed(QObject* manager) = 0;

    friend class QtAbstractPropertyBrowser;
};

template <class PropertyManager>
class QtAbstractEditorFactory : public QtAbstractEditorFactoryBase {
public:
    explicit QtAbstractEditorFactory(QObject* parent) : QtAbstractEditorFactoryBase(parent) {}

    QWidget* createEditor(QtProperty* property, QWidget* parent) override {
        for (PropertyManager* manager : qAsConst(m_managers))
            if (manager == property->propertyManager()) return createEditor(manager, property, parent);
        return nullptr;
    }

    void addPropertyManager(PropertyManager* manager) {
        if (m_managers.contains(manager)) return;
        m_managers.insert(manager);
        connectPropertyManager(manager);
        connect(manager, &QObject::destroyed, this, &QtAbstractEditorFactory::managerDestroyed);
    }

    void removePropertyManager(PropertyManager* manager) {
        if (!m_managers.contains(manager)) return;
        disconnect(manager, &QObject::destroyed, this, &QtAbstractEditorFactory::managerDestroyed);
        disconnectPropertyManager(manager);
        m_managers.remove(manager);
    }

    QSet<PropertyManager*> propertyManagers() const { return m_managers; }

    PropertyManager* propertyManager(QtProperty* property) const {
        QtAbstractPropertyManager* manager = property->propertyManager();
        for (PropertyManager* m : qAsConst(m_managers))
            if (m == manager) return m;
        return nullptr;
    }

    // The property's value as it is now, for the editors to show when its
    // manager reports a change: a listener that refuses a committed value
    // puts the old one back while the change is still being delivered, and
    // an editor that showed the refused value would commit it a second time
    // when it closes.
    template <class Value>
    Value currentValue(QtProperty* property, const Value& changedTo) const {
        const PropertyManager* manager = propertyManager(property);
        return manager ? Value(manager->value(property)) : changedTo;
    }

protected:
    virtual void connectPropertyManager(PropertyManager* manager) = 0;
    virtual QWidget* createEditor(PropertyManager* manager, QtProperty* property, QWidget* parent) = 0;
    virtual void disconnectPropertyManager(PropertyManager* manager) = 0;

    void managerDestroyed(QObject* manager) override {
        for (PropertyManager* m : qAsConst(m_managers)) {
            if (static_cast<QObject*>(m) == manager) {
                m_managers.remove(m);
                return;
            }
        }
    }

private:
    void breakConnection(QtAbstractPropertyManager* manager) override {
        for (PropertyManager* m : qAsConst(m_managers)) {
            if (static_cast<QtAbstractPropertyManager*>(m) == manager) {
                removePropertyManager(m);
                return;
            }
        }
    }

    QSet<PropertyManager*> m_managers;
    friend class QtAbstractPropertyBrowser;
};

// The open editors of a typed factory: for each property its live editors in
// creation order, and for each editor its property. A property whose last
// editor goes, or that is destroyed, leaves both maps, so no edit reaches a
// deleted property.
template <class Editor>
class EditorFactoryPrivate {
public:
    typedef QList<Editor*> EditorList;
    typedef QMap<QtProperty*, EditorList> PropertyToEditorListMap;
    typedef QMap<Editor*, QtProperty*> EditorToPropertyMap;

    Editor* createEditor(QtProperty* property, QWidget* parent) {
        Editor* editor = new Editor(parent);
        initializeEditor(property, editor);
        return editor;
    }

    void initializeEditor(QtProperty* property, Editor* editor) {
        typename PropertyToEditorListMap::iterator it = m_createdEditors.find(property);
        if (it == m_createdEditors.end()) it = m_createdEditors.insert(property, EditorList());
        it.value().append(editor);
        m_editorToProperty.insert(editor, property);
    }

    void slotEditorDestroyed(QObject* object) {
        const typename EditorToPropertyMap::iterator ecend = m_editorToProperty.end();
        for (typename EditorToPropertyMap::iterator itEditor = m_editorToProperty.begin(); itEditor != ecend;
             ++itEditor) {
            if (static_cast<QObject*>(itEditor.key()) == object) {
                Editor* editor = itEditor.key();
                QtProperty* property = itEditor.value();
                const typename PropertyToEditorListMap::iterator pit = m_createdEditors.find(property);
                if (pit != m_createdEditors.end()) {
                    pit.value().removeAll(editor);
                    if (pit.value().isEmpty()) m_createdEditors.erase(pit);
                }
                m_editorToProperty.erase(itEditor);
                return;
            }
        }
    }

    // The property is being destroyed: its editors stay open but no longer
    // belong to it.
    void propertyDestroyed(QtProperty* property) {
        const typename PropertyToEditorListMap::iterator pit = m_createdEditors.find(property);
        if (pit == m_createdEditors.end()) return;
        for (Editor* editor : qAsConst(pit.value())) m_editorToProperty.remove(editor);
        m_createdEditors.erase(pit);
    }

    // The property of an editor that sent a change, or null.
    QtProperty* propertyOf(QObject* sender) const {
        for (typename EditorToPropertyMap::const_iterator it = m_editorToProperty.cbegin();
             it != m_editorToProperty.cend(); ++it)
            if (static_cast<QObject*>(it.key()) == sender) return it.value();
        return nullptr;
    }

    // The live editors of a property (a copy).
    EditorList editorsOf(QtProperty* property) const { return m_createdEditors.value(property); }

    // Deletes every editor still open; each deletion comes back through
    // slotEditorDestroyed.
    void deleteEditors() {
        const QList<Editor*> editors = m_editorToProperty.keys();
        for (Editor* editor : editors) delete editor;
    }

    PropertyToEditorListMap m_createdEditors;
    EditorToPropertyMap m_editorToProperty;
};

#endif
