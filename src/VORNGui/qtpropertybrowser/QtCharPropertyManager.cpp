/*
 * Maps each property to one character, with the null character as the starting value. setValue()
 * stores a new character before it emits propertyChanged and then valueChanged.
 */
#include "QtCharPropertyManager.h"

#include <QMap>

class QtCharPropertyManagerPrivate {
public:
    QMap<const QtProperty*, QChar> m_values;
};

QtCharPropertyManager::QtCharPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtCharPropertyManagerPrivate) {}

// Done here while the map and this class's overrides still exist.
QtCharPropertyManager::~QtCharPropertyManager() { clear(); }

QChar QtCharPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, QChar()); }

QString QtCharPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QChar& v = it.value();
    // QString(QChar()) would hold one U+0000 rather than be empty, so the null character is
    // handled apart.
    return v.isNull() ? QString() : QString(v);
}

void QtCharPropertyManager::setValue(QtProperty* property, const QChar& val) {
    const auto it = d_ptr->m_values.find(property);
    // An unknown property or an equal character emits nothing.
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    it.value() = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtCharPropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QChar(); }

void QtCharPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
