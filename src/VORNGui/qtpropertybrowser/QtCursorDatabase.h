// The table of cursor shapes the cursor properties offer: display names in
// value order, icons, and the mapping between a value (the position in the
// table) and a Qt cursor shape.
#ifndef VORNGUI_QTCURSORDATABASE_H
#define VORNGUI_QTCURSORDATABASE_H

#include <QCursor>
#include <QIcon>
#include <QMap>
#include <QStringList>

class QtCursorDatabase {
public:
    QtCursorDatabase();

    QStringList cursorShapeNames() const { return m_cursorNames; }
    QMap<int, QIcon> cursorShapeIcons() const { return m_cursorIcons; }
    QString cursorToShapeName(const QCursor& cursor) const;
    QIcon cursorToShapeIcon(const QCursor& cursor) const;
    // -1 for a shape that is not in the table.
    int cursorToValue(const QCursor& cursor) const;
    QCursor valueToCursor(int value) const;

private:
    void appendCursor(Qt::CursorShape shape, const QString& name, const QIcon& icon);

    QStringList m_cursorNames;
    QMap<int, QIcon> m_cursorIcons;
    QMap<int, Qt::CursorShape> m_valueToCursorShape;
    QMap<Qt::CursorShape, int> m_cursorShapeToValue;
};

// The table serving the cursor manager, and the one serving the cursor
// editor factory; built on first use.
QtCursorDatabase* qtCursorDatabase();
QtCursorDatabase* qtCursorEditorDatabase();

#endif
