// The parts the per-channel colour panels (ColorWidget, MixerWidget) are
// built of: the bold title with its reset button, vertical gradient bars,
// and centred spin boxes and labels under them. Each part gets the object
// name its panel's slots are connected by.
#ifndef VORNGUI_COLORPANELPARTS_H
#define VORNGUI_COLORPANELPARTS_H

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "ColorSlider.h"

// The title row: `title` in bold, centred, and the flat reset button.
inline void colorPanelHeader(QWidget* panel, QBoxLayout* layout, const QString& title, QLabel** mainLabel,
                             QPushButton** resetButton) {
    auto* header = new QHBoxLayout;
    QLabel* label = new QLabel(title, panel);
    label->setObjectName(QStringLiteral("MainLabel"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setAlignment(Qt::AlignCenter);
    QPushButton* reset = new QPushButton(panel);
    reset->setObjectName(QStringLiteral("ResetButton"));
    reset->setFlat(true);
    reset->setMaximumSize(16, 16);
    reset->setIcon(QIcon(QStringLiteral(":/color_widgets/refresh_button.png")));
    header->addWidget(label, 1);
    header->addWidget(reset);
    layout->addLayout(header);
    *mainLabel = label;
    *resetButton = reset;
}

inline ColorSlider* colorPanelBar(QWidget* parent, const char* name) {
    auto* bar = new ColorSlider(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setOrientation(Qt::Vertical);
    bar->setTickInterval(44);
    bar->setTickPosition(QSlider::NoTicks);
    bar->setMinimumHeight(120);
    return bar;
}

inline QDoubleSpinBox* colorPanelSpin(QWidget* parent, const char* name) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setAlignment(Qt::AlignCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setDecimals(2);
    return spin;
}

inline QLabel* colorPanelLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

#endif
