// IPv4 and MAC texts against the C library's own conversions, and their
// editors, which hand a value on only when editing finishes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/ether.h>

#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegExpValidator>
#include <QTest>

#include "QtIpAddressFactory.h"
#include "QtMacAddressFactory.h"

namespace Addresses_test {

uint ipFromInet(const char* text) {
    in_addr a{};
    // A text that inet_pton refuses gives a value outside the fixed samples; returning 0 instead
    // would let a broken text pass for 0.0.0.0.
    if (inet_pton(AF_INET, text, &a) != 1) return 0xDEADBEEF;
    return ntohl(a.s_addr);
}

TEST(AddressText, IpAgreesWithInetPton) {
    QRandomGenerator rng(47);
    const uint fixed[] = {0, 0xFFFFFFFFu, 0x0A000001u, 0xC0A80114u, 0x7F000001u};
    QList<uint> values(std::begin(fixed), std::end(fixed));
    for (int i = 0; i < 200; ++i) values << rng.generate();
    for (uint v : values) {
        const QString text = QtIpAddressPropertyManager::valueToString(v);
        EXPECT_EQ(ipFromInet(text.toLatin1().constData()), v) << text.toStdString();
        EXPECT_EQ(QtIpAddressPropertyManager::valueToNumeric(text), v);
    }
    // Short and broken texts: missing groups are 0, broken groups skipped.
    EXPECT_EQ(QtIpAddressPropertyManager::valueToNumeric("10.1"), 0x0A010000u);
    // The empty group takes up no place: 1 lands in the second byte, giving 0x0A010000 and not
    // 0x0A000100.
    EXPECT_EQ(QtIpAddressPropertyManager::valueToNumeric("10..1"), 0x0A010000u);
    EXPECT_EQ(QtIpAddressPropertyManager::valueToNumeric("x.10.1"), 0x0A010000u);
    EXPECT_EQ(QtIpAddressPropertyManager::valueToNumeric(""), 0u);
    EXPECT_EQ(QtIpAddressPropertyManager::valueToNumeric("1.2.3.4.5"), 0x01020304u);
}

TEST(AddressText, MacAgreesWithEtherAton) {
    QRandomGenerator rng(48);
    QList<quint64> values{0, 0x0123456789ABULL, 0xFFFFFFFFFFFFULL};
    // A MAC address has 48 bits, so the upper 16 of the random number are cleared; otherwise the
    // round trip could not return v.
    for (int i = 0; i < 200; ++i) values << (rng.generate64() & 0xFFFFFFFFFFFFULL);
    for (quint64 v : values) {
        const QString text = QtMacAddressPropertyManager::valueToString(v);
        // ether_aton hands back a static buffer that its next call overwrites, so the octets are
        // read within the same pass.
        const ether_addr* e = ether_aton(text.toLatin1().constData());
        ASSERT_NE(e, nullptr) << text.toStdString();
        quint64 fromC = 0;
        for (int i = 0; i < 6; ++i) fromC = (fromC << 8) | e->ether_addr_octet[i];
        EXPECT_EQ(fromC, v) << text.toStdString();
        EXPECT_EQ(QtMacAddressPropertyManager::valueToNumeric(text), v);
        // ether_aton accepts either case, so the upper-case form needs a check of its own.
        EXPECT_EQ(text, text.toUpper());
    }
    EXPECT_EQ(QtMacAddressPropertyManager::valueToString(0xFFFF0123456789ABULL), "01:23:45:67:89:AB");
    EXPECT_EQ(QtMacAddressPropertyManager::valueToNumeric("01:23:45:67:89:ab"), 0x0123456789ABULL);
    // Groups fill from the top: 0A, then 1 as 01, then four missing groups as zero bytes.
    EXPECT_EQ(QtMacAddressPropertyManager::valueToNumeric("0A:1"), 0x0A0100000000ULL);
}

// Each factory with its manager, one property and an open editor.
template <class Manager, class Factory>
struct Editing {
    // The order of the members counts: property is initialised through manager, and at the end
    // parent goes first with its child widgets, before factory and manager.
    Manager manager;
    Factory factory;
    QWidget parent;
    QtProperty* property = manager.addProperty(QStringLiteral("address"));
    QLineEdit* editor = nullptr;
    Editing() {
        factory.addPropertyManager(&manager);
        editor = qobject_cast<QLineEdit*>(factory.createEditor(property, &parent));
    }
};

TEST(AddressEditor, ValidatorsRefuseWhatNoAddressHas) {
    Editing<QtIpAddressPropertyManager, QtIpAddressFactory> ip;
    Editing<QtMacAddressPropertyManager, QtMacAddressFactory> mac;
    ASSERT_NE(ip.editor, nullptr);
    ASSERT_NE(mac.editor, nullptr);
    const struct {
        QLineEdit* editor;
        const char* text;
        QValidator::State state;
    } rows[] = {
        {ip.editor, "256.1.1.1", QValidator::Invalid},   {ip.editor, "1.2.3.4.5", QValidator::Invalid},
        {ip.editor, "192.168.", QValidator::Intermediate}, {ip.editor, "007.0.0.1", QValidator::Acceptable},
        {mac.editor, "0A:1", QValidator::Intermediate},   {mac.editor, "0AB:1:2:3:4:5", QValidator::Invalid},
        {mac.editor, "1:2:3:4:5:6:7", QValidator::Invalid}, {mac.editor, "a:B:0c:D:e:F", QValidator::Acceptable},
    };
    for (const auto& r : rows) {
        // validate takes its text by non-const reference and may change it, so each row gets a
        // copy.
        QString text = QString::fromLatin1(r.text);
        int pos = 0;
        EXPECT_EQ(r.editor->validator()->validate(text, pos), r.state) << r.text;
    }
    EXPECT_EQ(ip.editor->text(), "0.0.0.0");
    EXPECT_EQ(ip.editor->placeholderText(), "255.255.255.255");
    EXPECT_EQ(mac.editor->text(), "00:00:00:00:00:00");
    EXPECT_EQ(mac.editor->placeholderText(), "FF:FF:FF:FF:FF:FF");
}

TEST(AddressEditor, ValueReachesTheManagerOnlyWhenEditingFinishes) {
    Editing<QtIpAddressPropertyManager, QtIpAddressFactory> ip;
    ip.editor->selectAll();
    QTest::keyClicks(ip.editor, "10.1.2");
    EXPECT_EQ(ip.manager.value(ip.property), 0u) << "a half-typed address reaches nothing";
    QTest::keyClicks(ip.editor, ".3");
    EXPECT_EQ(ip.manager.value(ip.property), 0u);
    // Return makes a line edit emit editingFinished once its validator accepts the text, and that
    // is what carries the value over.
    QTest::keyClick(ip.editor, Qt::Key_Return);
    EXPECT_EQ(ip.manager.value(ip.property), 0x0A010203u);

    // A value set through the manager reaches the open editor.
    ip.manager.setValue(ip.property, 0xC0A80001u);
    EXPECT_EQ(ip.editor->text(), "192.168.0.1");

    // Read-only: the editor writes nothing.
    ip.manager.setReadOnly(ip.property, true);
    EXPECT_TRUE(ip.editor->isReadOnly());
    ip.editor->setText(QStringLiteral("1.1.1.1"));
    emit ip.editor->editingFinished();
    EXPECT_EQ(ip.manager.value(ip.property), 0xC0A80001u);
}

TEST(AddressEditor, MacEditorCommitsCanonicalText) {
    Editing<QtMacAddressPropertyManager, QtMacAddressFactory> mac;
    mac.editor->selectAll();
    QTest::keyClicks(mac.editor, "a:b:c:d:e:f");
    QTest::keyClick(mac.editor, Qt::Key_Return);
    EXPECT_EQ(mac.manager.value(mac.property), 0x0A0B0C0D0E0FULL);
    // After the commit the text is written anew from the value, so single digits gain their zero
    // and letters turn upper case.
    EXPECT_EQ(mac.editor->text(), "0A:0B:0C:0D:0E:0F");
    mac.manager.setEchoMode(mac.property, QLineEdit::Password);
    EXPECT_EQ(mac.editor->echoMode(), QLineEdit::Password);
    EXPECT_NE(mac.property->displayText(), mac.property->valueText());
}

}  // namespace Addresses_test
