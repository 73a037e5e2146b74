// A property view as a two-column grid of names and editors, in which a
// property with sub-properties becomes a tool button that shows or hides a
// framed container holding them.
#ifndef VORNGUI_QTBUTTONPROPERTYBROWSER_H
#define VORNGUI_QTBUTTONPROPERTYBROWSER_H

#include "QtAbstractPropertyBrowser.h"

class QtButtonPropertyBrowserPrivate;

class QtButtonPropertyBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT

public:
    explicit QtButtonPropertyBrowser(QWidget* parent = nullptr);
    ~QtButtonPropertyBrowser() override;

    void setExpanded(QtBrowserItem* item, bool expanded);
    bool isExpanded(QtBrowserItem* item) const;

Q_SIGNALS:
    void collapsed(QtBrowserItem* item);
    void expanded(QtBrowserItem* item);

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;

private Q_SLOTS:
    void slotUpdate();
    void slotEditorDestroyed();
    void slotToggled(bool checked);

private:
    QtButtonPropertyBrowserPrivate* d_ptr;
    friend class QtButtonPropertyBrowserPrivate;
    Q_DISABLE_COPY(QtButtonPropertyBrowser)
};

#endif
