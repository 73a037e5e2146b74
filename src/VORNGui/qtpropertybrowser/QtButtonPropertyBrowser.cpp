/*
 * Lays a property tree out in nested two-column grids and keeps a tree of records in step with the
 * browser's items. Insert, remove and change notices arrive in the protected overrides, pass to
 * the private class and are mapped there to a record whose widgets are built, dropped or
 * refreshed. Grid rows are not stored but counted from the order of siblings and their expanded
 * state, so record lists, expanded flags and grids must change together. A parent left without
 * children gets its name label back later, from the event loop, through a queue that must not hold
 * a freed record.
 */
#include "QtButtonPropertyBrowser.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "QtGridBrowserItems.h"

class QtButtonPropertyBrowserPrivate {
public:
    // Once inserted, a record has either a label or a button for its name; both are null between
    // the loss of its last child and the next slotUpdate(). Button, container and layout are made
    // together and cleared together.
    struct WidgetItem {
        QWidget* widget = nullptr;       // the editor
        QLabel* label = nullptr;         // the name, while there is no button
        QLabel* widgetLabel = nullptr;   // the value text, when there is no editor
        QToolButton* button = nullptr;   // of an item with children
        QWidget* container = nullptr;    // the frame holding the children
        QGridLayout* layout = nullptr;   // inside the container
        WidgetItem* parent = nullptr;
        QList<WidgetItem*> children;
        bool expanded = false;
    };

    explicit QtButtonPropertyBrowserPrivate(QtButtonPropertyBrowser* q) : q_ptr(q) {}

    // Counts the rows taken by the siblings before the item. With siblings A (expanded), B and C,
    // the row of C is 2 + 1 = 3. The item must still be in its sibling list, or the result is -1.
    int gridRow(WidgetItem* item) const {
        const QList<WidgetItem*> siblings = item->parent ? item->parent->children : m_children;
        int row = 0;
        for (WidgetItem* sibling : siblings) {
            if (sibling == item) return row;
            row += gridSpan(sibling);
        }
        return -1;
    }
    // A collapsed container is taken out of the grid and needs no row; an expanded one fills the
    // row below the button.
    int gridSpan(WidgetItem* item) const { return (item->container && item->expanded) ? 2 : 1; }
    // The grid the item itself sits in, not the item's own layout field, which holds its children.
    QGridLayout* layoutOf(WidgetItem* item) const { return item->parent ? item->parent->layout : m_mainLayout; }

    QToolButton* createButton(QWidget* parent) const {
        QToolButton* button = new QToolButton(parent);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setArrowType(Qt::DownArrow);
        button->setIconSize(QSize(3, 16));
        return button;
    }

    // The flag is set before the button is checked. On a call from code, setChecked() emits
    // toggled, and slotToggled() re-enters here, finds the flag already equal, returns and emits
    // the public signal. After a user's click the button is already in that state, so setChecked()
    // emits nothing more and the signal still goes out once.
    void setExpanded(WidgetItem* item, bool expanded) {
        if (item->expanded == expanded || !item->container) return;
        item->expanded = expanded;
        const int row = gridRow(item);
        QGridLayout* l = layoutOf(item);
        if (expanded) {
            qtGridInsertRow(l, row + 1);
            l->addWidget(item->container, row + 1, 0, 1, 2);
            item->container->show();
        } else {
            l->removeWidget(item->container);
            item->container->hide();
            qtGridRemoveRow(l, row + 1);
        }
        item->button->setChecked(expanded);
        item->button->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    }

    // Needs the item's entry in m_itemToIndex, so insertion fills the maps before calling this.
    void updateItem(WidgetItem* item) {
        QtProperty* property = m_itemToIndex[item]->property();
        if (item->button) {
            qtGridBrowserShowName(item->button, property);
            item->button->setText(property->propertyName());
        }
        if (item->label) {
            qtGridBrowserShowName(item->label, property);
            item->label->setText(property->propertyName());
        }
        if (item->widgetLabel) qtGridBrowserShowValueLabel(item->widgetLabel, property);
        if (item->widget) qtGridBrowserShowEditor(item->widget, property);
    }

    void propertyInserted(QtBrowserItem* index, QtBrowserItem* afterIndex) {
        WidgetItem* afterItem = m_indexToItem.value(afterIndex);
        WidgetItem* parentItem = m_indexToItem.value(index->parent());
        WidgetItem* newItem = new WidgetItem;
        newItem->parent = parentItem;

        QList<WidgetItem*>& siblings = parentItem ? parentItem->children : m_children;
        int row = 0;
        if (!afterItem) {
            siblings.insert(0, newItem);
        } else {
            // Both counts are taken before the new record joins the list. After an expanded item
            // at row 1, the new row is 1 + 2 = 3, below the open container.
            row = gridRow(afterItem) + gridSpan(afterItem);
            siblings.insert(siblings.indexOf(afterItem) + 1, newItem);
        }

        QGridLayout* layout = m_mainLayout;
        QWidget* parentWidget = q_ptr;
        if (parentItem) {
            if (!parentItem->container) {
                // A parent waiting for a new label gets a button instead; if it stayed in the
                // queue, slotUpdate() would put a label into the same cell.
                m_recreateQueue.removeAll(parentItem);
                QGridLayout* l = layoutOf(parentItem);
                QWidget* owner = parentItem->parent ? parentItem->parent->container : q_ptr;
                QFrame* container = new QFrame(owner);
                container->setFrameShape(QFrame::Panel);
                container->setFrameShadow(QFrame::Raised);
                container->hide();
                parentItem->container = container;
                parentItem->layout = new QGridLayout(container);
                parentItem->button = createButton(owner);
                m_buttonToItem[parentItem->button] = parentItem;
                QObject::connect(parentItem->button, &QToolButton::toggled, q_ptr,
                                 &QtButtonPropertyBrowser::slotToggled);
                if (parentItem->label) {
                    l->removeWidget(parentItem->label);
                    delete parentItem->label;
                    parentItem->label = nullptr;
                }
                // With no editor and no value label beside it, the name takes both columns.
                const int span = (!parentItem->widget && !parentItem->widgetLabel) ? 2 : 1;
                l->addWidget(parentItem->button, gridRow(parentItem), 0, 1, span);
                updateItem(parentItem);
            }
            layout = parentItem->layout;
            parentWidget = parentItem->container;
        }

        newItem->label = new QLabel(parentWidget);
        newItem->label->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        newItem->widget = q_ptr->createEditor(index->property(), parentWidget);
        if (newItem->widget) {
            QObject::connect(newItem->widget, &QObject::destroyed, q_ptr,
                             &QtButtonPropertyBrowser::slotEditorDestroyed);
            m_widgetToItem[newItem->widget] = newItem;
        } else if (index->property()->hasValue()) {
            newItem->widgetLabel = new QLabel(parentWidget);
            newItem->widgetLabel->setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
        }

        qtGridBrowserInsertRow(layout, row, newItem->label, newItem->widget, newItem->widgetLabel);

        m_itemToIndex[newItem] = index;
        m_indexToItem[index] = newItem;
        updateItem(newItem);
    }

    void propertyRemoved(QtBrowserItem* index) {
        WidgetItem* item = m_indexToItem.value(index);
        if (!item) return;
        m_indexToItem.remove(index);
        m_itemToIndex.remove(item);

        WidgetItem* parentItem = item->parent;
        // Row and span have to be read while the item is still among its siblings and its
        // container pointer is set.
        const int row = gridRow(item);
        const int span = gridSpan(item);
        (parentItem ? parentItem->children : m_children).removeAll(item);
        m_buttonToItem.remove(item->button);

        // Taken out of the map first, since deleting the editor emits destroyed and runs
        // slotEditorDestroyed().
        if (item->widget) m_widgetToItem.remove(item->widget);
        delete item->widget;
        delete item->label;
        delete item->widgetLabel;
        delete item->button;
        delete item->container;

        if (!parentItem || !parentItem->children.isEmpty()) {
            QGridLayout* l = parentItem ? parentItem->layout : m_mainLayout;
            qtGridRemoveRow(l, row);
            // Removing the first row moved the container's row up to the same index, so that index
            // is removed again: rows 3 and 4 go as 3 and 3.
            if (span > 1) qtGridRemoveRow(l, row);
        } else {
            // The parent lost its last child: back to a plain name label,
            // made again once control returns to the event loop.
            QGridLayout* l = layoutOf(parentItem);
            const int parentRow = gridRow(parentItem);
            // Read before the container pointer is cleared; gridSpan() would then report 1 and the
            // container's row would stay in the grid.
            const int parentSpan = gridSpan(parentItem);
            l->removeWidget(parentItem->button);
            l->removeWidget(parentItem->container);
            m_buttonToItem.remove(parentItem->button);
            delete parentItem->button;
            delete parentItem->container;
            parentItem->button = nullptr;
            parentItem->container = nullptr;
            parentItem->layout = nullptr;
            if (!m_recreateQueue.contains(parentItem)) m_recreateQueue.append(parentItem);
            if (parentSpan > 1) qtGridRemoveRow(l, parentRow + 1);
            // Collapsing this way emits no collapsed signal, as the button is deleted without
            // being unchecked.
            parentItem->expanded = false;
            QTimer::singleShot(0, q_ptr, &QtButtonPropertyBrowser::slotUpdate);
        }
        // The item may itself be queued after losing its children; slotUpdate() must not meet the
        // freed record.
        m_recreateQueue.removeAll(item);
        delete item;
    }

    // Frees records only, children first; the labels, buttons and containers belong to their
    // parent widgets.
    void clearItem(WidgetItem* item) {
        for (WidgetItem* child : qAsConst(item->children)) clearItem(child);
        delete item;
    }

    QtButtonPropertyBrowser* const q_ptr;
    QMap<QtBrowserItem*, WidgetItem*> m_indexToItem;
    QMap<WidgetItem*, QtBrowserItem*> m_itemToIndex;
    QMap<QWidget*, WidgetItem*> m_widgetToItem;
    QMap<QObject*, WidgetItem*> m_buttonToItem;
    QGridLayout* m_mainLayout = nullptr;
    // Kept in display order, which gridRow() relies on.
    QList<WidgetItem*> m_children;
    QList<WidgetItem*> m_recreateQueue;
};

QtButtonPropertyBrowser::QtButtonPropertyBrowser(QWidget* parent)
    : QtAbstractPropertyBrowser(parent), d_ptr(new QtButtonPropertyBrowserPrivate(this)) {
    d_ptr->m_mainLayout = qtGridBrowserLayout(this);
}

QtButtonPropertyBrowser::~QtButtonPropertyBrowser() {
    // The editors die with the widget later; their ends must not reach the
    // private part freed here.
    for (QWidget* editor : d_ptr->m_widgetToItem.keys()) disconnect(editor, nullptr, this, nullptr);
    for (auto* item : qAsConst(d_ptr->m_children)) d_ptr->clearItem(item);
    delete d_ptr;
}

void QtButtonPropertyBrowser::setExpanded(QtBrowserItem* item, bool expanded) {
    if (QtButtonPropertyBrowserPrivate::WidgetItem* w = d_ptr->m_indexToItem.value(item))
        d_ptr->setExpanded(w, expanded);
}

bool QtButtonPropertyBrowser::isExpanded(QtBrowserItem* item) const {
    QtButtonPropertyBrowserPrivate::WidgetItem* w = d_ptr->m_indexToItem.value(item);
    return w ? w->expanded : false;
}

void QtButtonPropertyBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) {
    d_ptr->propertyInserted(item, afterItem);
}

void QtButtonPropertyBrowser::itemRemoved(QtBrowserItem* item) { d_ptr->propertyRemoved(item); }

void QtButtonPropertyBrowser::itemChanged(QtBrowserItem* item) {
    if (QtButtonPropertyBrowserPrivate::WidgetItem* w = d_ptr->m_indexToItem.value(item)) d_ptr->updateItem(w);
}

// Several timers may be pending after several removals; the first run serves the whole queue and
// the later ones find it empty.
void QtButtonPropertyBrowser::slotUpdate() {
    for (QtButtonPropertyBrowserPrivate::WidgetItem* item : qAsConst(d_ptr->m_recreateQueue)) {
        QWidget* w = item->parent ? item->parent->container : static_cast<QWidget*>(this);
        QGridLayout* l = d_ptr->layoutOf(item);
        const int span = (!item->widget && !item->widgetLabel) ? 2 : 1;
        item->label = new QLabel(w);
        item->label->setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        l->addWidget(item->label, d_ptr->gridRow(item), 0, 1, span);
        d_ptr->updateItem(item);
    }
    d_ptr->m_recreateQueue.clear();
}

void QtButtonPropertyBrowser::slotEditorDestroyed() {
    qtGridBrowserEditorDestroyed(d_ptr->m_widgetToItem, sender());
}

// The signals go out after the grid has changed, so isExpanded() already gives the new state to a
// connected slot.
void QtButtonPropertyBrowser::slotToggled(bool checked) {
    QtButtonPropertyBrowserPrivate::WidgetItem* item = d_ptr->m_buttonToItem.value(sender());
    if (!item) return;
    d_ptr->setExpanded(item, checked);
    QtBrowserItem* index = d_ptr->m_itemToIndex.value(item);
    if (checked)
        emit expanded(index);
    else
        emit collapsed(index);
}
