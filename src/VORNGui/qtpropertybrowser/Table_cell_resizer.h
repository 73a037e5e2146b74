// Lets the user widen a column of a tree view by dragging the right edge of
// any cell of an Interactive column, not only the header's section border.
#ifndef VORNGUI_TABLE_CELL_RESIZER_H
#define VORNGUI_TABLE_CELL_RESIZER_H

#include <QModelIndex>
#include <QObject>

class QTreeView;

class Table_cell_resizer : public QObject {
    Q_OBJECT

public:
    explicit Table_cell_resizer(QTreeView* view);

    // The cell whose right (or bottom) edge lies within the margin of the
    // point, when its section can be resized interactively; else invalid.
    QModelIndex index_resizable(QPoint point, Qt::Orientation orientation) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QTreeView* m_view;
    QObject* m_viewport;
    int m_margin = 5;
    bool m_dragging = false;
    int m_orientation = 0;
    int m_section = 0;
    int m_lastPosition = 0;
};

#endif
