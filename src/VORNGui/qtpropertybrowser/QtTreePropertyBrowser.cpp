/*
 * Shows a property browser as a tree, with one row per browser item, and passes events both ways.
 * Insertions, removals and changes of items reach the private part, which creates, deletes or
 * refreshes the row. Expansion, selection and clicked check boxes come back through the slots,
 * which find the browser item in the row maps. The current item travels in both directions, so a
 * flag and blocked signals keep one side from answering the other. Column spans are applied later
 * from the event loop, and both filters end in one recursive pass that hides or shows rows.
 */
#include "QtTreePropertyBrowser.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include "QtPropertyEditorDelegate.h"
#include "QtPropertyEditorView.h"
#include "QtTreePropertyBrowserPrivate.h"
#include "Table_cell_resizer.h"

namespace {
// The branch indicator drawn by the browser's style, closed and open, for the
// first column of rows without value.
QIcon treeBrowserExpandIcon(QWidget* widget) {
    QIcon icon;
    QStyleOption opt;
    opt.initFrom(widget);
    opt.rect = QRect(2, 2, 9, 9);
    for (int open = 0; open < 2; ++open) {
        QPixmap pix(14, 14);
        pix.fill(Qt::transparent);
        opt.state = QStyle::State_Children | (open ? QStyle::State_Open : QStyle::State_None);
        QPainter painter(&pix);
        widget->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, &painter, widget);
        // Painting has to end before the pixmap is handed to the icon, as a pixmap should not be
        // copied while a painter is active on it.
        painter.end();
        const QIcon::State state = open ? QIcon::On : QIcon::Off;
        icon.addPixmap(pix, QIcon::Normal, state);
        // Without a pixmap of its own for the selected mode, the icon would derive a tinted one
        // from the normal picture.
        icon.addPixmap(pix, QIcon::Selected, state);
    }
    return icon;
}
}  // namespace

void QtTreePropertyBrowserPrivate::init(QWidget* parent) {
    QHBoxLayout* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    m_treeWidget = new QtPropertyEditorView(parent);
    m_treeWidget->setEditorPrivate(this);
    m_treeWidget->setIconSize(QSize(18, 18));
    layout->addWidget(m_treeWidget);
    parent->setFocusProxy(m_treeWidget);

    m_treeWidget->setColumnCount(3);
    m_treeWidget->setHeaderLabels(QStringList() << QCoreApplication::translate("QtTreePropertyBrowser", "Feature Name")
                                                << QCoreApplication::translate("QtTreePropertyBrowser", "Value")
                                                << QCoreApplication::translate("QtTreePropertyBrowser", "Save"));
    m_treeWidget->setAlternatingRowColors(true);
    m_treeWidget->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_delegate = new QtPropertyEditorDelegate(parent);
    m_delegate->setEditorPrivate(this);
    m_treeWidget->setItemDelegate(m_delegate);

    QHeaderView* header = m_treeWidget->header();
    header->setSectionsMovable(false);
    // With the last section stretching, the check box column would take spare width; columns 0 and
    // 2 fit their contents and column 1 gets the rest.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);

    new Table_cell_resizer(m_treeWidget);

    m_expandIcon = treeBrowserExpandIcon(q_ptr);

    QtTreePropertyBrowser* q = q_ptr;
    QObject::connect(m_treeWidget, &QTreeView::collapsed, q, &QtTreePropertyBrowser::slotCollapsed);
    QObject::connect(m_treeWidget, &QTreeView::expanded, q, &QtTreePropertyBrowser::slotExpanded);
    QObject::connect(m_treeWidget, &QTreeWidget::currentItemChanged, q,
                     &QtTreePropertyBrowser::slotCurrentTreeItemChanged);
    QObject::connect(m_treeWidget, &QTreeWidget::itemChanged, q, &QtTreePropertyBrowser::slotItemChanged);
}

QtBrowserItem* QtTreePropertyBrowserPrivate::currentItem() const {
    if (QTreeWidgetItem* treeItem = m_treeWidget->currentItem()) return m_itemToIndex.value(treeItem);
    return nullptr;
}

QTreeWidgetItem* QtTreePropertyBrowserPrivate::editedItem() const { return m_delegate->editedItem(); }

bool QtTreePropertyBrowserPrivate::lastColumn(int column) const {
    return m_treeWidget->header()->visualIndex(column) == m_treeWidget->columnCount() - 1;
}

void QtTreePropertyBrowserPrivate::disableItem(QTreeWidgetItem* item) const {
    // Rows keep their enabled flag; the open editors of the row and of every
    // row below it close.
    QtBrowserItem* index = m_itemToIndex.value(item);
    if (index) m_delegate->closeEditor(index->property());
    for (int i = 0; i < item->childCount(); i++) disableItem(item->child(i));
}

void QtTreePropertyBrowserPrivate::enableItem(QTreeWidgetItem*) const {}

bool QtTreePropertyBrowserPrivate::hasValue(QTreeWidgetItem* item) const {
    QtBrowserItem* browserItem = m_itemToIndex.value(item);
    return browserItem ? browserItem->property()->hasValue() : false;
}

QtProperty* QtTreePropertyBrowserPrivate::indexToProperty(const QModelIndex& index) const {
    QtBrowserItem* idx = indexToBrowserItem(index);
    return idx ? idx->property() : nullptr;
}

QtBrowserItem* QtTreePropertyBrowserPrivate::indexToBrowserItem(const QModelIndex& index) const {
    return m_itemToIndex.value(m_treeWidget->indexToItem(index));
}

QTreeWidgetItem* QtTreePropertyBrowserPrivate::indexToItem(const QModelIndex& index) const {
    return m_treeWidget->indexToItem(index);
}

// Walks from the item up through its parents and takes the first colour found. With a colour on
// the grandparent only, the item gets that one; with none on the whole path the result is an
// invalid QColor.
QColor QtTreePropertyBrowserPrivate::calculatedBackgroundColor(QtBrowserItem* item) const {
    for (QtBrowserItem* i = item; i; i = i->parent()) {
        const auto it = m_indexToBackgroundColor.constFind(i);
        if (it != m_indexToBackgroundColor.cend()) return it.value();
    }
    return QColor();
}

// A null afterIndex finds no row and puts the new one first among its siblings; a parent without a
// row makes it a top-level row.
void QtTreePropertyBrowserPrivate::propertyInserted(QtBrowserItem* index, QtBrowserItem* afterIndex) {
    QTreeWidgetItem* afterItem = m_indexToItem.value(afterIndex);
    QTreeWidgetItem* parentItem = m_indexToItem.value(index->parent());

    QTreeWidgetItem* newItem = nullptr;
    if (parentItem) {
        newItem = new QTreeWidgetItem(parentItem, afterItem);
    } else {
        newItem = new QTreeWidgetItem(m_treeWidget, afterItem);
    }
    // Both maps are filled before updateItem, which reads the property through m_itemToIndex and
    // would otherwise meet a null item.
    m_itemToIndex[newItem] = index;
    m_indexToItem[index] = newItem;

    newItem->setFlags(newItem->flags() | Qt::ItemIsEditable);
    // New rows are shown expanded. The view keeps a persistent index per
    // expanded row, which every later row removal walks, so a row is expanded
    // when its first child arrives rather than while it is a leaf.
    if (parentItem && parentItem->childCount() == 1) parentItem->setExpanded(true);

    updateItem(newItem);
    emit q_ptr->inserted(index);
}

// Runs from the zero timer that updateItem starts. The flag and the set are reset before the loop,
// so a change noted while spans are being set starts a new pass instead of being lost.
void QtTreePropertyBrowserPrivate::applyPendingSpans() {
    m_spansScheduled = false;
    const QSet<QTreeWidgetItem*> items = m_pendingSpans;
    m_pendingSpans.clear();
    for (QTreeWidgetItem* item : items) {
        QtBrowserItem* index = m_itemToIndex.value(item);
        // The value state is read again here, so a property that changed back and forth since it
        // was queued gets the span that fits it now.
        if (index) item->setFirstColumnSpanned(!index->property()->hasValue());
    }
}

void QtTreePropertyBrowserPrivate::propertyRemoved(QtBrowserItem* index) {
    QTreeWidgetItem* item = m_indexToItem.value(index);
    // The queued set holds plain pointers, so the row must leave it before it is deleted, or the
    // timer pass would be handed a dangling pointer.
    m_pendingSpans.remove(item);
    if (m_treeWidget->currentItem() == item) m_treeWidget->setCurrentItem(nullptr);
    // Listeners are told while the row and its map entries still exist, so they can still query
    // the item.
    emit q_ptr->aboutRemoved(index);
    delete item;
    m_indexToItem.remove(index);
    m_itemToIndex.remove(item);
    m_indexToBackgroundColor.remove(index);
}

void QtTreePropertyBrowserPrivate::propertyChanged(QtBrowserItem* index) {
    QTreeWidgetItem* item = m_indexToItem.value(index);
    if (item) updateItem(item);
}

// Copies the property's state into the row; it is used for new rows, changed properties and
// switches of the marking. The row must already be in m_itemToIndex.
void QtTreePropertyBrowserPrivate::updateItem(QTreeWidgetItem* item) {
    QtProperty* property = m_itemToIndex[item]->property();
    QIcon expandIcon;
    if (property->hasValue()) {
        const QString displayText = property->displayText();
        const QString toolTip = property->toolTip();
        item->setToolTip(1, toolTip.isEmpty() ? displayText : toolTip);
        item->setIcon(1, property->valueIcon());
        item->setText(1, displayText.isEmpty() ? property->valueText() : displayText);
    } else if (markPropertiesWithoutValue() && !m_treeWidget->rootIsDecorated()) {
        // With a decorated root the view draws branch indicators itself, so the icon is needed
        // only without that decoration.
        expandIcon = m_expandIcon;
    }
    item->setIcon(0, expandIcon);
    // Setting a span runs the view's pending layout (every row's size hint),
    // so changes of spans are gathered and applied together once control
    // returns to the event loop: inserting thousands of rows lays out once.
    if (item->isFirstColumnSpanned() == property->hasValue()) {
        // A row should span exactly when it has no value, so equal answers mean a mismatch: a new
        // row is not spanned, and without a value false equals false and it is queued.
        m_pendingSpans.insert(item);
        if (!m_spansScheduled) {
            m_spansScheduled = true;
            // q_ptr as context drops the call if the browser is destroyed first.
            QTimer::singleShot(0, q_ptr, [this] { applyPendingSpans(); });
        }
    }
    item->setToolTip(0, property->toolTip());
    // A row whose check state is never set shows no box. Setting it raises itemChanged, which
    // slotItemChanged ignores because box and property agree.
    if (property->canPersist()) item->setCheckState(2, property->isPersistent() ? Qt::Checked : Qt::Unchecked);
    item->setText(0, property->displayName());
    item->setStatusTip(0, property->statusTip());
    item->setWhatsThis(0, property->whatsThis());
    if (!property->isEnabled()) disableItem(item);
    m_treeWidget->viewport()->update();
}

// A childless row is visible when it matches or `all` is set; a row with children is visible
// exactly when a child is. The result tells the parent whether to stay visible.
bool QtTreePropertyBrowserPrivate::applyFilterTo(QTreeWidgetItem* item, const QSet<QTreeWidgetItem*>& matches,
                                                 bool all) {
    const int children = item->childCount();
    if (children == 0) {
        const bool visible = all || matches.contains(item);
        item->setHidden(!visible);
        return visible;
    }
    bool anyVisible = false;
    // The call stands left of the || so that short-circuiting cannot skip it: if the first of
    // three children matches, the other two must still be visited to be hidden or shown.
    for (int i = 0; i < children; ++i) anyVisible = applyFilterTo(item->child(i), matches, all) || anyVisible;
    if (anyVisible) {
        // This also happens with `all`, so clearing a filter leaves every row that has children
        // expanded.
        item->setExpanded(true);
        item->setHidden(false);
    } else {
        item->setHidden(true);
    }
    return anyVisible;
}

void QtTreePropertyBrowserPrivate::applyFilter(const QSet<QTreeWidgetItem*>& matches, bool all) {
    // Updates are held back for the whole pass, so that hiding thousands of
    // rows costs one layout.
    const bool updates = m_treeWidget->updatesEnabled();
    m_treeWidget->setUpdatesEnabled(false);
    const int count = m_treeWidget->topLevelItemCount();
    for (int i = 0; i < count; ++i) applyFilterTo(m_treeWidget->topLevelItem(i), matches, all);
    m_treeWidget->setUpdatesEnabled(updates);
}

QtTreePropertyBrowser::QtTreePropertyBrowser(QWidget* parent)
    : QtAbstractPropertyBrowser(parent), d_ptr(new QtTreePropertyBrowserPrivate(this)) {
    d_ptr->init(this);
    connect(this, &QtAbstractPropertyBrowser::currentItemChanged, this,
            &QtTreePropertyBrowser::slotCurrentBrowserItemChanged);
}

QtTreePropertyBrowser::~QtTreePropertyBrowser() {
    // The view and its delegate look into the private part while the widget
    // is hidden and torn down; the view goes first.
    delete d_ptr->m_treeWidget;
    d_ptr->m_treeWidget = nullptr;
    // The delegate outlives the view as a child of the browser, so it must let go of the private
    // part before that is deleted.
    d_ptr->m_delegate->setEditorPrivate(nullptr);
    delete d_ptr;
    d_ptr = nullptr;
}

int QtTreePropertyBrowser::indentation() const { return d_ptr->m_treeWidget->indentation(); }
void QtTreePropertyBrowser::setIndentation(int i) { d_ptr->m_treeWidget->setIndentation(i); }

bool QtTreePropertyBrowser::rootIsDecorated() const { return d_ptr->m_treeWidget->rootIsDecorated(); }

void QtTreePropertyBrowser::setRootIsDecorated(bool show) {
    d_ptr->m_treeWidget->setRootIsDecorated(show);
    // The mark in updateItem depends on the decoration, so the rows without value are refreshed.
    for (auto it = d_ptr->m_itemToIndex.cbegin(); it != d_ptr->m_itemToIndex.cend(); ++it)
        if (!it.value()->property()->hasValue()) d_ptr->updateItem(it.key());
}

bool QtTreePropertyBrowser::alternatingRowColors() const { return d_ptr->m_treeWidget->alternatingRowColors(); }
void QtTreePropertyBrowser::setAlternatingRowColors(bool enable) { d_ptr->m_treeWidget->setAlternatingRowColors(enable); }

// The stored flag answers, because the header widget's own isVisible is false as long as the
// browser is not shown.
bool QtTreePropertyBrowser::isHeaderVisible() const { return d_ptr->m_headerVisible; }

void QtTreePropertyBrowser::setHeaderVisible(bool visible) {
    if (d_ptr->m_headerVisible == visible) return;
    d_ptr->m_headerVisible = visible;
    d_ptr->m_treeWidget->header()->setVisible(visible);
}

QtTreePropertyBrowser::ResizeMode QtTreePropertyBrowser::resizeMode() const { return d_ptr->m_resizeMode; }

void QtTreePropertyBrowser::setResizeMode(ResizeMode mode) {
    if (d_ptr->m_resizeMode == mode) return;
    d_ptr->m_resizeMode = mode;
    QHeaderView::ResizeMode m = QHeaderView::Stretch;
    switch (mode) {
    case Interactive: m = QHeaderView::Interactive; break;
    case Fixed: m = QHeaderView::Fixed; break;
    case ResizeToContents: m = QHeaderView::ResizeToContents; break;
    case Stretch:
    default: m = QHeaderView::Stretch; break;
    }
    d_ptr->m_treeWidget->header()->setSectionResizeMode(m);
}

int QtTreePropertyBrowser::splitterPosition() const { return d_ptr->m_treeWidget->header()->sectionSize(0); }
void QtTreePropertyBrowser::setSplitterPosition(int position) { d_ptr->m_treeWidget->header()->resizeSection(0, position); }

void QtTreePropertyBrowser::setExpanded(QtBrowserItem* item, bool expanded) {
    if (QTreeWidgetItem* treeItem = d_ptr->m_indexToItem.value(item)) treeItem->setExpanded(expanded);
}

bool QtTreePropertyBrowser::isExpanded(QtBrowserItem* item) const {
    QTreeWidgetItem* treeItem = d_ptr->m_indexToItem.value(item);
    return treeItem ? treeItem->isExpanded() : false;
}

// Looks at the row's own hidden flag only: a row below a collapsed or hidden parent can still
// count as visible.
bool QtTreePropertyBrowser::isItemVisible(QtBrowserItem* item) const {
    QTreeWidgetItem* treeItem = d_ptr->m_indexToItem.value(item);
    return treeItem ? !treeItem->isHidden() : false;
}

// The filters write the same hidden flag, so the next filter overrides what is set here.
void QtTreePropertyBrowser::setItemVisible(QtBrowserItem* item, bool visible) {
    if (QTreeWidgetItem* treeItem = d_ptr->m_indexToItem.value(item)) treeItem->setHidden(!visible);
}

// An invalid colour removes the item's entry, after which the item takes its colour from its
// ancestors again. Items without a row are ignored, so the map gets no entry that propertyRemoved
// would not clear.
void QtTreePropertyBrowser::setBackgroundColor(QtBrowserItem* item, const QColor& color) {
    if (!d_ptr->m_indexToItem.contains(item)) return;
    if (color.isValid())
        d_ptr->m_indexToBackgroundColor[item] = color;
    else
        d_ptr->m_indexToBackgroundColor.remove(item);
    d_ptr->m_treeWidget->viewport()->update();
}

QColor QtTreePropertyBrowser::backgroundColor(QtBrowserItem* item) const {
    return d_ptr->m_indexToBackgroundColor.value(item);
}

QColor QtTreePropertyBrowser::calculatedBackgroundColor(QtBrowserItem* item) const {
    return d_ptr->calculatedBackgroundColor(item);
}

void QtTreePropertyBrowser::setPropertiesWithoutValueMarked(bool mark) {
    if (d_ptr->m_markPropertiesWithoutValue == mark) return;
    d_ptr->m_markPropertiesWithoutValue = mark;
    for (auto it = d_ptr->m_itemToIndex.cbegin(); it != d_ptr->m_itemToIndex.cend(); ++it)
        if (!it.value()->property()->hasValue()) d_ptr->updateItem(it.key());
    d_ptr->m_treeWidget->viewport()->update();
}

bool QtTreePropertyBrowser::propertiesWithoutValueMarked() const { return d_ptr->m_markPropertiesWithoutValue; }

void QtTreePropertyBrowser::editItem(QtBrowserItem* item) {
    if (QTreeWidgetItem* treeItem = d_ptr->m_indexToItem.value(item, nullptr)) {
        d_ptr->m_treeWidget->setCurrentItem(treeItem, 1);
        d_ptr->m_treeWidget->editItem(treeItem, 1);
    }
}

// Matches are sought in the names at every level, hidden rows included, so a new filter does not
// build on the previous one.
void QtTreePropertyBrowser::setFilter(const QString& text) {
    if (text.isEmpty()) {
        d_ptr->applyFilter(QSet<QTreeWidgetItem*>(), true);
        return;
    }
    const QList<QTreeWidgetItem*> found =
        d_ptr->m_treeWidget->findItems(text, Qt::MatchContains | Qt::MatchWrap | Qt::MatchRecursive, 0);
    d_ptr->applyFilter(QSet<QTreeWidgetItem*>(found.cbegin(), found.cend()), false);
}

void QtTreePropertyBrowser::setFilterEx(const QString& text, Qt::MatchFlags flags, ColumnFlags columns) {
    if (text.isEmpty()) {
        d_ptr->applyFilter(QSet<QTreeWidgetItem*>(), true);
        return;
    }
    const Qt::CaseSensitivity cs = (flags & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool startsWith = (flags & Qt::MatchStartsWith) != 0;
    // For the text "ti", "Time" passes in both modes without case sensitivity, while "Position"
    // passes only as a contained match.
    const auto textMatches = [&](const QString& shown) {
        return startsWith ? shown.startsWith(text, cs) : shown.contains(text, cs);
    };
    const bool byName = columns.testFlag(NameColumn);
    const bool byValue = columns.testFlag(ValueColumn);

    QSet<QTreeWidgetItem*> matches;
    for (QTreeWidgetItemIterator it(d_ptr->m_treeWidget); *it; ++it) {
        QTreeWidgetItem* item = *it;
        if ((byName && textMatches(item->text(0))) || (byValue && textMatches(item->text(1)))) matches.insert(item);
    }
    d_ptr->applyFilter(matches, false);
}

void QtTreePropertyBrowser::itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) {
    d_ptr->propertyInserted(item, afterItem);
}

void QtTreePropertyBrowser::itemRemoved(QtBrowserItem* item) { d_ptr->propertyRemoved(item); }

void QtTreePropertyBrowser::itemChanged(QtBrowserItem* item) { d_ptr->propertyChanged(item); }

void QtTreePropertyBrowser::slotCollapsed(const QModelIndex& index) {
    QtBrowserItem* idx = d_ptr->indexToBrowserItem(index);
    if (idx) emit collapsed(idx);
}

// Rows expanded by the program, as propertyInserted and the filter do, are reported as well as
// those the user opens.
void QtTreePropertyBrowser::slotExpanded(const QModelIndex& index) {
    QtBrowserItem* idx = d_ptr->indexToBrowserItem(index);
    if (idx) emit expanded(idx);
}

// Handles a change that did not start in the tree. The tree's signals are blocked while its
// current row follows, so slotCurrentTreeItemChanged is not called back; an item without a row
// clears the current row.
void QtTreePropertyBrowser::slotCurrentBrowserItemChanged(QtBrowserItem* item) {
    if (d_ptr->m_browserChangedBlocked || item == d_ptr->currentItem()) return;
    QTreeWidgetItem* treeItem = d_ptr->m_indexToItem.value(item, nullptr);
    const bool blocked = d_ptr->m_treeWidget->blockSignals(true);
    d_ptr->m_treeWidget->setCurrentItem(treeItem);
    d_ptr->m_treeWidget->blockSignals(blocked);
}

void QtTreePropertyBrowser::slotCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    QtBrowserItem* browserItem = current ? d_ptr->m_itemToIndex.value(current) : nullptr;
    // While the flag is set, slotCurrentBrowserItemChanged returns at once, so the tree is not
    // told to select the row it has just selected.
    d_ptr->m_browserChangedBlocked = true;
    setCurrentItem(browserItem);
    d_ptr->m_browserChangedBlocked = false;
}

void QtTreePropertyBrowser::slotItemChanged(QTreeWidgetItem* item, int column) {
    // Text, icon and tool tip updates raise itemChanged too; only the check box column matters
    // here.
    if (column != 2) return;
    QtBrowserItem* browserItem = d_ptr->m_itemToIndex.value(item);
    if (!browserItem) return;
    QtProperty* property = browserItem->property();
    const bool persistent = item->checkState(2) == Qt::Checked;
    // The program's own changes reach the box from the property, so the two
    // agree then; a box that differs was clicked.
    if (!property->canPersist() || property->isPersistent() == persistent) return;
    property->setPersistent(persistent);
    emit persistentToggled(property, persistent);
}
