// The property browser of the parameter forms: a tree browser built through
// the variant manager and factory with one row per value type a GenICam
// feature can have (hexadecimal integers, 64-bit integers, floating point,
// booleans, strings, byte arrays, commands, IPv4 and MAC addresses,
// enumerations with a disabled entry, flag sets and groups).
//
//   propertybrowser_demo                     # shows the window
//   propertybrowser_demo --screenshot FILE   # writes a PNG of it and ends
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "QtEnumPropertyManager.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"

namespace {

class DemoForm : public QWidget {
public:
    DemoForm() {
        setWindowTitle(QStringLiteral("Property browser"));
        QVBoxLayout* layout = new QVBoxLayout(this);
        m_browser = new QtTreePropertyBrowser(this);
        layout->addWidget(m_browser);
        m_browser->setFactoryForManager(&m_manager, &m_factory);

        QtVariantProperty* device = group(QStringLiteral("DeviceControl"), nullptr);
        add(QVariant::String, QStringLiteral("DeviceVendorName"), device)->setValue(QStringLiteral("VORN Instruments"));
        QtVariantProperty* userId = add(QVariant::String, QStringLiteral("DeviceUserID"), device);
        userId->setAttribute(QStringLiteral("regExp"), QRegExp(QStringLiteral("[A-Za-z0-9_]{0,16}")));
        userId->setValue(QStringLiteral("LineScan_01"));
        userId->setPersistent(true);
        add(QtVariantPropertyManager::commandTypeId(), QStringLiteral("DeviceReset"), device, false);
        QtVariantProperty* temperature = add(QVariant::Double, QStringLiteral("DeviceTemperature"), device, false);
        temperature->setAttribute(QStringLiteral("decimals"), 1);
        temperature->setValue(41.5);
        temperature->setAttribute(QStringLiteral("readOnly"), true);

        QtVariantProperty* image = group(QStringLiteral("ImageFormatControl"), nullptr);
        hex(QVariant::Int, QStringLiteral("Width"), image, 4096, true);
        hex(QVariant::Int, QStringLiteral("Height"), image, 3072, false);
        QtVariantProperty* format = add(m_manager.enumTypeId(), QStringLiteral("PixelFormat"), image);
        format->setAttribute(QStringLiteral("enumNames"), QStringList() << QStringLiteral("Mono8")
                                                                        << QStringLiteral("Mono10")
                                                                        << QStringLiteral("Mono12")
                                                                        << QStringLiteral("BayerRG8"));
        format->setValue(2);
        format->setPersistent(true);
        // An entry the camera does not offer in its current mode.
        if (QtEnumPropertyManager* em = qobject_cast<QtEnumPropertyManager*>(m_manager.propertyManager(format)))
            em->setEnumEnabled(m_manager.internalProp(format), QStringLiteral("Mono10"), false);
        add(QVariant::Bool, QStringLiteral("ReverseX"), image)->setValue(true);
        QtVariantProperty* options = add(m_manager.flagTypeId(), QStringLiteral("TestPatternOptions"), image);
        options->setAttribute(QStringLiteral("flagNames"), QStringList() << QStringLiteral("Moving")
                                                                         << QStringLiteral("Inverted")
                                                                         << QStringLiteral("Timestamp"));
        options->setValue(5);
        for (QtProperty* flag : options->subProperties()) {
            flag->setDisplayName(flag->propertyName());
            flag->setEnabled(true);
        }

        QtVariantProperty* acquisition = group(QStringLiteral("AcquisitionControl"), nullptr);
        QtVariantProperty* exposure = add(QVariant::Double, QStringLiteral("ExposureTime"), acquisition);
        exposure->setAttribute(QStringLiteral("decimals"), 3);
        exposure->setAttribute(QStringLiteral("minimum"), 10.0);
        exposure->setValue(125.25);
        add(QtVariantPropertyManager::commandTypeId(), QStringLiteral("AcquisitionStart"), acquisition, false);

        QtVariantProperty* transport = group(QStringLiteral("TransportLayerControl"), nullptr);
        hex(QVariant::LongLong, QStringLiteral("DeviceRegisterAddress"), transport, qlonglong(0x1FFFF0000LL), true);
        hex(QVariant::LongLong, QStringLiteral("TimestampOffset"), transport, qlonglong(-255), false);
        add(m_manager.ipAddressTypeId(), QStringLiteral("GevCurrentIPAddress"), transport)->setValue(0xC0A80114u);
        add(m_manager.macAddressTypeId(), QStringLiteral("GevMACAddress"), transport)
            ->setValue(quint64(0x000A1B2C3D4EULL));
        add(QVariant::ByteArray, QStringLiteral("DeviceKey"), transport)->setValue(QByteArray::fromHex("0a1b2c3d"));

        for (QtVariantProperty* top : {device, image, acquisition, transport}) m_browser->addProperty(top);
        resize(720, 600);
    }

private:
    QtVariantProperty* group(const QString& name, QtProperty* parent) {
        QtVariantProperty* p = m_manager.addProperty(QtVariantPropertyManager::groupTypeId(), name);
        p->setDisplayName(name);
        p->setEnabled(true);
        if (parent) parent->addSubProperty(p);
        return p;
    }

    QtVariantProperty* add(int type, const QString& name, QtProperty* parent, bool persist = true) {
        QtVariantProperty* p = m_manager.addProperty(type, name);
        p->setDisplayName(name);
        p->setToolTip(name);
        p->setEnabled(true);
        p->setCanPersist(persist);
        parent->addSubProperty(p);
        return p;
    }

    QtVariantProperty* hex(int type, const QString& name, QtProperty* parent, const QVariant& value, bool persistent) {
        QtVariantProperty* p = add(type, name, parent);
        p->setAttribute(QStringLiteral("intBase"), 16);
        if (type == QVariant::Int) p->setAttribute(QStringLiteral("minimum"), 0);
        p->setValue(value);
        p->setPersistent(persistent);
        return p;
    }

    QtVariantPropertyManager m_manager;
    QtVariantEditorFactory m_factory;
    QtTreePropertyBrowser* m_browser;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The property browser with one row per GenICam value type."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Writes a PNG of the window to <file> and ends."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    DemoForm form;
    form.show();
    if (!parser.isSet(screenshot)) return app.exec();

    const QString file = parser.value(screenshot);
    int rc = 1;
    // Once the window has been laid out and painted.
    QTimer::singleShot(200, &form, [&] {
        if (form.grab().save(file, "PNG")) {
            rc = 0;
        } else {
            std::fprintf(stderr, "propertybrowser_demo: cannot write %s\n", qUtf8Printable(file));
        }
        app.quit();
    });
    app.exec();
    return rc;
}
