/*
 * Builds lookup tables between enumeration values and list indices, once, in the constructor, and
 * then answers queries from them. Size policies come from Qt's meta-object data, languages and
 * countries from QLocale. An index is a position in the matching name list, so names and index
 * maps must be filled in step.
 */
#include "QtMetaEnumProvider.h"

#include <QGlobalStatic>
#include <QMetaProperty>

#include <algorithm>

// Constructed at the first call of the accessor below; after its destruction at exit the accessor
// gives null.
Q_GLOBAL_STATIC(QtMetaEnumProvider, metaEnumProvider)

QtMetaEnumProvider* qtMetaEnumProvider() { return metaEnumProvider.isDestroyed() ? nullptr : metaEnumProvider(); }

QtMetaEnumProvider::QtMetaEnumProvider() {
    const QMetaObject* mo = &QtMetaEnumWrapper::staticMetaObject;
    // propertyOffset() skips the properties inherited from QObject, so policy must stay the first
    // property declared in QtMetaEnumWrapper.
    const QMetaProperty p = mo->property(mo->propertyOffset());
    m_policyEnum = p.enumerator();
    // Names are added in key order, so a position in the list is also the key index used by the
    // two size-policy methods.
    for (int i = 0; i < m_policyEnum.keyCount(); i++) m_policyEnumNames << QLatin1String(m_policyEnum.key(i));
    initLocale();
}

void QtMetaEnumProvider::initLocale() {
    // A multimap sorts by name and keeps languages that share one.
    QMultiMap<QString, QLocale::Language> nameToLanguage;
    for (int l = QLocale::C; l <= QLocale::LastLanguage; ++l) {
        const QLocale::Language language = static_cast<QLocale::Language>(l);
        QLocale locale(language);
        // QLocale falls back to another locale when it has no data for a language; the comparison
        // drops those languages.
        if (locale.language() == language) nameToLanguage.insert(QLocale::languageToString(language), language);
    }
    const QLocale system = QLocale::system();
    if (!nameToLanguage.contains(QLocale::languageToString(system.language())))
        nameToLanguage.insert(QLocale::languageToString(system.language()), system.language());

    const QList<QLocale::Language> languages = nameToLanguage.values();
    for (QLocale::Language language : languages) {
        QList<QLocale::Country> countries = QLocale::countriesForLanguage(language);
        // A system language without listed countries is still offered, with the system's own
        // country.
        if (countries.isEmpty() && language == system.language()) countries << system.country();
        // Skipped languages use up no index, which is why langIdx is taken from the list's length
        // and not from a loop counter.
        if (countries.isEmpty() || m_languageToIndex.contains(language)) continue;

        // By name; of countries with one name the one met last comes first.
        QMultiMap<QString, QLocale::Country> byName;
        for (QLocale::Country country : qAsConst(countries)) byName.insert(QLocale::countryToString(country), country);
        const QList<QLocale::Country> sorted = byName.values();

        // Read before the name is appended below, so it equals the position the name will get: 0
        // for the first language kept.
        const int langIdx = m_languageEnumNames.count();
        m_indexToLanguage[langIdx] = language;
        m_languageToIndex[language] = langIdx;
        QStringList countryNames;
        int countryIdx = 0;
        for (QLocale::Country country : sorted) {
            countryNames << QLocale::countryToString(country);
            m_indexToCountry[langIdx][countryIdx] = country;
            m_countryToIndex[language][country] = countryIdx;
            ++countryIdx;
        }
        m_languageEnumNames << QLocale::languageToString(language);
        m_countryEnumNames[language] = countryNames;
    }
}

QSizePolicy::Policy QtMetaEnumProvider::indexToSizePolicy(int index) const {
    // QMetaEnum::value gives -1 for an index out of range and that is cast as it is, so callers
    // must pass a valid index.
    return static_cast<QSizePolicy::Policy>(m_policyEnum.value(index));
}

// Searches by value because index and value differ: QSizePolicy::Maximum has the value 4 but the
// key index 2. An unknown policy gives -1.
int QtMetaEnumProvider::sizePolicyToIndex(QSizePolicy::Policy policy) const {
    for (int i = 0; i < m_policyEnum.keyCount(); i++)
        if (m_policyEnum.value(i) == policy) return i;
    return -1;
}

void QtMetaEnumProvider::indexToLocale(int languageIndex, int countryIndex, QLocale::Language* language,
                                       QLocale::Country* country) const {
    // These stay in place for an unknown language index such as -1. A known language with an
    // unknown country index keeps the language and gives AnyCountry.
    QLocale::Language l = QLocale::C;
    QLocale::Country c = QLocale::AnyCountry;
    const auto lit = m_indexToLanguage.constFind(languageIndex);
    if (lit != m_indexToLanguage.cend()) {
        l = lit.value();
        const auto cit = m_indexToCountry.constFind(languageIndex);
        if (cit != m_indexToCountry.cend()) c = cit.value().value(countryIndex, QLocale::AnyCountry);
    }
    // Either output may be null when the caller needs just one of them.
    if (language) *language = l;
    if (country) *country = c;
}

void QtMetaEnumProvider::localeToIndex(QLocale::Language language, QLocale::Country country, int* languageIndex,
                                       int* countryIndex) const {
    int l = m_languageToIndex.value(language, -1);
    int c = -1;
    // Country indices are kept per language, so an unknown language leaves both results at -1.
    if (l >= 0) c = m_countryToIndex.value(language).value(country, -1);
    if (languageIndex) *languageIndex = l;
    if (countryIndex) *countryIndex = c;
}
