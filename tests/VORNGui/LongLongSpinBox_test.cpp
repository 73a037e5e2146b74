// QLongLongSpinBox: text, validation, fix-up and steps in any base, the
// 64-bit patterns of base 16, and a differential check against QSpinBox
// inside the int range; HexSpinBox and QxtBaseSpinBox.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <limits>

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include "HexSpinBox.h"
#include "QLongLongSpinBox.h"
#include "QxtBaseSpinBox.h"

namespace LongLongSpinBox_test {

const vn_int64_t kMin = std::numeric_limits<vn_int64_t>::min();
const vn_int64_t kMax = std::numeric_limits<vn_int64_t>::max();

// Opens protected parts for the tests.
class Box : public QLongLongSpinBox {
public:
    using QLongLongSpinBox::lineEdit;
    using QLongLongSpinBox::stepEnabled;
    // The text is taken by value because validate expects a modifiable string and may change it.
    QValidator::State check(QString text) const {
        int pos = 0;
        return validate(text, pos);
    }
    void hex() {
        setBase(16);
        setPrefix(QStringLiteral("0x"));
        setUpperCase(true);
    }
};

TEST(LongLongSpinBox, StartsEmptyWithTheFullRange) {
    Box box;
    EXPECT_EQ(box.value(), 0);
    EXPECT_EQ(box.minimum(), kMin);
    EXPECT_EQ(box.maximum(), kMax);
    EXPECT_EQ(box.base(), 10);
    EXPECT_EQ(box.singleStep(), 1);
    // The line edit stays blank until a value is set, even though value() already reports 0.
    EXPECT_TRUE(box.lineEdit()->text().isEmpty());
}

TEST(LongLongSpinBox, TextFromValueTable) {
    // In base 16 a negative value is written as its 64-bit two's complement pattern without a
    // sign: -255 is 2^64 - 255, which ends in FF01. In base 10 the sign stays. The case setting
    // affects the digits, not the prefix.
    const struct {
        int base;
        const char* prefix;
        bool upper;
        vn_int64_t value;
        const char* text;
    } rows[] = {
        {10, "", false, 0, "0"},
        {10, "", false, -42, "-42"},
        {10, "", false, kMin, "-9223372036854775808"},
        {16, "0x", true, 255, "0xFF"},
        {16, "0x", false, 255, "0xff"},
        {16, "0x", true, -1, "0xFFFFFFFFFFFFFFFF"},
        {16, "0x", true, -255, "0xFFFFFFFFFFFFFF01"},
        {16, "0x", true, kMin, "0x8000000000000000"},
        {2, "", false, 5, "101"},
        {36, "", true, 35, "Z"},
    };
    for (const auto& r : rows) {
        Box box;
        box.setBase(r.base);
        box.setPrefix(r.prefix);
        box.setUpperCase(r.upper);
        // The first row sets 0 on a box whose value is 0 already and whose text is blank. It
        // passes only if the text is written even when the value does not change.
        box.setValue(r.value);
        EXPECT_EQ(box.lineEdit()->text().toStdString(), r.text) << r.value << " base " << r.base;
        EXPECT_EQ(box.textFromValue(r.value).toStdString(), r.text);
    }
}

TEST(LongLongSpinBox, ValidateTable) {
    // The two ends of the range are treated differently. 0x1FF is 511, above 255, and is refused
    // while typing; 5 below a minimum of 10 is accepted and raised later, since more digits may
    // follow. With the full range, base 16 takes up to 64 bits as a pattern, so sixteen F digits
    // mean -1, while one digit more is refused.
    const struct {
        int base;
        vn_int64_t min, max;
        const char* text;
        QValidator::State state;
        vn_int64_t value;  // after the edit ends, when acceptable
    } rows[] = {
        {16, 0, 255, "0x1FF", QValidator::Invalid, 0},
        {16, 0, 255, "0x", QValidator::Intermediate, 0},
        {16, 0, 255, "0x-", QValidator::Acceptable, 0},
        {16, 0, 255, "0xfe", QValidator::Acceptable, 254},
        {16, 0, 255, "0xg", QValidator::Invalid, 0},
        {10, 10, 100, "5", QValidator::Acceptable, 10},  // below the minimum: raised at the end
        {16, kMin, kMax, "0xFFFFFFFFFFFFFFFF", QValidator::Acceptable, -1},
        {16, kMin, kMax, "0x8000000000000000", QValidator::Acceptable, kMin},
        {16, kMin, kMax, "0x10000000000000000", QValidator::Invalid, 0},
        {16, kMin, kMax, "0x7FFFFFFFFFFFFFFF", QValidator::Acceptable, kMax},
        {10, kMin, kMax, "18446744073709551615", QValidator::Invalid, 0},  // no pattern in base 10
        {10, kMin, kMax, "-9223372036854775808", QValidator::Acceptable, kMin},
    };
    for (const auto& r : rows) {
        Box box;
        box.hex();
        // Only the base is replaced here; the 0x prefix from hex() stays. The base 10 rows thus
        // also show that text without the prefix is accepted.
        box.setBase(r.base);
        box.setRange(r.min, r.max);
        EXPECT_EQ(box.check(r.text), r.state) << r.text;
        if (r.state != QValidator::Acceptable) continue;
        box.lineEdit()->setText(r.text);
        // QLineEdit::setText does not emit editingFinished, so the end of the edit is triggered by
        // hand.
        box.onEditFinished();
        EXPECT_EQ(box.value(), r.value) << r.text;
    }
}

TEST(LongLongSpinBox, LoneMinusSurvivesTheRefreshAtZero) {
    Box box;
    box.hex();
    box.setRange(0, 255);
    box.lineEdit()->setText(QStringLiteral("0x-"));
    box.onEditFinished();
    EXPECT_EQ(box.value(), 0);
    // A plain refresh for the value 0 would show 0x0. The lone minus is kept as typed instead,
    // with 0 as its value.
    EXPECT_EQ(box.lineEdit()->text(), "0x-");
}

TEST(LongLongSpinBox, FixupAppliesTheCase) {
    Box box;
    box.hex();
    QString text = QStringLiteral("0xabc");
    box.fixup(text);
    // fixup rewrites the string in place. Only the digits follow the case setting; the x of the
    // prefix stays lower case.
    EXPECT_EQ(text, "0xABC");
    box.setUpperCase(false);
    text = QStringLiteral("0xABC");
    box.fixup(text);
    EXPECT_EQ(text, "0xabc");
}

TEST(LongLongSpinBox, SetValueEmitsOnlyOnChange) {
    Box box;
    box.hex();
    // valueChanged has two overloads, one with the number and one with the text including the
    // prefix, so each needs its own spy. Repeating the same value must trigger neither.
    QSignalSpy values(&box, qOverload<vn_int64_t>(&QLongLongSpinBox::valueChanged));
    QSignalSpy texts(&box, qOverload<QString>(&QLongLongSpinBox::valueChanged));
    box.setValue(255);
    box.setValue(255);
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values.at(0).at(0).toLongLong(), 255);
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(texts.at(0).at(0).toString(), "0xFF");
}

// Collects the records of a logger.
class RecordingChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override { records.push_back(msg.getText()); }
    std::vector<std::string> records;
};

TEST(LongLongSpinBox, SetValueLogsTheTextWhenPrefixed) {
    // Logger::has only looks a logger up and returns null if there is none; unlike get, it would
    // not create the logger and so hide a missing one.
    Poco::Logger* logger = Poco::Logger::has("QLongLongSpinBox");
    ASSERT_NE(logger, nullptr) << "the spin box's file binds its logger at load";
    Poco::AutoPtr<RecordingChannel> channel(new RecordingChannel);
    // The second argument makes the AutoPtr take a reference of its own. setChannel below releases
    // the logger's reference, and the old channel has to survive until it is put back.
    Poco::AutoPtr<Poco::Channel> previous(logger->getChannel(), true);
    const int previousLevel = logger->getLevel();
    logger->setChannel(channel);
    logger->setLevel(Poco::Message::PRIO_DEBUG);

    Box box;
    box.setValue(5);  // no prefix: nothing logged
    box.hex();
    box.setValue(255);
    box.setValue(255);  // the same text again: logged again

    // The logger is shared by the whole process, so its channel and level are restored before the
    // assertions: a failing ASSERT_EQ leaves the test at once.
    logger->setChannel(previous);
    logger->setLevel(previousLevel);
    // Only the two calls made with the prefix set are counted; switching the box to hex adds no
    // record.
    ASSERT_EQ(channel->records.size(), 2u);
    for (const std::string& record : channel->records) {
        EXPECT_NE(record.find("QLongLongSpinBox::{setValue}"), std::string::npos) << record;
        EXPECT_NE(record.find("[660]: newValueString: '0xFF'"), std::string::npos) << record;
    }
}

TEST(LongLongSpinBox, StepsSaturateOrWrapAtTheEnds) {
    // A sum beyond the range stops at its end: 90 + 30 gives 100 and 40 - 60 gives 0. Wrapping
    // happens only when the value already stands on the end, so kMax + 1 goes to kMin, whereas
    // kMax - 1 first stops at kMax. Three steps of kMax exceed 64 bits and must saturate, not roll
    // over.
    const struct {
        vn_int64_t min, max, step, value;
        bool wrap;
        int steps;
        vn_int64_t expected;
    } rows[] = {
        {kMin, kMax, 1, kMax, false, 1, kMax},
        {kMin, kMax, 1, kMax, true, 1, kMin},
        {kMin, kMax, 1, kMin, true, -1, kMax},
        {kMin, kMax, kMax, kMax - 1, false, 3, kMax},  // would overflow 64 bits
        {kMin, kMax, kMax, kMin + 1, false, -3, kMin},
        {kMin, kMax, kMax, kMax - 1, true, 3, kMax},  // not at the end yet: to the end
        {0, 100, 30, 90, false, 1, 100},
        {0, 100, 30, 40, false, -2, 0},
        {0, 100, 30, 40, false, 1, 70},
    };
    for (const auto& r : rows) {
        Box box;
        box.setRange(r.min, r.max);
        box.setSingleStep(r.step);
        box.setWrapping(r.wrap);
        box.setValue(r.value);
        box.stepBy(r.steps);
        EXPECT_EQ(box.value(), r.expected) << r.value << " + " << r.steps << " x " << r.step;
    }
    Box readOnly;
    readOnly.setReadOnly(true);
    // Read-only blocks stepping as well as typing, so the value keeps its initial 0.
    readOnly.stepBy(1);
    EXPECT_EQ(readOnly.value(), 0);
    EXPECT_EQ(readOnly.stepEnabled(), QAbstractSpinBox::StepNone);
    Box atMax;
    atMax.setValue(kMax);
    // At the top of the range, on a box where wrapping was not turned on, only the step down is
    // offered.
    EXPECT_EQ(atMax.stepEnabled(), QAbstractSpinBox::StepDownEnabled);
}

TEST(LongLongSpinBox, RangeAndBaseCorrections) {
    Box box;
    // Ends given in the wrong order are swapped to 3 and 9, and the value 0 is then raised to the
    // new minimum.
    box.setRange(9, 3);
    EXPECT_EQ(box.minimum(), 3);
    EXPECT_EQ(box.maximum(), 9);
    EXPECT_EQ(box.value(), 3);
    // A maximum below the minimum does not move the minimum; it is itself raised to 3.
    box.setMaximum(1);
    EXPECT_EQ(box.maximum(), 3);
    QSignalSpy bases(&box, &QLongLongSpinBox::baseChanged);
    box.setBase(1);
    EXPECT_EQ(box.base(), 2);
    box.setBase(40);
    EXPECT_EQ(box.base(), 36);
    box.setBase(36);
    // Bases are limited to 2 through 36: 1 becomes 2 and 40 becomes 36, each a change with its
    // signal. Setting 36 again changes nothing and emits nothing.
    EXPECT_EQ(bases.count(), 2);
}

// Inside the int range, the box in base 16 reads and writes what QSpinBox
// with a display base of 16 does (QSpinBox writes negative values with a
// sign, the 64-bit box as their pattern, so the table keeps to values >= 0).
TEST(LongLongSpinBox, AgreesWithQSpinBoxInBase16) {
    const int values[] = {0, 1, 9, 10, 15, 16, 255, 4096, 0x7FFF, 0xABCDEF, std::numeric_limits<int>::max()};
    for (int v : values) {
        QSpinBox reference;
        reference.setRange(0, std::numeric_limits<int>::max());
        reference.setDisplayIntegerBase(16);
        reference.setValue(v);
        Box box;
        box.setRange(0, std::numeric_limits<int>::max());
        box.setBase(16);
        box.setValue(v);
        EXPECT_EQ(box.lineEdit()->text(), reference.text()) << v;
        // The way back is checked with the reference's text, so both boxes must agree on reading
        // as well as on writing.
        EXPECT_EQ(box.valueFromText(reference.text()), v);
    }
    struct Reference : QSpinBox {
        using QSpinBox::validate;
    };
    // 7fffffff is the maximum itself and 80000000 the first value beyond it. The rest covers both
    // digit cases, text that is not hex and the empty string. No states are listed because
    // QSpinBox supplies the expected one.
    const char* typed[] = {"ff", "FF", "7fffffff", "80000000", "0", "zz", ""};
    for (const char* text : typed) {
        Reference reference;
        reference.setRange(0, std::numeric_limits<int>::max());
        reference.setDisplayIntegerBase(16);
        QString t = QString::fromLatin1(text);
        int pos = 0;
        const QValidator::State expected = reference.validate(t, pos);
        Box box;
        box.setRange(0, std::numeric_limits<int>::max());
        box.setBase(16);
        EXPECT_EQ(box.check(QString::fromLatin1(text)), expected) << text;
    }
}

TEST(HexSpinBox, ReadsDecimalOrHexAndShowsEightDigits) {
    // Re-declares the members in a struct, whose members are public by default, so that the test
    // can call them directly.
    struct Hex : HexSpinBox {
        using HexSpinBox::textFromValue;
        using HexSpinBox::validate;
        using HexSpinBox::valueFromText;
    } box;
    // The text is padded to eight digits, and negative values appear as their 32-bit pattern.
    EXPECT_EQ(box.textFromValue(0), "0x00000000");
    EXPECT_EQ(box.textFromValue(255), "0x000000FF");
    EXPECT_EQ(box.textFromValue(-1), "0xFFFFFFFF");
    // 4294967295 is 2^32 - 1, whose 32 bits are all set, so as an int it reads as -1.
    EXPECT_EQ(box.valueFromText("4294967295"), -1);
    EXPECT_EQ(box.valueFromText("0x7fffffff"), 2147483647);
    // Without a prefix the text is read as decimal where that works, so "10" is 10. "1A" is no
    // decimal number and is read as hex: 16 + 10 = 26.
    EXPECT_EQ(box.valueFromText("10"), 10);
    EXPECT_EQ(box.valueFromText("1A"), 26);
    int pos = 0;
    // validate takes its text by reference to a modifiable string, so literals cannot be passed
    // directly.
    QString g = QStringLiteral("g"), minus = QStringLiteral("-1"), ok = QStringLiteral("0x10");
    EXPECT_EQ(box.validate(g, pos), QValidator::Invalid);
    EXPECT_EQ(box.validate(minus, pos), QValidator::Invalid);
    EXPECT_EQ(box.validate(ok, pos), QValidator::Acceptable);
}

TEST(QxtBaseSpinBox, ShowsAndReadsItsBase) {
    QxtBaseSpinBox box;
    box.setRange(-1000, 0xFFFF);
    box.setPrefix(QStringLiteral("0x"));
    box.setBase(16);
    box.setUpperCase(true);
    box.setValue(0xBEE);
    EXPECT_EQ(box.text(), "0xBEE");
    QSignalSpy values(&box, qOverload<int>(&QSpinBox::valueChanged));
    // With the old text selected, the typed digits replace BEE and are not added to it.
    box.selectAll();
    QTest::keyClicks(&box, "1f");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.value(), 0x1F);
    // Typing may already report intermediate values such as 1 before 1f, so the exact number of
    // signals is left open.
    EXPECT_GE(values.count(), 1);
    int pos = 0;
    QString tooBig = QStringLiteral("0x10000");
    // 0x10000 is 65536, one above the maximum of 0xFFFF.
    EXPECT_EQ(box.validate(tooBig, pos), QValidator::Invalid);
    box.setBase(99);
    EXPECT_EQ(box.base(), 36);
}

}  // namespace LongLongSpinBox_test
