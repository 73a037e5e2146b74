/*
 * Builds the about box in code and composes its text from the build constants. The constructor
 * passes the process-wide serviceControllerMode to AboutText, which depends on nothing else that
 * changes at run time, so the text is fixed once the dialog exists. The Ok button reaches its slot
 * through its object name.
 */
#include "AboutDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "BuildInfo.h"
#include "Startup.h"
#include "ViewResources.h"

QString AboutDialog::AboutText(bool serviceControl) {
    QString text = QString::fromLatin1(kZandrelRelease);
    if (serviceControl) text += QStringLiteral(" (Service Control)");
    text += QString::fromLatin1(kZandrelVersionLine);
    // Adds the branch only when it is exactly "trunk"; any other name leaves just the revision in
    // the brackets.
    if (QLatin1String(kZandrelBranch) == QLatin1String("trunk"))
        text += QStringLiteral(" of ") + QString::fromLatin1(kZandrelBranch);
    // Closes the bracket that kZandrelVersionLine opens, so "(Rev. 9400" becomes "(Rev. 9400)".
    text += QStringLiteral(")\n");
    if (QLatin1String(kZandrelBuildHost) != QLatin1String(kZandrelOfficialBuildHost))
        text += QStringLiteral("Built on ") + QString::fromLatin1(kZandrelBuildHost) + QStringLiteral("\n");
    text += QString::fromLatin1(kZandrelClosingLine);
    return text;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    InitViewResources();
    setObjectName(QStringLiteral("AboutDialog"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("About VORN Instruments Zandrel"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("labelLogo"));
    logo->setPixmap(QPixmap(QStringLiteral(":/logo/images/vorn_logo_300x100.png")));
    auto* text = new QLabel(AboutText(serviceControllerMode), this);
    text->setObjectName(QStringLiteral("labelText"));
    // Plain text keeps the line breaks of AboutText and shows any markup characters in the build
    // texts literally.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    auto* url = new QLabel(this);
    url->setObjectName(QStringLiteral("labelURL"));
    url->setAlignment(Qt::AlignCenter);
    url->setTextFormat(Qt::RichText);
    // Makes the label open the address itself; without it a click would only emit linkActivated,
    // which nothing here handles.
    url->setOpenExternalLinks(true);
    url->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(kZandrelWebAddress)));
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("pushButtonOk"));
    ok->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(logo);
    layout->addWidget(text);
    layout->addWidget(url);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Must follow the creation and naming of the children: it looks for a child called
    // "pushButtonOk" to connect on_pushButtonOk_clicked. Renaming one without the other leaves the
    // button without effect.
    QMetaObject::connectSlotsByName(this);
}

void AboutDialog::on_pushButtonOk_clicked() {
    close();
}
