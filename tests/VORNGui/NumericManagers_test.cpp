// The numeric property managers (int, 64-bit, double): defaults, range
// ordering and clamping, and the order of their signals.
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include <limits>

#include "QtDoublePropertyManager.h"
#include "QtInt64PropertyManager.h"
#include "QtIntPropertyManager.h"

namespace NumericManagers_test {

// Records the manager's signals in emission order as readable lines.
template <class Manager, typename T>
struct SignalLog {
    QStringList lines;
    // The lambdas capture this and the connections name no receiver object, so the log must stay
    // alive at the same address for as long as the manager can emit one of these four signals.
    // Don't copy or move a log after construction.
    explicit SignalLog(Manager* m) {
        QObject::connect(m, &QtAbstractPropertyManager::propertyChanged,
                         [this](QtProperty*) { lines << QStringLiteral("propertyChanged"); });
        // QString::arg writes a whole double without a fraction, 5.0 as "5", which lets one set of
        // expected lines serve the int, 64-bit and double managers. A fractional value in the
        // steps would need expectations per type.
        QObject::connect(m, &Manager::valueChanged,
                         [this](QtProperty*, T v) { lines << QStringLiteral("valueChanged %1").arg(v); });
        QObject::connect(m, &Manager::rangeChanged, [this](QtProperty*, T a, T b) {
            lines << QStringLiteral("rangeChanged %1 %2").arg(a).arg(b);
        });
        QObject::connect(m, &Manager::singleStepChanged,
                         [this](QtProperty*, T s) { lines << QStringLiteral("singleStepChanged %1").arg(s); });
    }
    // Empties the log as it hands it over, so a comparison covers just the signals emitted since
    // the previous call.
    QStringList take() {
        QStringList l = lines;
        lines.clear();
        return l;
    }
};

template <class Manager>
class NumericManager : public ::testing::Test {};

// A typed suite passes one type parameter to a test, so the manager and the type of its values
// travel together in this pair and are unpacked again as Manager and T.
template <class M, typename V>
struct Kind {
    typedef M Manager;
    typedef V Value;
};
typedef ::testing::Types<Kind<QtIntPropertyManager, int>, Kind<QtInt64PropertyManager, vn_int64_t>,
                         Kind<QtDoublePropertyManager, double>>
    Kinds;
TYPED_TEST_SUITE(NumericManager, Kinds);

TYPED_TEST(NumericManager, RangeChangesKeepTheValueInsideAndReportInOrder) {
    typedef typename TypeParam::Manager Manager;
    typedef typename TypeParam::Value T;
    Manager manager;
    QtProperty* p = manager.addProperty(QStringLiteral("p"));
    SignalLog<Manager, T> log(&manager);

    // The steps share one property and build on each other: a row starts from the range and value
    // its predecessor left. The value goes from the default 0 to 5, to 10, to -3 and to 7.
    // Inserting or moving a row therefore changes what the later rows must expect.
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList expected;
        T min, max, value;
    } steps[] = {
        {"setRange orders its bounds and moves the value",
         [&] { manager.setRange(p, T(10), T(5)); },
         {"rangeChanged 5 10", "propertyChanged", "valueChanged 5"}, T(5), T(10), T(5)},
        {"the same range again emits nothing", [&] { manager.setRange(p, T(5), T(10)); }, {}, T(5), T(10), T(5)},
        {"a value above the range is clamped", [&] { manager.setValue(p, T(1000)); },
         {"propertyChanged", "valueChanged 10"}, T(5), T(10), T(10)},
        {"a value that clamps to the stored one emits nothing", [&] { manager.setValue(p, T(2000)); }, {}, T(5),
         T(10), T(10)},
        {"the stored value emits nothing", [&] { manager.setValue(p, T(10)); }, {}, T(5), T(10), T(10)},
        {"setRange(0, 100) keeps a value inside", [&] { manager.setRange(p, T(0), T(100)); },
         {"rangeChanged 0 100"}, T(0), T(100), T(10)},
        {"setMaximum below the minimum lowers both and the value", [&] { manager.setMaximum(p, T(-3)); },
         {"rangeChanged -3 -3", "propertyChanged", "valueChanged -3"}, T(-3), T(-3), T(-3)},
        {"setMinimum above the maximum raises both and the value", [&] { manager.setMinimum(p, T(7)); },
         {"rangeChanged 7 7", "propertyChanged", "valueChanged 7"}, T(7), T(7), T(7)},
        {"the same minimum emits nothing", [&] { manager.setMinimum(p, T(7)); }, {}, T(7), T(7), T(7)},
        {"a negative step is stored as 0", [&] { manager.setSingleStep(p, T(-5)); }, {"singleStepChanged 0"}, T(7),
         T(7), T(7)},
    };
    for (const auto& step : steps) {
        step.change();
        // The log is taken even when the comparison fails, so leftover signals can't spoil the
        // next step.
        EXPECT_EQ(log.take(), step.expected) << step.what;
        // The getters are read after the silent steps too: emitting nothing must also mean that
        // range and value are still what they were.
        EXPECT_EQ(manager.minimum(p), step.min) << step.what;
        EXPECT_EQ(manager.maximum(p), step.max) << step.what;
        EXPECT_EQ(manager.value(p), step.value) << step.what;
    }
}

TYPED_TEST(NumericManager, ForeignPropertiesReadZeroAndChangeNothing) {
    typedef typename TypeParam::Manager Manager;
    typedef typename TypeParam::Value T;
    Manager manager, other;
    // The property belongs to another manager of the same type, so a mistaken acceptance would
    // show up as a changed record and not as a type mismatch. The log listens to the manager that
    // doesn't own it.
    QtProperty* foreign = other.addProperty(QStringLiteral("f"));
    SignalLog<Manager, T> log(&manager);
    manager.setValue(foreign, T(3));
    manager.setRange(foreign, T(1), T(2));
    manager.setReadOnly(foreign, true);
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_EQ(manager.value(foreign), T(0));
    EXPECT_EQ(manager.maximum(foreign), T(0));
    EXPECT_FALSE(manager.isReadOnly(foreign));
    // The text comes from the owning manager, where the value is still the default: the integer
    // managers print 0 and the double manager prints two decimals. A 3 here would mean that the
    // setValue call above had reached the owner.
    EXPECT_TRUE(foreign->valueText() == QString::number(0) || foreign->valueText() == QStringLiteral("0.00"));
}

TEST(NumericManagerDefaults, NewPropertiesStartWithTheDocumentedRecords) {
    QtIntPropertyManager ints;
    QtProperty* i = ints.addProperty(QStringLiteral("i"));
    EXPECT_EQ(ints.value(i), 0);
    // The default range is symmetric about zero, so its lower end is one above the smallest int.
    // The 64-bit manager follows the same pattern, and the double manager uses the int bounds.
    EXPECT_EQ(ints.minimum(i), -2147483647);
    EXPECT_EQ(ints.maximum(i), 2147483647);
    EXPECT_EQ(ints.singleStep(i), 1);
    // The two integer managers differ here: decimal is base 0 for int and base 10 for 64-bit, so
    // code that handles both can't test for one number.
    EXPECT_EQ(ints.intBase(i), 0);
    EXPECT_FALSE(ints.isReadOnly(i));

    QtInt64PropertyManager int64s;
    QtProperty* l = int64s.addProperty(QStringLiteral("l"));
    EXPECT_EQ(int64s.minimum(l), -std::numeric_limits<vn_int64_t>::max());
    EXPECT_EQ(int64s.maximum(l), std::numeric_limits<vn_int64_t>::max());
    EXPECT_EQ(int64s.intBase(l), 10);

    QtDoublePropertyManager doubles;
    QtProperty* d = doubles.addProperty(QStringLiteral("d"));
    EXPECT_EQ(doubles.minimum(d), -2147483647.0);
    EXPECT_EQ(doubles.maximum(d), 2147483647.0);
    EXPECT_EQ(doubles.decimals(d), 2);
    // The expected text is built with the system locale, because the decimal separator depends on
    // the machine the test runs on.
    EXPECT_EQ(d->valueText(), QLocale::system().toString(0.0, 'f', 2));
}

TEST(NumericManagerText, HexadecimalTextFollowsTheBaseAtTheNextChange) {
    QtIntPropertyManager ints;
    QtProperty* i = ints.addProperty(QStringLiteral("i"));
    ints.setValue(i, 3054);
    int changed = 0;
    QObject::connect(&ints, &QtAbstractPropertyManager::propertyChanged, [&](QtProperty*) { ++changed; });
    // The value text is worked out when asked for, so it changes at once, yet no signal tells a
    // view to ask again. 3054 is 11*256 + 14*16 + 14, hence BEE.
    ints.setIntBase(i, 16);
    EXPECT_EQ(changed, 0) << "setIntBase notifies nobody";
    EXPECT_EQ(i->valueText(), "0xBEE");
    // Base 8 has no text form of its own here: the value is printed in decimal again.
    ints.setIntBase(i, 8);
    EXPECT_EQ(i->valueText(), "3054");

    QtInt64PropertyManager int64s;
    QtProperty* l = int64s.addProperty(QStringLiteral("l"));
    int64s.setIntBase(l, 16);
    // The property starts at 0, so the first row changes nothing and checks the hexadecimal text
    // of an untouched value. Negative values print as their two's complement in 64 bits: -255 is
    // 2^64 - 255, which ends in 01.
    const struct {
        vn_int64_t value;
        const char* text;
    } rows[] = {
        {0, "0x0"},
        {255, "0xFF"},
        {vn_int64_t(1) << 40, "0x10000000000"},
        {-255, "0xFFFFFFFFFFFFFF01"},  // the 64-bit pattern
        {-std::numeric_limits<vn_int64_t>::max(), "0x8000000000000001"},
    };
    for (const auto& row : rows) {
        int64s.setValue(l, row.value);
        EXPECT_EQ(l->valueText().toStdString(), row.text) << row.value;
    }
}

TEST(NumericManagerText, DecimalsAreBoundedAndReported) {
    QtDoublePropertyManager doubles;
    QtProperty* d = doubles.addProperty(QStringLiteral("d"));
    QList<int> reported;
    QObject::connect(&doubles, &QtDoublePropertyManager::decimalsChanged,
                     [&](QtProperty*, int prec) { reported << prec; });
    // Three calls give two reports. 20 is cut to 13, the second 20 is cut to the 13 already stored
    // and stays silent, and -1 is raised to 0.
    doubles.setDecimals(d, 20);
    doubles.setDecimals(d, 20);
    doubles.setDecimals(d, -1);
    EXPECT_EQ(reported, (QList<int>{13, 0}));
    doubles.setDecimals(d, 3);
    doubles.setValue(d, 1.5);
    EXPECT_EQ(d->valueText(), QLocale::system().toString(1.5, 'f', 3));
}

TEST(NumericManagerReadOnly, ReadOnlyReportsPropertyChangedThenItsSignal) {
    QtInt64PropertyManager manager;
    QtProperty* p = manager.addProperty(QStringLiteral("p"));
    QStringList log;
    QObject::connect(&manager, &QtAbstractPropertyManager::propertyChanged,
                     [&](QtProperty*) { log << QStringLiteral("propertyChanged"); });
    QObject::connect(&manager, &QtInt64PropertyManager::readOnlyChanged,
                     [&](QtProperty*, bool on) { log << QStringLiteral("readOnlyChanged %1").arg(on); });
    manager.setReadOnly(p, true);
    // Setting the state it already has must emit nothing, so the log below still holds one pair of
    // lines. The bool is formatted as 1.
    manager.setReadOnly(p, true);
    EXPECT_EQ(log, (QStringList{"propertyChanged", "readOnlyChanged 1"}));
}

}  // namespace NumericManagers_test
