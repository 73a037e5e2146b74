// The property browser of the parameter forms: a tree browser built through
// the variant manager and factory with one row per value type a GenICam
// feature can have (hexadecimal integers, 64-bit integers, floating point,
// booleans, strings, byte arrays, commands, IPv4 and MAC addresses,
// enumerations with a disabled entry, flag sets and groups).
//
// A second tree shows the compound types (font, colour, rectangle, point,
// size, locale, size policy, date, time, shortcut, character, cursor) with
// their parts expanded, and the button and group-box browsers show part of
// the first model.
//
//   propertybrowser_demo                     # shows the windows
//   propertybrowser_demo --screenshot FILE   # writes PNGs of them and ends:
//       FILE, and beside it FILE's base name followed by -compound, -buttons
//       and -groupboxes, with the extension png
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "QtButtonPropertyBrowser.h"
#include "QtEnumPropertyManager.h"
#include "QtGroupBoxPropertyBrowser.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"
#include "VNSettings.h"

namespace {

// Builds sample property rows in four browser windows and either leaves them open for use or saves
// them as pictures. In both forms a variant manager creates the properties and holds their values,
// while a factory registered for that manager supplies the editors. The button and group-box
// windows own no properties: they borrow two groups from this form together with its manager and
// factory, so this form has to outlive them. Attributes that shape or limit a value are set before
// the value itself.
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
        // The pattern is in place before the value, which has to match it: LineScan_01 is 11
        // characters of the permitted set, within the limit of 16.
        userId->setAttribute(QStringLiteral("regExp"), QRegExp(QStringLiteral("[A-Za-z0-9_]{0,16}")));
        userId->setValue(QStringLiteral("LineScan_01"));
        userId->setPersistent(true);
        add(QtVariantPropertyManager::commandTypeId(), QStringLiteral("DeviceReset"), device, false);
        QtVariantProperty* temperature = add(QVariant::Double, QStringLiteral("DeviceTemperature"), device, false);
        temperature->setAttribute(QStringLiteral("decimals"), 1);
        temperature->setValue(41.5);
        // Set after the value, so filling the row does not depend on how a read-only property
        // treats setValue.
        temperature->setAttribute(QStringLiteral("readOnly"), true);

        QtVariantProperty* image = group(QStringLiteral("ImageFormatControl"), nullptr);
        hex(QVariant::Int, QStringLiteral("Width"), image, 4096, true);
        hex(QVariant::Int, QStringLiteral("Height"), image, 3072, false);
        QtVariantProperty* format = add(m_manager.enumTypeId(), QStringLiteral("PixelFormat"), image);
        format->setAttribute(QStringLiteral("enumNames"), QStringList() << QStringLiteral("Mono8")
                                                                        << QStringLiteral("Mono10")
                                                                        << QStringLiteral("Mono12")
                                                                        << QStringLiteral("BayerRG8"));
        // An enumeration's value is an index into enumNames, so the names must exist first; 2
        // selects Mono12.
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
        // Each flag name owns one bit, in list order: 5 is binary 101, so Moving (1) and Timestamp
        // (4) are set and Inverted (2) is clear.
        options->setValue(5);
        // These rows were made by the manager from flagNames and did not pass through add(), so
        // they get their display name and enabled state here.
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
        // Needs 33 bits, more than an Int row could hold.
        hex(QVariant::LongLong, QStringLiteral("DeviceRegisterAddress"), transport, qlonglong(0x1FFFF0000LL), true);
        // hex() sets no minimum for LongLong, which leaves room for a negative value; as 64-bit
        // two's complement, -255 is 0xFFFFFFFFFFFFFF01.
        hex(QVariant::LongLong, QStringLiteral("TimestampOffset"), transport, qlonglong(-255), false);
        add(m_manager.ipAddressTypeId(), QStringLiteral("GevCurrentIPAddress"), transport)->setValue(0xC0A80114u);
        // The six bytes fill the low 48 bits of the 64-bit value; the top 16 stay zero.
        add(m_manager.macAddressTypeId(), QStringLiteral("GevMACAddress"), transport)
            ->setValue(quint64(0x000A1B2C3D4EULL));
        add(QVariant::ByteArray, QStringLiteral("DeviceKey"), transport)->setValue(QByteArray::fromHex("0a1b2c3d"));

        // The groups join the tree only now, with their rows complete, and appear in the order of
        // this list.
        for (QtVariantProperty* top : {device, image, acquisition, transport}) m_browser->addProperty(top);
        resize(720, 600);
        m_image = image;
        m_acquisition = acquisition;
    }

    // The form keeps ownership of what these accessors return, so a browser that uses them must
    // not outlive it.
    QtVariantPropertyManager* manager() { return &m_manager; }
    QtVariantEditorFactory* factory() { return &m_factory; }
    QtVariantProperty* image() const { return m_image; }
    QtVariantProperty* acquisition() const { return m_acquisition; }

private:
    // With a null parent the group hangs nowhere yet, and the caller has to add it to a browser.
    QtVariantProperty* group(const QString& name, QtProperty* parent) {
        QtVariantProperty* p = m_manager.addProperty(QtVariantPropertyManager::groupTypeId(), name);
        p->setDisplayName(name);
        p->setEnabled(true);
        if (parent) parent->addSubProperty(p);
        return p;
    }

    // The parent must not be null here, unlike in group(). `persist` says only whether the row can
    // be persistent; setPersistent() turns that on separately. The row is returned so that a call
    // can go straight on to setValue().
    QtVariantProperty* add(int type, const QString& name, QtProperty* parent, bool persist = true) {
        QtVariantProperty* p = m_manager.addProperty(type, name);
        p->setDisplayName(name);
        p->setToolTip(name);
        p->setEnabled(true);
        p->setCanPersist(persist);
        parent->addSubProperty(p);
        return p;
    }

    // Base and minimum go in before the value. Only Int rows get the minimum of 0, so a negative
    // Int does not belong here, while a LongLong may be negative.
    QtVariantProperty* hex(int type, const QString& name, QtProperty* parent, const QVariant& value, bool persistent) {
        QtVariantProperty* p = add(type, name, parent);
        p->setAttribute(QStringLiteral("intBase"), 16);
        if (type == QVariant::Int) p->setAttribute(QStringLiteral("minimum"), 0);
        p->setValue(value);
        p->setPersistent(persistent);
        return p;
    }

    // Members are destroyed in reverse order, so the factory goes before the manager. The tree
    // browser is a child widget, which the QWidget base deletes after both.
    QtVariantPropertyManager m_manager;
    QtVariantEditorFactory m_factory;
    QtTreePropertyBrowser* m_browser;
    QtVariantProperty* m_image = nullptr;
    QtVariantProperty* m_acquisition = nullptr;
};

// The compound and remaining Qt value types, their parts expanded.
class CompoundForm : public QtTreePropertyBrowser {
public:
    CompoundForm() {
        setWindowTitle(QStringLiteral("Compound properties"));
        setFactoryForManager(&m_manager, &m_factory);
        QFont font(QStringLiteral("DejaVu Sans"), 11);
        font.setBold(true);
        add(QVariant::Font, QStringLiteral("OverlayFont"), font);
        add(QVariant::Color, QStringLiteral("OverlayColor"), QColor(255, 128, 0, 160));
        // The invalid QVariant makes add() skip setValue, so the constraint can be set before the
        // rectangle. The rectangle fits: 256 + 1024 = 1280 of 4096 across, 128 + 768 = 896 of 3072
        // down.
        QtVariantProperty* roi = add(QVariant::Rect, QStringLiteral("RegionOfInterest"), QVariant());
        roi->setAttribute(QStringLiteral("constraint"), QRect(0, 0, 4096, 3072));
        roi->setValue(QRect(256, 128, 1024, 768));
        add(QVariant::Point, QStringLiteral("Offset"), QPoint(16, 8));
        add(QVariant::SizeF, QStringLiteral("PixelPitch"), QSizeF(3.45, 3.45));
        add(QVariant::Locale, QStringLiteral("Language"), QLocale(QLocale::English, QLocale::UnitedKingdom));
        add(QVariant::SizePolicy, QStringLiteral("PanelPolicy"),
            QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding));
        add(QVariant::Date, QStringLiteral("CalibrationDate"), QDate(2026, 3, 14));
        add(QVariant::Time, QStringLiteral("ScheduledStart"), QTime(6, 30));
        add(QVariant::KeySequence, QStringLiteral("SnapshotShortcut"), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        add(QVariant::Char, QStringLiteral("Separator"), QChar(';'));
        add(QVariant::Cursor, QStringLiteral("ProbeCursor"), QCursor(Qt::CrossCursor));
        resize(720, 1000);
    }

private:
    // An invalid `value` leaves the manager's default in place. The parts are enabled before the
    // property is added to this browser.
    QtVariantProperty* add(int type, const QString& name, const QVariant& value) {
        QtVariantProperty* p = m_manager.addProperty(type, name);
        p->setDisplayName(name);
        p->setEnabled(true);
        p->setCanPersist(true);
        if (value.isValid()) p->setValue(value);
        enableParts(p);
        addProperty(p);
        return p;
    }
    // Descends through every level, since a part can have parts of its own; a property without any
    // ends the recursion.
    static void enableParts(QtProperty* p) {
        for (QtProperty* sub : p->subProperties()) {
            sub->setDisplayName(sub->propertyName());
            sub->setEnabled(true);
            enableParts(sub);
        }
    }

    QtVariantPropertyManager m_manager;
    QtVariantEditorFactory m_factory;
};

// FILE with `suffix` before its extension.
QString siblingFile(const QString& file, const QString& suffix) {
    // completeBaseName() cuts only the last extension: out/shot.v2.png with -buttons becomes
    // out/shot.v2-buttons.png. The result ends in .png whatever extension `file` had.
    const QFileInfo info(file);
    return info.dir().filePath(info.completeBaseName() + suffix + QLatin1String(".png"));
}

}  // namespace

// The settings library keeps the settings of this program's run in its
// memory: the user's settings files are read but left as they were.
extern "C" int VNSettingsProcessOnly() { return 1; }

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The property browser with one row per GenICam value type."));
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Writes a PNG of the window to <file> and ends."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    // Ends the program itself on --help or an unknown option, before any window is created.
    parser.process(app);

    // Declared ahead of the button and group-box browsers, so it is destroyed after them and its
    // manager and factory are there for as long as they need them.
    DemoForm form;
    form.show();
    CompoundForm compound;
    // The positions follow from the sizes: the first form is 720 wide and 600 high, so 740 and 620
    // leave a gap of 20 beside and below it.
    compound.move(740, 0);
    compound.show();
    QtButtonPropertyBrowser buttons;
    buttons.setWindowTitle(QStringLiteral("Button browser"));
    buttons.setFactoryForManager(form.manager(), form.factory());
    QtGroupBoxPropertyBrowser boxes;
    boxes.setWindowTitle(QStringLiteral("Group-box browser"));
    boxes.setFactoryForManager(form.manager(), form.factory());
    // The same property objects now sit in three browsers, so all of them present one shared
    // value.
    for (QtProperty* top : {form.image(), form.acquisition()}) {
        QtBrowserItem* item = buttons.addProperty(top);
        buttons.setExpanded(item, true);
        boxes.addProperty(top);
    }
    buttons.resize(460, 520);
    boxes.resize(460, 520);
    buttons.move(0, 620);
    boxes.move(480, 620);
    buttons.show();
    boxes.show();
    if (!parser.isSet(screenshot)) return app.exec();

    const QString file = parser.value(screenshot);
    // Stays 1 if the event loop ends before the timer fires, for example because the windows were
    // closed, so a run without pictures reports failure.
    int rc = 1;
    // Once the windows have been laid out and painted.
    QTimer::singleShot(300, &form, [&] {
        const QList<QPair<QWidget*, QString>> shots = {{&form, file},
                                                       {&compound, siblingFile(file, QStringLiteral("-compound"))},
                                                       {&buttons, siblingFile(file, QStringLiteral("-buttons"))},
                                                       {&boxes, siblingFile(file, QStringLiteral("-groupboxes"))}};
        // Success is assumed once the shots begin; one failed save sets the code back to 1, and
        // the remaining windows are still written.
        rc = 0;
        for (const auto& shot : shots) {
            // The format is given explicitly, so the main file is a PNG even if its name has
            // another extension or none.
            if (!shot.first->grab().save(shot.second, "PNG")) {
                std::fprintf(stderr, "propertybrowser_demo: cannot write %s\n", qUtf8Printable(shot.second));
                rc = 1;
            }
        }
        app.quit();
    });
    // Blocks until quit() in the timer's function, which keeps the locals captured by reference
    // alive while it runs. The exit code comes from `rc`, not from the event loop.
    app.exec();
    return rc;
}
