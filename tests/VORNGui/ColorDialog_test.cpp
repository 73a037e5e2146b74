// The colour dialog: scaled spin boxes of deeper pixel formats, the hex
// field's parse table, the controls following RGB and HSV changes, alpha,
// and the swatch that opens a dialog in its two states.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "ColorSlider.h"
#include "ColorViewerContainerDialog.h"
#include "ColorViewerDialog.h"

namespace ColorDialog_test {

// Finds a child control by class and object name. ASSERT_NE cannot be used in a function that
// returns a value, so a missing control is reported and null is still returned. The callers use
// the result at once, so the names they pass must exist in the dialog.
template <class T>
T* named(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ColorDialog, ScaledSpinBoxes) {
    ColorViewerContainerDialog dialog;
    dialog.setColor(QColor(255, 0, 0));
    // Ten bits give a maximum of 2^10 - 1 = 1023, and full red must land exactly on it.
    dialog.initScaledSpinBoxes(10);
    EXPECT_EQ(named<QSpinBox>(dialog, "red_spin_box_multiplied")->maximum(), 1023);
    EXPECT_EQ(dialog.getValueSpinBoxRedH(), 1023);
    dialog.initScaledSpinBoxes(16);
    // For 16 bits the factor is 65535 / 255 = 257, a whole number, so no rounding is involved.
    EXPECT_DOUBLE_EQ(dialog.scale(), 257);
    EXPECT_EQ(dialog.getValueSpinBoxRedH(), 65535);

    ColorViewerContainerDialog ten;
    ten.setColor(QColor(128, 0, 0));
    ten.initScaledSpinBoxes(10);
    // The numbers fit cutting off the fraction in both directions with the factor 1023 / 255,
    // about 4.012: 128 becomes 513, 513 goes back to 127, and 127 becomes 509. Rounding to nearest
    // would give 514 and 128 instead.
    EXPECT_EQ(ten.getWheelColor().red(), 127);
    EXPECT_EQ(ten.getValueSpinBoxRedH(), 509);
    named<QSpinBox>(ten, "red_spin_box_multiplied")->setValue(1023);
    EXPECT_EQ(named<ColorSlider>(ten, "gradient_slider_red")->value(), 255);
    // 4 / 4.012 is just under 1 and is cut to 0, so the lowest deep values share slider position
    // 0.
    named<QSpinBox>(ten, "red_spin_box_multiplied")->setValue(4);
    EXPECT_EQ(named<ColorSlider>(ten, "gradient_slider_red")->value(), 0);
}

TEST(ColorDialog, HexParseTable) {
    // Short forms double each digit, so "#f80" is ff 88 00. Missing digits count as zero, as in
    // "12". Eight digits carry alpha last (c0 is 192), while with seven the alpha is incomplete
    // and the old 77 stays. Names work in either case and make the colour opaque; unreadable text
    // gives black with the old alpha.
    const struct {
        const char* text;
        QColor expected;
    } cases[] = {
        {"#f80", QColor(255, 136, 0, 77)},   {"12", QColor(0x12, 0, 0, 77)},
        {"ff8000c0", QColor(255, 128, 0, 192)}, {"ff8000c", QColor(255, 128, 0, 77)},
        {"red", QColor(255, 0, 0, 255)},     {"RED", QColor(255, 0, 0, 255)},
        {"xyz", QColor(0, 0, 0, 77)},
    };
    for (const auto& c : cases) {
        ColorViewerContainerDialog dialog;
        // Alpha 77 is neither 0 nor 255, so the results show whether the old alpha was kept or
        // replaced.
        dialog.setColor(QColor(10, 20, 30, 77));
        auto* hex = named<QLineEdit>(dialog, "line_edit_hex");
        hex->clear();
        // The keys arrive one at a time with no Return after them, so the dialog has to parse
        // while the user types and must not rewrite the half-finished text.
        QTest::keyClicks(hex, QLatin1String(c.text));
        EXPECT_EQ(hex->text(), QLatin1String(c.text)) << c.text;  // the field keeps the typing
        EXPECT_EQ(dialog.getWheelColor().rgba(), c.expected.rgba()) << c.text;
    }
    ColorViewerContainerDialog dialog;
    dialog.setColor(Qt::red);
    // Setting a colour from code does rewrite the field, with alpha as the last pair of digits,
    // unlike Qt's own "#aarrggbb" form.
    EXPECT_EQ(named<QLineEdit>(dialog, "line_edit_hex")->text(), "#ff0000ff");
}

TEST(ColorDialog, ControlsFollowTheColour) {
    ColorViewerContainerDialog dialog;
    QSignalSpy changed(&dialog, &ColorViewerContainerDialog::colorChanged);
    dialog.setColor(QColor::fromHsv(120, 200, 200));
    auto* hue = named<ColorSlider>(dialog, "gradient_slider_hue");
    EXPECT_EQ(hue->value(), 120);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last()[0].value<QColor>().rgba(), QColor::fromHsv(120, 200, 200).rgba());
    // A grey from the RGB sliders keeps the hue, saturation goes to 0.
    named<ColorSlider>(dialog, "gradient_slider_red")->setValue(90);
    named<ColorSlider>(dialog, "gradient_slider_green")->setValue(90);
    // Red and green are now 90 and blue is still about 43, a yellow with a hue of its own. The
    // last step makes all three equal, and QColor reports hue -1 for a grey, so the hue slider has
    // to hold its position instead of taking that value.
    const int hueBefore = hue->value();
    named<ColorSlider>(dialog, "gradient_slider_blue")->setValue(90);
    EXPECT_EQ(hue->value(), hueBefore);
    EXPECT_EQ(named<ColorSlider>(dialog, "gradient_slider_saturation")->value(), 0);
    dialog.setColor(QColor(10, 20, 30, 0));
    EXPECT_EQ(dialog.getWheelColor().alpha(), 0);
    EXPECT_EQ(dialog.getValueSpinBoxAlphaH(), 0);
}

TEST(ColorDialog, SwatchStates) {
    ColorViewerDialog swatch;
    swatch.setColor(Qt::blue);
    // In this state the choice counts when the dialog is accepted; after a rejection the swatch
    // must still be blue.
    swatch.setColorDialogState(ColorViewerDialog::Confirm);
    // The call has to return while the dialog is open, because the next lines drive that dialog
    // from the same thread.
    swatch.displayColorDialog();
    swatch.colorDialog()->setColor(Qt::green);
    swatch.colorDialog()->reject();
    EXPECT_EQ(swatch.color().rgba(), QColor(Qt::blue).rgba());

    swatch.setColorDialogState(ColorViewerDialog::Continuous);
    swatch.displayColorDialog();
    swatch.colorDialog()->setColor(Qt::green);
    // Here the swatch follows the dialog before it is closed, so rejecting has to bring back the
    // colour held at opening, which is blue.
    EXPECT_EQ(swatch.color().rgba(), QColor(Qt::green).rgba());
    swatch.colorDialog()->reject();
    EXPECT_EQ(swatch.color().rgba(), QColor(Qt::blue).rgba());

    // The state is still Continuous. Accepting must keep yellow and not restore the opening colour
    // as the rejection did.
    swatch.displayColorDialog();
    swatch.colorDialog()->setColor(Qt::yellow);
    swatch.colorDialog()->accept();
    EXPECT_EQ(swatch.color().rgba(), QColor(Qt::yellow).rgba());
}

}  // namespace ColorDialog_test
