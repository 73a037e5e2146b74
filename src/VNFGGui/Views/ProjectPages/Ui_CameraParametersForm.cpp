/*
 * Builds the camera page from top to bottom in one pass: the XML path row, the two parameter
 * browsers, the refresh and advanced buttons, and the heartbeat row. Two small helpers create the
 * widgets with a parent and an object name, so Qt deletes them with the form and can find them by
 * name. The order of steps matters: the path text is set before its width is measured, and the
 * slots are bound last.
 */
#include "Ui_CameraParametersForm.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "QtTreePropertyBrowser.h"
#include "VORNParametersBaseForm.h"

namespace {

// The object name is what connectSlotsByName matches at the end of setupUi, so a renamed widget
// loses its slots without a compile error.
template <typename Widget>
Widget* cameraFormWidget(QWidget* parent, const char* name) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* cameraFormButton(QWidget* parent, const char* name, const char* text) {
    QPushButton* button = cameraFormWidget<QPushButton>(parent, name);
    button->setText(QString::fromLatin1(text));
    return button;
}

}  // namespace

void Ui_CameraParametersForm::setupUi(QWidget* form) {
    // A name the form already carries is kept.
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("CameraParametersForm"));
    form->resize(423, 432);
    form->setWindowTitle(QStringLiteral("Camera"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    // Created without a parent, the row gets its owner when addLayout puts it into verticalLayout.
    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    labelXML = cameraFormWidget<QLabel>(form, "labelXML");
    labelXML->setText(QStringLiteral("Camera XML"));
    checkBoxOverrideXml = cameraFormWidget<QCheckBox>(form, "checkBoxOverrideXml");
    checkBoxOverrideXml->setText(QStringLiteral("Override:"));
    lineEditDefinitionPath = cameraFormWidget<QLineEdit>(form, "lineEditDefinitionPath");
    lineEditDefinitionPath->setText(QStringLiteral("Internal camera XML"));
    // The path and its Browse button start disabled, matching the unticked Override box.
    lineEditDefinitionPath->setEnabled(false);
    // However narrow the dock, the path field keeps room for its default
    // text with its frame, and at least the width a line edit asks for.
    const QFontMetrics pathMetrics = lineEditDefinitionPath->fontMetrics();
    // Needs the text set above. With a text 120 pixels wide and a font height of 16 the second
    // value is 136, which wins over a size hint of 130.
    lineEditDefinitionPath->setMinimumWidth(
        std::max(lineEditDefinitionPath->sizeHint().width(),
                 pathMetrics.horizontalAdvance(lineEditDefinitionPath->text()) + pathMetrics.height()));
    pushButtonDefinitionBrowse = cameraFormButton(form, "pushButtonDefinitionBrowse", "Browse...");
    pushButtonDefinitionBrowse->setEnabled(false);
    pushButtonDefinitionSave = cameraFormButton(form, "pushButtonDefinitionSave", "Save As...");
    horizontalLayout_2->addWidget(labelXML);
    horizontalLayout_2->addWidget(checkBoxOverrideXml);
    horizontalLayout_2->addWidget(lineEditDefinitionPath, 1);
    horizontalLayout_2->addWidget(pushButtonDefinitionBrowse);
    horizontalLayout_2->addWidget(pushButtonDefinitionSave);
    verticalLayout->addLayout(horizontalLayout_2);

    // Nothing is put into this row here; it holds a place between the path row and the browsers.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout->addLayout(horizontalLayout);

    propertyBrowser = cameraFormWidget<QtTreePropertyBrowser>(form, "propertyBrowser");
    propertyBrowser->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(propertyBrowser, 1);
    vornPropertyBrowser = cameraFormWidget<VORNParametersBaseForm>(form, "vornPropertyBrowser");
    // The equal stretch of 1 lets both browsers share the spare height while both are visible.
    verticalLayout->addWidget(vornPropertyBrowser, 1);

    pushButtonRefreshParameters = cameraFormButton(form, "pushButtonRefreshParameters", "Refresh");
    verticalLayout->addWidget(pushButtonRefreshParameters);
    pushButtonAdvanced = cameraFormButton(form, "pushButtonAdvanced", "Advanced...");
    QFont bold = pushButtonAdvanced->font();
    bold.setBold(true);
    pushButtonAdvanced->setFont(bold);
    QPalette palette = pushButtonAdvanced->palette();
    // The colour is set per state, so the red text turns grey when the button is disabled.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(255, 0, 0));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(255, 0, 0));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    pushButtonAdvanced->setPalette(palette);
    verticalLayout->addWidget(pushButtonAdvanced);

    // A container around the icon and the value lets the pair be shown or hidden in one call.
    sectionHeartbeat = cameraFormWidget<QWidget>(form, "sectionHeartbeat");
    horizontalLayoutHeartbeat = new QHBoxLayout(sectionHeartbeat);
    horizontalLayoutHeartbeat->setObjectName(QStringLiteral("horizontalLayoutHeartbeat"));
    horizontalLayoutHeartbeat->setSpacing(0);
    horizontalLayoutHeartbeat->setContentsMargins(0, 0, 0, 0);
    labelHeartIcon = cameraFormWidget<QLabel>(sectionHeartbeat, "labelHeartIcon");
    labelHeartIcon->setMaximumSize(24, 24);
    labelHeartIcon->setScaledContents(true);
    labelHeartbeatValue = cameraFormWidget<QLabel>(sectionHeartbeat, "labelHeartbeatValue");
    horizontalLayoutHeartbeat->addWidget(labelHeartIcon);
    horizontalLayoutHeartbeat->addWidget(labelHeartbeatValue, 1);
    verticalLayout->addWidget(sectionHeartbeat);

    // Must come last: it searches the children that exist now, so a widget created later would
    // stay unconnected.
    QMetaObject::connectSlotsByName(form);
}
