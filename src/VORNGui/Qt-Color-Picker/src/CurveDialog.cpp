/*
 * Builds a form with a plot on the left and a fixed-width column of controls on the right, then
 * fills the plot with computed sample curves. The constructor runs setupUi first, because the
 * slider colours, fillPlot and the connection by name all go through the pointers it sets. Small
 * helpers create each widget with its parent and object name, so Qt's parent tree owns the widgets
 * and the struct merely points at them. fillPlot addresses graphs by index and so depends on the
 * plot arriving with one graph already in it.
 */
#include "CurveDialog.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "UsagePlot.h"
#include "VNSlider.h"

// The dialog's widgets, built in code under the object names the connection
// by name and the callers rely on.
struct Ui_CurveDialog {
    // These pointers hold nothing usable until setupUi has run. The form owns what they point to,
    // so none of them is deleted through this struct.
    QHBoxLayout* horizontalLayout_2;
    UsagePlot* CurvePlot;
    QHBoxLayout* horizontalLayout_4;
    QFrame* line;
    QWidget* widget;
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout_9;
    QLabel* label_14;
    QPushButton* YButton;
    QPushButton* RButton;
    QPushButton* GButton;
    QPushButton* BButton;
    QHBoxLayout* horizontalLayout_3;
    QFormLayout* formLayout_5;
    VNSlider* ValueSlider;
    VNSlider* RedSlider;
    VNSlider* GreenSlider;
    VNSlider* BlueSlider;
    QVBoxLayout* verticalLayout_3;
    // spinBox to spinBox_4 stand beside the Value, Red, Green and Blue sliders, in that order.
    QSpinBox* spinBox;
    QSpinBox* spinBox_2;
    QSpinBox* spinBox_3;
    QSpinBox* spinBox_4;
    QFrame* line_2;
    QHBoxLayout* horizontalLayout_7;
    QLabel* label_2;
    // pushButton_5, 6 and 7 are the R, G and B buttons of the "Soft Clip" row.
    QPushButton* pushButton_5;
    QPushButton* pushButton_6;
    QPushButton* pushButton_7;
    QGridLayout* gridLayout;
    QLabel* label_3;
    // The numbers don't follow the layout: spinBox_7 is "Low", spinBox_8 "High", spinBox_5 "L.S."
    // and spinBox_6 "H.S.".
    QSpinBox* spinBox_7;
    QLabel* label_6;
    QSpinBox* spinBox_8;
    QLabel* label_4;
    QSpinBox* spinBox_5;
    QLabel* label_5;
    QSpinBox* spinBox_6;

    void setupUi(QWidget* form);
};

namespace {

// Looks the text up in the "CurveDialog" context and gets it back unchanged when no translation is
// found. This happens once, while the form is built, so a later language change doesn't reach it.
QString curveDialogText(const char* text) { return QCoreApplication::translate("CurveDialog", text); }

// Works for any widget type that can be built from a parent alone. The parent deletes the child,
// and the object name is what connectSlotsByName and findChild search for.
template <class T>
T* curveDialogChild(QWidget* parent, const char* name) {
    T* child = new T(parent);
    child->setObjectName(QLatin1String(name));
    return child;
}

QLabel* curveDialogBoldLabel(QWidget* parent, const char* name, const char* text) {
    QLabel* label = curveDialogChild<QLabel>(parent, name);
    label->setTextFormat(Qt::PlainText);
    label->setText(curveDialogText(text));
    // Edits a copy of the label's current font and sets it back, so family and size stay as they
    // were.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QPushButton* curveDialogChannelButton(QWidget* parent, const char* name, const char* text) {
    QPushButton* button = curveDialogChild<QPushButton>(parent, name);
    button->setText(curveDialogText(text));
    button->setMaximumSize(30, 30);
    return button;
}

// The minimum stays at Qt's default of 0, so the range is 0 to maximum. Hiding the buttons leaves
// typing, the arrow keys and the mouse wheel working.
QSpinBox* curveDialogSpinBox(QWidget* parent, const char* name, int maximum) {
    QSpinBox* spin = curveDialogChild<QSpinBox>(parent, name);
    spin->setAlignment(Qt::AlignCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setMaximum(maximum);
    return spin;
}

QFrame* curveDialogLine(QWidget* parent, const char* name, QFrame::Shape shape, QFrame::Shadow shadow) {
    QFrame* line = curveDialogChild<QFrame>(parent, name);
    line->setFrameShape(shape);
    line->setFrameShadow(shadow);
    return line;
}

}  // namespace

void Ui_CurveDialog::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("CurveDialog"));
    form->resize(593, 359);
    form->setWindowTitle(curveDialogText("Form"));
    // Passing the form installs this as its layout. Plot, divider and control column are added to
    // it from left to right.
    horizontalLayout_2 = new QHBoxLayout(form);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));

    CurvePlot = curveDialogChild<UsagePlot>(form, "CurvePlot");
    CurvePlot->setMinimumWidth(300);
    // A right click on the plot now emits customContextMenuRequested and opens no menu by itself.
    CurvePlot->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalLayout_2->addWidget(CurvePlot);

    // Created without a parent; the outer layout takes ownership in addLayout below, as happens
    // with the other nested layouts.
    horizontalLayout_4 = new QHBoxLayout;
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    line = curveDialogLine(form, "line", QFrame::VLine, QFrame::Raised);
    horizontalLayout_4->addWidget(line);
    horizontalLayout_2->addLayout(horizontalLayout_4);

    widget = curveDialogChild<QWidget>(form, "widget");
    // The column keeps this width when the form is resized.
    widget->setFixedWidth(200);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    horizontalLayout_9 = new QHBoxLayout;
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    label_14 = curveDialogBoldLabel(widget, "label_14", "Edit");
    YButton = curveDialogChannelButton(widget, "YButton", "Y");
    RButton = curveDialogChannelButton(widget, "RButton", "R");
    GButton = curveDialogChannelButton(widget, "GButton", "G");
    BButton = curveDialogChannelButton(widget, "BButton", "B");
    // A braced list needs a single element type, and QLabel* and QPushButton* differ, so without
    // the casts to QWidget* the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(label_14), static_cast<QWidget*>(YButton),
                       static_cast<QWidget*>(RButton), static_cast<QWidget*>(GButton), static_cast<QWidget*>(BButton)})
        horizontalLayout_9->addWidget(w);
    verticalLayout_2->addLayout(horizontalLayout_9);

    horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    formLayout_5 = new QFormLayout;
    formLayout_5->setObjectName(QStringLiteral("formLayout_5"));
    ValueSlider = curveDialogChild<VNSlider>(widget, "ValueSlider");
    RedSlider = curveDialogChild<VNSlider>(widget, "RedSlider");
    GreenSlider = curveDialogChild<VNSlider>(widget, "GreenSlider");
    BlueSlider = curveDialogChild<VNSlider>(widget, "BlueSlider");
    int row = 0;
    for (VNSlider* slider : {ValueSlider, RedSlider, GreenSlider, BlueSlider}) {
        slider->setOrientation(Qt::Horizontal);
        // SpanningRole lets a slider fill both the label and the field column; row runs from 0 to
        // 3.
        formLayout_5->setWidget(row++, QFormLayout::SpanningRole, slider);
    }
    horizontalLayout_3->addLayout(formLayout_5);
    verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    // The boxes sit in a layout of their own, so they match the sliders by order alone. A slider
    // added or moved on the left needs the same change here.
    spinBox = curveDialogSpinBox(widget, "spinBox", 100);
    spinBox_2 = curveDialogSpinBox(widget, "spinBox_2", 100);
    spinBox_3 = curveDialogSpinBox(widget, "spinBox_3", 100);
    spinBox_4 = curveDialogSpinBox(widget, "spinBox_4", 100);
    for (QSpinBox* spin : {spinBox, spinBox_2, spinBox_3, spinBox_4}) verticalLayout_3->addWidget(spin);
    horizontalLayout_3->addLayout(verticalLayout_3);
    verticalLayout_2->addLayout(horizontalLayout_3);

    line_2 = curveDialogLine(widget, "line_2", QFrame::HLine, QFrame::Sunken);
    verticalLayout_2->addWidget(line_2);

    horizontalLayout_7 = new QHBoxLayout;
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    label_2 = curveDialogBoldLabel(widget, "label_2", "Soft Clip");
    pushButton_5 = curveDialogChannelButton(widget, "pushButton_5", "R");
    pushButton_6 = curveDialogChannelButton(widget, "pushButton_6", "G");
    pushButton_7 = curveDialogChannelButton(widget, "pushButton_7", "B");
    for (QWidget* w : {static_cast<QWidget*>(label_2), static_cast<QWidget*>(pushButton_5),
                       static_cast<QWidget*>(pushButton_6), static_cast<QWidget*>(pushButton_7)})
        horizontalLayout_7->addWidget(w);
    verticalLayout_2->addLayout(horizontalLayout_7);

    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label_3 = curveDialogChild<QLabel>(widget, "label_3");
    label_3->setText(curveDialogText("Low"));
    spinBox_7 = curveDialogSpinBox(widget, "spinBox_7", 99);
    // These three calls repeat Qt's defaults, so this box behaves like the other three in the
    // grid.
    spinBox_7->setDisplayIntegerBase(10);
    spinBox_7->setWrapping(false);
    spinBox_7->setSuffix(QString());
    label_6 = curveDialogChild<QLabel>(widget, "label_6");
    label_6->setText(curveDialogText("High"));
    spinBox_8 = curveDialogSpinBox(widget, "spinBox_8", 99);
    label_4 = curveDialogChild<QLabel>(widget, "label_4");
    label_4->setText(curveDialogText("L.S."));
    spinBox_5 = curveDialogSpinBox(widget, "spinBox_5", 99);
    label_5 = curveDialogChild<QLabel>(widget, "label_5");
    label_5->setText(curveDialogText("H.S."));
    spinBox_6 = curveDialogSpinBox(widget, "spinBox_6", 99);
    // Columns 0 and 1 hold the left pair and 3 and 4 the right pair, while the expanding spacer in
    // column 2 pushes them apart.
    gridLayout->addWidget(label_3, 0, 0);
    gridLayout->addWidget(spinBox_7, 0, 1);
    gridLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    gridLayout->addWidget(label_6, 0, 3);
    gridLayout->addWidget(spinBox_8, 0, 4);
    gridLayout->addWidget(label_4, 1, 0);
    gridLayout->addWidget(spinBox_5, 1, 1);
    gridLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    gridLayout->addWidget(label_5, 1, 3);
    gridLayout->addWidget(spinBox_6, 1, 4);
    verticalLayout_2->addLayout(gridLayout);
    // Takes up the spare height, which keeps the rows together at the top.
    verticalLayout_2->addStretch(1);

    horizontalLayout_2->addWidget(widget);
}

CurveDialog::CurveDialog(QWidget* parent) : QWidget(parent), ui(new Ui_CurveDialog) {
    ui->setupUi(this);
    ui->BlueSlider->setColor(QColor(0, 0, 255), QColor(0, 0, 255));
    ui->GreenSlider->setColor(QColor(0, 255, 0), QColor(0, 255, 0));
    ui->RedSlider->setColor(QColor(255, 0, 0), QColor(255, 0, 0));
    ui->ValueSlider->setColor(QColor(0, 0, 0), QColor(0, 0, 0));
    fillPlot();
    // Needs the object names given in setupUi: on_RButton_pressed is tied to the child named
    // RButton.
    QMetaObject::connectSlotsByName(this);
}

// Frees just the struct of pointers; the widgets go with the QWidget base. It is defined here
// because the header only declares Ui_CurveDialog, and delete needs the full type.
CurveDialog::~CurveDialog() { delete ui; }

// The plot stays owned by the dialog, so the pointer is good only while the dialog lives.
UsagePlot* CurveDialog::plot() const { return ui->CurvePlot; }

void CurveDialog::on_RButton_pressed() {}

// The demonstration picture: a sampled curve with a textured fill on the
// bottom and left axes, a sine and its envelope on the top and right axes,
// an empty graph with swapped axes, under a title row.
void CurveDialog::fillPlot() {
    UsagePlot* plot = ui->CurvePlot;
    // Fixes the number format of the axis labels, with a decimal point, whatever the system locale
    // is.
    plot->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    plot->legend->setVisible(true);
    QFont legendFont = font();
    legendFont.setPointSize(9);
    plot->legend->setFont(legendFont);
    // White at alpha 230 of 255, about 90% opaque, so curves behind the legend still show faintly.
    plot->legend->setBrush(QBrush(QColor(255, 255, 255, 230)));
    // Item 0 of the inset layout is the legend, which QCustomPlot puts at the top right by
    // default.
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignBottom | Qt::AlignRight);

    // Graph 0 is the plot's own curve, on the bottom and left axes.
    plot->addGraph(plot->yAxis, plot->xAxis);
    plot->addGraph(plot->xAxis2, plot->yAxis2);
    plot->addGraph(plot->xAxis2, plot->yAxis2);

    plot->graph(0)->setPen(QPen(QColor(255, 100, 0)));
    // The path is relative to the working directory of the process. If the image can't be loaded
    // the pixmap is null and the graph has no fill.
    plot->graph(0)->setBrush(QBrush(QPixmap(QStringLiteral("./balboa.jpg"))));
    plot->graph(0)->setLineStyle(QCPGraph::lsLine);
    plot->graph(0)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    plot->graph(0)->setName(QStringLiteral("Left maxwell function"));
    plot->graph(1)->setPen(QPen(Qt::blue));
    plot->graph(1)->setName(QStringLiteral("High frequency sine"));
    QPen envelopePen(QColor(30, 40, 255, 150));
    envelopePen.setStyle(Qt::DotLine);
    envelopePen.setWidthF(4);
    plot->graph(3)->setPen(envelopePen);
    plot->graph(3)->setName(QStringLiteral("Sine envelope"));

    QVector<double> x0(25), y0(25);
    // x goes from 0 to 2.88 in steps of 0.12. For i = 10, x is 1.2 and y is 2.64 * exp(-1.152),
    // about 0.83. The last two points lie beyond the axis, which ends at 2.7.
    for (int i = 0; i < 25; ++i) {
        x0[i] = 3.0 * i / 25.0;
        y0[i] = (x0[i] * x0[i] + x0[i]) * std::exp(-0.8 * x0[i] * x0[i]);
    }
    QVector<double> x1(250), y1(250), y2(250);
    // x stops one step short of 3 pi. The sine factor stays within -1 and 1, so y1 never leaves
    // the band between y2 and -y2. The fast sine gets about 14 samples per period; with far fewer
    // it would look jagged.
    for (int i = 0; i < 250; ++i) {
        x1[i] = 3.0 * M_PI * i / 250.0;
        y1[i] = 10.0 * std::sin(12.0 * x1[i]) * std::cos(x1[i]);
        y2[i] = 10.0 * std::cos(x1[i]);
    }
    plot->graph(0)->setData(x0, y0);
    plot->graph(2)->setData(x1, y1);
    plot->graph(3)->setData(x1, y2);

    plot->xAxis2->setVisible(true);
    plot->yAxis2->setVisible(true);
    plot->xAxis->setRange(0, 2.7);
    plot->yAxis->setRange(0, 2.6);
    plot->xAxis2->setRange(0, 3.0 * M_PI);
    // Much wider than the data, which stays within -10 and 10. That band lands between about 57%
    // and 76% of the height.
    plot->yAxis2->setRange(-70, 35);
    // Labels the ticks as multiples of pi, to suit a range that ends at 3 pi. The axis shares
    // ownership of the ticker.
    plot->xAxis2->setTicker(QSharedPointer<QCPAxisTickerPi>(new QCPAxisTickerPi));
    plot->xAxis2->setLabel(QStringLiteral("Top axis label"));

    // Moves the axis rect down to row 1. Without the new row, cell 0, 0 would be taken and the
    // title could not be added there.
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(
        0, 0, new QCPTextElement(plot, QStringLiteral("Many graphs in one plot"), QFont(QStringLiteral("sans"), 12, QFont::Bold)));

    // The arguments are the lengths inside and outside the axis rect: the bottom ticks point
    // outwards only, while the right axis has 3 pixels each way.
    plot->xAxis->setTickLength(0, 5);
    plot->xAxis->setSubTickLength(0, 3);
    plot->yAxis2->setTickLength(3, 3);
    plot->yAxis2->setSubTickLength(1, 1);
}
