/*
 * Stores one colour per property and mirrors it in four integer sub-properties. An edited part is
 * merged into the stored colour and passed to setValue, the same path that outside callers use.
 * setValue stores first, then updates the parts, then emits its signals; that order keeps the
 * two-way link from looping or mixing old and new channels.
 */
#include "QtColorPropertyManager.h"

#include <QMap>

#include "QtIntPropertyManager.h"
#include "QtPropertyBrowserUtils.h"
#include "QtSubPropertyMap.h"

class QtColorPropertyManagerPrivate {
public:
    // The order must match the names[] and parts[] arrays below, which are indexed by these
    // values; Parts is the count.
    enum Part { Red, Green, Blue, Alpha, Parts };
    QMap<const QtProperty*, QColor> m_values;
    QtIntPropertyManager* m_intPropertyManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtColorPropertyManager::QtColorPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtColorPropertyManagerPrivate) {
    // A child of this manager, so Qt deletes it; the private class holds a plain pointer.
    d_ptr->m_intPropertyManager = new QtIntPropertyManager(this);
    connect(d_ptr->m_intPropertyManager, &QtIntPropertyManager::valueChanged, this,
            [this](QtProperty* sub, int value) {
                int part = 0;
                QtProperty* owner = d_ptr->m_subs.owner(sub, &part);
                // A sub-property not yet in m_subs has no owner, which is the case while
                // initializeProperty sets it up.
                if (!owner) return;
                // Only the edited channel changes: with (10, 20, 30, 255) stored, setting Green to
                // 128 gives (10, 128, 30, 255).
                QColor c = d_ptr->m_values[owner];
                switch (part) {
                case QtColorPropertyManagerPrivate::Red: c.setRed(value); break;
                case QtColorPropertyManagerPrivate::Green: c.setGreen(value); break;
                case QtColorPropertyManagerPrivate::Blue: c.setBlue(value); break;
                default: c.setAlpha(value); break;
                }
                setValue(owner, c);
            });
    connect(d_ptr->m_intPropertyManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

// Called here and not left to the base destructor, where uninitializeProperty would no longer
// dispatch to this class and d_ptr would be gone.
QtColorPropertyManager::~QtColorPropertyManager() { clear(); }

QtIntPropertyManager* QtColorPropertyManager::subIntPropertyManager() const { return d_ptr->m_intPropertyManager; }

QColor QtColorPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property); }

QString QtColorPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QString() : QtPropertyBrowserUtils::colorValueText(it.value());
}

QIcon QtColorPropertyManager::valueIcon(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QIcon() : QtPropertyBrowserUtils::brushValueIcon(QBrush(it.value()));
}

void QtColorPropertyManager::setValue(QtProperty* property, const QColor& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    // Stored before the parts are pushed, because each push re-enters through the lambda. Going
    // from (0, 0, 0, 255) to (10, 20, 30, 255), the Red push rebuilds the colour from the new
    // record, gets the same colour and returns at the test above.
    it.value() = val;
    const int parts[] = {val.red(), val.green(), val.blue(), val.alpha()};
    for (int part = 0; part < QtColorPropertyManagerPrivate::Parts; ++part)
        if (QtProperty* sub = d_ptr->m_subs.sub(property, part)) d_ptr->m_intPropertyManager->setValue(sub, parts[part]);
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtColorPropertyManager::initializeProperty(QtProperty* property) {
    // A default QColor is invalid, yet its channels read 0, 0, 0 and 255, so the parts start as
    // opaque black.
    const QColor c;
    d_ptr->m_values[property] = c;
    const char* names[] = {QT_TR_NOOP("Red"), QT_TR_NOOP("Green"), QT_TR_NOOP("Blue"), QT_TR_NOOP("Alpha")};
    const int parts[] = {c.red(), c.green(), c.blue(), c.alpha()};
    for (int part = 0; part < QtColorPropertyManagerPrivate::Parts; ++part) {
        QtProperty* sub = d_ptr->m_intPropertyManager->addProperty();
        sub->setPropertyName(tr(names[part]));
        d_ptr->m_intPropertyManager->setValue(sub, parts[part]);
        d_ptr->m_intPropertyManager->setRange(sub, 0, 255);
        // Registered only after its value and range are set, so signals from that setup find no
        // owner and do not touch the colour.
        d_ptr->m_subs.add(property, part, sub);
        property->addSubProperty(sub);
    }
}

void QtColorPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}
