// Moving the rows of a grid layout: inserting a row at r moves every item at
// row r or below one row down; removing row r moves every item below it one
// row up (the caller takes out what sits at r).
#ifndef VORNGUI_QTGRIDLAYOUTROWS_H
#define VORNGUI_QTGRIDLAYOUTROWS_H

#include <QGridLayout>
#include <QMap>
#include <QRect>

inline void qtGridMoveRows(QGridLayout* layout, int fromRow, int delta) {
    QMap<QLayoutItem*, QRect> itemToPos;
    int idx = 0;
    while (idx < layout->count()) {
        int r, c, rs, cs;
        layout->getItemPosition(idx, &r, &c, &rs, &cs);
        if (r >= fromRow)
            itemToPos[layout->takeAt(idx)] = QRect(r + delta, c, rs, cs);
        else
            idx++;
    }
    for (auto it = itemToPos.cbegin(); it != itemToPos.cend(); ++it) {
        const QRect r = it.value();
        layout->addItem(it.key(), r.x(), r.y(), r.width(), r.height());
    }
}

inline void qtGridInsertRow(QGridLayout* layout, int row) { qtGridMoveRows(layout, row, 1); }
inline void qtGridRemoveRow(QGridLayout* layout, int row) { qtGridMoveRows(layout, row + 1, -1); }

#endif
