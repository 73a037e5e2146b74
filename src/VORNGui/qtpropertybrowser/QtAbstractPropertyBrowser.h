// Widget base of every property view: an ordered list of top-level properties
// mirrored, with their sub-properties, as trees of browser items that follow
// the managers. It also holds, for the whole process, which editor factory
// makes editors for which manager in which browser.
#ifndef VORNGUI_QTABSTRACTPROPERTYBROWSER_H
#define VORNGUI_QTABSTRACTPROPERTYBROWSER_H

#include <QWidget>

#include <memory>

#include "QtAbstractEditorFactory.h"
#include "QtBrowserItem.h"

class QtAbstractPropertyBrowserPrivate;

class QtAbstractPropertyBrowser : public QWidget {
    Q_OBJECT

public:
    explicit QtAbstractPropertyBrowser(QWidget* parent = nullptr);
    // Deletes the items without calling itemRemoved and drops this browser's
    // factory bindings.
    ~QtAbstractPropertyBrowser() override;

    QList<QtProperty*> properties() const;
    QList<QtBrowserItem*> items(QtProperty* property) const;
    QtBrowserItem* topLevelItem(QtProperty* property) const;
    QList<QtBrowserItem*> topLevelItems() const;
    void clear();

    // Binds the factory to the manager for this browser and, when the pairing
    // is new, hands the manager to the factory.
    template <class PropertyManager>
    void setFactoryForManager(PropertyManager* manager, QtAbstractEditorFactory<PropertyManager>* factory) {
        if (addFactory(manager, factory)) factory->addPropertyManager(manager);
    }
    // Binds the factory to the manager for this browser. True when no browser
    // had paired this manager with this factory before: the caller then hands
    // the manager to the factory (addPropertyManager).
    bool addFactory(QtAbstractPropertyManager* manager, QtAbstractEditorFactoryBase* factory);
    void unsetFactoryForManager(QtAbstractPropertyManager* manager);

    QtBrowserItem* currentItem() const;
    void setCurrentItem(QtBrowserItem* item);

signals:
    void currentItemChanged(QtBrowserItem* item);
    void inserted(QtBrowserItem* item);
    void aboutRemoved(QtBrowserItem* item);

public slots:
    QtBrowserItem* addProperty(QtProperty* property);
    QtBrowserItem* insertProperty(QtProperty* property, QtProperty* afterProperty);
    void removeProperty(QtProperty* property);

protected:
    virtual void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) = 0;
    virtual void itemRemoved(QtBrowserItem* item) = 0;
    virtual void itemChanged(QtBrowserItem* item) = 0;
    // The editor of a property cell, or null (no factory, or a disabled
    // property).
    virtual QWidget* createEditor(QtProperty* property, QWidget* parent);

private Q_SLOTS:
    void slotPropertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after);
    void slotPropertyRemoved(QtProperty* property, QtProperty* parent);
    void slotPropertyDestroyed(QtProperty* property);
    void slotPropertyDataChanged(QtProperty* property);

private:
    std::unique_ptr<QtAbstractPropertyBrowserPrivate> d_ptr;
    friend class QtAbstractPropertyBrowserPrivate;
    Q_DISABLE_COPY(QtAbstractPropertyBrowser)
};

#endif
