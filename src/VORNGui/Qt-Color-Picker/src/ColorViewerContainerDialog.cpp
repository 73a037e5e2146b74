/*
 * Edits one colour through a wheel, sliders, spin boxes, a hex field, a screen picker and drops.
 * The wheel holds the colour and the alpha slider its alpha; the other controls are views of these
 * two. An edit is first written to the wheel or the alpha slider, then update_widgets refreshes
 * the views with signals blocked and emits colorChanged. The visible component boxes may use more
 * than eight bits, with a hidden 0 to 255 box linking each to its slider.
 */
#include "ColorViewerContainerDialog.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "ColorSlider.h"
#include "ColorViewerWidget.h"
#include "ColorWheelWidget.h"

namespace {

// Rounds halves up, so 127.5 gives 128.
int colorDialogRound(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Tries colour data before text, and text counts only when it names a valid colour. The ok flag,
// not the returned colour, tells the caller whether there was something to use.
QColor colorDialogFromMime(const QMimeData* data, bool* ok) {
    *ok = false;
    if (data->hasColor()) {
        *ok = true;
        const QVariant v = data->colorData();
        return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
    }
    if (data->hasText()) {
        QColor named;
        named.setNamedColor(data->text());
        if (named.isValid()) {
            *ok = true;
            return named;
        }
    }
    return QColor();
}

}  // namespace

ColorViewerContainerDialog::ColorViewerContainerDialog(QWidget* parent) : QDialog(parent, Qt::WindowFlags()) {
    setObjectName(QStringLiteral("ColorViewerContainerDialog"));
    resize(491, 437);
    setWindowTitle(QStringLiteral("Select Color"));
    if (QIcon::hasThemeIcon(QStringLiteral("format-fill-color")))
        setWindowIcon(QIcon::fromTheme(QStringLiteral("format-fill-color")));
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(6);
    auto* hexLabel = new QLabel(QStringLiteral("Hex"), this);
    hexLabel->setObjectName(QStringLiteral("label_8"));
    hexRow->addWidget(hexLabel);
    line_edit_hex = new QLineEdit(this);
    line_edit_hex->setObjectName(QStringLiteral("line_edit_hex"));
    QFont mono(QStringLiteral("Monospace"));
    line_edit_hex->setFont(mono);
    hexRow->addWidget(line_edit_hex);
    outer->addLayout(hexRow);

    auto* main = new QHBoxLayout;
    main->setSpacing(6);
    auto* wheelColumn = new QVBoxLayout;
    colorWheel = new ColorWheelWidget(this);
    colorWheel->setObjectName(QStringLiteral("colorWheel"));
    colorWheel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    wheelColumn->addWidget(colorWheel);
    preview = new ColorViewerWidget(this);
    preview->setObjectName(QStringLiteral("preview"));
    wheelColumn->addWidget(preview);
    main->addLayout(wheelColumn);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    main->addLayout(grid);
    outer->addLayout(main);

    auto* pickRow = new QHBoxLayout;
    pickRow->setSpacing(6);
    button_pick = new QPushButton(QIcon::fromTheme(QStringLiteral("color-picker")), QStringLiteral("Pick"), this);
    button_pick->setObjectName(QStringLiteral("button_pick"));
    pickRow->addWidget(button_pick);
    outer->addLayout(pickRow);

    // These helpers fill a three-column grid: label, slider, spin box. The object names matter,
    // because connectSlotsByName matches them against the on_<name>_<signal> slots.
    auto label = [&](int row, const char* name, const char* text) {
        auto* l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        grid->addWidget(l, row, 0);
    };
    auto slider = [&](int row, const char* name, int maximum) {
        auto* s = new ColorSlider(this);
        s->setObjectName(QLatin1String(name));
        s->setOrientation(Qt::Horizontal);
        s->setMaximum(maximum);
        grid->addWidget(s, row, 1);
        return s;
    };
    auto spin = [&](int row, const char* name, int maximum) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, maximum);
        // Typed digits change the colour once, at Return or focus out.
        s->setKeyboardTracking(false);
        grid->addWidget(s, row, 2);
        return s;
    };
    auto separator = [&](int row, const char* name) {
        auto* line = new QFrame(this);
        line->setObjectName(QLatin1String(name));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, row, 0, 1, 3);
    };
    label(0, "label_6", "Hue");
    gradient_slider_hue = slider(0, "gradient_slider_hue", 359);
    hue_spin_box = spin(0, "hue_spin_box", 359);
    // Hue is a circle, so stepping up from 359 goes to 0.
    hue_spin_box->setWrapping(true);
    // The eight-bit boxes get grid rows of their own but are hidden at the end of the constructor;
    // they still work as the link between slider and scaled box.
    m_saturation.eightBit = spin(1, "saturation_spin_box", 255);
    label(2, "label_7", "Saturation");
    m_saturation.slider = slider(2, "gradient_slider_saturation", 255);
    m_saturation.scaled = spin(2, "saturation_spin_box_multiplied", 255);
    m_value.eightBit = spin(3, "value_spin_box", 255);
    label(4, "label_5", "Value");
    m_value.slider = slider(4, "gradient_slider_value", 255);
    m_value.scaled = spin(4, "value_spin_box_multiplied", 255);
    m_red.eightBit = spin(5, "red_spin_box", 255);
    separator(6, "line");
    label(7, "label", "Red");
    m_red.slider = slider(7, "gradient_slider_red", 255);
    m_red.scaled = spin(7, "red_spin_box_multiplied", 255);
    m_green.eightBit = spin(8, "green_spin_box", 255);
    label(9, "label_2", "Green");
    m_green.slider = slider(9, "gradient_slider_green", 255);
    m_green.scaled = spin(9, "green_spin_box_multiplied", 255);
    m_blue.eightBit = spin(10, "blue_spin_box", 255);
    label(11, "label_3", "Blue");
    m_blue.slider = slider(11, "gradient_slider_blue", 255);
    m_blue.scaled = spin(11, "blue_spin_box_multiplied", 255);
    m_alpha.eightBit = spin(12, "alpha_spin_box", 255);
    separator(13, "line_2");
    label(14, "label_4", "Alpha");
    m_alpha.slider = slider(14, "gradient_slider_alpha", 255);
    m_alpha.scaled = spin(14, "alpha_spin_box_multiplied", 255);
    separator(15, "line_3");

    // Hue, saturation and value sliders rebuild the colour as HSV, and the red, green and blue
    // ones as RGB. Alpha and the wheel go straight to update_widgets, since getWheelColor reads
    // both directly.
    for (ColorSlider* s : {gradient_slider_hue, m_saturation.slider, m_value.slider})
        connect(s, &QSlider::valueChanged, this, &ColorViewerContainerDialog::set_hsv);
    for (ColorSlider* s : {m_red.slider, m_green.slider, m_blue.slider})
        connect(s, &QSlider::valueChanged, this, &ColorViewerContainerDialog::set_rgb);
    connect(m_alpha.slider, &QSlider::valueChanged, this, &ColorViewerContainerDialog::update_widgets);
    connect(colorWheel, &ColorWheelWidget::colorSelected, this, &ColorViewerContainerDialog::update_widgets);
    // The two-way link does not loop, because setValue emits nothing when the value stays the
    // same. A changed box moves its slider, and the slider's own connection then updates the
    // colour.
    auto pair = [this](ColorSlider* s, QSpinBox* box) {
        connect(s, &QSlider::valueChanged, box, &QSpinBox::setValue);
        connect(box, QOverload<int>::of(&QSpinBox::valueChanged), s, &QSlider::setValue);
    };
    pair(gradient_slider_hue, hue_spin_box);
    pair(m_saturation.slider, m_saturation.eightBit);
    pair(m_value.slider, m_value.eightBit);
    pair(m_red.slider, m_red.eightBit);
    pair(m_green.slider, m_green.eightBit);
    pair(m_alpha.slider, m_alpha.eightBit);
    pair(m_blue.slider, m_blue.eightBit);
    // Must come after the children are created and named, as it looks them up by object name.
    QMetaObject::connectSlotsByName(this);

    for (QSpinBox* box : {m_saturation.eightBit, m_value.eightBit, m_red.eightBit, m_green.eightBit,
                          m_blue.eightBit, m_alpha.eightBit})
        box->hide();
    // Seven colours 60 degrees apart, evenly spaced by ColorSlider; red stands at both ends to
    // close the hue circle.
    gradient_slider_hue->setColorVector({QColor::fromHsv(0, 255, 255), QColor::fromHsv(60, 255, 255),
                                         QColor::fromHsv(120, 255, 255), QColor::fromHsv(180, 255, 255),
                                         QColor::fromHsv(240, 255, 255), QColor::fromHsv(300, 255, 255),
                                         QColor(Qt::red)});
    setAcceptDrops(true);
}

QSize ColorViewerContainerDialog::sizeHint() const { return QSize(400, 0); }

// The wheel's own alpha is replaced, as the slider is the one place where alpha is kept.
QColor ColorViewerContainerDialog::getWheelColor() const {
    QColor c = colorWheel->getColor();
    c.setAlpha(m_alpha.slider->value());
    return c;
}

// The wheel comes first: a change of alpha runs update_widgets at once, and that reads the wheel.
// The explicit call is still needed, because an unchanged alpha makes the slider emit nothing.
void ColorViewerContainerDialog::setColor(QColor c) {
    colorWheel->setColor(c);
    m_alpha.slider->setValue(c.alpha());
    update_widgets();
}

// These four return scaled units, from 0 to 2^bits - 1, not eight-bit values.
int ColorViewerContainerDialog::getValueSpinBoxRedH() const { return m_red.scaled->value(); }
int ColorViewerContainerDialog::getValueSpinBoxGreenH() const { return m_green.scaled->value(); }
int ColorViewerContainerDialog::getValueSpinBoxBlueH() const { return m_blue.scaled->value(); }
int ColorViewerContainerDialog::getValueSpinBoxAlphaH() const { return m_alpha.scaled->value(); }

void ColorViewerContainerDialog::initScaledSpinBoxes(int bits) {
    // Thirty bits is the limit that keeps the shift below within an int. Ten bits give a maximum
    // of 1023 and a scale of 1023 / 255, about 4.01.
    if (bits == m_bits || bits < 1 || bits > 30) return;
    m_bits = bits;
    const int maximum = (1 << bits) - 1;
    m_scale = maximum / 255.0;
    // Every range first: a component re-scaled on the way must not be clamped
    // to the old range of a box not yet reached, or it loses a step on its
    // way back to eight bits.
    const std::initializer_list<Component*> components{&m_red, &m_green, &m_blue, &m_alpha, &m_value, &m_saturation};
    for (Component* c : components) {
        // setRange may clamp the value and emit valueChanged; blocked, that cannot reach the
        // eight-bit box halfway through the loop.
        const QSignalBlocker blocker(c->scaled);
        c->scaled->setRange(0, maximum);
        c->scaled->setSingleStep(1);
    }
    for (Component* c : components) c->scaled->setValue(static_cast<int>(c->eightBit->value() * m_scale));
}

// Brings the views in line with the wheel and the alpha slider, then reports the colour. Without
// the blocking, each setValue here would run set_hsv or set_rgb again on sliders that are only
// partly updated.
void ColorViewerContainerDialog::update_widgets() {
    const bool wasBlocked = blockSignals(true);
    const QList<QWidget*> descendants = findChildren<QWidget*>();
    for (QWidget* w : descendants) w->blockSignals(true);

    const QColor c = getWheelColor();
    const int r = c.red(), g = c.green(), b = c.blue();
    // The boxes take their value back from the slider, so they show what it accepted within 0 to
    // 255. The scaled value is cut, not rounded: at ten bits 128 gives 513.
    auto show = [this](Component& comp, int v) {
        comp.slider->setValue(v);
        comp.eightBit->setValue(comp.slider->value());
        comp.scaled->setValue(static_cast<int>(comp.slider->value() * m_scale));
    };
    show(m_red, r);
    // A slider's ends show the present colour with just that component at its lowest and highest,
    // so the track previews what moving the handle would do.
    m_red.slider->setVectorFrontColor(QColor(0, g, b));
    m_red.slider->setVectorBackColor(QColor(255, g, b));
    show(m_green, g);
    m_green.slider->setVectorFrontColor(QColor(r, 0, b));
    m_green.slider->setVectorBackColor(QColor(r, 255, b));
    show(m_blue, b);
    m_blue.slider->setVectorFrontColor(QColor(r, g, 0));
    m_blue.slider->setVectorBackColor(QColor(r, g, 255));
    // Read from the wheel and not from c, because a QColor reports a hue of -1 for greys.
    const double hue = colorWheel->hue(), sat = colorWheel->saturation(), val = colorWheel->value();
    // A hue just below 1 can round to 360, which the slider clamps to its maximum of 359.
    gradient_slider_hue->setValue(colorDialogRound(360 * hue));
    hue_spin_box->setValue(gradient_slider_hue->value());
    show(m_saturation, colorDialogRound(255 * sat));
    m_saturation.slider->setVectorFrontColor(QColor::fromHsvF(hue, 0, val, 1));
    m_saturation.slider->setVectorBackColor(QColor::fromHsvF(hue, 1, val, 1));
    show(m_value, colorDialogRound(255 * val));
    m_value.slider->setVectorFrontColor(QColor::fromHsvF(hue, sat, 0, 1));
    m_value.slider->setVectorBackColor(QColor::fromHsvF(hue, sat, 1, 1));
    QColor transparent = c, opaque = c;
    transparent.setAlpha(0);
    opaque.setAlpha(255);
    m_alpha.slider->setVectorFrontColor(transparent);
    m_alpha.slider->setVectorBackColor(opaque);
    // The alpha slider itself is not set, since c took its alpha from it.
    m_alpha.eightBit->setValue(m_alpha.slider->value());
    m_alpha.scaled->setValue(static_cast<int>(m_alpha.slider->value() * m_scale));
    const QString argb = c.name(QColor::HexArgb);  // #aarrggbb
    // Moves alpha from the front to the end, the order setSlidersFromHex reads: #80ff0000 is shown
    // as #ff000080.
    line_edit_hex->setText(QLatin1Char('#') + argb.mid(3, 6) + argb.mid(1, 2));
    preview->setColor(c);

    blockSignals(wasBlocked);
    for (QWidget* w : descendants) w->blockSignals(false);
    // Emitted after the dialog's former blocking state is back, or it would be swallowed. If the
    // caller had blocked the dialog, it stays silent.
    emit colorChanged(c);
}

// Does nothing while the dialog's signals are blocked, whether by update_widgets or by a caller.
// The 255 is a filler, as getWheelColor puts in the slider's alpha.
void ColorViewerContainerDialog::set_hsv() {
    if (signalsBlocked()) return;
    colorWheel->setColor(QColor::fromHsv(gradient_slider_hue->value(), m_saturation.slider->value(),
                                         m_value.slider->value(), 255));
    update_widgets();
}

void ColorViewerContainerDialog::set_rgb() {
    if (signalsBlocked()) return;
    QColor c(m_red.slider->value(), m_green.slider->value(), m_blue.slider->value(), 255);
    // A grey made from RGB has no hue, so the hue slider's position is passed along. With that
    // slider at 200, the RGB grey 128 becomes HSV (200, 0, 128).
    if (c.saturation() == 0) c = QColor::fromHsv(gradient_slider_hue->value(), 0, c.value(), 255);
    colorWheel->setColor(c);
    update_widgets();
}

// These pairs convert between the hidden eight-bit box and the visible scaled one, cutting
// fractions both ways. At ten bits a typed 514 gives 128 in the hidden box, and 128 converts back
// to 513. The hidden box also moves the slider, which is how a typed value reaches the wheel.
void ColorViewerContainerDialog::on_red_spin_box_valueChanged(int v) { m_red.scaled->setValue(int(v * m_scale)); }
void ColorViewerContainerDialog::on_red_spin_box_multiplied_valueChanged(int v) {
    m_red.eightBit->setValue(int(v / m_scale));
}
void ColorViewerContainerDialog::on_green_spin_box_valueChanged(int v) { m_green.scaled->setValue(int(v * m_scale)); }
void ColorViewerContainerDialog::on_green_spin_box_multiplied_valueChanged(int v) {
    m_green.eightBit->setValue(int(v / m_scale));
}
void ColorViewerContainerDialog::on_blue_spin_box_valueChanged(int v) { m_blue.scaled->setValue(int(v * m_scale)); }
void ColorViewerContainerDialog::on_blue_spin_box_multiplied_valueChanged(int v) {
    m_blue.eightBit->setValue(int(v / m_scale));
}
void ColorViewerContainerDialog::on_alpha_spin_box_valueChanged(int v) { m_alpha.scaled->setValue(int(v * m_scale)); }
void ColorViewerContainerDialog::on_alpha_spin_box_multiplied_valueChanged(int v) {
    m_alpha.eightBit->setValue(int(v / m_scale));
}
// Saturation and value convert the same way, but their sliders lead to set_hsv instead of set_rgb.
void ColorViewerContainerDialog::on_saturation_spin_box_valueChanged(int v) {
    m_saturation.scaled->setValue(int(v * m_scale));
}
void ColorViewerContainerDialog::on_saturation_spin_box_multiplied_valueChanged(int v) {
    m_saturation.eightBit->setValue(int(v / m_scale));
}
void ColorViewerContainerDialog::on_value_spin_box_valueChanged(int v) { m_value.scaled->setValue(int(v * m_scale)); }
void ColorViewerContainerDialog::on_value_spin_box_multiplied_valueChanged(int v) {
    m_value.eightBit->setValue(int(v / m_scale));
}

void ColorViewerContainerDialog::setSlidersFromHex() {
    // Works on a copy, because the slider changes below make update_widgets rewrite the field.
    QString t = line_edit_hex->text().trimmed();
    t.remove(QLatin1Char('#'));
    if (t.isEmpty()) return;
    bool allHex = true;
    for (QChar ch : t)
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(ch)) allHex = false;
    // A colour name is tried only when some character is not a hex digit, so a text such as "fff"
    // is read as digits.
    if (!allHex) {
        QColor named;
        named.setNamedColor(t);
        if (named.isValid()) {
            setColor(named);
            return;
        }
    }
    // A pair that does not parse as hex counts as 0.
    auto part = [](const QString& s) {
        bool ok = false;
        const int v = s.toInt(&ok, 16);
        return ok ? v : 0;
    };
    if (t.size() == 3) {
        // Short form, each digit doubled: "f80" gives ff, 88 and 00.
        m_red.slider->setValue(part(QString(2, t[0])));
        m_green.slider->setValue(part(QString(2, t[1])));
        m_blue.slider->setValue(part(QString(2, t[2])));
    } else {
        // Missing digits are filled with zeros on the right, so "ff" reads as ff0000. Alpha is
        // taken only from exactly eight digits and otherwise keeps its value.
        if (t.size() < 6) t += QString(6 - t.size(), QLatin1Char('0'));
        m_red.slider->setValue(part(t.mid(0, 2)));
        m_green.slider->setValue(part(t.mid(2, 2)));
        m_blue.slider->setValue(part(t.mid(4, 2)));
        if (t.size() == 8) m_alpha.slider->setValue(part(t.mid(6, 2)));
    }
    // Sliders that moved have already run set_rgb one by one; this call also refreshes and reports
    // the colour when none of them moved.
    set_rgb();
}

void ColorViewerContainerDialog::on_line_edit_hex_editingFinished() { setSlidersFromHex(); }

// Applies the text while it is being typed. update_widgets would turn a lone "f" into a full code
// such as #f00000ff, so the typed text and cursor are put back. setText does not emit textEdited,
// so this does not call itself.
void ColorViewerContainerDialog::on_line_edit_hex_textEdited(const QString& text) {
    const int cursor = line_edit_hex->cursorPosition();
    setSlidersFromHex();
    line_edit_hex->setText(text);
    line_edit_hex->setCursorPosition(cursor);
}

void ColorViewerContainerDialog::on_button_pick_clicked() {
    // The grab brings mouse events here even when the pointer is over other windows;
    // mouseReleaseEvent ends it.
    grabMouse(Qt::CrossCursor);
    m_picking = true;
}

// Reads a one-pixel grab at a global position. A point on no screen falls back to the primary one,
// and a failed grab leaves the colour as it was.
void ColorViewerContainerDialog::pickAt(const QPoint& global) {
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QImage pixel = screen->grabWindow(QApplication::desktop()->winId(), global.x(), global.y(), 1, 1).toImage();
    if (pixel.isNull()) return;
    QColor c = pixel.pixelColor(0, 0);
    // A picked colour is always opaque, so picking also moves the alpha slider to 255.
    c.setAlpha(255);
    setColor(c);
}

// While picking, the colour follows the pointer live, and colorChanged is emitted along the way.
void ColorViewerContainerDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_picking) pickAt(event->globalPos());
}

void ColorViewerContainerDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_picking) return;
    // The release point decides the final colour, before the grab is given up.
    pickAt(event->globalPos());
    m_picking = false;
    releaseMouse();
}

void ColorViewerContainerDialog::dragEnterEvent(QDragEnterEvent* event) {
    bool ok = false;
    // Decoded here just for the flag: a drag that holds no usable colour is not accepted, and the
    // colour itself is read again at the drop.
    colorDialogFromMime(event->mimeData(), &ok);
    if (ok) event->acceptProposedAction();
}

void ColorViewerContainerDialog::dropEvent(QDropEvent* event) {
    bool ok = false;
    const QColor c = colorDialogFromMime(event->mimeData(), &ok);
    if (!ok) return;
    setColor(c);
    event->accept();
}
