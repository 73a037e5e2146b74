/*
 * Keeps one QDateTime per property, starting at the moment the property is initialized, and
 * formats it for display. setValue stores a different value and then emits propertyChanged and
 * valueChanged in that order.
 */
#include "QtDateTimePropertyManager.h"

#include <QMap>
#include <QLocale>

class QtDateTimePropertyManagerPrivate {
public:
    QMap<const QtProperty*, QDateTime> m_values;
    const QString m_format =
        QLocale().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + QLocale().timeFormat(QLocale::ShortFormat);
};

QtDateTimePropertyManager::QtDateTimePropertyManager(QObject* parent) : QtAbstractPropertyManager(parent), d_ptr(new QtDateTimePropertyManagerPrivate) {}

// Removes the properties while uninitializeProperty of this class can still be reached.
QtDateTimePropertyManager::~QtDateTimePropertyManager() { clear(); }

QDateTime QtDateTimePropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, QDateTime()); }

QString QtDateTimePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QString();
    const QDateTime& v = it.value();
    return v.toString(d_ptr->m_format);
}

void QtDateTimePropertyManager::setValue(QtProperty* property, const QDateTime& val) {
    const auto it = d_ptr->m_values.find(property);
    // QDateTime compares moments, not their notation: 12:00 UTC and 14:00 at UTC+2 are equal, so
    // setting one over the other keeps the stored form and emits nothing.
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    it.value() = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtDateTimePropertyManager::initializeProperty(QtProperty* property) { d_ptr->m_values[property] = QDateTime::currentDateTime(); }

void QtDateTimePropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
