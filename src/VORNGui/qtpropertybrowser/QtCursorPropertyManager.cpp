/*
 * Keeps one QCursor per property and asks the cursor table for the name and icon to show. An entry
 * lives from initializeProperty to uninitializeProperty, and the other methods look it up without
 * adding one. setValue stores the new cursor first and then emits propertyChanged before
 * valueChanged.
 */
#include "QtCursorPropertyManager.h"

#include <QMap>

#include "QtCursorDatabase.h"

class QtCursorPropertyManagerPrivate {
public:
    QMap<const QtProperty*, QCursor> m_values;
};

QtCursorPropertyManager::QtCursorPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtCursorPropertyManagerPrivate) {}

// Has to run here, while uninitializeProperty still resolves to this class and m_values still
// exists; in the base destructor neither holds.
QtCursorPropertyManager::~QtCursorPropertyManager() { clear(); }

QCursor QtCursorPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, QCursor()); }

QString QtCursorPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QCursor& v = it.value();
    return qtCursorDatabase()->cursorToShapeName(v);
}

QIcon QtCursorPropertyManager::valueIcon(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QIcon();
    const QCursor& v = it.value();
    return qtCursorDatabase()->cursorToShapeIcon(v);
}

void QtCursorPropertyManager::setValue(QtProperty* property, const QCursor& val) {
    const auto it = d_ptr->m_values.find(property);
    // Equal shapes mean equal cursors except for Qt::BitmapCursor, where two cursors can carry
    // different images, so setting a bitmap cursor signals a change even if it is the same one.
    if (it == d_ptr->m_values.end() || (it.value().shape() == val.shape() && val.shape() != Qt::BitmapCursor)) return;
    it.value() = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtCursorPropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QCursor(); }

void QtCursorPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
