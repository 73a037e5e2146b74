/*
 * Keeps one QLocale per property and mirrors it in two enumeration sub-properties held by an
 * internal QtEnumPropertyManager. Data runs both ways: setValue stores a locale and writes its
 * indices to the sub-properties, and a changed sub-property comes back through the lambda in the
 * constructor, which builds a locale and calls setValue on the owner. The index tables come from
 * the process-wide QtMetaEnumProvider, which can be null during exit, so its users test for that.
 */
#include "QtLocalePropertyManager.h"

#include <QMap>

#include "QtEnumPropertyManager.h"
#include "QtMetaEnumProvider.h"
#include "QtSubPropertyMap.h"

class QtLocalePropertyManagerPrivate {
public:
    enum Part { Language, Country };
    // Holds an entry from initializeProperty to uninitializeProperty; setValue ignores a property
    // without one.
    QMap<const QtProperty*, QLocale> m_values;
    // A QObject child of the property manager, which deletes it; this class just points to it.
    QtEnumPropertyManager* m_enumPropertyManager = nullptr;
    QtSubPropertyMap m_subs;
};

QtLocalePropertyManager::QtLocalePropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtLocalePropertyManagerPrivate) {
    d_ptr->m_enumPropertyManager = new QtEnumPropertyManager(this);
    connect(d_ptr->m_enumPropertyManager, &QtEnumPropertyManager::valueChanged, this,
            [this](QtProperty* sub, int value) {
                int part = 0;
                QtProperty* owner = d_ptr->m_subs.owner(sub, &part);
                // No owner is found while initializeProperty is still filling a sub-property, so
                // those signals end here.
                if (!owner) return;
                QtMetaEnumProvider* provider = qtMetaEnumProvider();
                if (!provider) return;
                // operator[] would insert a missing entry; an owner known to m_subs has one
                // because initializeProperty stores the value first.
                const QLocale loc = d_ptr->m_values[owner];
                QLocale::Language newLanguage = QLocale::C;
                QLocale::Country newCountry = QLocale::AnyCountry;
                if (part == QtLocalePropertyManagerPrivate::Language) {
                    provider->indexToLocale(value, 0, &newLanguage, nullptr);
                    // The old country is offered with the new language. If the locale data lacks
                    // the pair, QLocale picks a country that fits the language, so French with
                    // United States becomes French with France.
                    setValue(owner, QLocale(newLanguage, loc.country()));
                } else {
                    QtProperty* language = d_ptr->m_subs.sub(owner, QtLocalePropertyManagerPrivate::Language);
                    // A country index has meaning only within the list of one language, so the
                    // sibling's index is needed too. Without a sibling, -1 leads indexToLocale to
                    // C and AnyCountry.
                    const int languageIndex = language ? d_ptr->m_enumPropertyManager->value(language) : -1;
                    provider->indexToLocale(languageIndex, value, &newLanguage, &newCountry);
                    setValue(owner, QLocale(newLanguage, newCountry));
                }
            });
    connect(d_ptr->m_enumPropertyManager, &QtAbstractPropertyManager::propertyDestroyed, this,
            [this](QtProperty* sub) { d_ptr->m_subs.subDestroyed(sub); });
}

// Clearing here lets virtual calls still reach uninitializeProperty while d_ptr exists; in the
// base destructor neither would hold.
QtLocalePropertyManager::~QtLocalePropertyManager() { clear(); }

QtEnumPropertyManager* QtLocalePropertyManager::subEnumPropertyManager() const { return d_ptr->m_enumPropertyManager; }

QLocale QtLocalePropertyManager::value(const QtProperty* property) const {
    // A property without an entry gives the application's default locale.
    return d_ptr->m_values.value(property, QLocale());
}

QString QtLocalePropertyManager::valueText(const QtProperty* property) const {
    const auto it = d_ptr->m_values.constFind(property);
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    if (it == d_ptr->m_values.cend() || !provider) return QString();
    const QLocale loc = it.value();
    int langIdx = -1, countryIdx = -1;
    provider->localeToIndex(loc.language(), loc.country(), &langIdx, &countryIdx);
    // A locale outside the tables shows Qt's own names.
    const QString language = langIdx < 0 ? QLocale::languageToString(loc.language())
                                         : provider->languageEnumNames().value(langIdx);
    // The country index counts within this language's own list, so the names must be fetched for
    // the same language.
    const QString country = countryIdx < 0 ? QLocale::countryToString(loc.country())
                                           : provider->countryEnumNames(loc.language()).value(countryIdx);
    return tr("%1, %2").arg(language, country);
}

void QtLocalePropertyManager::setValue(QtProperty* property, const QLocale& val) {
    const auto it = d_ptr->m_values.find(property);
    if (it == d_ptr->m_values.end() || it.value() == val) return;
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    const QLocale oldLocale = it.value();
    // Stored before the sub-properties are written, because their signals can call setValue again;
    // a nested call that arrives at the same locale then returns at the check above.
    it.value() = val;
    if (provider) {
        int langIdx = -1, countryIdx = -1;
        provider->localeToIndex(val.language(), val.country(), &langIdx, &countryIdx);
        QtProperty* language = d_ptr->m_subs.sub(property, QtLocalePropertyManagerPrivate::Language);
        QtProperty* country = d_ptr->m_subs.sub(property, QtLocalePropertyManagerPrivate::Country);
        if (val.language() != oldLocale.language()) {
            if (language) d_ptr->m_enumPropertyManager->setValue(language, langIdx);
            // The list must be replaced before the country index is set below, as that index
            // refers to the new language's names.
            if (country) d_ptr->m_enumPropertyManager->setEnumNames(country, provider->countryEnumNames(val.language()));
        }
        if (country) d_ptr->m_enumPropertyManager->setValue(country, countryIdx);
    }
    // Announced last, when the sub-properties have been given the new indices.
    emit propertyChanged(property);
    emit valueChanged(property, val);
}

void QtLocalePropertyManager::initializeProperty(QtProperty* property) {
    const QLocale val;
    // Stored before the provider check, so the property has a value even when it gets no
    // sub-properties.
    d_ptr->m_values[property] = val;
    QtMetaEnumProvider* provider = qtMetaEnumProvider();
    if (!provider) return;
    int langIdx = -1, countryIdx = -1;
    provider->localeToIndex(val.language(), val.country(), &langIdx, &countryIdx);

    QtProperty* language = d_ptr->m_enumPropertyManager->addProperty();
    language->setPropertyName(tr("Language"));
    d_ptr->m_enumPropertyManager->setEnumNames(language, provider->languageEnumNames());
    d_ptr->m_enumPropertyManager->setValue(language, langIdx);
    // Registered after the names and index are set. Registered earlier, their signals would find
    // the owner and could change the stored locale halfway through the setup.
    d_ptr->m_subs.add(property, QtLocalePropertyManagerPrivate::Language, language);
    property->addSubProperty(language);

    QtProperty* country = d_ptr->m_enumPropertyManager->addProperty();
    country->setPropertyName(tr("Country"));
    d_ptr->m_enumPropertyManager->setEnumNames(country, provider->countryEnumNames(val.language()));
    d_ptr->m_enumPropertyManager->setValue(country, countryIdx);
    d_ptr->m_subs.add(property, QtLocalePropertyManagerPrivate::Country, country);
    property->addSubProperty(country);
}

void QtLocalePropertyManager::uninitializeProperty(QtProperty* property) {
    // The sub-properties are unregistered before the value goes; in the other order a late signal
    // could find the owner and make the lambda insert a fresh entry.
    d_ptr->m_subs.removeOwner(property);
    d_ptr->m_values.remove(property);
}
