/*
 * Mirrors the browser's item tree with WidgetItem nodes and lays their widgets out in nested
 * two-column grids. A childless item is a row with a name label and an editor or value label; its
 * first child turns it into a group box with a grid of its own. When the last child goes, the box
 * is deleted and the item waits in m_recreateQueue until slotUpdate rebuilds the plain row. Rows
 * are not stored but derived from an item's place in its sibling list, so lists and grids have to
 * change together.
 */
#include "QtGroupBoxPropertyBrowser.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>

#include "QtGridBrowserItems.h"

class QtGroupBoxPropertyBrowserPrivate {
public:
    // Has one of three shapes: a plain row (label plus widget or widgetLabel), a box (groupBox and
    // layout, with line if there is an editor), or waiting for slotUpdate with neither label nor
    // box. An item with children has a box.
    struct WidgetItem {
        QWidget* widget = nullptr;      // the editor
        QLabel* label = nullptr;        // the name, while there is no group box
        QLabel* widgetLabel = nullptr;  // the value text, when there is no editor
        QGroupBox* groupBox = nullptr;  // of an item with children
        QGridLayout* layout = nullptr;  // inside the group box
        QFrame* line = nullptr;         // below the editor in the group box
        // Null for a top-level item, whose siblings are in m_children.
        WidgetItem* parent = nullptr;
        QList<WidgetItem*> children;
    };

    explicit QtGroupBoxPropertyBrowserPrivate(QtGroupBoxPropertyBrowser* q) : q_ptr(q) {}

    // An item whose editor heads its group box (rows 0 and 1).
    static bool hasHeader(const WidgetItem* item) { return item->widget != nullptr; }

    // The row is the index among the siblings, plus 2 when the parent's editor and line fill rows
    // 0 and 1: the third child is in row 4 under such a parent, otherwise in row 2. Gives -1 for
    // an item not in its list.
    int gridRow(WidgetItem* item) const {
        const QList<WidgetItem*>& siblings = item->parent ? item->parent->children : m_children;
        const int idx = siblings.indexOf(item);
        if (idx < 0) return -1;
        return idx + ((item->parent && hasHeader(item->parent)) ? 2 : 0);
    }

    // The item must already be in m_itemToIndex, since the looked-up index is used without a test.
    // Whichever widgets exist at the moment are refreshed.
    void updateItem(WidgetItem* item) {
        QtProperty* property = m_itemToIndex[item]->property();
        if (item->groupBox) {
            qtGridBrowserShowName(item->groupBox, property);
            item->groupBox->setTitle(property->propertyName());
        }
        if (item->label) {
            qtGridBrowserShowName(item->label, property);
            item->label->setText(property->propertyName());
        }
        if (item->widgetLabel) qtGridBrowserShowValueLabel(item->widgetLabel, property);
        if (item->widget) qtGridBrowserShowEditor(item->widget, property);
    }

    QLabel* valueLabel(QWidget* parent) const {
        QLabel* label = new QLabel(parent);
        // The ignored width keeps a long value from widening the column.
        label->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
        // Text that looks like markup is shown literally.
        label->setTextFormat(Qt::PlainText);
        return label;
    }

    // Adds the node, turns the parent into a box if this is its first child, then builds the new
    // row. A null afterIndex puts the item first.
    void propertyInserted(QtBrowserItem* index, QtBrowserItem* afterIndex) {
        WidgetItem* afterItem = m_indexToItem.value(afterIndex);
        WidgetItem* parentItem = m_indexToItem.value(index->parent());
        WidgetItem* newItem = new WidgetItem;
        newItem->parent = parentItem;
        QList<WidgetItem*>& siblings = parentItem ? parentItem->children : m_children;
        // Must precede gridRow(newItem), which searches this list.
        siblings.insert(afterItem ? siblings.indexOf(afterItem) + 1 : 0, newItem);

        QGridLayout* layout = m_mainLayout;
        QWidget* parentWidget = q_ptr;
        if (parentItem) {
            if (!parentItem->groupBox) {
                // The parent may have just lost its last child and be waiting for slotUpdate; left
                // in the queue, it would get a plain row besides its box.
                m_recreateQueue.removeAll(parentItem);
                WidgetItem* par = parentItem->parent;
                QWidget* w = par ? static_cast<QWidget*>(par->groupBox) : q_ptr;
                QGridLayout* l = par ? par->layout : m_mainLayout;
                // The box takes over the row that the label and editor occupied.
                const int oldRow = gridRow(parentItem);
                parentItem->groupBox = new QGroupBox(w);
                parentItem->layout = new QGridLayout();
                parentItem->groupBox->setLayout(parentItem->layout);
                // The box title shows the name from now on.
                if (parentItem->label) {
                    l->removeWidget(parentItem->label);
                    delete parentItem->label;
                    parentItem->label = nullptr;
                }
                if (parentItem->widget) {
                    l->removeWidget(parentItem->widget);
                    // The same editor is moved, not made again, so its destroyed connection and
                    // m_widgetToItem entry stay valid.
                    parentItem->widget->setParent(parentItem->groupBox);
                    parentItem->layout->addWidget(parentItem->widget, 0, 0, 1, 2);
                    parentItem->line = new QFrame(parentItem->groupBox);
                    parentItem->line->setFrameShape(QFrame::HLine);
                    parentItem->line->setFrameShadow(QFrame::Sunken);
                    parentItem->layout->addWidget(parentItem->line, 1, 0, 1, 2);
                } else if (parentItem->widgetLabel) {
                    l->removeWidget(parentItem->widgetLabel);
                    delete parentItem->widgetLabel;
                    parentItem->widgetLabel = nullptr;
                }
                l->addWidget(parentItem->groupBox, oldRow, 0, 1, 2);
                updateItem(parentItem);
            }
            layout = parentItem->layout;
            parentWidget = parentItem->groupBox;
        }
        const int row = gridRow(newItem);

        newItem->label = new QLabel(parentWidget);
        newItem->label->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        newItem->widget = q_ptr->createEditor(index->property(), parentWidget);
        if (newItem->widget) {
            // An editor can be destroyed from outside this class; the slot then clears the item's
            // pointer to it.
            QObject::connect(newItem->widget, &QObject::destroyed, q_ptr,
                             &QtGroupBoxPropertyBrowser::slotEditorDestroyed);
            m_widgetToItem[newItem->widget] = newItem;
        } else {
            newItem->widgetLabel = valueLabel(parentWidget);
        }

        qtGridBrowserInsertRow(layout, row, newItem->label, newItem->widget, newItem->widgetLabel);

        // Both maps are filled before updateItem, which depends on them.
        m_itemToIndex[newItem] = index;
        m_indexToItem[index] = newItem;
        updateItem(newItem);
    }

    // Deletes the item's widgets and closes the gap in the grid, or dissolves the parent's box if
    // this was its last child.
    void propertyRemoved(QtBrowserItem* index) {
        WidgetItem* item = m_indexToItem.value(index);
        if (!item) return;
        m_indexToItem.remove(index);
        m_itemToIndex.remove(item);

        WidgetItem* parentItem = item->parent;
        // Taken while the item is still in its sibling list; afterwards gridRow would give -1.
        const int row = gridRow(item);
        (parentItem ? parentItem->children : m_children).removeAll(item);

        // Forgotten first, so that slotEditorDestroyed finds no entry during the delete. The
        // editor also goes before the group box, which may be its parent and would otherwise
        // delete it first.
        if (item->widget) m_widgetToItem.remove(item->widget);
        delete item->widget;
        delete item->label;
        delete item->widgetLabel;
        delete item->groupBox;

        if (!parentItem || !parentItem->children.isEmpty()) {
            // Later siblings move up one row, matching their new indexes.
            qtGridRemoveRow(parentItem ? parentItem->layout : m_mainLayout, row);
        } else {
            // The parent lost its last child: its labels are made again once
            // control returns to the event loop.
            WidgetItem* par = parentItem->parent;
            QGridLayout* l = par ? par->layout : m_mainLayout;
            // The editor is a child of the box and would be deleted with it, so it is detached and
            // kept for slotUpdate.
            if (parentItem->widget) {
                parentItem->widget->hide();
                parentItem->widget->setParent(nullptr);
            } else if (parentItem->widgetLabel) {
                parentItem->widgetLabel->hide();
                parentItem->widgetLabel->setParent(nullptr);
            }
            l->removeWidget(parentItem->groupBox);
            // Takes the line and the layout along, hence the cleared pointers.
            delete parentItem->groupBox;
            parentItem->groupBox = nullptr;
            parentItem->line = nullptr;
            parentItem->layout = nullptr;
            // Queued at most once, as a second pass would create a second label. A spare timer
            // shot finds an empty queue and does nothing.
            if (!m_recreateQueue.contains(parentItem)) m_recreateQueue.append(parentItem);
            QTimer::singleShot(0, q_ptr, &QtGroupBoxPropertyBrowser::slotUpdate);
        }
        // The item may itself be waiting in the queue after losing its children; slotUpdate must
        // not meet a freed pointer.
        m_recreateQueue.removeAll(item);
        delete item;
    }

    // Frees the nodes, children first. Widgets that have a parent are left to Qt's ownership.
    void clearItem(WidgetItem* item) {
        for (WidgetItem* child : qAsConst(item->children)) clearItem(child);
        // Widgets detached while waiting for their re-creation have no parent.
        if (item->widget && !item->widget->parent()) delete item->widget;
        if (item->widgetLabel && !item->widgetLabel->parent()) delete item->widgetLabel;
        delete item;
    }

    QtGroupBoxPropertyBrowser* const q_ptr;
    // This map and m_itemToIndex are inverses, filled and emptied together.
    QMap<QtBrowserItem*, WidgetItem*> m_indexToItem;
    QMap<WidgetItem*, QtBrowserItem*> m_itemToIndex;
    QMap<QWidget*, WidgetItem*> m_widgetToItem;
    QGridLayout* m_mainLayout = nullptr;
    QList<WidgetItem*> m_children;
    QList<WidgetItem*> m_recreateQueue;
};

QtGroupBoxPropertyBrowser::QtGroupBoxPropertyBrowser(QWidget* parent)
    : QtAbstractPropertyBrowser(parent), d_ptr(new QtGroupBoxPropertyBrowserPrivate(this)) {
    d_ptr->m_mainLayout = qtGridBrowserLayout(this);
}

QtGroupBoxPropertyBrowser::~QtGroupBoxPropertyBrowser() {
    // The editors die with the widget later; their ends must not reach the
    // private part freed here.
    for (QWidget* editor : d_ptr->m_widgetToItem.keys()) disconnect(editor, nullptr, this, nullptr);
    for (auto* item : qAsConst(d_ptr->m_children)) d_ptr->clearItem(item);
    delete d_ptr;
}

void QtGroupBoxPropertyBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) {
    d_ptr->propertyInserted(item, afterItem);
}

void QtGroupBoxPropertyBrowser::itemRemoved(QtBrowserItem* item) { d_ptr->propertyRemoved(item); }

void QtGroupBoxPropertyBrowser::itemChanged(QtBrowserItem* item) {
    if (QtGroupBoxPropertyBrowserPrivate::WidgetItem* w = d_ptr->m_indexToItem.value(item)) d_ptr->updateItem(w);
}

// Turns each waiting item back into a plain row, reusing the detached editor.
void QtGroupBoxPropertyBrowser::slotUpdate() {
    for (QtGroupBoxPropertyBrowserPrivate::WidgetItem* item : qAsConst(d_ptr->m_recreateQueue)) {
        QtGroupBoxPropertyBrowserPrivate::WidgetItem* par = item->parent;
        QWidget* w = par ? static_cast<QWidget*>(par->groupBox) : this;
        QGridLayout* l = par ? par->layout : d_ptr->m_mainLayout;
        // Worked out now rather than when queued, since siblings may have come or gone in between.
        const int oldRow = d_ptr->gridRow(item);
        if (item->widget) {
            item->widget->setParent(w);
            item->widget->show();
        } else if (item->widgetLabel) {
            item->widgetLabel->setParent(w);
            item->widgetLabel->show();
        } else {
            // The former value label was deleted when the box was made.
            item->widgetLabel = d_ptr->valueLabel(w);
        }
        int span = 1;
        if (item->widget)
            l->addWidget(item->widget, oldRow, 1, 1, 1);
        else if (item->widgetLabel)
            l->addWidget(item->widgetLabel, oldRow, 1, 1, 1);
        else
            span = 2;
        item->label = new QLabel(w);
        item->label->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        l->addWidget(item->label, oldRow, 0, 1, span);
        d_ptr->updateItem(item);
    }
    d_ptr->m_recreateQueue.clear();
}

// Connected directly to the editor's destroyed signal, so sender() is the dying editor; only its
// address is used.
void QtGroupBoxPropertyBrowser::slotEditorDestroyed() {
    qtGridBrowserEditorDestroyed(d_ptr->m_widgetToItem, sender());
}
