// The variant manager's type table, values and attributes carried as
// QVariant, the wrapping of sub-properties, and the variant editor factory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QTest>
#include <QTreeWidget>
#include <QPoint>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>

#include "QLongLongSpinBox.h"
#include "QtBoolEdit.h"
#include "QtBoolPropertyManager.h"
#include "QtByteArrayEditWidget.h"
#include "QtEnumPropertyManager.h"
#include "QtFlagPropertyManager.h"
#include "QtTreePropertyBrowser.h"
#include "QtVariantEditorFactory.h"
#include "QtVariantPropertyManager.h"
#include "QxtBaseSpinBox.h"

namespace VariantManager_test {

// Holds the variant property manager and its editor factory to a table of types, then checks
// conversions, attributes and sub-properties. The table gives the expected value type, attribute
// list and editor class of each type; one test walks it, adds a property of the type to a tree
// browser and looks at the widget that editing opens. Later tests set values and attributes
// through QtVariantProperty, read them back and watch the manager's signals. The last two use the
// flag manager directly, without the variant layer. Each test makes its own manager, so no state
// passes between them.
struct TypeRow {
    int type;
    const char* name;
    // The type reported for the value, which can differ from the property type: enum and flag
    // report Int, command and the addresses String, and group Invalid because it has no value.
    int valueType;
    // Compared as a list, so the order counts as well as the names; the rows keep them
    // alphabetical.
    QStringList attributes;
    const char* editorClass;  // null: no editor of its own
};

// A new type needs a row here and a new total in TypeTableRowByRow, which expects 28.
QList<TypeRow> typeTable() {
    return {
        {QVariant::Int, "int", QVariant::Int, {"intBase", "maximum", "minimum", "readOnly", "singleStep"},
         "QxtBaseSpinBox"},
        {QVariant::LongLong, "int64", QVariant::LongLong, {"intBase", "maximum", "minimum", "readOnly", "singleStep"},
         "QLongLongSpinBox"},
        {QVariant::Double, "double", QVariant::Double, {"decimals", "maximum", "minimum", "readOnly", "singleStep"},
         "QDoubleSpinBox"},
        {QVariant::Bool, "bool", QVariant::Bool, {"textVisible"}, "QtBoolEdit"},
        {QVariant::String, "string", QVariant::String, {"echoMode", "readOnly", "regExp"}, "QLineEdit"},
        {QVariant::ByteArray, "bytes", QVariant::ByteArray, {"readOnly"}, "QtByteArrayEditWidget"},
        {QtVariantPropertyManager::commandTypeId(), "command", QVariant::String, {"readOnly"}, "QPushButton"},
        {QtVariantPropertyManager::ipAddressTypeId(), "ip", QVariant::String, {"echoMode", "readOnly"}, "QLineEdit"},
        {QtVariantPropertyManager::macAddressTypeId(), "mac", QVariant::String, {"echoMode", "readOnly"},
         "QLineEdit"},
        {QtVariantPropertyManager::enumTypeId(), "enum", QVariant::Int, {"enumIcons", "enumNames", "flagNames"},
         "QComboBox"},
        {QVariant::Date, "date", QVariant::Date, {"maximum", "minimum"}, "QDateEdit"},
        {QVariant::Time, "time", QVariant::Time, {}, "QTimeEdit"},
        {QVariant::DateTime, "dateTime", QVariant::DateTime, {}, "QDateTimeEdit"},
        {QVariant::KeySequence, "keys", QVariant::KeySequence, {}, "QtKeySequenceEdit"},
        {QVariant::Char, "char", QVariant::Char, {}, "QtCharEdit"},
        {QVariant::Locale, "locale", QVariant::Locale, {}, nullptr},
        {QVariant::Point, "point", QVariant::Point, {}, nullptr},
        {QVariant::PointF, "pointF", QVariant::PointF, {"decimals"}, nullptr},
        {QVariant::Size, "size", QVariant::Size, {"maximum", "minimum"}, nullptr},
        {QVariant::SizeF, "sizeF", QVariant::SizeF, {"decimals", "maximum", "minimum"}, nullptr},
        {QVariant::Rect, "rect", QVariant::Rect, {"constraint"}, nullptr},
        {QVariant::RectF, "rectF", QVariant::RectF, {"constraint", "decimals"}, nullptr},
        {QVariant::Color, "color", QVariant::Color, {}, "QtColorEditWidget"},
        {QVariant::SizePolicy, "sizePolicy", QVariant::SizePolicy, {}, nullptr},
        {QVariant::Font, "font", QVariant::Font, {}, "QtFontEditWidget"},
        {QVariant::Cursor, "cursor", QVariant::Cursor, {}, "QComboBox"},
        {QtVariantPropertyManager::flagTypeId(), "flag", QVariant::Int, {"flagNames"}, nullptr},
        {QtVariantPropertyManager::groupTypeId(), "group", QVariant::Invalid, {}, nullptr},
    };
}

TEST(VariantManager, TypeTableRowByRow) {
    // The order of these three matters at the end of the test: the browser is destroyed first,
    // then the factory, then the manager they both work with.
    QtVariantPropertyManager manager;
    QtVariantEditorFactory factory;
    QtTreePropertyBrowser browser;
    browser.setFactoryForManager(&manager, &factory);
    browser.resize(600, 400);
    browser.show();
    // The search for the editor below goes by isVisible(), which needs the browser on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    QTreeWidget* tree = browser.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    for (const TypeRow& row : typeTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(manager.isPropertyTypeSupported(row.type));
        EXPECT_EQ(manager.valueType(row.type), row.valueType);
        EXPECT_EQ(manager.attributes(row.type), row.attributes);
        QtVariantProperty* p = manager.addProperty(row.type, QString::fromLatin1(row.name));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->propertyType(), row.type);
        // A disabled row opens no editor, so the property is enabled before it is edited.
        p->setEnabled(true);
        // The "Value" cell of its row opens the editor of its type.
        QtBrowserItem* item = browser.addProperty(p);
        browser.editItem(item);
        QApplication::processEvents();
        QWidget* editor = nullptr;
        // Only direct children of the viewport are searched. An editor's inner widgets, such as
        // the line edit inside a spin box, lie deeper and must not be taken for the editor.
        for (QWidget* w : tree->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible()) editor = w;
        if (row.editorClass) {
            ASSERT_NE(editor, nullptr);
            EXPECT_STREQ(editor->metaObject()->className(), row.editorClass);
        } else {
            EXPECT_EQ(editor, nullptr);
        }
        // The row goes before the next round; an editor still visible in the viewport could be
        // mistaken for that of the next type.
        browser.removeProperty(p);
        QApplication::processEvents();
    }
    EXPECT_EQ(typeTable().size(), 28);
    // An attribute has a type of its own. Limits and constraints take the type of the value,
    // "decimals" is an Int even for a PointF, and "intBase" is as wide as its property. An
    // attribute the type lacks gives 0.
    EXPECT_EQ(manager.attributeType(QVariant::SizeF, "minimum"), int(QVariant::SizeF));
    EXPECT_EQ(manager.attributeType(QVariant::RectF, "constraint"), int(QVariant::RectF));
    EXPECT_EQ(manager.attributeType(QVariant::PointF, "decimals"), int(QVariant::Int));
    EXPECT_EQ(manager.attributeType(QVariant::LongLong, "intBase"), int(QVariant::LongLong));
    EXPECT_EQ(manager.attributeType(QVariant::Int, "intBase"), int(QVariant::Int));
    EXPECT_EQ(manager.attributeType(QVariant::Int, "decimals"), 0);
    EXPECT_EQ(manager.attributeType(QtVariantPropertyManager::enumTypeId(), "enumIcons"),
              QtVariantPropertyManager::iconMapTypeId());
    EXPECT_FALSE(manager.isPropertyTypeSupported(QVariant::UInt));
    EXPECT_EQ(manager.addProperty(QVariant::UInt, "unsupported"), nullptr);
    // The qualified name reaches the base class's addProperty, which the overload taking a type
    // hides. It carries no type, so no property is made.
    EXPECT_EQ(manager.QtAbstractPropertyManager::addProperty("plain"), nullptr);
}

TEST(VariantManager, CompoundSubPropertiesGetTheirEditors) {
    QtVariantPropertyManager manager;
    QtVariantEditorFactory factory;
    QtTreePropertyBrowser browser;
    browser.setFactoryForManager(&manager, &factory);
    const struct {
        int type;
        int subs;
        const char* firstEditor;
    } rows[] = {{QVariant::Point, 2, "QxtBaseSpinBox"}, {QVariant::SizeF, 2, "QDoubleSpinBox"},
                {QVariant::Rect, 4, "QxtBaseSpinBox"},  {QVariant::Locale, 2, "QComboBox"},
                {QVariant::Color, 4, "QxtBaseSpinBox"}, {QVariant::Font, 7, "QComboBox"},
                {QVariant::SizePolicy, 4, "QComboBox"}};
    for (const auto& row : rows) {
        QtVariantProperty* p = manager.addProperty(row.type, "compound");
        // Also guards first() below, which must not be called on an empty list.
        ASSERT_EQ(p->subProperties().size(), row.subs) << row.type;
        QtProperty* first = p->subProperties().first();
        first->setEnabled(true);
        // The factory is asked directly and the browser only serves as the parent widget, so no
        // row or event loop is needed; the test deletes the editor itself.
        QWidget* editor = factory.createEditor(first, &browser);
        ASSERT_NE(editor, nullptr) << row.type;
        EXPECT_STREQ(editor->metaObject()->className(), row.firstEditor);
        delete editor;
    }

    // A change of a point's x through its variant sub-property reaches both.
    QtVariantProperty* point = manager.addProperty(QVariant::Point, "point");
    QSignalSpy values(&manager, &QtVariantPropertyManager::valueChanged);
    // The cast is valid only because the manager wraps sub-properties as variant properties too;
    // the list itself holds plain QtProperty pointers.
    auto* x = static_cast<QtVariantProperty*>(point->subProperties().at(0));
    EXPECT_EQ(x->propertyName(), "X");
    x->setValue(7);
    EXPECT_EQ(point->value(), QVariant(QPoint(7, 0)));
    QList<QtProperty*> reported;
    // Collects who was reported, without regard to order: the sub-property and its parent must
    // both be there.
    for (const auto& args : values) reported << args.at(0).value<QtProperty*>();
    EXPECT_TRUE(reported.contains(x));
    EXPECT_TRUE(reported.contains(point));
}

TEST(VariantManager, ValuesConvertOrAreIgnored) {
    QtVariantPropertyManager manager;
    QtVariantProperty* i = manager.addProperty(QVariant::Int, "i");
    QSignalSpy values(&manager, &QtVariantPropertyManager::valueChanged);
    // A date has no conversion to int and an empty QVariant has no value, so both are dropped
    // without a signal.
    i->setValue(QDate(2020, 1, 1));
    i->setValue(QVariant());
    EXPECT_EQ(values.count(), 0);
    i->setValue(QStringLiteral("12"));
    EXPECT_EQ(i->value(), QVariant(12));
    // A string counts as convertible to int by its type, so this is not ignored: the failed
    // conversion gives 0, which replaces the 12.
    i->setValue(QStringLiteral("twelve"));
    EXPECT_EQ(i->value(), QVariant(0));

    QtVariantProperty* group = manager.addProperty(QtVariantPropertyManager::groupTypeId(), "g");
    EXPECT_FALSE(group->hasValue());
    EXPECT_FALSE(group->value().isValid());
    EXPECT_EQ(group->valueType(), 0);

    // Addresses: numbers, and (unlike a plain conversion) their texts.
    QtVariantProperty* ip = manager.addProperty(QtVariantPropertyManager::ipAddressTypeId(), "ip");
    values.clear();
    ip->setValue(0xC0A80001u);
    EXPECT_EQ(ip->value(), QVariant(0xC0A80001u));
    ASSERT_EQ(values.count(), 1);
    // The signal's second argument is itself a QVariant and has to be unpacked before its type can
    // be read. It holds an unsigned number, although valueType() reports String for addresses.
    EXPECT_EQ(values.at(0).at(1).value<QVariant>().userType(), QMetaType::UInt);
    ip->setValue(QStringLiteral("10.0.0.1"));
    // The first number of the text goes into the highest byte: 10 is 0x0A, the last 1 is the
    // lowest byte.
    EXPECT_EQ(ip->value().toUInt(), 0x0A000001u);
    EXPECT_EQ(ip->valueText(), "10.0.0.1");

    QtVariantProperty* mac = manager.addProperty(QtVariantPropertyManager::macAddressTypeId(), "mac");
    values.clear();
    // A hardware address has 48 bits, so it is carried in a 64-bit number.
    mac->setValue(quint64(0x0123456789ABULL));
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(1).value<QVariant>().userType(), QMetaType::ULongLong);
    mac->setValue(QStringLiteral("0a:0b:0c:0d:0e:0f"));
    EXPECT_EQ(mac->value().toULongLong(), 0x0A0B0C0D0E0FULL);

    // A command has no value; every press is a notification.
    QtVariantProperty* command = manager.addProperty(QtVariantPropertyManager::commandTypeId(), "cmd");
    EXPECT_FALSE(command->value().isValid());
    EXPECT_EQ(command->valueText(), "Execute");
}

TEST(VariantManager, AttributesReachTheTypedManagers) {
    QtVariantPropertyManager manager;
    QSignalSpy attributes(&manager, &QtVariantPropertyManager::attributeChanged);
    QtVariantProperty* l = manager.addProperty(QVariant::LongLong, "l");
    l->setAttribute("minimum", qlonglong(-5));
    // Beyond the range of 32 bits, so a limit passed through an int anywhere on the way would
    // show.
    l->setAttribute("maximum", qlonglong(5000000000LL));
    attributes.clear();
    l->setAttribute("minimum", qlonglong(10));
    // One new minimum reports both limits, minimum first, although the maximum is still
    // 5000000000.
    ASSERT_EQ(attributes.count(), 2);
    EXPECT_EQ(attributes.at(0).at(1).toString(), "minimum");
    EXPECT_EQ(attributes.at(1).at(1).toString(), "maximum");
    EXPECT_EQ(attributes.at(1).at(2).value<QVariant>(), QVariant(qlonglong(5000000000LL)));
    l->setAttribute("intBase", 16);
    // Set as an int, it comes back as a qlonglong, the type attributeType() names for this
    // property.
    EXPECT_EQ(l->attributeValue("intBase"), QVariant(qlonglong(16)));
    EXPECT_FALSE(l->attributeValue("decimals").isValid());

    QtVariantProperty* i = manager.addProperty(QVariant::Int, "i");
    attributes.clear();
    // An attribute the type does not have is ignored: no signal and no stored value.
    i->setAttribute("decimals", 3);  // not an attribute of Int
    EXPECT_EQ(attributes.count(), 0);
    QtVariantProperty* d = manager.addProperty(QVariant::Double, "d");
    d->setAttribute("decimals", 3);
    ASSERT_EQ(attributes.count(), 1);
    EXPECT_EQ(attributes.at(0).at(1).toString(), "decimals");

    // The read-only flags of the address, byte-array and command types.
    for (int type : {int(QtVariantPropertyManager::ipAddressTypeId()), int(QVariant::ByteArray),
                     int(QtVariantPropertyManager::commandTypeId())}) {
        QtVariantProperty* p = manager.addProperty(type, "ro");
        p->setAttribute("readOnly", true);
        EXPECT_EQ(p->attributeValue("readOnly"), QVariant(true)) << type;
    }
}

TEST(VariantManager, InternalPropertyGivesTheTypedManager) {
    QtVariantPropertyManager manager, other;
    QtVariantProperty* e = manager.addProperty(QtVariantPropertyManager::enumTypeId(), "e");
    QtProperty* internal = manager.internalProp(e);
    ASSERT_NE(internal, nullptr);
    // The lookup is not tied to the manager that made the property; a second manager finds the
    // same internal one.
    EXPECT_EQ(other.internalProp(e), internal);
    EXPECT_NE(qobject_cast<QtEnumPropertyManager*>(manager.propertyManager(e)), nullptr);
    delete e;
    EXPECT_EQ(manager.internalProp(e), nullptr);
}

TEST(VariantManager, FlagSubPropertiesFollowTheirNames) {
    QtVariantPropertyManager manager;
    QtVariantProperty* f = manager.addProperty(QtVariantPropertyManager::flagTypeId(), "f");
    QSignalSpy values(&manager, &QtVariantPropertyManager::valueChanged);
    f->setAttribute("flagNames", QStringList{"A", "B", "C"});
    ASSERT_EQ(f->subProperties().size(), 3);
    EXPECT_EQ(f->subProperties().at(2)->propertyName(), "C");
    // Bit n stands for name n: 5 is 1 + 4, so A and C. Setting B below adds 2 and gives 7.
    f->setValue(5);
    EXPECT_EQ(f->valueText(), "A|C");
    auto* b = static_cast<QtVariantProperty*>(f->subProperties().at(1));
    b->setValue(true);
    EXPECT_EQ(f->value(), QVariant(7));
    EXPECT_EQ(f->valueText(), "A|B|C");

    f->setAttribute("flagNames", QStringList{"X", "Y"});
    ASSERT_EQ(f->subProperties().size(), 2);
    EXPECT_EQ(f->subProperties().at(0)->propertyName(), "X");
    // New names reset the value: the old 7 is not cut down to the two bits that remain, which
    // would give 3.
    EXPECT_EQ(f->value(), QVariant(0));
}

TEST(FlagManager, ValuesAndNamesFollowTheBits) {
    QtFlagPropertyManager manager;
    QtProperty* p = manager.addProperty();
    // Without names there are no flags to hold, and the value is -1, not 0.
    EXPECT_EQ(manager.value(p), -1);
    EXPECT_TRUE(p->valueText().isEmpty());
    QStringList log;
    QObject::connect(&manager, &QtFlagPropertyManager::flagNamesChanged,
                     [&](QtProperty*, const QStringList&) { log << "flagNamesChanged"; });
    QObject::connect(&manager, &QtAbstractPropertyManager::propertyChanged,
                     [&](QtProperty*) { log << "propertyChanged"; });
    QObject::connect(&manager, &QtFlagPropertyManager::valueChanged,
                     [&](QtProperty*, int v) { log << QStringLiteral("valueChanged %1").arg(v); });
    manager.setFlagNames(p, QStringList{"A", "B", "C"});
    // One log for three signals fixes their order. The value is reported last, since the first
    // names take it from -1 to 0.
    EXPECT_EQ(log, (QStringList{"flagNamesChanged", "propertyChanged", "valueChanged 0"}));
    // Three names allow 0 to 7, so 8 and -1 are both refused and the value stays 0.
    manager.setValue(p, 8);
    manager.setValue(p, -1);
    EXPECT_EQ(manager.value(p), 0);
    manager.setValue(p, 5);
    EXPECT_EQ(p->valueText(), "A|C");

    // A deleted flag leaves the others at their bits.
    delete p->subProperties().at(0);
    manager.setValue(p, 4);
    EXPECT_EQ(p->valueText(), "C");
    // With A gone, C has moved to index 1 in the list but still answers to the value 4, so a bit
    // must not be worked out from the list position.
    EXPECT_TRUE(manager.subBoolPropertyManager()->value(p->subProperties().at(1)));
}

TEST(FlagManager, MoreNamesThanBitsAreRefused) {
    QtFlagPropertyManager manager;
    QtProperty* p = manager.addProperty(QStringLiteral("wide"));
    QStringList names;
    for (int i = 0; i < 31; ++i) names << QStringLiteral("f%1").arg(i);
    manager.setFlagNames(p, names);
    ASSERT_EQ(manager.flagNames(p).size(), 31);
    // The 31st name has bit 30, the highest one that keeps an int positive. A 32nd would need the
    // sign bit.
    manager.setValue(p, 0x40000000);
    EXPECT_EQ(manager.value(p), 0x40000000);
    EXPECT_EQ(p->valueText(), "f30");

    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // Static because a lambda used as a message handler cannot capture, so it cannot reach a local
    // list. It is cleared since a repeated run would find the old warnings.
    static QStringList warnings;
    warnings.clear();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg) warnings << message;
    });
    names << QStringLiteral("f31");
    manager.setFlagNames(p, names);
    // The earlier handler returns before the checks, so that a failing ASSERT cannot leave this
    // one installed for the tests that follow.
    qInstallMessageHandler(previous);
    EXPECT_EQ(manager.flagNames(p).size(), 31) << "the longer list is refused";
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains("wide"));
}

}  // namespace VariantManager_test
