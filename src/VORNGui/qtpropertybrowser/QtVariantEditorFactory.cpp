/*
 * Keeps one typed editor factory per directly editable type id and connects the factories to the
 * typed managers that live below a QtVariantPropertyManager. The constructor fills a map from type
 * id to factory and a list of wiring steps; connecting or disconnecting a variant manager runs
 * that same list with an add or remove flag. An editor request goes from the variant property to
 * its type id, from there to the typed factory, and ends with an editor for the internal property.
 * The wiring must have run before that, because a typed factory serves the properties of managers
 * it has been given.
 */
#include "QtVariantEditorFactory.h"

#include <functional>

#include "QtByteArrayEditFactory.h"
#include "QtCharEditorFactory.h"
#include "QtCheckBoxFactory.h"
#include "QtColorEditorFactory.h"
#include "QtCursorEditorFactory.h"
#include "QtDateEditFactory.h"
#include "QtDateTimeEditFactory.h"
#include "QtFontEditorFactory.h"
#include "QtKeySequenceEditorFactory.h"
#include "QtLocalePropertyManager.h"
#include "QtPointFPropertyManager.h"
#include "QtPointPropertyManager.h"
#include "QtRectFPropertyManager.h"
#include "QtRectPropertyManager.h"
#include "QtSizeFPropertyManager.h"
#include "QtSizePolicyPropertyManager.h"
#include "QtSizePropertyManager.h"
#include "QtTimeEditFactory.h"
#include "QtCommandEditFactory.h"
#include "QtDoubleSpinBoxFactory.h"
#include "QtEnumEditorFactory.h"
#include "QtFlagPropertyManager.h"
#include "QtIpAddressFactory.h"
#include "QtLineEditFactory.h"
#include "QtMacAddressFactory.h"
#include "QtSpinBox64Factory.h"
#include "QtSpinBoxFactory.h"

namespace {
// One wiring step: hands (add) or takes back (remove) the managers of one
// class below the variant manager, or one of their sub-managers.
typedef std::function<void(QtVariantPropertyManager*, bool)> QtVariantWiringStep;

// Manager must be named at the call, because the argument lets the compiler deduce just the
// factory class.
template <class Manager, class Factory>
QtVariantWiringStep qtWireManagers(Factory* factory) {
    return [factory](QtVariantPropertyManager* variantManager, bool add) {
        // The search runs at each call and covers the whole object tree below the variant manager,
        // so it sees the managers present at that moment. Subclasses of Manager match as well.
        const QList<Manager*> managers = variantManager->findChildren<Manager*>();
        for (Manager* manager : managers) {
            if (add)
                factory->addPropertyManager(manager);
            else
                factory->removePropertyManager(manager);
        }
    };
}

// Here both manager classes are deduced from the accessor pointer, which is why the calls name no
// template arguments. The sub-manager is fetched through its composite manager, so each composite
// of that class contributes its own one.
template <class Manager, class SubManager, class Factory>
QtVariantWiringStep qtWireSubManagers(Factory* factory, SubManager* (Manager::*subManager)() const) {
    return [factory, subManager](QtVariantPropertyManager* variantManager, bool add) {
        const QList<Manager*> managers = variantManager->findChildren<Manager*>();
        for (Manager* manager : managers) {
            // Removal asks the accessor again instead of remembering what was added, so the
            // accessor has to return the same sub-manager both times.
            if (add)
                factory->addPropertyManager((manager->*subManager)());
            else
                factory->removePropertyManager((manager->*subManager)());
        }
    };
}
}  // namespace

// Lookup tables and wiring list of one QtVariantEditorFactory. The pointers are plain; the
// factories get the QtVariantEditorFactory as their constructor argument in addFactory().
class QtVariantEditorFactoryPrivate {
public:
    // Returns the concrete class, since the wiring templates need it, while the maps hold the
    // common base. A second factory for the same type id would replace the first in
    // m_typeToFactory.
    template <class Factory>
    Factory* addFactory(QtVariantEditorFactory* owner, int type) {
        Factory* factory = new Factory(owner);
        m_factoryToType[factory] = type;
        m_typeToFactory[type] = factory;
        return factory;
    }

    QMap<QtAbstractEditorFactoryBase*, int> m_factoryToType;
    QMap<int, QtAbstractEditorFactoryBase*> m_typeToFactory;
    // The wiring steps, in order; removal runs the same steps.
    QList<QtVariantWiringStep> m_steps;
};

// Creates the factories first and the wiring steps after them, because each step captures a
// factory pointer by value. No manager is touched here; that waits for connectPropertyManager().
QtVariantEditorFactory::QtVariantEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtVariantPropertyManager>(parent), d_ptr(new QtVariantEditorFactoryPrivate) {
    QtVariantEditorFactoryPrivate* d = d_ptr.get();
    QtSpinBoxFactory* spinBoxFactory = d->addFactory<QtSpinBoxFactory>(this, QVariant::Int);
    QtSpinBox64Factory* spinBox64Factory = d->addFactory<QtSpinBox64Factory>(this, QVariant::LongLong);
    QtDoubleSpinBoxFactory* doubleSpinBoxFactory = d->addFactory<QtDoubleSpinBoxFactory>(this, QVariant::Double);
    QtCheckBoxFactory* checkBoxFactory = d->addFactory<QtCheckBoxFactory>(this, QVariant::Bool);
    QtLineEditFactory* lineEditFactory = d->addFactory<QtLineEditFactory>(this, QVariant::String);
    QtByteArrayEditFactory* byteArrayFactory = d->addFactory<QtByteArrayEditFactory>(this, QVariant::ByteArray);
    QtDateEditFactory* dateFactory = d->addFactory<QtDateEditFactory>(this, QVariant::Date);
    QtTimeEditFactory* timeFactory = d->addFactory<QtTimeEditFactory>(this, QVariant::Time);
    QtDateTimeEditFactory* dateTimeFactory = d->addFactory<QtDateTimeEditFactory>(this, QVariant::DateTime);
    QtKeySequenceEditorFactory* keySequenceFactory =
        d->addFactory<QtKeySequenceEditorFactory>(this, QVariant::KeySequence);
    QtCharEditorFactory* charFactory = d->addFactory<QtCharEditorFactory>(this, QVariant::Char);
    QtCursorEditorFactory* cursorFactory = d->addFactory<QtCursorEditorFactory>(this, QVariant::Cursor);
    QtColorEditorFactory* colorFactory = d->addFactory<QtColorEditorFactory>(this, QVariant::Color);
    QtFontEditorFactory* fontFactory = d->addFactory<QtFontEditorFactory>(this, QVariant::Font);
    // From here on the keys are ids handed out by the meta type registration at run time, so they
    // are fetched through the manager's functions and cannot be compile-time constants.
    QtEnumEditorFactory* comboBoxFactory =
        d->addFactory<QtEnumEditorFactory>(this, QtVariantPropertyManager::enumTypeId());
    QtCommandEditFactory* commandFactory =
        d->addFactory<QtCommandEditFactory>(this, QtVariantPropertyManager::commandTypeId());
    QtIpAddressFactory* ipFactory = d->addFactory<QtIpAddressFactory>(this, QtVariantPropertyManager::ipAddressTypeId());
    QtMacAddressFactory* macFactory =
        d->addFactory<QtMacAddressFactory>(this, QtVariantPropertyManager::macAddressTypeId());

    // One factory may appear in several steps: spinBoxFactory serves the plain int manager and the
    // int sub-managers of point, size, rectangle, colour, size policy and font, seven steps in
    // all. A new composite type needs a step for each of its sub-managers, or its children get no
    // editor.
    d->m_steps = {
        qtWireManagers<QtIntPropertyManager>(spinBoxFactory),
        qtWireManagers<QtInt64PropertyManager>(spinBox64Factory),
        qtWireManagers<QtDoublePropertyManager>(doubleSpinBoxFactory),
        qtWireManagers<QtBoolPropertyManager>(checkBoxFactory),
        qtWireManagers<QtStringPropertyManager>(lineEditFactory),
        qtWireManagers<QtByteArrayPropertyManager>(byteArrayFactory),
        qtWireManagers<QtCommandPropertyManager>(commandFactory),
        qtWireManagers<QtIpAddressPropertyManager>(ipFactory),
        qtWireManagers<QtMacAddressPropertyManager>(macFactory),
        qtWireManagers<QtDatePropertyManager>(dateFactory),
        qtWireManagers<QtTimePropertyManager>(timeFactory),
        qtWireManagers<QtDateTimePropertyManager>(dateTimeFactory),
        qtWireManagers<QtKeySequencePropertyManager>(keySequenceFactory),
        qtWireManagers<QtCharPropertyManager>(charFactory),
        qtWireSubManagers(comboBoxFactory, &QtLocalePropertyManager::subEnumPropertyManager),
        qtWireSubManagers(spinBoxFactory, &QtPointPropertyManager::subIntPropertyManager),
        qtWireSubManagers(doubleSpinBoxFactory, &QtPointFPropertyManager::subDoublePropertyManager),
        qtWireSubManagers(spinBoxFactory, &QtSizePropertyManager::subIntPropertyManager),
        qtWireSubManagers(doubleSpinBoxFactory, &QtSizeFPropertyManager::subDoublePropertyManager),
        qtWireSubManagers(spinBoxFactory, &QtRectPropertyManager::subIntPropertyManager),
        qtWireSubManagers(doubleSpinBoxFactory, &QtRectFPropertyManager::subDoublePropertyManager),
        qtWireManagers<QtColorPropertyManager>(colorFactory),
        qtWireSubManagers(spinBoxFactory, &QtColorPropertyManager::subIntPropertyManager),
        qtWireManagers<QtEnumPropertyManager>(comboBoxFactory),
        qtWireSubManagers(spinBoxFactory, &QtSizePolicyPropertyManager::subIntPropertyManager),
        qtWireSubManagers(comboBoxFactory, &QtSizePolicyPropertyManager::subEnumPropertyManager),
        qtWireManagers<QtFontPropertyManager>(fontFactory),
        qtWireSubManagers(spinBoxFactory, &QtFontPropertyManager::subIntPropertyManager),
        qtWireSubManagers(comboBoxFactory, &QtFontPropertyManager::subEnumPropertyManager),
        qtWireSubManagers(checkBoxFactory, &QtFontPropertyManager::subBoolPropertyManager),
        qtWireManagers<QtCursorPropertyManager>(cursorFactory),
        qtWireSubManagers(checkBoxFactory, &QtFlagPropertyManager::subBoolPropertyManager),
    };
}

// Defined here because the unique_ptr needs the complete private class to delete it, and the
// header just declares that class.
QtVariantEditorFactory::~QtVariantEditorFactory() = default;

void QtVariantEditorFactory::connectPropertyManager(QtVariantPropertyManager* manager) {
    for (const QtVariantWiringStep& step : qAsConst(d_ptr->m_steps)) step(manager, true);
}

void QtVariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager* manager) {
    for (const QtVariantWiringStep& step : qAsConst(d_ptr->m_steps)) step(manager, false);
}

// Returns null for a type without a factory of its own. A Point property gets none, while its
// wrapped int children have the type Int and so reach the spin box factory.
QWidget* QtVariantEditorFactory::createEditor(QtVariantPropertyManager* manager, QtProperty* property,
                                              QWidget* parent) {
    // A property this manager does not know has type 0, which has no entry in the map, so it ends
    // at the null return below.
    const int propType = manager->propertyType(property);
    QtAbstractEditorFactoryBase* factory = d_ptr->m_typeToFactory.value(propType, nullptr);
    if (!factory) return nullptr;
    // The typed factory works with the typed manager's property, not with the variant wrapper, so
    // the wrapper is translated first.
    QtProperty* internal = manager->internalProp(property);
    if (!internal) return nullptr;
    return factory->createEditor(internal, parent);
}
