/*
 * Keeps one record per property, a value and a caption flag, in a map keyed by the property. The
 * base class creates a record through initializeProperty and drops it through
 * uninitializeProperty; in between, the setters change it and signal, and valueText and valueIcon
 * turn it into what a browser shows.
 */
#include "QtBoolPropertyManager.h"

#include <QApplication>
#include <QMap>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
// The application style's check-box indicator, ticked or empty.
QIcon qtBoolManagerCheckIcon(bool checked) {
    QStyleOptionButton opt;
    opt.state |= checked ? QStyle::State_On : QStyle::State_Off;
    opt.state |= QStyle::State_Enabled;
    const QStyle* style = QApplication::style();
    const int indicatorWidth = style->pixelMetric(QStyle::PM_IndicatorWidth, &opt);
    const int indicatorHeight = style->pixelMetric(QStyle::PM_IndicatorHeight, &opt);
    const int listViewIconSize = indicatorWidth;
    const int pixmapWidth = indicatorWidth;
    // At least as high as wide: a 16 by 13 indicator gets a 16 by 16 pixmap and yoff (16 - 13) / 2
    // = 1, while a 13 by 16 one gets 13 by 16 and no offset.
    const int pixmapHeight = qMax(indicatorHeight, listViewIconSize);
    opt.rect = QRect(0, 0, indicatorWidth, indicatorHeight);
    QPixmap pixmap(pixmapWidth, pixmapHeight);
    // A new pixmap has undefined content, so it is cleared before the indicator is drawn over it.
    pixmap.fill(Qt::transparent);
    {
        const int xoff = (pixmapWidth > indicatorWidth) ? (pixmapWidth - indicatorWidth) / 2 : 0;
        const int yoff = (pixmapHeight > indicatorHeight) ? (pixmapHeight - indicatorHeight) / 2 : 0;
        QPainter painter(&pixmap);
        painter.translate(xoff, yoff);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter);
    }
    return QIcon(pixmap);
}
}  // namespace

class QtBoolPropertyManagerPrivate {
public:
    struct Data {
        bool val = false;
        bool textVisible = true;
    };
    QMap<const QtProperty*, Data> m_values;
    // Both icons are drawn once per manager, at construction, so the application object must exist
    // by then.
    const QIcon m_checkedIcon = qtBoolManagerCheckIcon(true);
    const QIcon m_uncheckedIcon = qtBoolManagerCheckIcon(false);
};

QtBoolPropertyManager::QtBoolPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtBoolPropertyManagerPrivate) {}

// The base destructor clears too, but by then this class's uninitializeProperty override and its
// records are gone, so the properties are deleted here first.
QtBoolPropertyManager::~QtBoolPropertyManager() { clear(); }

bool QtBoolPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property).val; }

bool QtBoolPropertyManager::textVisible(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    // An unknown property gives false, although a fresh record starts with true.
    return it == d_ptr->m_values.cend() ? false : it.value().textVisible;
}

QString QtBoolPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend() || !it.value().textVisible) return QString();
    // Translated once, at the first call that gets this far, then shared by every manager.
    static const QString trueText = tr("True");
    static const QString falseText = tr("False");
    return it.value().val ? trueText : falseText;
}

QIcon QtBoolPropertyManager::valueIcon(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    if (it == d_ptr->m_values.cend()) return QIcon();
    return it.value().val ? d_ptr->m_checkedIcon : d_ptr->m_uncheckedIcon;
}

void QtBoolPropertyManager::setValue(QtProperty* property, bool val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().val == val) return;
    // Stored before the signals, so a slot that reads the value back sees the new one; the
    // equality test above ends any loop of slots setting the same value again.
    it.value().val = val;
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtBoolPropertyManager::setTextVisible(QtProperty* property, bool textVisible) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value().textVisible == textVisible) return;
    it.value().textVisible = textVisible;
    emit propertyChanged(property);
    emit textVisibleChanged(property, textVisible);
}

void QtBoolPropertyManager::initializeProperty(QtProperty* property) {
    // Until this record exists, the setters ignore the property.
    d_ptr->m_values[property] = QtBoolPropertyManagerPrivate::Data();
}

void QtBoolPropertyManager::uninitializeProperty(QtProperty* property) { d_ptr->m_values.remove(property); }
