#include "QtVariantEditorFactory.h"

#include <functional>

#include "QtByteArrayEditFactory.h"
#include "QtCheckBoxFactory.h"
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

template <class Manager, class Factory>
QtVariantWiringStep qtWireManagers(Factory* factory) {
    return [factory](QtVariantPropertyManager* variantManager, bool add) {
        const QList<Manager*> managers = variantManager->findChildren<Manager*>();
        for (Manager* manager : managers) {
            if (add)
                factory->addPropertyManager(manager);
            else
                factory->removePropertyManager(manager);
        }
    };
}

template <class Manager, class SubManager, class Factory>
QtVariantWiringStep qtWireSubManagers(Factory* factory, SubManager* (Manager::*subManager)() const) {
    return [factory, subManager](QtVariantPropertyManager* variantManager, bool add) {
        const QList<Manager*> managers = variantManager->findChildren<Manager*>();
        for (Manager* manager : managers) {
            if (add)
                factory->addPropertyManager((manager->*subManager)());
            else
                factory->removePropertyManager((manager->*subManager)());
        }
    };
}
}  // namespace

class QtVariantEditorFactoryPrivate {
public:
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

QtVariantEditorFactory::QtVariantEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtVariantPropertyManager>(parent), d_ptr(new QtVariantEditorFactoryPrivate) {
    QtVariantEditorFactoryPrivate* d = d_ptr.get();
    QtSpinBoxFactory* spinBoxFactory = d->addFactory<QtSpinBoxFactory>(this, QVariant::Int);
    QtSpinBox64Factory* spinBox64Factory = d->addFactory<QtSpinBox64Factory>(this, QVariant::LongLong);
    QtDoubleSpinBoxFactory* doubleSpinBoxFactory = d->addFactory<QtDoubleSpinBoxFactory>(this, QVariant::Double);
    QtCheckBoxFactory* checkBoxFactory = d->addFactory<QtCheckBoxFactory>(this, QVariant::Bool);
    QtLineEditFactory* lineEditFactory = d->addFactory<QtLineEditFactory>(this, QVariant::String);
    QtByteArrayEditFactory* byteArrayFactory = d->addFactory<QtByteArrayEditFactory>(this, QVariant::ByteArray);
    QtEnumEditorFactory* comboBoxFactory =
        d->addFactory<QtEnumEditorFactory>(this, QtVariantPropertyManager::enumTypeId());
    QtCommandEditFactory* commandFactory =
        d->addFactory<QtCommandEditFactory>(this, QtVariantPropertyManager::commandTypeId());
    QtIpAddressFactory* ipFactory = d->addFactory<QtIpAddressFactory>(this, QtVariantPropertyManager::ipAddressTypeId());
    QtMacAddressFactory* macFactory =
        d->addFactory<QtMacAddressFactory>(this, QtVariantPropertyManager::macAddressTypeId());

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
        qtWireManagers<QtEnumPropertyManager>(comboBoxFactory),
        qtWireSubManagers(checkBoxFactory, &QtFlagPropertyManager::subBoolPropertyManager),
    };
}

QtVariantEditorFactory::~QtVariantEditorFactory() = default;

void QtVariantEditorFactory::connectPropertyManager(QtVariantPropertyManager* manager) {
    for (const QtVariantWiringStep& step : qAsConst(d_ptr->m_steps)) step(manager, true);
}

void QtVariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager* manager) {
    for (const QtVariantWiringStep& step : qAsConst(d_ptr->m_steps)) step(manager, false);
}

QWidget* QtVariantEditorFactory::createEditor(QtVariantPropertyManager* manager, QtProperty* property,
                                              QWidget* parent) {
    const int propType = manager->propertyType(property);
    QtAbstractEditorFactoryBase* factory = d_ptr->m_typeToFactory.value(propType, nullptr);
    if (!factory) return nullptr;
    QtProperty* internal = manager->internalProp(property);
    if (!internal) return nullptr;
    return factory->createEditor(internal, parent);
}
