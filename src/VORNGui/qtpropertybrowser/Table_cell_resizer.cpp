/*
 * Lets the user resize tree view columns by dragging cell borders in the body of the view. An
 * event filter on the viewport follows the mouse: a left press near a cell's right border records
 * the column and starts a drag, moves then change that column's width, and the left release ends
 * it. Hover cursor and press share one hit test, so both react to the same border zone.
 */
#include "Table_cell_resizer.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeView>

Table_cell_resizer::Table_cell_resizer(QTreeView* view) : QObject(view), m_view(view), m_viewport(view->viewport()) {
    m_view->viewport()->installEventFilter(this);
    // Without tracking, moves arrive only while a button is held, and the hover cursor would not
    // change.
    m_view->viewport()->setMouseTracking(true);
}

QModelIndex Table_cell_resizer::index_resizable(QPoint point, Qt::Orientation orientation) const {
    // Shifted up and left so that a point just past a border still finds the cell before it: with
    // a right edge at 99 and a margin of 4, x = 102 probes 97.
    const QPoint probe = point - QPoint(m_margin + 1, m_margin + 1);
    const QModelIndex index = m_view->indexAt(probe);
    if (!index.isValid()) return QModelIndex();
    const QRect rect = m_view->visualRect(index);
    if (orientation == Qt::Horizontal) {
        if (qAbs(rect.right() - point.x()) >= m_margin) return QModelIndex();
        if (m_view->header()->sectionResizeMode(index.column()) != QHeaderView::Interactive) return QModelIndex();
    } else {
        if (qAbs(rect.bottom() - point.y()) >= m_margin) return QModelIndex();
        // A tree view has no vertical header; rows are never resized here.
        return QModelIndex();
    }
    return index;
}

bool Table_cell_resizer::eventFilter(QObject* object, QEvent* event) {
    // Compared with the viewport kept at construction: the filter also sees
    // the events of a view in the middle of its destruction.
    if (object != m_viewport) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QMouseEvent* me = static_cast<QMouseEvent*>(event);
        const int x = me->pos().x();
        if (m_dragging) {
            // The delta is per move, not from the press: going from 200 to 195 takes 5 off the
            // current width, down to two margins at least.
            const int delta = x - m_lastPosition;
            m_lastPosition = x;
            const int width = qMax(m_view->columnWidth(m_section) + delta, 2 * m_margin);
            m_view->setColumnWidth(m_section, width);
            return true;
        }
        if (index_resizable(me->pos(), Qt::Horizontal).isValid())
            m_view->viewport()->setCursor(Qt::SplitHCursor);
        else
            m_view->viewport()->setCursor(Qt::ArrowCursor);
        return false;
    }
    case QEvent::MouseButtonPress: {
        const QMouseEvent* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || m_dragging) return false;
        const QModelIndex index = index_resizable(me->pos(), Qt::Horizontal);
        if (!index.isValid()) return false;
        m_dragging = true;
        m_orientation = Qt::Horizontal;
        m_lastPosition = me->pos().x();
        m_section = index.column();
        // Consumed, so the view does not also treat the press as a click on the item.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const QMouseEvent* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !m_dragging) return false;
        m_dragging = false;
        return true;
    }
    default: return false;
    }
}
