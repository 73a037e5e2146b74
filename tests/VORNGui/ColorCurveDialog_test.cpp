// The curve dialog: its controls under their object names, the coloured
// slider handles, and the demonstration plot (graphs on their axes, their
// data, ranges, legend and title). The dialog is kept as a PNG in the build
// folder, to be looked at.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <cmath>

#include "CurveDialog.h"
#include "UsagePlot.h"
#include "VNSlider.h"

namespace ColorCurveDialog_test {

// Returns the handle colour as the style sheet states it: the seven characters of "#rrggbb" that
// follow the first "background: ", whose own length is the 12 added to the match position. A sheet
// without that text gives an invalid QColor, which differs even from opaque black, so the black
// slider cannot pass by having no sheet.
QColor handleColour(const VNSlider* slider) {
    const QString sheet = slider->styleSheet();
    const int at = sheet.indexOf(QStringLiteral("background: "));
    return at < 0 ? QColor() : QColor(sheet.mid(at + 12, 7));
}

TEST(CurveDialog, ControlsAndSliderColours) {
    CurveDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Form");
    EXPECT_EQ(dialog.size(), QSize(593, 359));
    // The buttons are looked up by object name, so renaming one in the form breaks this test even
    // if the dialog looks the same.
    for (const char* name : {"YButton", "RButton", "GButton", "BButton", "pushButton_5", "pushButton_6", "pushButton_7"}) {
        auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
        // A null button has to end the test here, because the next line dereferences it.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->maximumSize(), QSize(30, 30)) << name;
    }
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_2"))->text(), "Soft Clip");
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("label_14"))->font().bold());
    for (const char* name : {"spinBox", "spinBox_2", "spinBox_3", "spinBox_4"}) {
        auto* spin = dialog.findChild<QSpinBox*>(QLatin1String(name));
        ASSERT_NE(spin, nullptr) << name;
        EXPECT_EQ(spin->maximum(), 100) << name;
        EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons) << name;
    }
    for (const char* name : {"spinBox_5", "spinBox_6", "spinBox_7", "spinBox_8"})
        EXPECT_NE(dialog.findChild<QSpinBox*>(QLatin1String(name)), nullptr) << name;

    // Each slider is paired with the one colour its handle must have. The comparison is exact, so
    // a near match such as 254 for 255 fails.
    const struct {
        const char* name;
        QColor colour;
    } sliders[] = {{"ValueSlider", QColor(0, 0, 0)},
                   {"RedSlider", QColor(255, 0, 0)},
                   {"GreenSlider", QColor(0, 255, 0)},
                   {"BlueSlider", QColor(0, 0, 255)}};
    for (const auto& s : sliders) {
        auto* slider = dialog.findChild<VNSlider*>(QLatin1String(s.name));
        ASSERT_NE(slider, nullptr) << s.name;
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        // A uniform gradient: the handle keeps its colour wherever it is.
        for (int value : {slider->minimum(), slider->maximum()}) {
            // Both ends of the range are tried, since a gradient between two different colours
            // would show a different handle colour at one of them.
            slider->setValue(value);
            EXPECT_EQ(handleColour(slider), s.colour) << s.name << " at " << value;
        }
    }

    // The channel buttons have no behaviour yet: pressing one changes nothing.
    auto* red = dialog.findChild<QPushButton*>(QStringLiteral("RButton"));
    // The spy shows that the signal really went out, so the unchanged graph count below is the
    // result of a press and not of a press that failed to happen.
    QSignalSpy pressed(red, &QPushButton::pressed);
    // Qt signals are public member functions, so this emits pressed() directly, without a mouse
    // event and without putting the button in its down state.
    red->pressed();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(dialog.plot()->graphCount(), 4);
}

TEST(CurveDialog, DemonstrationPlot) {
    CurveDialog dialog;
    QCustomPlot* plot = dialog.plot();
    // The widget is found as a plain QWidget and then cast, which checks the real class behind the
    // name: a bare QCustomPlot called CurvePlot would give null.
    EXPECT_NE(qobject_cast<UsagePlot*>(dialog.findChild<QWidget*>(QStringLiteral("CurvePlot"))), nullptr);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->objectName(), "CurvePlot");
    EXPECT_EQ(plot->minimumWidth(), 300);
    // Later lines index graphs 0 to 3 and use the pointers at once, so a wrong count has to stop
    // the test.
    ASSERT_EQ(plot->graphCount(), 4);

    // Axes of each graph: 0 bottom/left, 1 left/bottom, 2 and 3 top/right.
    EXPECT_EQ(plot->graph(0)->keyAxis(), plot->xAxis);
    EXPECT_EQ(plot->graph(0)->valueAxis(), plot->yAxis);
    // Graph 1 has its axes swapped: its keys run up the left axis and its values along the bottom
    // one.
    EXPECT_EQ(plot->graph(1)->keyAxis(), plot->yAxis);
    EXPECT_EQ(plot->graph(1)->valueAxis(), plot->xAxis);
    for (int g : {2, 3}) {
        EXPECT_EQ(plot->graph(g)->keyAxis(), plot->xAxis2);
        EXPECT_EQ(plot->graph(g)->valueAxis(), plot->yAxis2);
    }
    EXPECT_EQ(plot->graph(0)->name(), "Left maxwell function");
    EXPECT_EQ(plot->graph(1)->name(), "High frequency sine");
    EXPECT_EQ(plot->graph(3)->name(), "Sine envelope");
    EXPECT_EQ(plot->graph(3)->pen().style(), Qt::DotLine);
    EXPECT_EQ(plot->graph(3)->pen().color(), QColor(30, 40, 255, 150));
    EXPECT_EQ(plot->graph(0)->pen().color(), QColor(255, 100, 0));

    // Data: 25 samples of (x^2 + x) e^(-0.8 x^2) for x = 3i/25, 250 samples
    // of 10 sin(12x) cos(x) and of 10 cos(x) for x = 3 pi i / 250.
    ASSERT_EQ(plot->graph(0)->data()->size(), 25);
    EXPECT_TRUE(plot->graph(1)->data()->isEmpty());
    ASSERT_EQ(plot->graph(2)->data()->size(), 250);
    ASSERT_EQ(plot->graph(3)->data()->size(), 250);
    // Sample 10 lies at x = 3 * 10 / 25 = 1.2, so x squared is 1.44 and the value is 2.64 *
    // e^(-1.152), about 0.834. EXPECT_DOUBLE_EQ allows a few units in the last place, which covers
    // the rounding of 1.2 * 1.2 against the literal 1.44.
    const auto at0 = plot->graph(0)->data()->at(10);
    EXPECT_DOUBLE_EQ(at0->key, 1.2);
    EXPECT_DOUBLE_EQ(at0->value, (1.44 + 1.2) * std::exp(-0.8 * 1.44));
    // Sample 100 lies at 1.2 pi, where cos(x) is about -0.809 and sin(12x) about 0.951. The sine
    // graph is then near -7.69 and its envelope near -8.09, so neither check rests on a value
    // close to zero.
    const double x = 3.0 * M_PI * 100 / 250.0;
    EXPECT_DOUBLE_EQ(plot->graph(2)->data()->at(100)->value, 10.0 * std::sin(12.0 * x) * std::cos(x));
    EXPECT_DOUBLE_EQ(plot->graph(3)->data()->at(100)->value, 10.0 * std::cos(x));

    EXPECT_TRUE(plot->xAxis2->visible());
    EXPECT_TRUE(plot->yAxis2->visible());
    EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 2.7));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(0, 2.6));
    EXPECT_EQ(plot->xAxis2->range(), QCPRange(0, 3.0 * M_PI));
    EXPECT_EQ(plot->yAxis2->range(), QCPRange(-70, 35));
    // dynamicCast gives a null pointer for a ticker of another class, so this holds only if the
    // top axis counts in multiples of pi.
    EXPECT_FALSE(plot->xAxis2->ticker().dynamicCast<QCPAxisTickerPi>().isNull());
    EXPECT_EQ(plot->xAxis2->label(), "Top axis label");
    EXPECT_EQ(plot->xAxis->tickLengthOut(), 5);
    EXPECT_EQ(plot->yAxis2->tickLengthIn(), 3);

    EXPECT_TRUE(plot->legend->visible());
    EXPECT_EQ(plot->legend->font().pointSize(), 9);
    // Inset 0 of the axis rectangle is where QCustomPlot puts its legend, by default at the top
    // right, so the dialog must have moved it.
    EXPECT_EQ(plot->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignBottom | Qt::AlignRight);
    // A new QCustomPlot has its axis rectangle in cell (0, 0). The title can be found there only
    // if a row was inserted above the plot; otherwise the cast gives null.
    auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Many graphs in one plot");
    EXPECT_TRUE(title->font().bold());

    dialog.show();
    const QPixmap shot = dialog.grab();
    ASSERT_FALSE(shot.isNull());
    // The path is relative, so the picture goes to the directory the test runs in and replaces the
    // one from the run before.
    EXPECT_TRUE(shot.save(QStringLiteral("curve_dialog.png")));
}

}  // namespace ColorCurveDialog_test
