/*
 * Keeps one time per property in a map whose entries appear in initializeProperty and go in
 * uninitializeProperty; setValue changes an existing entry and reports it.
 */
#include "QtTimePropertyManager.h"

#include <QMap>
#include <QLocale>

class QtTimePropertyManagerPrivate {
public:
    QMap<const QtProperty*, QTime> m_values;
    const QString m_format = QLocale().timeFormat(QLocale::ShortFormat);
};

QtTimePropertyManager::QtTimePropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtTimePropertyManagerPrivate) {}

// clear() has to run here, while the map and this class's overrides still exist.
QtTimePropertyManager::~QtTimePropertyManager() { clear(); }

QTime QtTimePropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, QTime()); }

QString QtTimePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QTime& v = it.value();
    return v.toString(d_ptr->m_format);
}

void QtTimePropertyManager::setValue(QtProperty* property, const QTime& val) {
    const auto it = d_ptr->m_values.find(property);
    // An unchanged time raises no signals, which also ends the round trip between manager and
    // editors.
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    // Stored before the signals, so receivers that ask value() get the new time.
    it.value() = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtTimePropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QTime::currentTime(); }

void QtTimePropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
