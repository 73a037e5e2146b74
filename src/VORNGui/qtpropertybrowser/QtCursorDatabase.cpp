/*
 * Maps cursor shapes to consecutive integers and to the names and icons shown for them. The
 * constructor fills the tables through appendCursor, and the order of its calls fixes the numbers.
 * Lookups go from cursor to value first and from there to name or icon, so all tables must share
 * the same numbering.
 */
#include "QtCursorDatabase.h"

#include <QCoreApplication>
#include <QGlobalStatic>

// Each database is built on first use and is a separate object; both number the built-in shapes
// alike because they run the same constructor.
Q_GLOBAL_STATIC(QtCursorDatabase, cursorManagerDatabase)
Q_GLOBAL_STATIC(QtCursorDatabase, cursorEditorDatabase)

QtCursorDatabase* qtCursorDatabase() { return cursorManagerDatabase(); }
QtCursorDatabase* qtCursorEditorDatabase() { return cursorEditorDatabase(); }

namespace {
QIcon qtCursorIcon(const char* file) {
    return QIcon(QStringLiteral(":/qt-project.org/qtpropertybrowser/images/") + QLatin1String(file));
}
// Translated when the database is built, so a language installed later does not change the stored
// names.
QString qtCursorName(const char* name) { return QCoreApplication::translate("QtCursorDatabase", name); }
}  // namespace

// A shape's value is its position in this list: Arrow is 0, Up Arrow 1 and Blank 10. Inserting a
// line in the middle renumbers everything after it, so integers kept elsewhere would then mean
// other shapes.
QtCursorDatabase::QtCursorDatabase() {
    appendCursor(Qt::ArrowCursor, qtCursorName("Arrow"), qtCursorIcon("cursor-arrow.png"));
    appendCursor(Qt::UpArrowCursor, qtCursorName("Up Arrow"), qtCursorIcon("cursor-uparrow.png"));
    appendCursor(Qt::CrossCursor, qtCursorName("Cross"), qtCursorIcon("cursor-cross.png"));
    appendCursor(Qt::WaitCursor, qtCursorName("Wait"), qtCursorIcon("cursor-wait.png"));
    appendCursor(Qt::IBeamCursor, qtCursorName("IBeam"), qtCursorIcon("cursor-ibeam.png"));
    appendCursor(Qt::SizeVerCursor, qtCursorName("Size Vertical"), qtCursorIcon("cursor-sizev.png"));
    appendCursor(Qt::SizeHorCursor, qtCursorName("Size Horizontal"), qtCursorIcon("cursor-sizeh.png"));
    appendCursor(Qt::SizeFDiagCursor, qtCursorName("Size Backslash"), qtCursorIcon("cursor-sizef.png"));
    appendCursor(Qt::SizeBDiagCursor, qtCursorName("Size Slash"), qtCursorIcon("cursor-sizeb.png"));
    appendCursor(Qt::SizeAllCursor, qtCursorName("Size All"), qtCursorIcon("cursor-sizeall.png"));
    // An invisible cursor has no picture, so the icon stays empty, but the entry still takes a
    // number.
    appendCursor(Qt::BlankCursor, qtCursorName("Blank"), QIcon());
    appendCursor(Qt::SplitVCursor, qtCursorName("Split Vertical"), qtCursorIcon("cursor-vsplit.png"));
    appendCursor(Qt::SplitHCursor, qtCursorName("Split Horizontal"), qtCursorIcon("cursor-hsplit.png"));
    appendCursor(Qt::PointingHandCursor, qtCursorName("Pointing Hand"), qtCursorIcon("cursor-hand.png"));
    appendCursor(Qt::ForbiddenCursor, qtCursorName("Forbidden"), qtCursorIcon("cursor-forbidden.png"));
    appendCursor(Qt::OpenHandCursor, qtCursorName("Open Hand"), qtCursorIcon("cursor-openhand.png"));
    appendCursor(Qt::ClosedHandCursor, qtCursorName("Closed Hand"), qtCursorIcon("cursor-closedhand.png"));
    appendCursor(Qt::WhatsThisCursor, qtCursorName("What's This"), qtCursorIcon("cursor-whatsthis.png"));
    appendCursor(Qt::BusyCursor, qtCursorName("Busy"), qtCursorIcon("cursor-busy.png"));
}

void QtCursorDatabase::appendCursor(Qt::CursorShape shape, const QString& name, const QIcon& icon) {
    // A repeated shape is dropped before a number is taken, so the first name and icon stay and
    // the numbering has no gaps.
    if (m_cursorShapeToValue.contains(shape)) return;
    // The count before the append equals the index the name is about to get, which lets
    // cursorToShapeName use the value as a list index.
    const int value = m_cursorNames.count();
    m_cursorNames.append(name);
    m_cursorIcons.insert(value, icon);
    m_valueToCursorShape.insert(value, shape);
    m_cursorShapeToValue.insert(shape, value);
}

int QtCursorDatabase::cursorToValue(const QCursor& cursor) const {
    // Shapes that were not appended, such as a bitmap cursor, give -1.
    return m_cursorShapeToValue.value(cursor.shape(), -1);
}

QCursor QtCursorDatabase::valueToCursor(int value) const {
    const auto it = m_valueToCursorShape.constFind(value);
    // An unknown value, -1 included, gives the default arrow cursor, so the result alone does not
    // tell it apart from value 0.
    return it == m_valueToCursorShape.cend() ? QCursor() : QCursor(it.value());
}

QString QtCursorDatabase::cursorToShapeName(const QCursor& cursor) const {
    const int value = cursorToValue(cursor);
    // The test for -1 is required, as at() does not accept an index outside the list.
    return value < 0 ? QString() : m_cursorNames.at(value);
}

QIcon QtCursorDatabase::cursorToShapeIcon(const QCursor& cursor) const {
    // Needs no such test: -1 is not a key, so the lookup returns an empty icon.
    return m_cursorIcons.value(cursorToValue(cursor));
}
