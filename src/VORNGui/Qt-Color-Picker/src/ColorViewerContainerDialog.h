// The colour chooser: a colour wheel with a preview, hue, saturation, value,
// red, green, blue and alpha sliders with spin boxes, a hexadecimal field and
// a screen picker. The visible spin boxes of the components can show them
// scaled to a deeper range (0 .. 2^bits - 1) than their 8-bit sliders.
#ifndef VORNGUI_COLORVIEWERCONTAINERDIALOG_H
#define VORNGUI_COLORVIEWERCONTAINERDIALOG_H

#include <QColor>
#include <QDialog>

// Forward declarations are enough here because the class holds these types by pointer; a source
// file that calls into them needs their full headers.
class ColorSlider;
class ColorViewerWidget;
class ColorWheelWidget;
class QLineEdit;
class QPushButton;
class QSpinBox;

// ColorViewerDialog creates one of these per swatch: it loads a colour through setColor, may
// follow colorChanged, and reads getWheelColor once the dialog is accepted.
class ColorViewerContainerDialog : public QDialog {
    Q_OBJECT

public:
    explicit ColorViewerContainerDialog(QWidget* parent = nullptr);

    QColor getWheelColor() const;
    void initScaledSpinBoxes(int bits);
    int scaledBits() const { return m_bits; }
    double scale() const { return m_scale; }
    int getValueSpinBoxRedH() const;
    int getValueSpinBoxGreenH() const;
    int getValueSpinBoxBlueH() const;
    int getValueSpinBoxAlphaH() const;
    QSize sizeHint() const override;

public slots:
    void setColor(QColor c);

signals:
    // In Continuous state ColorViewerDialog links this to the swatch's setColor, so each emission
    // repaints the swatch and makes it emit its own colorChanged.
    void colorChanged(QColor);

protected slots:
    void update_widgets();
    void set_hsv();
    void set_rgb();

private slots:
    // These slot names follow the on_object_signal pattern of QMetaObject::connectSlotsByName.
    // Where that does the wiring, renaming a slot or an object name breaks the link at run time,
    // not at compile time.
    void on_red_spin_box_valueChanged(int v);
    void on_red_spin_box_multiplied_valueChanged(int v);
    void on_green_spin_box_valueChanged(int v);
    void on_green_spin_box_multiplied_valueChanged(int v);
    void on_blue_spin_box_valueChanged(int v);
    void on_blue_spin_box_multiplied_valueChanged(int v);
    void on_alpha_spin_box_valueChanged(int v);
    void on_alpha_spin_box_multiplied_valueChanged(int v);
    void on_saturation_spin_box_valueChanged(int v);
    void on_saturation_spin_box_multiplied_valueChanged(int v);
    void on_value_spin_box_valueChanged(int v);
    void on_value_spin_box_multiplied_valueChanged(int v);
    void on_line_edit_hex_editingFinished();
    void on_line_edit_hex_textEdited(const QString& text);
    void on_button_pick_clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setSlidersFromHex();
    void pickAt(const QPoint& global);

    // The widgets that belong to one component. The pointers have no default values, so each must
    // be set before it is read.
    struct Component {
        ColorSlider* slider;
        QSpinBox* eightBit;
        QSpinBox* scaled;
    };

    bool m_picking = false;
    // The two defaults agree: 8 bits end at 2^8 - 1 = 255, the range of the sliders, hence a
    // factor of 1.
    int m_bits = 8;
    double m_scale = 1.0;
    ColorWheelWidget* colorWheel;
    ColorViewerWidget* preview;
    QLineEdit* line_edit_hex;
    QPushButton* button_pick;
    ColorSlider* gradient_slider_hue;
    QSpinBox* hue_spin_box;
    // Hue stays outside this group: it has a slider and one spin box, but no scaled one.
    Component m_saturation, m_value, m_red, m_green, m_blue, m_alpha;
};

#endif
