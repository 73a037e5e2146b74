// A tree browser built through the variant manager and factory with one row
// per value type a GenICam feature can have, as the parameter forms build it.
#ifndef VORNGUI_TESTS_GENICAMFORM_H
#define VORNGUI_TESTS_GENICAMFORM_H

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

#include "QtEnumPropertyManager.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"

// Builds a complete property tree on construction and lets tests find its rows by name. The
// manager creates the properties, the factory supplies their in-cell editors and the browser turns
// the finished tree into rows. The property pointers are plain handles to what the manager made,
// valid only while it lives. Tests change a property through its handle and read the outcome from
// the tree widget, or edit a cell and read the property.
struct GenicamForm {
    QtVariantPropertyManager manager;
    QtVariantEditorFactory factory;
    // Declared after the manager and the factory, so it is destroyed before both.
    std::unique_ptr<QtTreePropertyBrowser> browser{new QtTreePropertyBrowser};

    // The only property handed to the browser itself; the others hang below it, directly or under
    // another property.
    QtVariantProperty* device = nullptr;
    QtVariantProperty* width = nullptr;         // int, base 16
    QtVariantProperty* address = nullptr;       // 64-bit int, base 16
    QtVariantProperty* exposure = nullptr;      // double, 3 decimals
    QtVariantProperty* reverseX = nullptr;      // bool
    QtVariantProperty* userId = nullptr;        // string with a pattern
    QtVariantProperty* key = nullptr;           // byte array
    QtVariantProperty* start = nullptr;         // command
    QtVariantProperty* ip = nullptr;            // IPv4
    QtVariantProperty* mac = nullptr;           // MAC
    QtVariantProperty* pixelFormat = nullptr;   // enumeration, "Mono10" disabled
    QtVariantProperty* options = nullptr;       // flag set
    QtVariantProperty* transport = nullptr;     // group with children

    // Uses one string as both name and display name, so rows() can find the property by it. The
    // parent must not be null; persist decides whether the row can have a Save box.
    QtVariantProperty* add(int type, const QString& name, QtProperty* parent, bool persist = true) {
        QtVariantProperty* p = manager.addProperty(type, name);
        p->setDisplayName(name);
        p->setEnabled(true);
        p->setCanPersist(persist);
        parent->addSubProperty(p);
        return p;
    }

    GenicamForm() {
        // Without a factory for this manager the browser would show values but open no editors.
        browser->setFactoryForManager(&manager, &factory);
        // Made without add(), which needs a parent to attach to.
        device = manager.addProperty(QtVariantPropertyManager::groupTypeId(), QStringLiteral("Device"));
        device->setDisplayName(QStringLiteral("Device"));
        device->setEnabled(true);

        width = add(QVariant::Int, QStringLiteral("Width"), device);
        width->setAttribute(QStringLiteral("intBase"), 16);
        width->setAttribute(QStringLiteral("maximum"), 0xFFFF);
        width->setValue(0x500);

        address = add(QVariant::LongLong, QStringLiteral("RegisterAddress"), device);
        address->setAttribute(QStringLiteral("intBase"), 16);
        // The cast makes the variant a 64-bit one, matching the property's type; a plain literal
        // would give an int.
        address->setValue(qlonglong(0x10000));

        exposure = add(QVariant::Double, QStringLiteral("ExposureTime"), device);
        exposure->setAttribute(QStringLiteral("decimals"), 3);
        exposure->setValue(125.5);

        reverseX = add(QVariant::Bool, QStringLiteral("ReverseX"), device);

        userId = add(QVariant::String, QStringLiteral("DeviceUserID"), device);
        // Allows up to 16 letters, digits or underscores; "Camera_1" uses 8.
        userId->setAttribute(QStringLiteral("regExp"), QRegExp(QStringLiteral("[A-Za-z0-9_]{0,16}")));
        userId->setValue(QStringLiteral("Camera_1"));

        key = add(QVariant::ByteArray, QStringLiteral("DeviceKey"), device);
        key->setValue(QByteArray::fromHex("0aff10"));

        start = add(QtVariantPropertyManager::commandTypeId(), QStringLiteral("AcquisitionStart"), device, false);

        transport = add(QtVariantPropertyManager::groupTypeId(), QStringLiteral("Transport"), device, false);
        ip = add(QtVariantPropertyManager::ipAddressTypeId(), QStringLiteral("CurrentIPAddress"), transport);
        // The first octet is the highest byte: C0 A8 01 14 reads 192.168.1.20.
        ip->setValue(0xC0A80114u);
        mac = add(QtVariantPropertyManager::macAddressTypeId(), QStringLiteral("MACAddress"), transport);
        // Six bytes, highest first, with the leading zero byte kept in the display:
        // 00:0A:1B:2C:3D:4E.
        mac->setValue(quint64(0x000A1B2C3D4EULL));

        pixelFormat = add(QtVariantPropertyManager::enumTypeId(), QStringLiteral("PixelFormat"), device);
        pixelFormat->setAttribute(QStringLiteral("enumNames"),
                                  QStringList() << QStringLiteral("Mono8") << QStringLiteral("Mono10")
                                                << QStringLiteral("Mono12"));
        // Single entries are disabled in the enum manager behind the variant layer, which knows
        // the property by its internal counterpart. If the cast gives null, "Mono10" stays
        // enabled.
        if (QtEnumPropertyManager* em =
                qobject_cast<QtEnumPropertyManager*>(manager.propertyManager(pixelFormat)))
            em->setEnumEnabled(manager.internalProp(pixelFormat), QStringLiteral("Mono10"), false);

        options = add(QtVariantPropertyManager::flagTypeId(), QStringLiteral("Options"), device);
        options->setAttribute(QStringLiteral("flagNames"),
                              QStringList() << QStringLiteral("Binning") << QStringLiteral("Decimation")
                                            << QStringLiteral("Crop"));
        // Bit n stands for the n-th name: 5 is binary 101, so Binning and Crop are set and
        // Decimation is not.
        options->setValue(5);
        // The flag rows come from the manager, not from add(), so they are enabled and given
        // display names here, once the names above have created them.
        for (QtProperty* flag : options->subProperties()) {
            flag->setEnabled(true);
            flag->setDisplayName(flag->propertyName());
        }

        browser->addProperty(device);
        browser->resize(640, 520);
    }

    QTreeWidget* tree() const { return browser->findChild<QTreeWidget*>(); }

    // Every row whose name column reads `name`.
    QList<QTreeWidgetItem*> rows(const QString& name) const {
        QList<QTreeWidgetItem*> found;
        // Visits hidden and collapsed rows too. A property placed under two parents yields two
        // rows.
        for (QTreeWidgetItemIterator it(tree()); *it; ++it)
            if ((*it)->text(0) == name) found.append(*it);
        return found;
    }
    // The topmost match in tree order, or null when no row has that name.
    QTreeWidgetItem* row(const QString& name) const {
        const QList<QTreeWidgetItem*> found = rows(name);
        return found.isEmpty() ? nullptr : found.first();
    }
};

#endif
