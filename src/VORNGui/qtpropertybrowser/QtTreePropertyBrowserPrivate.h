// Private part of QtTreePropertyBrowser, shared with its view and delegate.
#ifndef VORNGUI_QTTREEPROPERTYBROWSERPRIVATE_H
#define VORNGUI_QTTREEPROPERTYBROWSERPRIVATE_H

#include <QIcon>
#include <QMap>
#include <QSet>
#include <QTreeWidgetItem>

#include "QtTreePropertyBrowser.h"

class QtPropertyEditorView;
class QtPropertyEditorDelegate;

// Ties browser items to tree rows through two maps that mirror each other; propertyInserted fills
// both and propertyRemoved empties both, so a change to one needs the same in the other.
class QtTreePropertyBrowserPrivate {
public:
    explicit QtTreePropertyBrowserPrivate(QtTreePropertyBrowser* browser) : q_ptr(browser) {}

    void init(QWidget* parent);

    void propertyInserted(QtBrowserItem* index, QtBrowserItem* afterIndex);
    void propertyRemoved(QtBrowserItem* index);
    void propertyChanged(QtBrowserItem* index);
    QWidget* createEditor(QtProperty* property, QWidget* parent) { return q_ptr->createEditor(property, parent); }
    QtProperty* indexToProperty(const QModelIndex& index) const;
    QTreeWidgetItem* indexToItem(const QModelIndex& index) const;
    QtBrowserItem* indexToBrowserItem(const QModelIndex& index) const;
    bool lastColumn(int column) const;
    void disableItem(QTreeWidgetItem* item) const;
    void enableItem(QTreeWidgetItem* item) const;
    bool hasValue(QTreeWidgetItem* item) const;
    QColor calculatedBackgroundColor(QtBrowserItem* item) const;
    QtPropertyEditorView* treeWidget() const { return m_treeWidget; }
    bool markPropertiesWithoutValue() const { return m_markPropertiesWithoutValue; }
    QtBrowserItem* currentItem() const;
    QTreeWidgetItem* editedItem() const;
    void updateItem(QTreeWidgetItem* item);
    // Hides the rows not in `matches`, shows and expands the ancestors of the
    // rows in it.
    void applyFilter(const QSet<QTreeWidgetItem*>& matches, bool all);
    bool applyFilterTo(QTreeWidgetItem* item, const QSet<QTreeWidgetItem*>& matches, bool all);
    // Sets the spans gathered by updateItem.
    void applyPendingSpans();

    QtTreePropertyBrowser* const q_ptr;
    QMap<QtBrowserItem*, QTreeWidgetItem*> m_indexToItem;
    QMap<QTreeWidgetItem*, QtBrowserItem*> m_itemToIndex;
    // Holds only colours set directly on an item; inherited ones are worked out by
    // calculatedBackgroundColor.
    QMap<QtBrowserItem*, QColor> m_indexToBackgroundColor;
    // Deleted and set to null by the browser's destructor before this object goes.
    QtPropertyEditorView* m_treeWidget = nullptr;
    bool m_headerVisible = true;
    QtTreePropertyBrowser::ResizeMode m_resizeMode = QtTreePropertyBrowser::Stretch;
    QtPropertyEditorDelegate* m_delegate = nullptr;
    bool m_markPropertiesWithoutValue = false;
    // True while the tree reports its own current row, so that the report does not come back to
    // it.
    bool m_browserChangedBlocked = false;
    QIcon m_expandIcon;
    // Rows whose column span no longer fits their property; a row leaves the set when it is
    // removed or when the timer pass takes the set over.
    QSet<QTreeWidgetItem*> m_pendingSpans;
    // True from the moment a pass is queued until it starts, so many changes share one timer.
    bool m_spansScheduled = false;
};

#endif
