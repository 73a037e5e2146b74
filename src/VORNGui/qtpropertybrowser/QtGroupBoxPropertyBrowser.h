// A property view as a two-column grid of names and editors, in which the
// sub-properties of a property sit in a group box titled with its name.
#ifndef VORNGUI_QTGROUPBOXPROPERTYBROWSER_H
#define VORNGUI_QTGROUPBOXPROPERTYBROWSER_H

#include "QtAbstractPropertyBrowser.h"

class QtGroupBoxPropertyBrowserPrivate;

class QtGroupBoxPropertyBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT

public:
    explicit QtGroupBoxPropertyBrowser(QWidget* parent = nullptr);
    ~QtGroupBoxPropertyBrowser() override;

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;

private Q_SLOTS:
    void slotUpdate();
    void slotEditorDestroyed();

private:
    QtGroupBoxPropertyBrowserPrivate* d_ptr;
    friend class QtGroupBoxPropertyBrowserPrivate;
    Q_DISABLE_COPY(QtGroupBoxPropertyBrowser)
};

#endif
