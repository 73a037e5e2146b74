/*
 * Keeps one QFont per property and mirrors it in seven sub-properties, which belong to three child
 * managers (enum, int and bool). Control runs both ways: setValue stores a font and pushes its
 * attributes down into the parts, while an edit of a part comes back through the change lambda,
 * which builds a new font and calls setValue. The m_settingValue flag keeps the two directions
 * from feeding each other. The family names are one list shared by all properties, and the enum
 * parts hold indexes into it, so replacing the list means translating each index.
 */
#include "QtFontPropertyManager.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlobalStatic>
#include <QMap>
#include <QTimer>

#include "QtBoolPropertyManager.h"
#include "QtEnumPropertyManager.h"
#include "QtIntPropertyManager.h"
#include "QtPropertyBrowserUtils.h"
#include "QtSubPropertyMap.h"

// Built on first use rather than at program start, because QFontDatabase needs the application
// object to exist.
Q_GLOBAL_STATIC(QFontDatabase, qtFontManagerDatabase)

class QtFontPropertyManagerPrivate {
public:
    // The order matters: Bold to Kerning must stay contiguous and in step with the flags and names
    // arrays, which are indexed by part minus Bold.
    enum Part { Family, PointSize, Bold, Italic, Underline, Strikeout, Kerning, Parts };

    // Weights above this count as bold.
    static constexpr int kBoldThreshold = 57;

    // A family that is not in the list gives -1 from indexOf, which becomes 0, so the part then
    // points at the first name although the font keeps its own family.
    int familyIndex(const QFont& f) const { return qMax(0, m_familyNames.indexOf(f.family())); }

    QMap<const QtProperty*, QFont> m_values;
    QStringList m_familyNames;
    QtIntPropertyManager* m_intPropertyManager = nullptr;
    QtEnumPropertyManager* m_enumPropertyManager = nullptr;
    QtBoolPropertyManager* m_boolPropertyManager = nullptr;
    QtSubPropertyMap m_subs;
    // True while setValue writes into the parts; the change lambda then ignores their signals.
    bool m_settingValue = false;
    QTimer* m_fontDatabaseChangeTimer = nullptr;
};

QtFontPropertyManager::QtFontPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtFontPropertyManagerPrivate) {
    // With an application object that is not a QApplication the cast gives null, and the family
    // list is not refreshed on font changes.
    if (QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::fontDatabaseChanged, this, &QtFontPropertyManager::slotFontDatabaseChanged);

    // A sub-property change takes a copy of the owner's font, changes one
    // attribute and sets it; ignored while setValue pushes into the parts.
    const auto change = [this](QtProperty* sub, const std::function<void(QFont&, int part)>& apply) {
        if (d_ptr->m_settingValue) return;
        int part = 0;
        QtProperty* owner = d_ptr->m_subs.owner(sub, &part);
        if (!owner) return;
        QFont f = d_ptr->m_values[owner];
        apply(f, part);
        setValue(owner, f);
    };
    d_ptr->m_intPropertyManager = new QtIntPropertyManager(this);
    connect(d_ptr->m_intPropertyManager, &QtIntPropertyManager::valueChanged, this,
            [change](QtProperty* sub, int value) { change(sub, [value](QFont& f, int) { f.setPointSize(value); }); });
    d_ptr->m_enumPropertyManager = new QtEnumPropertyManager(this);
    connect(d_ptr->m_enumPropertyManager, &QtEnumPropertyManager::valueChanged, this,
            [this, change](QtProperty* sub, int value) {
                // The enum part only knows an index, so the name is looked up in the list as it
                // stands now; an index outside it gives an empty name.
                const QString family = d_ptr->m_familyNames.value(value);
                change(sub, [family](QFont& f, int) { f.setFamily(family); });
            });
    d_ptr->m_boolPropertyManager = new QtBoolPropertyManager(this);
    connect(d_ptr->m_boolPropertyManager, &QtBoolPropertyManager::valueChanged, this,
            [change](QtProperty* sub, bool value) {
                change(sub, [value](QFont& f, int part) {
                    switch (part) {
                    // Bold has only two states here: ticking or clearing it replaces an in-between
                    // weight by QFont::Bold or QFont::Normal.
                    case QtFontPropertyManagerPrivate::Bold: f.setWeight(value ? QFont::Bold : QFont::Normal); break;
                    case QtFontPropertyManagerPrivate::Italic: f.setItalic(value); break;
                    case QtFontPropertyManagerPrivate::Underline: f.setUnderline(value); break;
                    case QtFontPropertyManagerPrivate::Strikeout: f.setStrikeOut(value); break;
                    default: f.setKerning(value); break;
                    }
                });
            });
    // When a part is destroyed the map is told, so that no dangling pointer stays in it; setValue
    // therefore tests each part for null before use.
    for (QtAbstractPropertyManager* sub : {static_cast<QtAbstractPropertyManager*>(d_ptr->m_intPropertyManager),
                                           static_cast<QtAbstractPropertyManager*>(d_ptr->m_enumPropertyManager),
                                           static_cast<QtAbstractPropertyManager*>(d_ptr->m_boolPropertyManager)})
        connect(sub, &QtAbstractPropertyManager::propertyDestroyed, this,
                [this](QtProperty* property) { d_ptr->m_subs.subDestroyed(property); });
}

// Called here because d_ptr and this class's overrides no longer exist once the base destructor
// runs.
QtFontPropertyManager::~QtFontPropertyManager() { clear(); }

QtIntPropertyManager* QtFontPropertyManager::subIntPropertyManager() const { return d_ptr->m_intPropertyManager; }
QtEnumPropertyManager* QtFontPropertyManager::subEnumPropertyManager() const { return d_ptr->m_enumPropertyManager; }
QtBoolPropertyManager* QtFontPropertyManager::subBoolPropertyManager() const { return d_ptr->m_boolPropertyManager; }

QFont QtFontPropertyManager::value(const QtProperty* property) const { return d_ptr->m_values.value(property, QFont()); }

QString QtFontPropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QString() : QtPropertyBrowserUtils::fontValueText(it.value());
}

QIcon QtFontPropertyManager::valueIcon(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    return it == d_ptr->m_values.cend() ? QIcon() : QtPropertyBrowserUtils::fontValueIcon(it.value());
}

// Stores the font, brings the parts into line and then emits. A property this manager does not
// hold is ignored.
void QtFontPropertyManager::setValue(QtProperty* property, const QFont& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end()) return;
    // Font equality leaves out which attributes were set explicitly, so the resolve masks are
    // compared too; a font that differs only in its mask is still stored and announced.
    if (it.value() == val && it.value().resolve() == val.resolve()) return;
    it.value() = val;

    const bool settingValue = d_ptr->m_settingValue;
    // Without the flag a pushed value would come back as an edit: a DemiBold font ticks Bold, and
    // the bool handler would then raise its weight to QFont::Bold.
    d_ptr->m_settingValue = true;
    QtFontPropertyManagerPrivate* d = d_ptr.get();
    if (QtProperty* s = d->m_subs.sub(property, QtFontPropertyManagerPrivate::Family))
        d->m_enumPropertyManager->setValue(s, d->familyIndex(val));
    if (QtProperty* s = d->m_subs.sub(property, QtFontPropertyManagerPrivate::PointSize))
        d->m_intPropertyManager->setValue(s, val.pointSize());
    // Any style but normal counts as italic, so an oblique font ticks Italic too.
    const bool flags[] = {val.weight() > QtFontPropertyManagerPrivate::kBoldThreshold, val.style() != QFont::StyleNormal,
                          val.underline(), val.strikeOut(), val.kerning()};
    for (int part = QtFontPropertyManagerPrivate::Bold; part < QtFontPropertyManagerPrivate::Parts; ++part)
        if (QtProperty* s = d->m_subs.sub(property, part))
            d->m_boolPropertyManager->setValue(s, flags[part - QtFontPropertyManagerPrivate::Bold]);
    // Restores the earlier state rather than false, so a nested call does not end the outer one's
    // suppression. It happens before the signals, so listeners that edit a part are heard.
    d_ptr->m_settingValue = settingValue;

    emit propertyChanged(property);
    emit valueChanged(property, val);
}

// Gives the property a default font and builds its parts. Each part gets its first value before it
// is entered in m_subs, so the signals from that have no owner to act on.
void QtFontPropertyManager::initializeProperty(QtProperty* property) {
    const QFont val;
    d_ptr->m_values[property] = val;
    QtFontPropertyManagerPrivate* d = d_ptr.get();
    // Read once, for the first property; later ones share the list, which
    // slotFontDatabaseDelayedChange replaces.
    if (d->m_familyNames.isEmpty()) d->m_familyNames = qtFontManagerDatabase()->families();

    QtProperty* family = d->m_enumPropertyManager->addProperty();
    family->setPropertyName(tr("Family"));
    d->m_enumPropertyManager->setEnumNames(family, d->m_familyNames);
    d->m_enumPropertyManager->setValue(family, d->familyIndex(val));
    d->m_subs.add(property, QtFontPropertyManagerPrivate::Family, family);
    property->addSubProperty(family);

    QtProperty* pointSize = d->m_intPropertyManager->addProperty();
    pointSize->setPropertyName(tr("Point Size"));
    d->m_intPropertyManager->setValue(pointSize, val.pointSize());
    // QFont accepts only point sizes above zero.
    d->m_intPropertyManager->setMinimum(pointSize, 1);
    d->m_subs.add(property, QtFontPropertyManagerPrivate::PointSize, pointSize);
    property->addSubProperty(pointSize);

    const char* names[] = {QT_TR_NOOP("Bold"), QT_TR_NOOP("Italic"), QT_TR_NOOP("Underline"), QT_TR_NOOP("Strikeout"),
                           QT_TR_NOOP("Kerning")};
    const bool flags[] = {val.weight() > QtFontPropertyManagerPrivate::kBoldThreshold, val.style() != QFont::StyleNormal,
                          val.underline(), val.strikeOut(), val.kerning()};
    // For i = 2 the name is "Underline", the flag is val.underline() and the part is Bold + 2 =
    // Underline.
    for (int i = 0; i < 5; ++i) {
        QtProperty* sub = d->m_boolPropertyManager->addProperty();
        sub->setPropertyName(tr(names[i]));
        d->m_boolPropertyManager->setValue(sub, flags[i]);
        d->m_subs.add(property, QtFontPropertyManagerPrivate::Bold + i, sub);
        property->addSubProperty(sub);
    }
}

void QtFontPropertyManager::uninitializeProperty(QtProperty* property) {
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}

// Only arms a zero-interval timer, made on the first change. Further signals arriving before it
// fires find it active and add nothing, so ten in a row cause one rebuild.
void QtFontPropertyManager::slotFontDatabaseChanged() {
    if (!d_ptr->m_fontDatabaseChangeTimer) {
        d_ptr->m_fontDatabaseChangeTimer = new QTimer(this);
        d_ptr->m_fontDatabaseChangeTimer->setInterval(0);
        d_ptr->m_fontDatabaseChangeTimer->setSingleShot(true);
        connect(d_ptr->m_fontDatabaseChangeTimer, &QTimer::timeout, this,
                &QtFontPropertyManager::slotFontDatabaseDelayedChange);
    }
    if (!d_ptr->m_fontDatabaseChangeTimer->isActive()) d_ptr->m_fontDatabaseChangeTimer->start();
}

void QtFontPropertyManager::slotFontDatabaseDelayedChange() {
    QtFontPropertyManagerPrivate* d = d_ptr.get();
    const QStringList oldFamilies = d->m_familyNames;
    // Replaced before the parts are touched, because the family handler reads names from this list
    // and m_settingValue is not set here: an index change can reach the owner's font.
    d->m_familyNames = qtFontManagerDatabase()->families();
    for (const QtProperty* owner : d->m_subs.owners()) {
        QtProperty* family = d->m_subs.sub(owner, QtFontPropertyManagerPrivate::Family);
        if (!family) continue;
        // An index outside the old list (none chosen) reads no name.
        const int oldIdx = d->m_enumPropertyManager->value(family);
        const QString name = (oldIdx >= 0 && oldIdx < oldFamilies.size()) ? oldFamilies.at(oldIdx) : QString();
        // With old names A, C and new names A, B, C, index 1 reads C and becomes 2. A family that
        // has gone falls back to 0.
        const int newIdx = qMax(0, d->m_familyNames.indexOf(name));
        d->m_enumPropertyManager->setEnumNames(family, d->m_familyNames);
        d->m_enumPropertyManager->setValue(family, newIdx);
    }
}
