/*
 * The tree widget behind the property browser: it paints row backgrounds and grid lines and opens
 * value editors from the keyboard and mouse. Properties, colors and the item being edited are
 * looked up through m_editorPrivate. Both input handlers open an editor in column 1 only for an
 * item that is editable and enabled, and only when that item, or for keys any item, is not already
 * being edited.
 */
#include "QtPropertyEditorView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "QtTreePropertyBrowserPrivate.h"

QtPropertyEditorView::QtPropertyEditorView(QWidget* parent) : QTreeWidget(parent) {
    connect(header(), &QHeaderView::sectionDoubleClicked, this, &QTreeView::resizeColumnToContents);
}

void QtPropertyEditorView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // Can turn false only when m_editorPrivate is set, which is why the test below may use the
    // pointer unchecked.
    bool hasValue = true;
    if (m_editorPrivate) {
        QtProperty* property = m_editorPrivate->indexToProperty(index);
        if (property) hasValue = property->hasValue();
    }
    if (!hasValue && m_editorPrivate->markPropertiesWithoutValue()) {
        const QColor c = option.palette.color(QPalette::Dark);
        painter->fillRect(option.rect, c);
        // Alternate rows are painted with this brush, so it must match the fill or it would cover
        // it.
        opt.palette.setColor(QPalette::AlternateBase, c);
    } else if (m_editorPrivate) {
        const QColor c = m_editorPrivate->calculatedBackgroundColor(m_editorPrivate->indexToBrowserItem(index));
        if (c.isValid()) {
            painter->fillRect(option.rect, c);
            // Alternate rows come out 12 percent brighter than the property's own color.
            opt.palette.setColor(QPalette::AlternateBase, c.lighter(112));
        }
    }
    QTreeWidget::drawRow(painter, opt, index);
    const QColor color = static_cast<QRgb>(QApplication::style()->styleHint(QStyle::SH_Table_GridLineColor, &opt));
    painter->save();
    painter->setPen(QPen(color));
    // Drawn after the base class, which would otherwise paint over the line.
    painter->drawLine(opt.rect.x(), opt.rect.bottom(), opt.rect.right(), opt.rect.bottom());
    painter->restore();
}

void QtPropertyEditorView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With an editor already open, the key goes on to the base class.
        if (!m_editorPrivate->editedItem()) {
            if (const QTreeWidgetItem* item = currentItem()) {
                if (item->columnCount() >= 2 &&
                    ((item->flags() & (Qt::ItemIsEditable | Qt::ItemIsEnabled)) ==
                     (Qt::ItemIsEditable | Qt::ItemIsEnabled))) {
                    event->accept();
                    QModelIndex index = currentIndex();
                    // Column 0 holds the name, so editing moves to the value cell in the same row.
                    if (index.column() == 0) {
                        index = index.sibling(index.row(), 1);
                        setCurrentIndex(index);
                    }
                    edit(index);
                    // Returns before the base class, which would otherwise handle the same key
                    // again.
                    return;
                }
            }
        }
        break;
    default: break;
    }
    QTreeWidget::keyPressEvent(event);
}

void QtPropertyEditorView::mousePressEvent(QMouseEvent* event) {
    // The base class updates the current item and selection before an editor opens.
    QTreeWidget::mousePressEvent(event);
    QTreeWidgetItem* item = itemAt(event->pos());
    if (!item) return;
    // A click on the row already being edited must not open a second editor.
    if (item != m_editorPrivate->editedItem() && event->button() == Qt::LeftButton &&
        header()->logicalIndexAt(event->pos().x()) == 1 &&
        ((item->flags() & (Qt::ItemIsEditable | Qt::ItemIsEnabled)) == (Qt::ItemIsEditable | Qt::ItemIsEnabled))) {
        editItem(item, 1);
    } else if (!m_editorPrivate->hasValue(item) && m_editorPrivate->markPropertiesWithoutValue() &&
               !rootIsDecorated()) {
        // Without root decoration there is no arrow to click, so the leftmost 20 pixels of a
        // marked row without a value toggle it. The header offset turns x into a content position:
        // x 5 scrolled by 30 is 35 and does nothing.
        if (event->pos().x() + header()->offset() < 20) item->setExpanded(!item->isExpanded());
    }
}

void QtPropertyEditorView::mouseMoveEvent(QMouseEvent* event) { QTreeWidget::mouseMoveEvent(event); }

void QtPropertyEditorView::leaveEvent(QEvent* event) { QTreeWidget::leaveEvent(event); }
