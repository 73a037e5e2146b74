// Colour widgets and colour-correction panels: the wheel's hit zones and
// hue, the gradient slider's colour vector, the value widget's modes, the
// camera panel's writes (gain, black level, gamma tables) through a recording
// model, the RGB mixer's matrix features and the containers' panels per model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <memory>

#include "ColorCorrectionTabWidget.h"
#include "ColorCorrectionsContainer.h"
#include "ColorSlider.h"
#include "ColorWheelSlider.h"
#include "ColorWheelWidget.h"
#include "ColorWidget.h"
#include "MixerWidget.h"
#include "RGB_Mixer.h"
#include "RecordingModel.h"
#include "color_wheels_bars_widget.h"

namespace ColorCorrection_test {

// Real widgets are driven with simulated mouse and key events or by moving their child sliders,
// and the outcome is read from their state, from signal spies or from the log of a RecordingModel
// that stands in for the device. Values reported by the model must show up in the widgets without
// being written back. The sliders count in hundredths in most of the value tests, so 150 stands
// for 1.5. The function here turns an angle into a click position on a wheel of 200 by 200 centred
// at (100, 100); the sine is subtracted because widget y grows downwards.
QPoint polar(int distance, double degrees) {
    const double a = degrees * M_PI / 180;
    return QPoint(100 + int(std::lround(distance * std::cos(a))), 100 - int(std::lround(distance * std::sin(a))));
}

TEST(ColorWheel, GeometryHitZonesAndHue) {
    ColorWheelWidget wheel;
    wheel.resize(200, 200);
    EXPECT_EQ(wheel.outerRadius(), 100);
    EXPECT_EQ(wheel.innerRadius(), 80);
    // The square fits inside the inner circle, so its diagonal is 160 and its side 160 / sqrt(2) =
    // 113.1, cut to 113.
    EXPECT_EQ(int(wheel.squareSide()), 113);
    EXPECT_EQ(wheel.sizeHint(), QSize(100, 100));

    // Ring clicks: the angle gives the hue.
    const struct {
        double degrees;
        double hue;
    } ring[] = {{0, 0}, {90, 0.25}, {180, 0.5}, {270, 0.75}};
    for (const auto& c : ring) {
        // A fresh spy for each row starts at 0, so the count below belongs to this click alone.
        QSignalSpy selected(&wheel, &ColorWheelWidget::colorSelected);
        // Distance 90 is the middle of the ring, which runs from radius 80 to 100. The hue is the
        // angle as part of a full turn: 90 / 360 = 0.25.
        QTest::mouseClick(&wheel, Qt::LeftButton, Qt::NoModifier, polar(90, c.degrees));
        EXPECT_NEAR(wheel.hue(), c.hue, 0.01) << c.degrees;
        EXPECT_EQ(selected.count(), 1);
    }
    // Outside the ring: no drag, nothing changes.
    wheel.setHue(0.5);
    QSignalSpy none(&wheel, &ColorWheelWidget::colorSelected);
    // The point lies 99 * sqrt(2), about 140, from the centre and so beyond the outer radius of
    // 100.
    QTest::mouseClick(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(199, 199));
    EXPECT_EQ(none.count(), 0);
    EXPECT_DOUBLE_EQ(wheel.hue(), 0.5);
}

TEST(ColorWheel, SquareCornersAndClamping) {
    ColorWheelWidget wheel;
    wheel.resize(200, 200);
    wheel.setHue(0);
    // At hue 0 one diagonal of the square lies level. Its right end (180, 100) is full saturation
    // and value, its left end (20, 100) is zero for both.
    QTest::mouseClick(&wheel, Qt::LeftButton, Qt::NoModifier, polar(80, 0));
    EXPECT_NEAR(wheel.saturation(), 1, 0.02);
    EXPECT_NEAR(wheel.value(), 1, 0.02);
    QTest::mouseClick(&wheel, Qt::LeftButton, Qt::NoModifier, polar(80, 180));
    EXPECT_NEAR(wheel.saturation(), 0, 0.02);
    EXPECT_NEAR(wheel.value(), 0, 0.02);
    // Press in the square, release far outside it: clamped into [0, 1].
    QTest::mousePress(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseRelease(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(199, 199));
    EXPECT_GE(wheel.saturation(), 0);
    EXPECT_LE(wheel.saturation(), 1);
    EXPECT_GE(wheel.value(), 0);
    EXPECT_LE(wheel.value(), 1);

    wheel.setHue(1.5);
    EXPECT_EQ(wheel.hue(), 1);
    wheel.setValue(-2);
    EXPECT_EQ(wheel.value(), 0);

    QSignalSpy changed(&wheel, &ColorWheelWidget::colorChanged);
    QSignalSpy selected(&wheel, &ColorWheelWidget::colorSelected);
    // A grey has no hue, and QColor reports -1 for it, which must not reach the wheel. The alpha
    // of 77 has to survive in the signal.
    const QColor grey(128, 128, 128, 77);
    wheel.setColor(grey);
    EXPECT_EQ(wheel.hue(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QColor>(), grey);
    // Setting a colour from code announces the change but no selection; the mouse clicks in the
    // test above are what raise colorSelected.
    EXPECT_EQ(selected.count(), 0);
    // Painting works at any size, including one too small for a square.
    wheel.resize(30, 30);
    EXPECT_FALSE(wheel.grab().isNull());
}

TEST(ColorSliderVector, FrontBackAndGradient) {
    ColorSlider slider;
    EXPECT_EQ(slider.colorVector(), (QVector<QColor>{Qt::black, Qt::white}));
    // An empty vector is allowed; front and back then answer with an invalid QColor instead of
    // reading past the end.
    slider.setColorVector({});
    EXPECT_FALSE(slider.getVectorFrontColor().isValid());
    EXPECT_FALSE(slider.getVectorBackColor().isValid());
    slider.setVectorFrontColor(Qt::red);
    EXPECT_EQ(slider.colorVector().size(), 1);
    // With a single entry, front and back are the same element. Setting the back therefore
    // appends, since replacing would lose red; from two entries on it replaces the last.
    slider.setVectorBackColor(Qt::blue);
    EXPECT_EQ(slider.colorVector(), (QVector<QColor>{Qt::red, Qt::blue}));
    slider.setVectorBackColor(Qt::green);
    EXPECT_EQ(slider.colorVector(), (QVector<QColor>{Qt::red, Qt::green}));

    const QLinearGradient horizontal = slider.getGradient();
    // The gradient runs from 0 to 1 and not over pixels, so it does not depend on the slider's
    // size.
    EXPECT_EQ(horizontal.finalStop(), QPointF(1, 0));
    slider.setOrientation(Qt::Vertical);
    EXPECT_EQ(slider.getGradient().finalStop(), QPointF(0, 1));
    EXPECT_EQ(slider.getGradient().stops().front().second, QColor(Qt::red));

    // Tick marks with an empty range or no interval draw nothing and end.
    slider.setTickPosition(QSlider::TicksBothSides);
    slider.setRange(5, 5);
    slider.resize(20, 100);
    EXPECT_FALSE(slider.grab().isNull());
    slider.setRange(0, 10);
    slider.setTickInterval(0);
    // Qt sliders fall back on their steps when the tick interval is 0, so the page step is zeroed
    // as well. A tick loop that advanced by 0 would not end.
    slider.setPageStep(0);
    EXPECT_FALSE(slider.grab().isNull());
}

// A horizontal thumb wheel whose contents run from x 0 to x 100.
struct ThumbWheel {
    ThumbWheel() {
        wheel.resize(101, 20);
    }
    // Drags count relative to the press, so a second drag adds to the value left by the first.
    void drag(int from, int to) {
        QTest::mousePress(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(from, 10));
        QTest::mouseMove(&wheel, QPoint(to, 10));
        QTest::mouseRelease(&wheel, Qt::LeftButton, Qt::NoModifier, QPoint(to, 10));
    }
    // The arguments follow QSlider's order: minimum 0, maximum 100, page step 10, value 0.
    ColorWheelSlider wheel{0, 100, 10, 0, Qt::Horizontal};
};

TEST(ColorThumbWheel, RelativeDragsBoundsAndWrapAround) {
    {
        ThumbWheel t;
        // The visible width is half a turn of the wheel, so from the edge to the middle is a
        // quarter turn, worth 25 of 100.
        t.drag(0, 50);
        EXPECT_EQ(t.wheel.value(), 25);  // a quarter turn is a quarter of the range
        // The drag is cut off at x 100, so it is worth half a turn: 25 + 50 = 75.
        t.drag(0, 150);
        EXPECT_EQ(t.wheel.value(), 75);  // beyond the end adds nothing
    }
    {
        ThumbWheel t;
        t.wheel.setIsBounded(false);
        // Both positions lie past the right end. Unbounded, the value goes on evenly there at 50
        // per 100 pixels, so 10 pixels are worth 5.
        EXPECT_EQ(t.wheel.valueFromPosition(QPoint(120, 10)) - t.wheel.valueFromPosition(QPoint(110, 10)), 5);
    }
    {
        ThumbWheel t;
        t.wheel.setIsWrapAround(true);
        t.wheel.setValue(95);
        // The wheel is round, so the edge moves slowly: acos(1 - 2 * 10 / 100) is about 37
        // degrees, or 10.2 of 100. From 95 this gives 105, which wraps to 5.
        t.drag(0, 10);  // worth +10
        EXPECT_EQ(t.wheel.valueFromPosition(QPoint(10, 10)), 10);
        EXPECT_EQ(t.wheel.value(), 5);
    }
    {
        ThumbWheel t;
        // A cog count of 0 does not stick. 17 is read back, so the painting that follows has cogs
        // to space.
        t.wheel.setNumberOfCogs(0);
        EXPECT_EQ(t.wheel.getNumberOfCogs(), 17);
        EXPECT_FALSE(t.wheel.grab().isNull());
        t.wheel.setValue(50);
        QTest::keyClick(&t.wheel, Qt::Key_Home);
        EXPECT_EQ(t.wheel.value(), 0);
        // Page down raises the value by the page step, the opposite of a plain QSlider.
        QTest::keyClick(&t.wheel, Qt::Key_PageDown);
        EXPECT_EQ(t.wheel.value(), 10);
        QTest::keyClick(&t.wheel, Qt::Key_Up);  // the other orientation's arrow
        EXPECT_EQ(t.wheel.value(), 10);
        // An empty range neither loops nor divides by zero.
        t.wheel.setRange(5, 5);
        t.drag(0, 100);
        EXPECT_EQ(t.wheel.value(), 5);
        EXPECT_FALSE(t.wheel.grab().isNull());
    }
}

// The value widget with all groups enabled, in a given mode and range.
struct ValueWidget {
    explicit ValueWidget(ColorWidget::Mode mode, double min, double max, double inc) {
        widget.setDialogMode(mode);
        widget.setMinMaxIncValues(min, max, inc);
        widget.enable_value_value(true);
        widget.enable_red_value(true);
        widget.enable_green_value(true);
        widget.enable_blue_value(true);
        // The connections come last, so whatever the set-up above emits is missing from reports
        // and each test starts with an empty list.
        QObject::connect(&widget, &ColorWidget::redChanged, [this](double v) { reports << QStringLiteral("red %1").arg(v); });
        QObject::connect(&widget, &ColorWidget::greenChanged, [this](double v) { reports << QStringLiteral("green %1").arg(v); });
        QObject::connect(&widget, &ColorWidget::blueChanged, [this](double v) { reports << QStringLiteral("blue %1").arg(v); });
        QObject::connect(&widget, &ColorWidget::valueChanged, [this](double v) { reports << QStringLiteral("all %1").arg(v); });
    }
    template <class T>
    T* child(const char* name) {
        T* found = widget.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void release(const char* name, int position) {
        ColorSlider* bar = child<ColorSlider>(name);
        // This plays a user's drag: setSliderDown emits sliderPressed and later sliderReleased,
        // with the value changing in between. The release is signalled even if the position is the
        // old one, when no valueChanged comes.
        bar->setSliderDown(true);
        bar->setValue(position);
        bar->setSliderDown(false);
    }
    ColorWidget widget;
    QStringList reports;
};

TEST(ColorValueWidget, ModeOneReportsAtOnce) {
    ValueWidget v(ColorWidget::Mode1, 0, 7.99993896484375, 1.0 / 16384);
    v.child<ColorSlider>("slide_red")->setSliderDown(true);
    v.child<ColorSlider>("slide_red")->setValue(150);
    // The report arrives while the bar is still held. Letting go below must not add a second one.
    EXPECT_EQ(v.reports, QStringList{"red 1.5"});
    v.child<ColorSlider>("slide_red")->setSliderDown(false);
    EXPECT_EQ(v.reports, QStringList{"red 1.5"});

    v.reports.clear();
    // A value set from code moves both the bar and the spin box but stays unreported; otherwise
    // showing a device value would write it back.
    v.widget.set_red_value(1.25f);
    EXPECT_EQ(v.child<ColorSlider>("slide_red")->value(), 125);
    EXPECT_DOUBLE_EQ(v.child<QDoubleSpinBox>("spin_red")->value(), 1.25);
    EXPECT_TRUE(v.reports.isEmpty());
}

TEST(ColorValueWidget, ModeZeroReportsOnRelease) {
    ValueWidget v(ColorWidget::Mode0, -1, 1, 0.01);
    v.child<QDoubleSpinBox>("spin_green")->setValue(0.5);
    EXPECT_EQ(v.child<ColorSlider>("slide_green")->value(), 50);
    EXPECT_TRUE(v.reports.isEmpty());
    // The bar already stands at 50 through the spin box, so this report can come only from the
    // release and not from a change of value.
    v.release("slide_green", 50);
    EXPECT_EQ(v.reports, QStringList{"green 0.5"});

    v.reports.clear();
    // In this mode the common bar has no report of its own: it sets the three channels and each
    // reports, in the order red, green, blue.
    v.release("slide_value", -20);
    EXPECT_EQ(v.reports, (QStringList{"red -0.2", "green -0.2", "blue -0.2"}));
    EXPECT_DOUBLE_EQ(v.child<QDoubleSpinBox>("spin_blue")->value(), -0.2);

    v.reports.clear();
    // With a mono camera there are no channels to pass the common bar on to, so its release
    // reports nothing.
    v.widget.setIsMonoCamera(true);
    v.release("slide_value", 40);
    EXPECT_TRUE(v.reports.isEmpty());
}

TEST(ColorValueWidget, ResetAndEnabling) {
    ValueWidget v(ColorWidget::Mode2, -1023, 1023, 1);
    v.widget.set_red_value(5);
    // Reset reports every channel and then the common value, including green and blue, which were
    // never moved from 0.
    QTest::mouseClick(v.child<QPushButton>("ResetButton"), Qt::LeftButton);
    EXPECT_EQ(v.reports, (QStringList{"red 0", "green 0", "blue 0", "all 0"}));

    v.widget.enable_blue_value(false);
    EXPECT_TRUE(v.child<QPushButton>("ResetButton")->isEnabled());
    // The reset button and the label go with the common value even though red and green are still
    // enabled. Enabling blue again brings the button back while the common value stays off.
    v.widget.enable_value_value(false);
    EXPECT_FALSE(v.child<QPushButton>("ResetButton")->isEnabled());
    EXPECT_FALSE(v.child<QLabel>("MainLabel")->isEnabled());
    v.widget.enable_blue_value(true);
    EXPECT_TRUE(v.child<QPushButton>("ResetButton")->isEnabled());
}

// A panel bound to a recording model of a colour camera.
struct Panel {
    Panel() { panel.SetModel(&model); }
    ColorWidget* control(const char* name) { return panel.findChild<ColorWidget*>(QLatin1String(name)); }
    void releaseBar(const char* control, const char* bar, int position) {
        ColorSlider* slider = this->control(control)->findChild<ColorSlider*>(QLatin1String(bar));
        // ASSERT leaves only this helper, not the calling test, so the expectations after a failed
        // call still run.
        ASSERT_NE(slider, nullptr);
        slider->setSliderDown(true);
        slider->setValue(position);
        slider->setSliderDown(false);
    }
    // Declared before the panel, so the panel is destroyed first and its model is still alive at
    // that time.
    RecordingModel model;
    Color_Wheels_Bars_Widget panel;
};

TEST(ColorPanel, BlueGammaWritesOneWholeTable) {
    Panel p;
    // Reporting this parameter makes the panel write a table in one piece; the test further down
    // leaves it out and gets single entries.
    p.model.report(NewParameter, "LUTValueAll");
    p.model.report(NewParameter, "LUTSelector");
    p.model.reportPixelFormat(2, 3);  // 10 bits, Bayer
    ASSERT_EQ(p.panel.lutSize(), 1024);
    p.model.log.clear();
    p.releaseBar("GammaWidget", "slide_blue", 100);  // gamma 1.0
    // Blue is selector 2, and 1024 entries of 16 bits make the 2048 bytes. The log gives just the
    // size, so the contents are read from model.bytes.
    EXPECT_EQ(p.model.log, (QStringList{"LUTSelector=2", "LUTValueAll=<2048 bytes>"}));
    ASSERT_EQ(p.model.bytes.size(), 1u);
    const QByteArray& table = p.model.bytes[0];
    uint16_t entry64 = 0;
    // The table is a plain byte array, so an entry is copied out at twice its index instead of
    // being read through a cast pointer.
    std::memcpy(&entry64, table.constData() + 2 * 64, 2);
    // Gamma 1 is a square root here: sqrt(64 / 1023) * 1023 is 255.9, cut to 255.
    EXPECT_EQ(entry64, uint16_t(std::trunc(std::sqrt(64.0 / 1023) * 1023)));
    uint16_t last = 0;
    std::memcpy(&last, table.constData() + 2 * 1023, 2);
    EXPECT_EQ(last, 1023);
    // The other tables stay the identity.
    EXPECT_EQ(p.panel.lut(Color_Wheels_Bars_Widget::GammaRed)[64], 64);
    EXPECT_EQ(p.panel.lut(Color_Wheels_Bars_Widget::GammaGreen)[64], 64);
    // A new pixel format resets every table.
    p.model.reportPixelFormat(2, 3);
    EXPECT_EQ(p.panel.lut(Color_Wheels_Bars_Widget::GammaBlue)[64], 64);
}

TEST(ColorPanel, GammaTables) {
    // The rows fit entry = trunc(255 * (index / 255) ^ (1 / (1 + gamma))). Gamma 1 is a root:
    // index 64 gives 127.7, so 127. Gamma -0.5 is a square: 16.06, so 16. Gamma 0 changes nothing.
    // At -1 the exponent has no bound, so everything below the last entry falls to 0 and 255
    // stays.
    const struct {
        double gamma;
        int index;
        int entry;
    } cases[] = {{1, 0, 0}, {1, 1, 15}, {1, 64, 127}, {1, 128, 180}, {1, 255, 255}, {-0.5, 64, 16},
                 {-0.5, 128, 64}, {0, 77, 77}, {-1, 254, 0}, {-1, 255, 255}};
    for (const auto& c : cases) {
        Panel p;
        p.model.report(NewParameter, "LUTValueAll");
        // This format has a table of 256 entries, so 255 is the last index and the full scale.
        p.model.reportPixelFormat(1, 4);
        p.model.bytes.clear();
        p.releaseBar("GammaWidget", "slide_red", int(std::lround(c.gamma * 100)));
        ASSERT_EQ(p.model.bytes.size(), 1u);
        uint16_t entry = 0;
        std::memcpy(&entry, p.model.bytes[0].constData() + 2 * c.index, 2);
        EXPECT_EQ(entry, c.entry) << "gamma " << c.gamma << " index " << c.index;
    }
}

TEST(ColorPanel, WithoutWholeTableEntriesGoOneByOne) {
    Panel p;
    p.model.reportPixelFormat(2, 4);
    p.model.log.clear();
    p.releaseBar("GammaWidget", "slide_green", 0);
    // One selector, then an index and a value for each of 1024 entries: 2049 writes. Entry i has
    // its index at 1 + 2 * i, which puts entry 1023 at 2047 and its value at 2048.
    ASSERT_EQ(p.model.log.size(), 1 + 2 * 1024);
    EXPECT_EQ(p.model.log[0], "LUTSelector=1");
    EXPECT_EQ(p.model.log[1], "LUTIndex=0");
    EXPECT_EQ(p.model.log[2], "LUTValue=0");
    EXPECT_EQ(p.model.log[2047], "LUTIndex=1023");
    EXPECT_EQ(p.model.log[2048], "LUTValue=1023");
}

TEST(ColorPanel, GainAndBlackLevelWriteSelectorThenValue) {
    Panel p;
    p.model.report(NewParameter, "GainSelector");
    p.releaseBar("GainWidget", "slide_green", 150);
    // The numbering differs between features: green is 2 for the gain but 1 for the LUT selector
    // in the test above.
    EXPECT_EQ(p.model.log, (QStringList{"GainSelector=2", "Gain=1.5"}));
    p.model.log.clear();
    p.control("OffsetWidget")->findChild<QDoubleSpinBox*>(QStringLiteral("spin_red"))->setValue(12);
    EXPECT_EQ(p.model.log, (QStringList{"BlackLevelSelector=1", "BlackLevel=12"}));

    // A value shown from the device is not written back.
    p.model.log.clear();
    // The last argument is the selector the value belongs to; 2 is green, so the common gain must
    // stay at 0.
    p.model.report(NewParameterValue, "Gain", true, 2.5, 2);
    EXPECT_TRUE(p.model.log.isEmpty());
    auto* green = p.control("GainWidget")->findChild<QDoubleSpinBox*>(QStringLiteral("spin_green"));
    auto* all = p.control("GainWidget")->findChild<QDoubleSpinBox*>(QStringLiteral("spin_value"));
    EXPECT_DOUBLE_EQ(green->value(), 2.5);
    EXPECT_DOUBLE_EQ(all->value(), 0);
    p.model.reportPixelFormat(1, 1);  // mono: the all-channels part whatever the selector
    p.model.report(NewParameterValue, "Gain", true, 3.25, 2);
    EXPECT_DOUBLE_EQ(all->value(), 3.25);
}

TEST(ColorPanel, ShowSweepsAtMostTenTimes) {
    Panel p;
    QShowEvent show;
    // The event is sent directly because show() on a widget that is already visible would not
    // raise another one.
    for (int i = 0; i < 10; ++i) QCoreApplication::sendEvent(&p.panel, &show);
    // A sweep sets the three selectors to 3, 2, 1 and 0 in turn, which makes 12 writes.
    EXPECT_EQ(p.model.log.size(), 10 * 12);
    EXPECT_EQ(p.model.log.mid(0, 3), (QStringList{"GainSelector=3", "BlackLevelSelector=3", "LUTSelector=3"}));
    EXPECT_EQ(p.model.log[11], "LUTSelector=0");
    QCoreApplication::sendEvent(&p.panel, &show);
    EXPECT_EQ(p.model.log.size(), 10 * 12);
}

TEST(ColorPanel, ModelGoingAwayDetachesThePanel) {
    // Held by pointer so that the model can end before the panel, against the usual order of local
    // objects.
    auto model = std::make_unique<RecordingModel>();
    Color_Wheels_Bars_Widget panel;
    panel.SetModel(model.get());
    EXPECT_EQ(model->listenerCount(), 1u);
    model.reset();
    EXPECT_EQ(panel.model(), nullptr);
    // Writes go nowhere now.
    panel.initializeViews();
    {
        RecordingModel other;
        panel.SetModel(&other);
    }
    EXPECT_EQ(panel.model(), nullptr);
}

TEST(RgbMixer, WritesTheNineMatrixFeatures) {
    RecordingModel model;
    RGB_Mixer mixer;
    mixer.SetModel(&model);
    EXPECT_EQ(model.invalidations, 1);
    const char* rows[] = {"RedOutput", "GreenOutput", "BlueOutput"};
    const char* bars[] = {"slide_red", "slide_green", "slide_blue"};
    QStringList expected;
    for (int output = 0; output < 3; ++output) {
        auto* row = mixer.findChild<MixerWidget*>(QLatin1String(rows[output]));
        ASSERT_NE(row, nullptr);
        for (int input = 0; input < 3; ++input) {
            row->findChild<ColorSlider*>(QLatin1String(bars[input]))->setValue(150);
            // The input letter comes first and the output second: the red bar in the GreenOutput
            // row writes ColorTransformationRG.
            expected << QStringLiteral("ColorTransformation%1%2=1.5").arg("RGB"[input]).arg("RGB"[output]);
        }
    }
    EXPECT_EQ(model.log, expected);

    model.log.clear();
    auto* red = mixer.findChild<MixerWidget*>(QStringLiteral("RedOutput"));
    red->findChild<QDoubleSpinBox*>(QStringLiteral("spin_blue"))->setValue(0.25);
    EXPECT_EQ(model.log, QStringList{"ColorTransformationBR=0.25"});

    model.log.clear();
    auto* green = mixer.findChild<MixerWidget*>(QStringLiteral("GreenOutput"));
    // Reset restores the row of a unit matrix: 1 for the output's own channel and 0 for the other
    // two.
    green->reset_widgets();
    EXPECT_EQ(model.log, (QStringList{"ColorTransformationRG=0", "ColorTransformationGG=1", "ColorTransformationBG=0"}));
}

TEST(RgbMixer, ShowsReportedValuesWithoutWriting) {
    RecordingModel model;
    RGB_Mixer mixer;
    mixer.SetModel(&model);
    auto* red = mixer.findChild<MixerWidget*>(QStringLiteral("RedOutput"));
    auto* slider = red->findChild<ColorSlider*>(QStringLiteral("slide_red"));
    auto* reset = red->findChild<QPushButton*>(QStringLiteral("ResetButton"));
    // The controls stay disabled until the device has reported a value for them.
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_FALSE(reset->isEnabled());
    model.report(NewParameterValue, "ColorTransformationRR", true, 1.0);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_TRUE(reset->isEnabled());
    model.report(NewParameterValue, "ColorTransformationRR", true, 2.345);
    // The bar counts whole hundredths, so the third decimal of 2.345 does not show.
    EXPECT_EQ(slider->value(), 234);
    // Names with an unknown input letter or with no letters at all must be passed over without a
    // write.
    model.report(NewParameterValue, "ColorTransformationXR", true, 5);
    model.report(NewParameterValue, "ColorTransformation", true, 5);
    EXPECT_TRUE(model.log.isEmpty());
}

TEST(ColorContainers, OnePanelPerLiveModel) {
    RecordingModel a, b;
    ColorCorrectionsContainer container;
    EXPECT_FALSE(container.SelectCameraModel(nullptr));
    EXPECT_TRUE(container.SelectCameraModel(&a));
    EXPECT_TRUE(container.SelectCameraModel(&b));
    // The result tells whether a panel was created, not whether the switch worked: a already has
    // one, so this is false and yet its panel becomes the current one.
    EXPECT_FALSE(container.SelectCameraModel(&a));
    EXPECT_EQ(container.count(), 2);
    EXPECT_EQ(container.currentWidget(), container.panel(&a));

    // A model that goes takes its panel along; a new model at its address
    // gets a panel of its own.
    alignas(RecordingModel) unsigned char storage[sizeof(RecordingModel)];
    auto* first = new (storage) RecordingModel;
    EXPECT_TRUE(container.SelectCameraModel(first));
    QPointer<Color_Wheels_Bars_Widget> old = container.panel(first);
    first->~RecordingModel();
    // The old panel is removed by a deferred delete, and no event loop runs here to carry it out,
    // so the pending deletes are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    auto* second = new (storage) RecordingModel;
    EXPECT_TRUE(container.SelectCameraModel(second));
    EXPECT_EQ(container.panel(second)->model(), second);
    second->~RecordingModel();
}

TEST(ColorContainers, TabWidget) {
    RecordingModel grabber, camera;
    ColorCorrectionTabWidget tabs;
    // The tabs have to be on show, or the visibility check at the end would hold for any child.
    tabs.show();
    ASSERT_EQ(tabs.tabWidget()->count(), 2);
    EXPECT_EQ(tabs.tabWidget()->tabText(0), "RGB Mixer");
    EXPECT_EQ(tabs.tabWidget()->tabText(1), "Color Bars");
    tabs.SetMixerModel(&grabber);
    EXPECT_EQ(grabber.invalidations, 1);
    tabs.SetCameraModel(&camera);
    EXPECT_EQ(camera.listenerCount(), 2u);
    // Writes made while the model was set are dropped, so that the counts below start at the first
    // switch.
    camera.log.clear();
    tabs.SwitchTab(1);
    EXPECT_EQ(camera.log.size(), 12);  // the bars panel's sweep
    tabs.SwitchTab(1);
    // Choosing the tab that is already in front sweeps again: 12 + 12.
    EXPECT_EQ(camera.log.size(), 24);
    tabs.SetGrabberTabsEnabled(false);
    EXPECT_FALSE(tabs.mixer()->isEnabled());
    EXPECT_TRUE(tabs.barsContainer()->isEnabled());
    tabs.SetCameraModel(nullptr);
    EXPECT_FALSE(tabs.barsContainer()->isVisible());
    // Without a camera the container is hidden but not emptied: the camera's panel is kept and
    // stays current.
    EXPECT_EQ(tabs.barsContainer()->panel(&camera), tabs.barsContainer()->currentWidget());
}

}  // namespace ColorCorrection_test
