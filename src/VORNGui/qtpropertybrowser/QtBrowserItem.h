// One place where a browser shows a property: a property shown under several
// parents, or also at the top level, has one item per place.
#ifndef VORNGUI_QTBROWSERITEM_H
#define VORNGUI_QTBROWSERITEM_H

#include <QList>

class QtAbstractPropertyBrowser;
class QtProperty;

class QtBrowserItem {
public:
    QtProperty* property() const { return m_property; }
    QtBrowserItem* parent() const { return m_parent; }
    QList<QtBrowserItem*> children() const { return m_children; }
    QtAbstractPropertyBrowser* browser() const { return m_browser; }

private:
    QtBrowserItem(QtAbstractPropertyBrowser* browser, QtProperty* property, QtBrowserItem* parent)
        : m_browser(browser), m_property(property), m_parent(parent) {}
    ~QtBrowserItem() = default;

    QtAbstractPropertyBrowser* const m_browser;
    QtProperty* const m_property;
    QtBrowserItem* const m_parent;
    QList<QtBrowserItem*> m_children;

    friend class QtAbstractPropertyBrowser;
    friend class QtAbstractPropertyBrowserPrivate;
};

#endif
