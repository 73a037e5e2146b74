/*
 * Presents many typed property managers as one manager whose values and attributes are QVariants.
 * Each variant property is paired with an internal property of a typed manager: a process-wide map
 * leads from variant to internal, and a map per manager leads back. Reads and writes go down
 * through a route chosen by the typed manager's class, and the typed managers' signals come back
 * up through lambdas that translate the internal property into its variant one. Children of a
 * composite internal property are wrapped as variant sub-properties. Three flags and a pending
 * type id in the private class steer the base class's create, initialize and destroy callbacks, so
 * their order matters.
 */
#include "QtVariantPropertyManager.h"

#include <QRegExp>

#include <functional>

#include "QtBoolPropertyManager.h"
#include "QtCharPropertyManager.h"
#include "QtColorPropertyManager.h"
#include "QtCursorPropertyManager.h"
#include "QtDatePropertyManager.h"
#include "QtDateTimePropertyManager.h"
#include "QtFontPropertyManager.h"
#include "QtKeySequencePropertyManager.h"
#include "QtLocalePropertyManager.h"
#include "QtPointFPropertyManager.h"
#include "QtPointPropertyManager.h"
#include "QtRectFPropertyManager.h"
#include "QtRectPropertyManager.h"
#include "QtSizeFPropertyManager.h"
#include "QtSizePolicyPropertyManager.h"
#include "QtSizePropertyManager.h"
#include "QtTimePropertyManager.h"
#include "QtByteArrayPropertyManager.h"
#include "QtCommandPropertyManager.h"
#include "QtDoublePropertyManager.h"
#include "QtEnumPropertyManager.h"
#include "QtFlagPropertyManager.h"
#include "QtGroupPropertyManager.h"
#include "QtInt64PropertyManager.h"
#include "QtIntPropertyManager.h"
#include "QtIpAddressPropertyManager.h"
#include "QtMacAddressPropertyManager.h"
#include "QtStringPropertyManager.h"

// Marker types of the kinds that have no Qt value type of their own.
class QtEnumPropertyType {};
class QtFlagPropertyType {};
class QtGroupPropertyType {};
class QtCommandPropertyType {};
class QtIpAddressPropertyType {};
class QtMacAddressPropertyType {};
Q_DECLARE_METATYPE(QtEnumPropertyType)
Q_DECLARE_METATYPE(QtFlagPropertyType)
Q_DECLARE_METATYPE(QtGroupPropertyType)
Q_DECLARE_METATYPE(QtCommandPropertyType)
Q_DECLARE_METATYPE(QtIpAddressPropertyType)
Q_DECLARE_METATYPE(QtMacAddressPropertyType)

int QtVariantPropertyManager::enumTypeId() {
    // The function-local static registers the type at the first call and returns the same id
    // afterwards. The number is assigned at run time, so code should compare against this function
    // and not store the id beyond the process.
    static const int id = qRegisterMetaType<QtEnumPropertyType>("QtEnumPropertyType");
    return id;
}
int QtVariantPropertyManager::flagTypeId() {
    static const int id = qRegisterMetaType<QtFlagPropertyType>("QtFlagPropertyType");
    return id;
}
int QtVariantPropertyManager::groupTypeId() {
    static const int id = qRegisterMetaType<QtGroupPropertyType>("QtGroupPropertyType");
    return id;
}
int QtVariantPropertyManager::commandTypeId() {
    static const int id = qRegisterMetaType<QtCommandPropertyType>("QtCommandPropertyType");
    return id;
}
int QtVariantPropertyManager::ipAddressTypeId() {
    static const int id = qRegisterMetaType<QtIpAddressPropertyType>("QtIpAddressPropertyType");
    return id;
}
int QtVariantPropertyManager::macAddressTypeId() {
    static const int id = qRegisterMetaType<QtMacAddressPropertyType>("QtMacAddressPropertyType");
    return id;
}
// Unlike the ids above this one belongs to a real value type: it is the declared type of the
// "enumIcons" attribute.
int QtVariantPropertyManager::iconMapTypeId() {
    static const int id = qRegisterMetaType<QtIconMap>("QtIconMap");
    return id;
}

// Variant property -> internal property, for every variant manager of the
// process (null while a wrapped sub-property is not linked yet). Made on first
// use and never freed, so that it outlives every manager, also one destroyed
// during the process's exit.
typedef QMap<const QtProperty*, QtProperty*> PropertyMap;
namespace {
PropertyMap* variantToInternalMap() {
    static PropertyMap* const map = new PropertyMap;
    return map;
}
}  // namespace

// The map is shared by all variant managers, so the answer does not depend on the manager this is
// called on. Null means either an unknown property or a wrapped sub-property that is still waiting
// for its link.
QtProperty* QtAbstractPropertyManager::internalProp(QtProperty* property) const {
    return variantToInternalMap()->value(property, nullptr);
}

// Gives the typed manager behind a variant property, which differs from
// property->propertyManager(), the variant manager itself.
QtAbstractPropertyManager* QtAbstractPropertyManager::propertyManager(QtProperty* property) const {
    QtProperty* internal = internalProp(property);
    return internal ? internal->propertyManager() : nullptr;
}

namespace {

// How the variant layer reads and writes one typed manager class: its value
// and its attributes, and the type id a sub-property of that manager gets when
// it is wrapped. Matched by class (subclasses included), first match wins.
struct QtVariantManagerRoute {
    // Getter and Setter get the manager as its base class and cast it down themselves, so they
    // must be called with a manager of the route's class. Either may be empty in a route, and
    // callers test for that.
    typedef std::function<QVariant(QtAbstractPropertyManager*, const QtProperty*)> Getter;
    typedef std::function<void(QtAbstractPropertyManager*, QtProperty*, const QVariant&)> Setter;
    // Both functions are filled for each attribute in the table below, and attributeValue() and
    // setAttribute() call them without a test.
    struct Attribute {
        Getter get;
        Setter set;
    };

    const QMetaObject* managerClass;
    // Type id for wrapping a child that belongs to this manager class. 0 means that such a child
    // gets no variant wrapper: createSubProperty() returns null for it.
    int wrappedType;
    Getter value;
    Setter setValue;
    // The keys must be spelled as in the type table of QtVariantPropertyManagerPrivate. An
    // attribute has to be in both places: the table admits it and gives its type, the route reads
    // and writes it.
    QMap<QString, Attribute> attributes;
};

// A QVariant converted to T: used directly when it holds T, converted
// otherwise (a failed conversion gives T's default).
template <typename T>
T qtVariantTo(const QVariant& v) {
    return v.value<T>();
}

// IPv4 and MAC values also come as their address texts.
template <class M, typename T>
T qtVariantToAddress(const QVariant& v) {
    // Text needs the manager's own parser, because QVariant's conversion of an address text to a
    // number fails and would give 0. Any other type takes the normal conversion to T.
    if (v.userType() == QMetaType::QString) return M::valueToNumeric(v.toString());
    return v.value<T>();
}

// Wraps a member getter so that it can be called through the base class. M and T are deduced from
// the pointer, so T is the exact return type and must be known to the meta type system.
template <class M, typename T>
QtVariantManagerRoute::Getter qtRouteGetter(T (M::*getter)(const QtProperty*) const) {
    // The static_cast does no check; it relies on qtVariantRouteOf() having matched the manager's
    // class before this runs.
    return [getter](QtAbstractPropertyManager* m, const QtProperty* p) {
        return QVariant::fromValue((static_cast<M*>(m)->*getter)(p));
    };
}

// T is the type the variant is converted to, Arg the parameter type of the setter. They are
// separate so that a setter taking const QString& can still be fed from a QString conversion.
template <class M, typename T, typename Arg>
QtVariantManagerRoute::Setter qtRouteSetter(void (M::*setter)(QtProperty*, Arg)) {
    return [setter](QtAbstractPropertyManager* m, QtProperty* p, const QVariant& v) {
        (static_cast<M*>(m)->*setter)(p, qtVariantTo<T>(v));
    };
}

// Naming T fixes both the getter's return type and the conversion on writing, so the two
// directions of an attribute cannot drift apart.
template <class M, typename T, typename Arg>
QtVariantManagerRoute::Attribute qtRouteAttribute(T (M::*getter)(const QtProperty*) const,
                                                  void (M::*setter)(QtProperty*, Arg)) {
    return {qtRouteGetter<M, T>(getter), qtRouteSetter<M, T, Arg>(setter)};
}

// "echoMode": an int on the variant side, QLineEdit::EchoMode on the typed one.
template <class M>
QtVariantManagerRoute::Attribute qtRouteEchoMode() {
    // The enum travels as an int because the type table declares "echoMode" as QVariant::Int.
    return {[](QtAbstractPropertyManager* m, const QtProperty* p) {
                return QVariant(int(static_cast<M*>(m)->echoMode(p)));
            },
            [](QtAbstractPropertyManager* m, QtProperty* p, const QVariant& v) {
                // The number is cast without a range check. A value that does not convert becomes
                // 0, which is QLineEdit::Normal.
                static_cast<M*>(m)->setEchoMode(p, QLineEdit::EchoMode(v.toInt()));
            }};
}

template <class M>
QtVariantManagerRoute::Attribute qtRouteReadOnly() {
    return qtRouteAttribute<M, bool>(&M::isReadOnly, &M::setReadOnly);
}

// The numeric managers' five (int, 64-bit) or five (double) attributes.
template <class M, typename T>
QMap<QString, QtVariantManagerRoute::Attribute> qtNumericRouteAttributes() {
    // Four entries are made here. The fifth, "intBase" or "decimals", is inserted by the caller,
    // since its name and type depend on the manager.
    QMap<QString, QtVariantManagerRoute::Attribute> a;
    a.insert(QStringLiteral("minimum"), qtRouteAttribute<M, T>(&M::minimum, &M::setMinimum));
    a.insert(QStringLiteral("maximum"), qtRouteAttribute<M, T>(&M::maximum, &M::setMaximum));
    a.insert(QStringLiteral("singleStep"), qtRouteAttribute<M, T>(&M::singleStep, &M::setSingleStep));
    a.insert(QStringLiteral("readOnly"), qtRouteReadOnly<M>());
    return a;
}

// A manager whose value is its only route (getter value, slot setValue).
template <class M, typename T>
QtVariantManagerRoute qtValueRoute(QMap<QString, QtVariantManagerRoute::Attribute> attributes = {}) {
    // wrappedType is 0, so managers routed this way are not wrapped as sub-properties. Spelling
    // out const T& as the argument type demands a setValue() with exactly that signature.
    return {&M::staticMetaObject, 0, qtRouteGetter<M, T>(&M::value),
            qtRouteSetter<M, T, const T&>(&M::setValue), attributes};
}

template <class M>
QtVariantManagerRoute::Attribute qtRouteDecimals() {
    return qtRouteAttribute<M, int>(&M::decimals, &M::setDecimals);
}

// The routes of every typed manager class, in dispatch order.
const QList<QtVariantManagerRoute>& qtVariantManagerRoutes() {
    // Built once at the first call and constant from then on, which lets qtVariantRouteOf() hand
    // out pointers to the entries.
    static const QList<QtVariantManagerRoute> routes = [] {
        QList<QtVariantManagerRoute> r;
        {
            // QVariant::Int as the wrapped type is what makes int children, such as those of a
            // point or a rectangle, appear as Int sub-properties.
            QtVariantManagerRoute route{&QtIntPropertyManager::staticMetaObject, QVariant::Int,
                                        qtRouteGetter(&QtIntPropertyManager::value),
                                        qtRouteSetter<QtIntPropertyManager, int>(&QtIntPropertyManager::setValue),
                                        qtNumericRouteAttributes<QtIntPropertyManager, int>()};
            route.attributes.insert(QStringLiteral("intBase"),
                                    qtRouteAttribute<QtIntPropertyManager, int>(&QtIntPropertyManager::intBase,
                                                                                &QtIntPropertyManager::setIntBase));
            r.append(route);
        }
        // The wrapped type is the enumeration's own id and not Int, so that a wrapped enumeration
        // child is looked up as an enumeration by the type table and the editor factory, although
        // its value is an int.
        r.append({&QtEnumPropertyManager::staticMetaObject, QtVariantPropertyManager::enumTypeId(),
                  qtRouteGetter(&QtEnumPropertyManager::value),
                  qtRouteSetter<QtEnumPropertyManager, int>(&QtEnumPropertyManager::setValue),
                  {{QStringLiteral("enumNames"),
                    qtRouteAttribute<QtEnumPropertyManager, QStringList>(&QtEnumPropertyManager::enumNames,
                                                                         &QtEnumPropertyManager::setEnumNames)},
                   {QStringLiteral("flagNames"),
                    qtRouteAttribute<QtEnumPropertyManager, QStringList>(&QtEnumPropertyManager::flagNames,
                                                                         &QtEnumPropertyManager::setFlagNames)},
                   {QStringLiteral("enumIcons"),
                    qtRouteAttribute<QtEnumPropertyManager, QtIconMap>(&QtEnumPropertyManager::enumIcons,
                                                                       &QtEnumPropertyManager::setEnumIcons)}}});
        {
            // Here "intBase" is 64 bits wide like the value, matching the LongLong declared for it
            // in the type table; the int route uses int for the same name.
            QtVariantManagerRoute route{
                &QtInt64PropertyManager::staticMetaObject, QVariant::LongLong,
                qtRouteGetter(&QtInt64PropertyManager::value),
                qtRouteSetter<QtInt64PropertyManager, vn_int64_t>(&QtInt64PropertyManager::setValue),
                qtNumericRouteAttributes<QtInt64PropertyManager, vn_int64_t>()};
            route.attributes.insert(QStringLiteral("intBase"), qtRouteAttribute<QtInt64PropertyManager, vn_int64_t>(
                                                                   &QtInt64PropertyManager::intBase,
                                                                   &QtInt64PropertyManager::setIntBase));
            r.append(route);
        }
        // A command has no value in the variant layer: a press is reported only
        // through valueChanged.
        r.append({&QtCommandPropertyManager::staticMetaObject, QtVariantPropertyManager::commandTypeId(),
                  QtVariantManagerRoute::Getter(),
                  QtVariantManagerRoute::Setter(),
                  {{QStringLiteral("readOnly"), qtRouteReadOnly<QtCommandPropertyManager>()}}});
        // The getter returns the numeric address, although the type table gives String as the
        // value type. The setter is written by hand because it takes text as well as numbers.
        r.append({&QtIpAddressPropertyManager::staticMetaObject, QtVariantPropertyManager::ipAddressTypeId(),
                  qtRouteGetter(&QtIpAddressPropertyManager::value),
                  [](QtAbstractPropertyManager* m, QtProperty* p, const QVariant& v) {
                      static_cast<QtIpAddressPropertyManager*>(m)->setValue(
                          p, qtVariantToAddress<QtIpAddressPropertyManager, uint>(v));
                  },
                  {{QStringLiteral("echoMode"), qtRouteEchoMode<QtIpAddressPropertyManager>()},
                   {QStringLiteral("readOnly"), qtRouteReadOnly<QtIpAddressPropertyManager>()}}});
        // Works like the IPv4 route above, with a 64-bit number in place of the uint.
        r.append({&QtMacAddressPropertyManager::staticMetaObject, QtVariantPropertyManager::macAddressTypeId(),
                  qtRouteGetter(&QtMacAddressPropertyManager::value),
                  [](QtAbstractPropertyManager* m, QtProperty* p, const QVariant& v) {
                      static_cast<QtMacAddressPropertyManager*>(m)->setValue(
                          p, qtVariantToAddress<QtMacAddressPropertyManager, quint64>(v));
                  },
                  {{QStringLiteral("echoMode"), qtRouteEchoMode<QtMacAddressPropertyManager>()},
                   {QStringLiteral("readOnly"), qtRouteReadOnly<QtMacAddressPropertyManager>()}}});
        // The wrapped type Bool serves the check children of the font and flag managers.
        r.append({&QtBoolPropertyManager::staticMetaObject, QVariant::Bool,
                  qtRouteGetter(&QtBoolPropertyManager::value),
                  qtRouteSetter<QtBoolPropertyManager, bool>(&QtBoolPropertyManager::setValue),
                  {{QStringLiteral("textVisible"),
                    qtRouteAttribute<QtBoolPropertyManager, bool>(&QtBoolPropertyManager::textVisible,
                                                                  &QtBoolPropertyManager::setTextVisible)}}});
        {
            // "decimals" is an int among double attributes, so it is added by hand with its own
            // type.
            QtVariantManagerRoute route{
                &QtDoublePropertyManager::staticMetaObject, QVariant::Double,
                qtRouteGetter(&QtDoublePropertyManager::value),
                qtRouteSetter<QtDoublePropertyManager, double>(&QtDoublePropertyManager::setValue),
                qtNumericRouteAttributes<QtDoublePropertyManager, double>()};
            route.attributes.insert(QStringLiteral("decimals"), qtRouteAttribute<QtDoublePropertyManager, int>(
                                                                    &QtDoublePropertyManager::decimals,
                                                                    &QtDoublePropertyManager::setDecimals));
            r.append(route);
        }
        // With wrapped type 0, a string property can be created directly, but a string child of a
        // composite would not be wrapped.
        r.append({&QtStringPropertyManager::staticMetaObject, 0, qtRouteGetter(&QtStringPropertyManager::value),
                  qtRouteSetter<QtStringPropertyManager, QString>(&QtStringPropertyManager::setValue),
                  {{QStringLiteral("regExp"),
                    qtRouteAttribute<QtStringPropertyManager, QRegExp>(&QtStringPropertyManager::regExp,
                                                                       &QtStringPropertyManager::setRegExp)},
                   {QStringLiteral("echoMode"), qtRouteEchoMode<QtStringPropertyManager>()},
                   {QStringLiteral("readOnly"), qtRouteReadOnly<QtStringPropertyManager>()}}});
        r.append({&QtByteArrayPropertyManager::staticMetaObject, 0, qtRouteGetter(&QtByteArrayPropertyManager::value),
                  qtRouteSetter<QtByteArrayPropertyManager, QByteArray>(&QtByteArrayPropertyManager::setValue),
                  {{QStringLiteral("readOnly"), qtRouteReadOnly<QtByteArrayPropertyManager>()}}});
        // The flag set itself is not wrappable as a child. Its bool children are, through the bool
        // route, because the route follows the manager of the child and not that of its parent.
        r.append({&QtFlagPropertyManager::staticMetaObject, 0, qtRouteGetter(&QtFlagPropertyManager::value),
                  qtRouteSetter<QtFlagPropertyManager, int>(&QtFlagPropertyManager::setValue),
                  {{QStringLiteral("flagNames"),
                    qtRouteAttribute<QtFlagPropertyManager, QStringList>(&QtFlagPropertyManager::flagNames,
                                                                         &QtFlagPropertyManager::setFlagNames)}}});
        // From here on most kinds use qtValueRoute(), which fits a manager whose value(),
        // setValue() and value type follow the common pattern. Extra attributes are passed as a
        // map.
        r.append(qtValueRoute<QtDatePropertyManager, QDate>(
            {{QStringLiteral("minimum"), qtRouteAttribute<QtDatePropertyManager, QDate>(
                                             &QtDatePropertyManager::minimum, &QtDatePropertyManager::setMinimum)},
             {QStringLiteral("maximum"), qtRouteAttribute<QtDatePropertyManager, QDate>(
                                             &QtDatePropertyManager::maximum, &QtDatePropertyManager::setMaximum)}}));
        r.append(qtValueRoute<QtTimePropertyManager, QTime>());
        r.append(qtValueRoute<QtDateTimePropertyManager, QDateTime>());
        r.append(qtValueRoute<QtKeySequencePropertyManager, QKeySequence>());
        r.append(qtValueRoute<QtCharPropertyManager, QChar>());
        r.append(qtValueRoute<QtLocalePropertyManager, QLocale>());
        r.append(qtValueRoute<QtPointPropertyManager, QPoint>());
        r.append(qtValueRoute<QtPointFPropertyManager, QPointF>(
            {{QStringLiteral("decimals"), qtRouteDecimals<QtPointFPropertyManager>()}}));
        r.append(qtValueRoute<QtSizePropertyManager, QSize>(
            {{QStringLiteral("minimum"), qtRouteAttribute<QtSizePropertyManager, QSize>(
                                             &QtSizePropertyManager::minimum, &QtSizePropertyManager::setMinimum)},
             {QStringLiteral("maximum"), qtRouteAttribute<QtSizePropertyManager, QSize>(
                                             &QtSizePropertyManager::maximum, &QtSizePropertyManager::setMaximum)}}));
        r.append(qtValueRoute<QtSizeFPropertyManager, QSizeF>(
            {{QStringLiteral("minimum"), qtRouteAttribute<QtSizeFPropertyManager, QSizeF>(
                                             &QtSizeFPropertyManager::minimum, &QtSizeFPropertyManager::setMinimum)},
             {QStringLiteral("maximum"), qtRouteAttribute<QtSizeFPropertyManager, QSizeF>(
                                             &QtSizeFPropertyManager::maximum, &QtSizeFPropertyManager::setMaximum)},
             {QStringLiteral("decimals"), qtRouteDecimals<QtSizeFPropertyManager>()}}));
        // A rectangle is limited by one enclosing rectangle, "constraint", in place of a minimum
        // and maximum pair.
        r.append(qtValueRoute<QtRectPropertyManager, QRect>(
            {{QStringLiteral("constraint"),
              qtRouteAttribute<QtRectPropertyManager, QRect>(&QtRectPropertyManager::constraint,
                                                              &QtRectPropertyManager::setConstraint)}}));
        r.append(qtValueRoute<QtRectFPropertyManager, QRectF>(
            {{QStringLiteral("constraint"),
              qtRouteAttribute<QtRectFPropertyManager, QRectF>(&QtRectFPropertyManager::constraint,
                                                                &QtRectFPropertyManager::setConstraint)},
             {QStringLiteral("decimals"), qtRouteDecimals<QtRectFPropertyManager>()}}));
        r.append(qtValueRoute<QtColorPropertyManager, QColor>());
        r.append(qtValueRoute<QtSizePolicyPropertyManager, QSizePolicy>());
        r.append(qtValueRoute<QtFontPropertyManager, QFont>());
        r.append(qtValueRoute<QtCursorPropertyManager, QCursor>());
        // The empty getter and setter make value() return an invalid QVariant and setValue() do
        // nothing for a group.
        r.append({&QtGroupPropertyManager::staticMetaObject, 0, QtVariantManagerRoute::Getter(),
                  QtVariantManagerRoute::Setter(),
                  {}});
        return r;
    }();
    return routes;
}

// Walks the table from the front and takes the first class the manager is or derives from. A
// QtBoolPropertyManager is tested against int, enum, 64-bit int, command, IPv4 and MAC before it
// matches the seventh entry. If one listed class derived from another, the derived one would have
// to stand first.
const QtVariantManagerRoute* qtVariantRouteOf(const QtAbstractPropertyManager* manager) {
    if (!manager) return nullptr;
    for (const QtVariantManagerRoute& route : qtVariantManagerRoutes())
        if (manager->metaObject()->inherits(route.managerClass)) return &route;
    return nullptr;
}

}  // namespace

// State behind one QtVariantPropertyManager: the type table, the two-way pairing of properties and
// the flags that tell the base class callbacks in which situation they run.
class QtVariantPropertyManagerPrivate {
public:
    explicit QtVariantPropertyManagerPrivate(QtVariantPropertyManager* manager) : q_ptr(manager) {}

    // One row of the type table: the typed manager, the value type and the
    // attributes (name -> attribute type id) of a type id.
    void addType(int type, QtAbstractPropertyManager* manager, int valueType, const QMap<QString, int>& attributes);
    QtVariantProperty* createSubProperty(QtVariantProperty* parent, QtVariantProperty* after, QtProperty* internal);
    void removeSubProperty(QtVariantProperty* property);
    int internalPropertyToType(QtProperty* property) const;
    // Null means that this manager has no wrapper for the internal property. The forwarding
    // functions treat that as a report to ignore.
    QtVariantProperty* variantOf(const QtProperty* internal) const { return m_internalToProperty.value(internal, nullptr); }

    // Forwarding of the typed managers' reports.
    void valueChanged(QtProperty* internal, const QVariant& value);
    void attributeChanged(QtProperty* internal, const QString& attribute, const QVariant& value);
    void propertyInserted(QtProperty* internal, QtProperty* parent, QtProperty* after);
    void propertyRemoved(QtProperty* internal, QtProperty* parent);

    // Connects a typed manager's value signal and the range, step and
    // attribute signals named in `attributes` to the forwarding.
    template <class M, typename T>
    void forwardValue(M* manager, void (M::*signal)(QtProperty*, T));
    template <class M, typename T>
    void forwardAttribute(M* manager, void (M::*signal)(QtProperty*, T), const QString& attribute);
    template <class M, typename T>
    void forwardRange(M* manager, void (M::*signal)(QtProperty*, T, T));
    void forwardStructure(QtAbstractPropertyManager* manager);

    // Serves as the emitter of the forwarded signals and as the context object of the connections.
    QtVariantPropertyManager* const q_ptr;
    // True while addProperty() runs. createProperty() refuses to work without it, and
    // propertyInserted() ignores reports while it is set.
    bool m_creatingProperty = false;
    // Tells initializeProperty() that the internal property exists already, so it must not make a
    // second one.
    bool m_creatingSubProperties = false;
    // Tells uninitializeProperty() to leave the internal property alone, because the typed manager
    // is the one removing it.
    bool m_destroyingSubProperties = false;
    // Carries the requested type from addProperty() through the base class, whose callbacks have
    // no parameter for it, to createProperty() and initializeProperty(). 0 outside of that.
    int m_propertyType = 0;
    QMap<int, QtAbstractPropertyManager*> m_typeToPropertyManager;
    // Decides which attributes a type has and in which type they are reported. A name missing here
    // is refused even if the route knows it.
    QMap<int, QMap<QString, int>> m_typeToAttributeToAttributeType;
    // Holds the properties of this manager. The pair keeps the pointer in its derived class, which
    // saves a cast in variantProperty(), and the type id the property was created with.
    QMap<const QtProperty*, QPair<QtVariantProperty*, int>> m_propertyToType;
    // Having a key here is what makes a type supported; the value may be 0, as it is for groups.
    QMap<int, int> m_typeToValueType;
    // The way back from typed manager to variant layer. It must be kept in step with
    // variantToInternalMap(), which holds the opposite direction.
    QMap<const QtProperty*, QtVariantProperty*> m_internalToProperty;

    // These names are looked up in the routes as well, so each must match the literal used there
    // letter for letter.
    const QString m_constraintAttribute = QStringLiteral("constraint");
    const QString m_singleStepAttribute = QStringLiteral("singleStep");
    const QString m_decimalsAttribute = QStringLiteral("decimals");
    const QString m_enumIconsAttribute = QStringLiteral("enumIcons");
    const QString m_enumNamesAttribute = QStringLiteral("enumNames");
    const QString m_flagNamesAttribute = QStringLiteral("flagNames");
    const QString m_maximumAttribute = QStringLiteral("maximum");
    const QString m_minimumAttribute = QStringLiteral("minimum");
    const QString m_regExpAttribute = QStringLiteral("regExp");
    const QString m_echoModeAttribute = QStringLiteral("echoMode");
    const QString m_readOnlyAttribute = QStringLiteral("readOnly");
    const QString m_textVisibleAttribute = QStringLiteral("textVisible");
    const QString m_intBaseAttribute = QStringLiteral("intBase");
};

void QtVariantPropertyManagerPrivate::addType(int type, QtAbstractPropertyManager* manager, int valueType,
                                              const QMap<QString, int>& attributes) {
    // The three maps are filled together, so a type found in one of them is in all three.
    // Registering a type id twice replaces the earlier row.
    m_typeToPropertyManager[type] = manager;
    m_typeToValueType[type] = valueType;
    m_typeToAttributeToAttributeType[type] = attributes;
}

template <class M, typename T>
void QtVariantPropertyManagerPrivate::forwardValue(M* manager, void (M::*signal)(QtProperty*, T)) {
    // Naming q_ptr as the context ends the connection together with the variant manager, which
    // matters because the lambda holds a bare pointer to this object.
    QObject::connect(manager, signal, q_ptr, [this](QtProperty* property, T value) {
        // T is the signal's parameter type and may be a const reference. decay turns const QDate&
        // into QDate, the plain type that fromValue() needs.
        valueChanged(property, QVariant::fromValue<typename std::decay<T>::type>(value));
    });
}

template <class M, typename T>
void QtVariantPropertyManagerPrivate::forwardAttribute(M* manager, void (M::*signal)(QtProperty*, T),
                                                       const QString& attribute) {
    // The attribute name is captured by value, so the connection does not depend on the string
    // passed in.
    QObject::connect(manager, signal, q_ptr, [this, attribute](QtProperty* property, T value) {
        attributeChanged(property, attribute, QVariant::fromValue<typename std::decay<T>::type>(value));
    });
}

template <class M, typename T>
void QtVariantPropertyManagerPrivate::forwardRange(M* manager, void (M::*signal)(QtProperty*, T, T)) {
    // One range signal becomes two attribute reports, minimum first. A range of 0 to 20 is
    // reported as minimum 0 and then maximum 20, whichever end moved, so listeners may get a value
    // that has not changed.
    QObject::connect(manager, signal, q_ptr, [this](QtProperty* property, T min, T max) {
        attributeChanged(property, m_minimumAttribute, QVariant::fromValue<T>(min));
        attributeChanged(property, m_maximumAttribute, QVariant::fromValue<T>(max));
    });
}

// Needed for managers whose properties have children: it mirrors children that come or go after
// the parent was created. Those present at creation are handled by initializeProperty().
void QtVariantPropertyManagerPrivate::forwardStructure(QtAbstractPropertyManager* manager) {
    QObject::connect(manager, &QtAbstractPropertyManager::propertyInserted, q_ptr,
                     [this](QtProperty* property, QtProperty* parent, QtProperty* after) {
                         propertyInserted(property, parent, after);
                     });
    QObject::connect(manager, &QtAbstractPropertyManager::propertyRemoved, q_ptr,
                     [this](QtProperty* property, QtProperty* parent) { propertyRemoved(property, parent); });
}

// The specific signal goes out before the general one. Internal properties without a wrapper end
// at the null test, for example one whose manager reports while initializeProperty() has not
// linked it yet.
void QtVariantPropertyManagerPrivate::valueChanged(QtProperty* internal, const QVariant& value) {
    QtVariantProperty* variantProperty = variantOf(internal);
    if (!variantProperty) return;
    emit q_ptr->valueChanged(variantProperty, value);
    emit q_ptr->propertyChanged(variantProperty);
}

// Unlike valueChanged() this sends no propertyChanged, just the named attribute with its new
// value.
void QtVariantPropertyManagerPrivate::attributeChanged(QtProperty* internal, const QString& attribute,
                                                       const QVariant& value) {
    QtVariantProperty* variantProperty = variantOf(internal);
    if (!variantProperty) return;
    emit q_ptr->attributeChanged(variantProperty, attribute, value);
}

// The type follows from the class of the child's manager, since an internal property carries no
// type id. 0 covers both a manager without a route and one whose children are not to be wrapped.
int QtVariantPropertyManagerPrivate::internalPropertyToType(QtProperty* property) const {
    const QtVariantManagerRoute* route = qtVariantRouteOf(property->propertyManager());
    return route ? route->wrappedType : 0;
}

// Wraps an existing internal child: creates a variant property without an internal one, places it
// under the parent and then links the two. Returns null if the child's kind is not wrappable. The
// `after` property is the wrapped sibling to follow, and null puts the child first.
QtVariantProperty* QtVariantPropertyManagerPrivate::createSubProperty(QtVariantProperty* parent,
                                                                      QtVariantProperty* after,
                                                                      QtProperty* internal) {
    const int type = internalPropertyToType(internal);
    if (!type) return nullptr;

    // The old value is saved and put back, so that a nested call does not clear the flag for the
    // call around it.
    const bool wasCreatingSubProperties = m_creatingSubProperties;
    m_creatingSubProperties = true;
    // This runs initializeProperty() with the flag set, which stores a null link and walks no
    // children. Creation therefore wraps one level of children and does not descend further.
    QtVariantProperty* varChild = q_ptr->addProperty(type, internal->propertyName());
    m_creatingSubProperties = wasCreatingSubProperties;
    if (!varChild) return nullptr;

    // The texts are copied from the internal property at this point, because the variant layer
    // shows its own property and not the internal one.
    varChild->setPropertyName(internal->propertyName());
    varChild->setToolTip(internal->toolTip());
    varChild->setStatusTip(internal->statusTip());
    varChild->setWhatsThis(internal->whatsThis());

    // The child is inserted before it is linked, so a listener that reads it during the insertion
    // gets an invalid value.
    parent->insertSubProperty(varChild, after);

    // Both directions are set here. The line after this one replaces the null that
    // initializeProperty() left, and from then on reads, writes and reports reach the child.
    m_internalToProperty[internal] = varChild;
    (*variantToInternalMap())[varChild] = internal;
    return varChild;
}

// Removes a wrapper whose internal property is being taken away by its typed manager. It deletes
// the variant side and leaves the internal side untouched.
void QtVariantPropertyManagerPrivate::removeSubProperty(QtVariantProperty* property) {
    // Must be read before the delete, because destroying the property erases its entry from this
    // map.
    QtProperty* internChild = variantToInternalMap()->value(property, nullptr);
    const bool wasDestroyingSubProperties = m_destroyingSubProperties;
    // Without the flag, uninitializeProperty() would delete the internal property while its typed
    // manager is still removing it, destroying it twice.
    m_destroyingSubProperties = true;
    delete property;
    m_destroyingSubProperties = wasDestroyingSubProperties;
    // uninitializeProperty() has normally cleared both entries during the delete; removing a key
    // that is absent from a QMap changes nothing.
    m_internalToProperty.remove(internChild);
    variantToInternalMap()->remove(property);
}

void QtVariantPropertyManagerPrivate::propertyInserted(QtProperty* property, QtProperty* parent, QtProperty* after) {
    // While a property is being created, its children are wrapped by the loop in
    // initializeProperty(), so insertions reported in that phase are left to it.
    if (m_creatingProperty) return;
    QtVariantProperty* varParent = variantOf(parent);
    if (!varParent) return;
    QtVariantProperty* varAfter = nullptr;
    // A null `after` means the first place and is passed on as null. If `after` is given but has
    // no wrapper, the position cannot be expressed in the variant tree and the child is not
    // wrapped.
    if (after) {
        varAfter = variantOf(after);
        if (!varAfter) return;
    }
    createSubProperty(varParent, varAfter, property);
}

// The parent is not needed, because the wrapper is found from the internal property alone. A child
// that was not wrapped has nothing to remove.
void QtVariantPropertyManagerPrivate::propertyRemoved(QtProperty* property, QtProperty*) {
    QtVariantProperty* varProperty = variantOf(property);
    if (!varProperty) return;
    removeSubProperty(varProperty);
}

// Keeps the manager in its derived class, so that the accessors below can call the variant
// functions without a cast. Created through createProperty(), which also records the property's
// type.
QtVariantProperty::QtVariantProperty(QtVariantPropertyManager* manager) : QtProperty(manager), m_manager(manager) {}

QtVariantProperty::~QtVariantProperty() = default;

// The property stores no value itself: each read goes through the manager to the internal
// property, so there is no copy that could become stale.
QVariant QtVariantProperty::value() const { return m_manager->value(this); }
QVariant QtVariantProperty::attributeValue(const QString& attribute) const {
    return m_manager->attributeValue(this, attribute);
}
int QtVariantProperty::valueType() const { return m_manager->valueType(this); }
int QtVariantProperty::propertyType() const { return m_manager->propertyType(this); }
// Nothing is returned, so a value refused by the manager shows only by the value staying as it
// was.
void QtVariantProperty::setValue(const QVariant& value) { m_manager->setValue(this, value); }
void QtVariantProperty::setAttribute(const QString& attribute, const QVariant& value) {
    m_manager->setAttribute(this, attribute, value);
}

// Builds one typed manager per kind, enters it in the type table and connects its signals. The
// managers are created as children of this object, which QtVariantEditorFactory relies on when it
// searches for them with findChildren(). A new kind needs a table row here, the forwarding calls,
// a route above and, to be editable, a factory.
QtVariantPropertyManager::QtVariantPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent), d_ptr(new QtVariantPropertyManagerPrivate(this)) {
    QtVariantPropertyManagerPrivate* d = d_ptr.get();
    // Called for its side effect of registering the icon map type; the id is asked for again in
    // the enumeration row.
    iconMapTypeId();
    const int enumId = enumTypeId();
    const int flagId = flagTypeId();
    const int groupId = groupTypeId();
    const int commandId = commandTypeId();
    const int ipId = ipAddressTypeId();
    const int macId = macAddressTypeId();

    // Int
    QtIntPropertyManager* intManager = new QtIntPropertyManager(this);
    // The first argument is the type id a caller asks for, the third the type of the value. For
    // Qt's own types both are the same; they differ for the kinds with marker ids.
    d->addType(QVariant::Int, intManager, QVariant::Int,
               {{d->m_minimumAttribute, QVariant::Int},
                {d->m_maximumAttribute, QVariant::Int},
                {d->m_singleStepAttribute, QVariant::Int},
                {d->m_readOnlyAttribute, QVariant::Bool},
                {d->m_intBaseAttribute, QVariant::Int}});
    // A signal that is not forwarded stays inside the typed manager, so each one that users of the
    // variant manager should see needs its own line.
    d->forwardValue(intManager, &QtIntPropertyManager::valueChanged);
    d->forwardRange(intManager, &QtIntPropertyManager::rangeChanged);
    d->forwardAttribute(intManager, &QtIntPropertyManager::singleStepChanged, d->m_singleStepAttribute);

    // LongLong
    QtInt64PropertyManager* int64Manager = new QtInt64PropertyManager(this);
    // "intBase" is declared LongLong to agree with the 64-bit getter in the route; otherwise
    // attributeValue() would convert it.
    d->addType(QVariant::LongLong, int64Manager, QVariant::LongLong,
               {{d->m_minimumAttribute, QVariant::LongLong},
                {d->m_maximumAttribute, QVariant::LongLong},
                {d->m_singleStepAttribute, QVariant::LongLong},
                {d->m_readOnlyAttribute, QVariant::Bool},
                {d->m_intBaseAttribute, QVariant::LongLong}});
    d->forwardValue(int64Manager, &QtInt64PropertyManager::valueChanged);
    d->forwardRange(int64Manager, &QtInt64PropertyManager::rangeChanged);
    d->forwardAttribute(int64Manager, &QtInt64PropertyManager::singleStepChanged, d->m_singleStepAttribute);

    // Double
    QtDoublePropertyManager* doubleManager = new QtDoublePropertyManager(this);
    // Minimum, maximum and step share the value's type, while the number of decimals is a count
    // and stays an Int.
    d->addType(QVariant::Double, doubleManager, QVariant::Double,
               {{d->m_minimumAttribute, QVariant::Double},
                {d->m_maximumAttribute, QVariant::Double},
                {d->m_singleStepAttribute, QVariant::Double},
                {d->m_decimalsAttribute, QVariant::Int},
                {d->m_readOnlyAttribute, QVariant::Bool}});
    d->forwardValue(doubleManager, &QtDoublePropertyManager::valueChanged);
    d->forwardRange(doubleManager, &QtDoublePropertyManager::rangeChanged);
    d->forwardAttribute(doubleManager, &QtDoublePropertyManager::singleStepChanged, d->m_singleStepAttribute);
    d->forwardAttribute(doubleManager, &QtDoublePropertyManager::decimalsChanged, d->m_decimalsAttribute);

    // Bool
    QtBoolPropertyManager* boolManager = new QtBoolPropertyManager(this);
    d->addType(QVariant::Bool, boolManager, QVariant::Bool, {{d->m_textVisibleAttribute, QVariant::Bool}});
    d->forwardValue(boolManager, &QtBoolPropertyManager::valueChanged);
    d->forwardAttribute(boolManager, &QtBoolPropertyManager::textVisibleChanged, d->m_textVisibleAttribute);

    // String
    QtStringPropertyManager* stringManager = new QtStringPropertyManager(this);
    // "echoMode" is declared as Int, the form into which the route casts the QLineEdit enum.
    d->addType(QVariant::String, stringManager, QVariant::String,
               {{d->m_regExpAttribute, QVariant::RegExp},
                {d->m_echoModeAttribute, QVariant::Int},
                {d->m_readOnlyAttribute, QVariant::Bool}});
    d->forwardValue(stringManager, &QtStringPropertyManager::valueChanged);
    d->forwardAttribute(stringManager, &QtStringPropertyManager::regExpChanged, d->m_regExpAttribute);
    d->forwardAttribute(stringManager, &QtStringPropertyManager::echoModeChanged, d->m_echoModeAttribute);
    d->forwardAttribute(stringManager, &QtStringPropertyManager::readOnlyChanged, d->m_readOnlyAttribute);

    // ByteArray
    QtByteArrayPropertyManager* byteArrayManager = new QtByteArrayPropertyManager(this);
    d->addType(QVariant::ByteArray, byteArrayManager, QVariant::ByteArray, {{d->m_readOnlyAttribute, QVariant::Bool}});
    d->forwardValue(byteArrayManager, &QtByteArrayPropertyManager::valueChanged);
    d->forwardAttribute(byteArrayManager, &QtByteArrayPropertyManager::readOnlyChanged, d->m_readOnlyAttribute);

    // Command
    QtCommandPropertyManager* commandManager = new QtCommandPropertyManager(this);
    // The value type String applies to what may be passed in, but the route has no getter or
    // setter: value() gives an invalid QVariant and setValue() has no effect.
    d->addType(commandId, commandManager, QVariant::String, {{d->m_readOnlyAttribute, QVariant::Bool}});
    d->forwardValue(commandManager, &QtCommandPropertyManager::valueChanged);
    d->forwardAttribute(commandManager, &QtCommandPropertyManager::readOnlyChanged, d->m_readOnlyAttribute);

    // IPv4
    QtIpAddressPropertyManager* ipManager = new QtIpAddressPropertyManager(this);
    // With String as the value type, setValue() lets address texts through directly and numbers
    // too, since these can convert to text. The route then turns either form into the number.
    // value() returns the number, not a text.
    d->addType(ipId, ipManager, QVariant::String,
               {{d->m_echoModeAttribute, QVariant::Int}, {d->m_readOnlyAttribute, QVariant::Bool}});
    d->forwardValue(ipManager, &QtIpAddressPropertyManager::valueChanged);
    d->forwardAttribute(ipManager, &QtIpAddressPropertyManager::echoModeChanged, d->m_echoModeAttribute);
    d->forwardAttribute(ipManager, &QtIpAddressPropertyManager::readOnlyChanged, d->m_readOnlyAttribute);

    // MAC
    QtMacAddressPropertyManager* macManager = new QtMacAddressPropertyManager(this);
    // Same arrangement as for IPv4: String decides what is admitted, and the route stores a 64-bit
    // number.
    d->addType(macId, macManager, QVariant::String,
               {{d->m_echoModeAttribute, QVariant::Int}, {d->m_readOnlyAttribute, QVariant::Bool}});
    d->forwardValue(macManager, &QtMacAddressPropertyManager::valueChanged);
    d->forwardAttribute(macManager, &QtMacAddressPropertyManager::echoModeChanged, d->m_echoModeAttribute);
    d->forwardAttribute(macManager, &QtMacAddressPropertyManager::readOnlyChanged, d->m_readOnlyAttribute);

    // Date
    QtDatePropertyManager* dateManager = new QtDatePropertyManager(this);
    // The range has the type of the value itself, so both limits are dates.
    d->addType(QVariant::Date, dateManager, QVariant::Date,
               {{d->m_minimumAttribute, QVariant::Date}, {d->m_maximumAttribute, QVariant::Date}});
    d->forwardValue(dateManager, &QtDatePropertyManager::valueChanged);
    d->forwardRange(dateManager, &QtDatePropertyManager::rangeChanged);

    // Time, DateTime, KeySequence, Char
    QtTimePropertyManager* timeManager = new QtTimePropertyManager(this);
    // An empty attribute map still makes a complete row: attributes() returns an empty list and
    // attributeValue() an invalid QVariant.
    d->addType(QVariant::Time, timeManager, QVariant::Time, {});
    d->forwardValue(timeManager, &QtTimePropertyManager::valueChanged);
    QtDateTimePropertyManager* dateTimeManager = new QtDateTimePropertyManager(this);
    d->addType(QVariant::DateTime, dateTimeManager, QVariant::DateTime, {});
    d->forwardValue(dateTimeManager, &QtDateTimePropertyManager::valueChanged);
    QtKeySequencePropertyManager* keySequenceManager = new QtKeySequencePropertyManager(this);
    d->addType(QVariant::KeySequence, keySequenceManager, QVariant::KeySequence, {});
    d->forwardValue(keySequenceManager, &QtKeySequencePropertyManager::valueChanged);
    QtCharPropertyManager* charManager = new QtCharPropertyManager(this);
    d->addType(QVariant::Char, charManager, QVariant::Char, {});
    d->forwardValue(charManager, &QtCharPropertyManager::valueChanged);

    // Locale
    QtLocalePropertyManager* localeManager = new QtLocalePropertyManager(this);
    d->addType(QVariant::Locale, localeManager, QVariant::Locale, {});
    d->forwardValue(localeManager, &QtLocalePropertyManager::valueChanged);
    // The children belong to a separate enum manager inside the locale manager, not to the
    // enumManager created below, so their signals have to be connected here.
    d->forwardValue(localeManager->subEnumPropertyManager(), &QtEnumPropertyManager::valueChanged);
    d->forwardStructure(localeManager);

    // Point, PointF
    QtPointPropertyManager* pointManager = new QtPointPropertyManager(this);
    d->addType(QVariant::Point, pointManager, QVariant::Point, {});
    d->forwardValue(pointManager, &QtPointPropertyManager::valueChanged);
    // Reports from the component ints reach the wrapped children through this line. If x of a
    // point (3, 4) becomes 7, the child reports 7 here, while the whole point (7, 4) is reported
    // by the connection above.
    d->forwardValue(pointManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->forwardStructure(pointManager);
    QtPointFPropertyManager* pointFManager = new QtPointFPropertyManager(this);
    // "decimals" belongs to the point as a whole.
    d->addType(QVariant::PointF, pointFManager, QVariant::PointF, {{d->m_decimalsAttribute, QVariant::Int}});
    d->forwardValue(pointFManager, &QtPointFPropertyManager::valueChanged);
    d->forwardAttribute(pointFManager, &QtPointFPropertyManager::decimalsChanged, d->m_decimalsAttribute);
    d->forwardValue(pointFManager->subDoublePropertyManager(), &QtDoublePropertyManager::valueChanged);
    d->forwardStructure(pointFManager);

    // Size, SizeF
    QtSizePropertyManager* sizeManager = new QtSizePropertyManager(this);
    // Minimum and maximum are sizes, so one attribute limits width and height together.
    d->addType(QVariant::Size, sizeManager, QVariant::Size,
               {{d->m_minimumAttribute, QVariant::Size}, {d->m_maximumAttribute, QVariant::Size}});
    d->forwardValue(sizeManager, &QtSizePropertyManager::valueChanged);
    d->forwardRange(sizeManager, &QtSizePropertyManager::rangeChanged);
    d->forwardValue(sizeManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    // The component ints have ranges of their own; forwarding them lets the wrapped children
    // report a changed minimum or maximum.
    d->forwardRange(sizeManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->forwardStructure(sizeManager);
    QtSizeFPropertyManager* sizeFManager = new QtSizeFPropertyManager(this);
    d->addType(QVariant::SizeF, sizeFManager, QVariant::SizeF,
               {{d->m_minimumAttribute, QVariant::SizeF},
                {d->m_maximumAttribute, QVariant::SizeF},
                {d->m_decimalsAttribute, QVariant::Int}});
    // The four kinds of report of this manager, value, range, decimals and structure, are
    // forwarded separately from those of its double sub-manager.
    d->forwardValue(sizeFManager, &QtSizeFPropertyManager::valueChanged);
    d->forwardRange(sizeFManager, &QtSizeFPropertyManager::rangeChanged);
    d->forwardAttribute(sizeFManager, &QtSizeFPropertyManager::decimalsChanged, d->m_decimalsAttribute);
    d->forwardValue(sizeFManager->subDoublePropertyManager(), &QtDoublePropertyManager::valueChanged);
    d->forwardRange(sizeFManager->subDoublePropertyManager(), &QtDoublePropertyManager::rangeChanged);
    d->forwardStructure(sizeFManager);

    // Rect, RectF
    QtRectPropertyManager* rectManager = new QtRectPropertyManager(this);
    d->addType(QVariant::Rect, rectManager, QVariant::Rect, {{d->m_constraintAttribute, QVariant::Rect}});
    d->forwardValue(rectManager, &QtRectPropertyManager::valueChanged);
    // The constraint is reported as one attribute of the rectangle; its effect on the components
    // shows in the range reports of the sub-manager two lines further down.
    d->forwardAttribute(rectManager, &QtRectPropertyManager::constraintChanged, d->m_constraintAttribute);
    d->forwardValue(rectManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->forwardRange(rectManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->forwardStructure(rectManager);
    QtRectFPropertyManager* rectFManager = new QtRectFPropertyManager(this);
    d->addType(QVariant::RectF, rectFManager, QVariant::RectF,
               {{d->m_constraintAttribute, QVariant::RectF}, {d->m_decimalsAttribute, QVariant::Int}});
    d->forwardValue(rectFManager, &QtRectFPropertyManager::valueChanged);
    d->forwardAttribute(rectFManager, &QtRectFPropertyManager::constraintChanged, d->m_constraintAttribute);
    d->forwardAttribute(rectFManager, &QtRectFPropertyManager::decimalsChanged, d->m_decimalsAttribute);
    d->forwardValue(rectFManager->subDoublePropertyManager(), &QtDoublePropertyManager::valueChanged);
    d->forwardRange(rectFManager->subDoublePropertyManager(), &QtDoublePropertyManager::rangeChanged);
    d->forwardStructure(rectFManager);

    // Color
    QtColorPropertyManager* colorManager = new QtColorPropertyManager(this);
    // The colour offers no attributes, and of its component ints just the values are forwarded.
    d->addType(QVariant::Color, colorManager, QVariant::Color, {});
    d->forwardValue(colorManager, &QtColorPropertyManager::valueChanged);
    d->forwardValue(colorManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->forwardStructure(colorManager);

    // Enumeration
    QtEnumPropertyManager* enumManager = new QtEnumPropertyManager(this);
    // The property type is the enumeration's marker id, but the value is a plain int. This is
    // where propertyType() and valueType() of a property differ, so callers must not use one for
    // the other.
    d->addType(enumId, enumManager, QVariant::Int,
               {{d->m_enumNamesAttribute, QVariant::StringList},
                {d->m_flagNamesAttribute, QVariant::StringList},
                {d->m_enumIconsAttribute, iconMapTypeId()}});
    d->forwardValue(enumManager, &QtEnumPropertyManager::valueChanged);
    d->forwardAttribute(enumManager, &QtEnumPropertyManager::enumNamesChanged, d->m_enumNamesAttribute);
    d->forwardAttribute(enumManager, &QtEnumPropertyManager::enumIconsChanged, d->m_enumIconsAttribute);

    // SizePolicy
    QtSizePolicyPropertyManager* sizePolicyManager = new QtSizePolicyPropertyManager(this);
    // This composite has children of two kinds, ints and enumerations, and each sub-manager needs
    // its own connections.
    d->addType(QVariant::SizePolicy, sizePolicyManager, QVariant::SizePolicy, {});
    d->forwardValue(sizePolicyManager, &QtSizePolicyPropertyManager::valueChanged);
    d->forwardValue(sizePolicyManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->forwardRange(sizePolicyManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->forwardValue(sizePolicyManager->subEnumPropertyManager(), &QtEnumPropertyManager::valueChanged);
    // An enumeration child is of little use without its names, so a change of the list is reported
    // as an attribute of the child too.
    d->forwardAttribute(sizePolicyManager->subEnumPropertyManager(), &QtEnumPropertyManager::enumNamesChanged,
                        d->m_enumNamesAttribute);
    d->forwardStructure(sizePolicyManager);

    // Font
    QtFontPropertyManager* fontManager = new QtFontPropertyManager(this);
    // The font has three sub-managers, for int, enumeration and bool children. forwardStructure()
    // is still called once, on the composite, because the insertions are reported by the parent's
    // manager.
    d->addType(QVariant::Font, fontManager, QVariant::Font, {});
    d->forwardValue(fontManager, &QtFontPropertyManager::valueChanged);
    d->forwardValue(fontManager->subIntPropertyManager(), &QtIntPropertyManager::valueChanged);
    d->forwardRange(fontManager->subIntPropertyManager(), &QtIntPropertyManager::rangeChanged);
    d->forwardValue(fontManager->subEnumPropertyManager(), &QtEnumPropertyManager::valueChanged);
    d->forwardAttribute(fontManager->subEnumPropertyManager(), &QtEnumPropertyManager::enumNamesChanged,
                        d->m_enumNamesAttribute);
    d->forwardValue(fontManager->subBoolPropertyManager(), &QtBoolPropertyManager::valueChanged);
    d->forwardStructure(fontManager);

    // Cursor
    QtCursorPropertyManager* cursorManager = new QtCursorPropertyManager(this);
    d->addType(QVariant::Cursor, cursorManager, QVariant::Cursor, {});
    d->forwardValue(cursorManager, &QtCursorPropertyManager::valueChanged);

    // Flag set
    QtFlagPropertyManager* flagManager = new QtFlagPropertyManager(this);
    // The set is one Int value, while its children are bools of the sub-manager connected below.
    // The editor factory has no entry for this type, so editing happens through those children.
    d->addType(flagId, flagManager, QVariant::Int, {{d->m_flagNamesAttribute, QVariant::StringList}});
    d->forwardValue(flagManager, &QtFlagPropertyManager::valueChanged);
    d->forwardAttribute(flagManager, &QtFlagPropertyManager::flagNamesChanged, d->m_flagNamesAttribute);
    d->forwardValue(flagManager->subBoolPropertyManager(), &QtBoolPropertyManager::valueChanged);
    d->forwardStructure(flagManager);

    // Group
    QtGroupPropertyManager* groupManager = new QtGroupPropertyManager(this);
    // QVariant::Invalid is 0, so a group has no value type, yet the row makes the type count as
    // supported. There is no value to forward.
    d->addType(groupId, groupManager, QVariant::Invalid, {});
}

// The properties must go while this class and its typed managers still exist: deleting them calls
// uninitializeProperty(), which would no longer reach the override here once the base class
// destructor runs.
QtVariantPropertyManager::~QtVariantPropertyManager() { clear(); }

// A lookup by address, with no access to the property itself. The result is null for a null
// pointer or a property of another manager.
QtVariantProperty* QtVariantPropertyManager::variantProperty(const QtProperty* property) const {
    const auto it = d_ptr->m_propertyToType.constFind(property);
    return it == d_ptr->m_propertyToType.cend() ? nullptr : it.value().first;
}

// Tests for the key and not for a nonzero value, because a group is supported although its value
// type is 0.
bool QtVariantPropertyManager::isPropertyTypeSupported(int propertyType) const {
    return d_ptr->m_typeToValueType.contains(propertyType);
}

// Creates a variant property of the given type, or returns null for an unsupported one. The base
// class's addProperty() calls createProperty() and then initializeProperty(), which read the flag
// and the type set here.
QtVariantProperty* QtVariantPropertyManager::addProperty(int propertyType, const QString& name) {
    if (!isPropertyTypeSupported(propertyType)) return nullptr;
    // The flag is restored and not cleared, since this function is entered again for each wrapped
    // child while the parent's creation is still running.
    const bool wasCreating = d_ptr->m_creatingProperty;
    d_ptr->m_creatingProperty = true;
    d_ptr->m_propertyType = propertyType;
    QtProperty* property = QtAbstractPropertyManager::addProperty(name);
    d_ptr->m_creatingProperty = wasCreating;
    // A nested call leaves 0 behind for the outer one. That works because createProperty() and
    // initializeProperty() have read the type before the first child is wrapped.
    d_ptr->m_propertyType = 0;
    // The base class returns a plain QtProperty; the table gives the same object in its derived
    // class.
    return property ? variantProperty(property) : nullptr;
}

// Returns the value as the typed manager holds it, without converting it to valueType(). It is
// invalid for an unknown or unlinked property and for kinds without a getter.
QVariant QtVariantPropertyManager::value(const QtProperty* property) const {
    QtProperty* internal = variantToInternalMap()->value(property, nullptr);
    if (!internal) return QVariant();
    const QtVariantManagerRoute* route = qtVariantRouteOf(internal->propertyManager());
    if (!route || !route->value) return QVariant();
    return route->value(internal->propertyManager(), internal);
}

int QtVariantPropertyManager::valueType(const QtProperty* property) const { return valueType(propertyType(property)); }

// 0 is the answer for an unsupported type and for a group alike; isPropertyTypeSupported() tells
// them apart.
int QtVariantPropertyManager::valueType(int propertyType) const { return d_ptr->m_typeToValueType.value(propertyType, 0); }

// 0 means that the property does not belong to this manager. Several functions below use that as
// their test for a foreign property.
int QtVariantPropertyManager::propertyType(const QtProperty* property) const {
    const auto it = d_ptr->m_propertyToType.constFind(property);
    return it == d_ptr->m_propertyToType.cend() ? 0 : it.value().second;
}

// Asks the type table whether the attribute exists, then the route for its value. Each miss on the
// way gives an invalid QVariant, which setAttribute() uses as its sign that the attribute cannot
// be set.
QVariant QtVariantPropertyManager::attributeValue(const QtProperty* property, const QString& attribute) const {
    const int propType = propertyType(property);
    if (!propType) return QVariant();
    const auto it = d_ptr->m_typeToAttributeToAttributeType.constFind(propType);
    if (it == d_ptr->m_typeToAttributeToAttributeType.cend() || !it.value().contains(attribute)) return QVariant();
    QtProperty* internal = variantToInternalMap()->value(property, nullptr);
    if (!internal) return QVariant();
    const QtVariantManagerRoute* route = qtVariantRouteOf(internal->propertyManager());
    if (!route) return QVariant();
    const auto attr = route->attributes.constFind(attribute);
    if (attr == route->attributes.cend()) return QVariant();
    QVariant v = attr.value().get(internal->propertyManager(), internal);
    const int attrType = it.value().value(attribute);
    // The declared type wins over what the getter returned. This matters where a C++ type has a
    // different meta type id from the declared one, as a 64-bit integer typedef can have. A failed
    // conversion does not keep the original value.
    if (v.userType() != attrType) v.convert(attrType);
    return v;
}

// The names come in sorted order, because they are QMap keys, and the list is empty for an unknown
// type.
QStringList QtVariantPropertyManager::attributes(int propertyType) const {
    return d_ptr->m_typeToAttributeToAttributeType.value(propertyType).keys();
}

// 0 stands for an unknown type as well as for an unknown attribute.
int QtVariantPropertyManager::attributeType(int propertyType, const QString& attribute) const {
    return d_ptr->m_typeToAttributeToAttributeType.value(propertyType).value(attribute, 0);
}

// Writes through to the typed manager and emits nothing itself. If the typed manager accepts the
// change, its signal comes back through the forwarding and is sent out from there, so limits such
// as a range are applied first.
void QtVariantPropertyManager::setValue(QtProperty* property, const QVariant& val) {
    const int propType = val.userType();
    // An invalid QVariant has type 0 and is ignored; it does not reset the property.
    if (!propType) return;
    const int valType = valueType(property);
    // canConvert() judges the types, not the content. The text "12" arrives at an Int property as
    // 12, and "abc" passes this test as well and arrives as 0.
    if (propType != valType && !val.canConvert(valType)) return;
    QtProperty* internal = variantToInternalMap()->value(property, nullptr);
    if (!internal) return;
    const QtVariantManagerRoute* route = qtVariantRouteOf(internal->propertyManager());
    if (!route || !route->setValue) return;
    route->setValue(internal->propertyManager(), internal, val);
}

// Follows the same path as setValue(), with the attribute's declared type in the place of the
// value type. Refused input leaves the attribute unchanged without notice.
void QtVariantPropertyManager::setAttribute(QtProperty* property, const QString& attribute, const QVariant& value) {
    // The old value is read to learn whether the attribute exists and is reachable for this
    // property; it is not compared with the new one.
    const QVariant oldAttr = attributeValue(property, attribute);
    if (!oldAttr.isValid()) return;
    const int attrType = value.userType();
    if (!attrType) return;
    if (attrType != attributeType(propertyType(property), attribute) &&
        !value.canConvert(attributeType(propertyType(property), attribute)))
        return;
    QtProperty* internal = variantToInternalMap()->value(property, nullptr);
    if (!internal) return;
    const QtVariantManagerRoute* route = qtVariantRouteOf(internal->propertyManager());
    if (!route) return;
    const auto attr = route->attributes.constFind(attribute);
    if (attr == route->attributes.cend()) return;
    // The value is passed on unconverted, since the route's setter converts it to the type its
    // typed manager takes.
    attr.value().set(internal->propertyManager(), internal, value);
}

// True for everything but a group, including a property this manager does not know, whose type is
// 0.
bool QtVariantPropertyManager::hasValue(const QtProperty* property) const {
    return propertyType(property) != groupTypeId();
}

// The internal property's display text has priority, and its value text is used if that is empty.
// Both come from the typed manager, so a variant property reads like a typed one.
QString QtVariantPropertyManager::valueText(const QtProperty* property) const {
    const QtProperty* internal = variantToInternalMap()->value(property, nullptr);
    if (!internal) return QString();
    const QString text = internal->displayText();
    return text.isEmpty() ? internal->valueText() : text;
}

QIcon QtVariantPropertyManager::valueIcon(const QtProperty* property) const {
    const QtProperty* internal = variantToInternalMap()->value(property, nullptr);
    return internal ? internal->valueIcon() : QIcon();
}

// Called by the base class after createProperty(). For a normal property it creates the internal
// one and wraps its children; for a wrapped sub-property it just enters a null link, which
// createSubProperty() fills in later.
void QtVariantPropertyManager::initializeProperty(QtProperty* property) {
    QtVariantProperty* varProp = variantProperty(property);
    if (!varProp) return;
    // The type has to be looked up before the loop below, because wrapping a child calls
    // addProperty(), which sets m_propertyType back to 0.
    const auto it = d_ptr->m_typeToPropertyManager.constFind(d_ptr->m_propertyType);
    if (it == d_ptr->m_typeToPropertyManager.cend()) return;

    QtProperty* internProp = nullptr;
    if (!d_ptr->m_creatingSubProperties) {
        QtAbstractPropertyManager* manager = it.value();
        // The internal property gets no name, since the variant property carries the name that is
        // shown. The typed manager may create children during this call.
        internProp = manager->addProperty();
        d_ptr->m_internalToProperty[internProp] = varProp;
    }
    (*variantToInternalMap())[varProp] = internProp;
    if (internProp) {
        // For a simple type the list is empty and the loop does nothing.
        const QList<QtProperty*> children = internProp->subProperties();
        QtVariantProperty* lastProperty = nullptr;
        for (QtProperty* child : children) {
            QtVariantProperty* prop = d_ptr->createSubProperty(varProp, lastProperty, child);
            // A child that could not be wrapped is passed over without losing the order: with A
            // and C wrappable and B not, C is placed after A.
            if (prop) lastProperty = prop;
        }
    }
}

// Undoes the pairing when a variant property is destroyed. Normally the variant side owns the
// internal property and deletes it here; for a child removed by its typed manager it just forgets
// the link.
void QtVariantPropertyManager::uninitializeProperty(QtProperty* property) {
    const auto typeIt = d_ptr->m_propertyToType.find(property);
    if (typeIt == d_ptr->m_propertyToType.end()) return;

    PropertyMap& map = *variantToInternalMap();
    const auto it = map.find(property);
    if (it != map.end()) {
        QtProperty* internProp = it.value();
        // The links in both directions are erased before the internal property is deleted, so
        // reports sent during its destruction find no wrapper for it and are dropped.
        map.erase(it);
        if (internProp) {
            d_ptr->m_internalToProperty.remove(internProp);
            // Deleting a composite internal property can make its manager remove the children,
            // which comes back through propertyRemoved() and deletes their wrappers. In those
            // nested calls the flag is set, so the children's internal properties are not deleted
            // a second time.
            if (!d_ptr->m_destroyingSubProperties) delete internProp;
        }
    }
    // Looked up again and not erased through typeIt, because the delete above can remove the
    // entries of wrapped children from this same map. The entry stays until now, so the property's
    // type can still be asked for during the destruction.
    d_ptr->m_propertyToType.erase(d_ptr->m_propertyToType.find(property));
}

// Refuses calls that do not come through addProperty(int, name), since there would be no type to
// give the property. The base class's one-argument addProperty() therefore yields no property when
// called directly on this manager.
QtProperty* QtVariantPropertyManager::createProperty() {
    if (!d_ptr->m_creatingProperty) return nullptr;
    QtVariantProperty* property = new QtVariantProperty(this);
    // Has to happen before the return: initializeProperty() runs next and finds the new property
    // through this table.
    d_ptr->m_propertyToType.insert(property, qMakePair(property, d_ptr->m_propertyType));
    return property;
}
