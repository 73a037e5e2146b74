// The logs pane's windows and the switch widgets with their tool-bar
// toggler: Clear, toggles that filter nothing, the switch button's size, a
// disabled switch that shows set values and ignores clicks, slides restarted by quick clicks, and the toggler's
// action and switch following each other.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "LogsViewer.h"
#include "LogsWindow.h"
#include "QWidgetAction_Toggler.h"
#include "Switch.h"
#include "SwitchButton.h"

namespace SwitchesAndLogs_test {

// Drives the log panes, both switch widgets and the toggler action through their public calls and
// simulated mouse clicks, then checks state, geometry and signal counts. The panes' actions are
// looked up by object name, so renaming one breaks the lookups here. The switch tests set a value
// or click, then read value() and often a QSignalSpy on valueChanged. The last test goes round the
// loop: it changes the action and reads the widget, then clicks the widget and reads the action.
// Each test builds its own widgets, so none depends on the order of the others.
TEST(LogsPane, ClearEmptiesAndTogglesFilterNothing) {
    LogsWindow window;
    window.document()->setHtml(QStringLiteral("<p><b>first</b></p><p>second</p>"));
    auto* errors = window.findChild<QAction*>(QStringLiteral("actionErrors"));
    ASSERT_NE(errors, nullptr);
    errors->toggle();
    EXPECT_EQ(window.document()->toPlainText(), "first\nsecond");
    window.findChild<QAction*>(QStringLiteral("actionClear"))->trigger();
    EXPECT_TRUE(window.document()->isEmpty());

    LogsViewer viewer;
    for (const char* name : {"actionTraces", "actionDebugs", "actionInfos", "actionErrors"}) {
        auto* action = viewer.findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        action->toggle();
        EXPECT_TRUE(action->isChecked()) << name;
    }
    // Unlike the four actions above, this one starts out checked, so a single toggle leaves it
    // unchecked.
    auto* warnings = viewer.findChild<QAction*>(QStringLiteral("actionWarnings"));
    warnings->toggle();
    EXPECT_FALSE(warnings->isChecked());
}

TEST(Switches, SwitchButtonSizeAndDisabledState) {
    SwitchButton button(QIcon(), QString(), QIcon(), QString(), SwitchButton::StyleOnOff);
    // Measured as the constructor does, before the labels' style sheets.
    QLabel plain;
    const QFontMetrics plainMetrics(plain.font());
    const int expected =
        std::max(plainMetrics.boundingRect(QStringLiteral("On")).width(), plainMetrics.boundingRect(QStringLiteral("Off")).width()) + 49;
    EXPECT_EQ(button.height(), 24);
    EXPECT_EQ(button.width(), expected);
    EXPECT_EQ(button.onLabel()->text(), "On");

    QSignalSpy changed(&button, &SwitchButton::valueChanged);
    button.setEnabled(true);
    button.setValue(true);
    EXPECT_TRUE(button.value());
    // The ASSERT ends the test before changed[0] could index an empty list. A count of one also
    // shows that setEnabled(true) reports no value change.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed[0][0].toBool());
}

// A switch the user may not operate still shows what the program sets; the
// user's clicks on it change nothing.
TEST(Switches, DisabledSwitchShowsSetValueAndIgnoresClicks) {
    SwitchButton button(QIcon(), QStringLiteral("Running"), QIcon(), QStringLiteral("Stopped"),
                        SwitchButton::StyleCustom);
    // With a zero duration the slide is over as soon as it starts, so the label checks need no
    // turn of the event loop.
    button.setDuration(0);
    button.setEnabled(false);
    QSignalSpy changed(&button, &SwitchButton::valueChanged);

    button.setValue(true);
    EXPECT_TRUE(button.value());
    EXPECT_TRUE(button.circle()->value());
    // The button is never shown, so isVisible() would be false for both labels; isHidden() tells
    // which of them was hidden itself.
    EXPECT_FALSE(button.onLabel()->isHidden());
    EXPECT_TRUE(button.offLabel()->isHidden());
    ASSERT_EQ(changed.count(), 1);

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.value());
    EXPECT_EQ(changed.count(), 1);

    button.setValue(false);
    EXPECT_FALSE(button.value());
    EXPECT_TRUE(button.onLabel()->isHidden());
    EXPECT_FALSE(button.offLabel()->isHidden());
}

TEST(Switches, QuickClicksSlideBackFromTheOnGeometry) {
    SwitchButton button(QIcon(), QString(), QIcon(), QString(), SwitchButton::StyleYesNo);
    // Ten seconds keep the first slide running when the second click arrives.
    button.setDuration(10000);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.value());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.value());
    auto animations = button.findChildren<QPropertyAnimation*>();
    ASSERT_EQ(animations.size(), 2);
    for (QPropertyAnimation* a : animations) {
        EXPECT_EQ(a->duration(), 10000);
        if (a->propertyName() == "pos") {
            // The slide back starts at the full "on" position, although the first slide had hardly
            // moved the circle. For a button 70 pixels wide that is (48, 2).
            EXPECT_EQ(a->startValue().toPoint(), QPoint(button.width() - 22, 2));
        }
    }
    button.setDuration(1);
    button.setValue(true);
    for (QPropertyAnimation* a : button.findChildren<QPropertyAnimation*>()) EXPECT_EQ(a->duration(), 1);
}

TEST(Switches, FlatSwitch) {
    Switch flat(QBrush(Qt::red));
    EXPECT_EQ(flat.sizeHint(), QSize(38, 22));
    // mouseClick without a position aims at the widget's centre, and no layout sizes this widget,
    // so the test does.
    flat.resize(flat.sizeHint());
    flat.setValue(true);
    EXPECT_EQ(flat.offset(), 8);
    // Made after setValue(true), so the count covers the click alone.
    QSignalSpy changed(&flat, &Switch::valueChanged);
    QTest::mouseClick(&flat, Qt::LeftButton);
    EXPECT_FALSE(flat.value());
    ASSERT_EQ(changed.count(), 1);
}

TEST(Switches, TogglerFollowsItsAction) {
    QWidgetAction_Toggler toggler(QWidgetAction_Toggler::StyleSwitchButton, QIcon(), QStringLiteral("Running"), QIcon(),
                                  QStringLiteral("Stopped"));
    auto* button = qobject_cast<SwitchButton*>(toggler.shownWidget());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(toggler.isCheckable());
    EXPECT_FALSE(toggler.isChecked());
    QSignalSpy toggled(&toggler, &QAction::toggled);

    // A disabled action still shows its checked state on the switch.
    toggler.setEnabled(false);
    toggler.setChecked(true);
    EXPECT_TRUE(button->value());
    toggler.setChecked(false);
    EXPECT_FALSE(button->value());
    toggler.setEnabled(true);
    EXPECT_FALSE(button->value());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->value());
    EXPECT_TRUE(toggler.isChecked());

    toggler.setToolTip(QStringLiteral("Service"));
    EXPECT_EQ(button->toolTip(), "Service");
    toggler.setChecked(false);
    EXPECT_FALSE(button->value());
    // The checked state changes four times above: on, off, on by the click, and off. Only a lower
    // bound is asked for.
    EXPECT_GE(toggled.count(), 2);

    QWidgetAction_Toggler flat(QWidgetAction_Toggler::StyleSwitch, QIcon(), QString(), QIcon(), QString());
    auto* sw = qobject_cast<Switch*>(flat.shownWidget());
    ASSERT_NE(sw, nullptr);
    sw->resize(sw->sizeHint());
    QTest::mouseClick(sw, Qt::LeftButton);
    EXPECT_TRUE(flat.isChecked());
}

}  // namespace SwitchesAndLogs_test
