// The span slider and the span widget: ordering and clamping of the span,
// its signals, range changes, movement modes under the keyboard and the
// mouse, the painted ramp and outside colours, and the spin boxes in step.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>

#include "PublishedSettings.h"
#include "QxtSpanSlider.h"
#include "VNSpanWidget.h"

namespace SpanSlider_test {

TEST(SpanSlider, SpanIsOrderedClampedAndSignalledOnce) {
    QxtSpanSlider slider(Qt::Horizontal);
    slider.setRange(0, 255);
    QSignalSpy span(&slider, &QxtSpanSlider::spanChanged);
    QSignalSpy lower(&slider, &QxtSpanSlider::lowerValueChanged);
    QSignalSpy upper(&slider, &QxtSpanSlider::upperValueChanged);
    // The arguments come in reverse order and are sorted, so 80 and 20 become the span 20 to 80,
    // reported by a single signal of each kind.
    slider.setSpan(80, 20);
    EXPECT_EQ(slider.lowerValue(), 20);
    EXPECT_EQ(slider.upperValue(), 80);
    ASSERT_EQ(span.count(), 1);
    EXPECT_EQ(span[0], (QList<QVariant>{20, 80}));
    EXPECT_EQ(lower.count(), 1);
    EXPECT_EQ(upper.count(), 1);
    // Compared after sorting, this is the span already set, so no signal follows.
    slider.setSpan(80, 20);
    EXPECT_EQ(span.count(), 1);
    slider.setSpan(-5, 300);
    EXPECT_EQ(slider.lowerValue(), 0);
    EXPECT_EQ(slider.upperValue(), 255);
    slider.setSpan(20, 200);
    span.clear();
    upper.clear();
    // Narrowing the range pulls the upper value from 200 down to 100 and leaves the lower at 20.
    // The change is reported just as if the span had been set.
    slider.setRange(0, 100);
    EXPECT_EQ(slider.upperValue(), 100);
    ASSERT_EQ(span.count(), 1);
    EXPECT_EQ(span[0], (QList<QVariant>{20, 100}));
    EXPECT_EQ(upper.count(), 1);
}

TEST(SpanSlider, KeysMoveTheHandlesUnderTheMovementMode) {
    QxtSpanSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setSpan(40, 50);
    QTest::keyClick(&slider, Qt::Key_Home);
    EXPECT_EQ(slider.lowerValue(), 0);
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(slider.upperValue(), 100);
    // After Home and End the handles stand at the ends of the range, and neither key may push them
    // out or bring them in.
    QTest::keyClick(&slider, Qt::Key_PageUp);
    QTest::keyClick(&slider, Qt::Key_PageDown);
    EXPECT_EQ(slider.lowerValue(), 0);
    EXPECT_EQ(slider.upperValue(), 100);

    // Neighbouring values make one key press enough to tell the three modes apart: 49 stays with
    // no overlapping, becomes 50 with no crossing, and with free movement goes on past 50.
    slider.setSpan(49, 50);
    slider.setHandleMovementMode(QxtSpanSlider::NoOverlapping);
    QTest::keyClick(&slider, Qt::Key_Right);  // the lower handle, not onto 50
    EXPECT_EQ(slider.lowerValue(), 49);
    slider.setHandleMovementMode(QxtSpanSlider::NoCrossing);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.lowerValue(), 50);
    slider.setHandleMovementMode(QxtSpanSlider::FreeMovement);
    // The moved handle goes from 50 to 51 and becomes the upper one, while the other stays at 50
    // as the lower, so the span remains ordered.
    QTest::keyClick(&slider, Qt::Key_Right);  // past the upper value: the handles swap
    EXPECT_EQ(slider.lowerValue(), 50);
    EXPECT_EQ(slider.upperValue(), 51);
}

// The pixel centre of a value's handle.
QPoint handleCentre(QxtSpanSlider& slider, int value) {
    // The slider's own style is asked where it would draw a handle at this value, so the tests
    // need no fixed pixel positions and follow the style in use.
    QStyleOptionSlider opt;
    opt.initFrom(&slider);
    opt.orientation = slider.orientation();
    opt.minimum = slider.minimum();
    opt.maximum = slider.maximum();
    opt.sliderPosition = value;
    opt.sliderValue = value;
    opt.subControls = QStyle::SC_SliderHandle;
    return slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider).center();
}

TEST(SpanSlider, DraggingCoincidentHandlesPicksTheEndByDirection) {
    // With both handles at 50 a press cannot tell which one is meant; the first movement decides.
    // Left has to take the lower handle and right the upper one.
    for (int direction : {-1, +1}) {
        SCOPED_TRACE(direction);
        QxtSpanSlider slider(Qt::Horizontal);
        slider.resize(300, 30);
        slider.setRange(0, 100);
        slider.setSpan(50, 50);
        slider.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
        const QPoint at = handleCentre(slider, 50);
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, at);
        // Built by hand so that the event itself says the left button is held during the move.
        // sendEvent() delivers it before returning, so a local object is enough.
        QMouseEvent move(QEvent::MouseMove, at + QPoint(direction * 60, 0), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&slider, &move);
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, at + QPoint(direction * 60, 0));
        if (direction < 0) {
            // Only the direction is checked, because the value reached after 60 pixels depends on
            // the style's handle and groove sizes.
            EXPECT_LT(slider.lowerValue(), 50);
            EXPECT_EQ(slider.upperValue(), 50);
        } else {
            EXPECT_EQ(slider.lowerValue(), 50);
            EXPECT_GT(slider.upperValue(), 50);
        }
    }
}

TEST(SpanWidget, SpinBoxesAndSliderStayInStepAndPaintTheRamp) {
    PublishedSettings::cleared();
    VNSpanWidget widget(Qt::Horizontal);
    widget.setMinimum(0);
    widget.setMaximum(255);
    widget.setSpan(20, 80);
    auto* lower = widget.findChild<QSpinBox*>("spinBoxLower");
    auto* upper = widget.findChild<QSpinBox*>("spinBoxUpper");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(lower->value(), 20);
    EXPECT_EQ(upper->value(), 80);
    // Created after the span is set up, so the single signal expected below comes from the spin
    // box. A second one would mean that the slider and the boxes echo each other's changes.
    QSignalSpy span(&widget, &VNSpanWidget::spanChanged);
    lower->setValue(30);
    ASSERT_EQ(span.count(), 1);
    EXPECT_EQ(span[0], (QList<QVariant>{30, 80}));
    EXPECT_EQ(widget.lowerValue(), 30);
    // The settings were emptied at the start of the test, so the widget itself must have written
    // this entry.
    EXPECT_TRUE(PublishedSettings::instance().internal.contains("_conf/PictureWindow.SpanSliderOutsideColors"));

    QxtSpanSlider* slider = widget.slider();
    slider->resize(300, 30);
    const QImage image = slider->grab().toImage();
    const int y = handleCentre(*slider, 30).y();
    // Values 2 and 250 lie on either side of the span 30 to 80, so both points fall in the outside
    // areas, clear of the ramp and the handles' values.
    const int left = handleCentre(*slider, 2).x(), right = handleCentre(*slider, 250).x();
    EXPECT_EQ(QColor(image.pixel(left, y)), QColor(Qt::black));  // below the span
    EXPECT_EQ(QColor(image.pixel(right, y)), QColor(Qt::white));  // above it
}

}  // namespace SpanSlider_test
