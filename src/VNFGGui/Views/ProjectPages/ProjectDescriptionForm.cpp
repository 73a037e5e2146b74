/*
 * Builds the name and description editors in code and copies their text to and from the project.
 * Edits stay in the widgets until ApplyToProject pushes them, and RefreshFromModels overwrites the
 * widgets with what the project holds. Both do nothing until a project has been set.
 */
#include "ProjectDescriptionForm.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ProjectModel.h"
#include "ViewResources.h"

namespace {

QString descriptionTr(const char* text) {
    return QCoreApplication::translate("ProjectDescriptionForm", text);
}

}  // namespace

ProjectDescriptionForm::ProjectDescriptionForm(QWidget* parent) : ProjectBaseForm(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("ProjectDescriptionForm"));
    resize(400, 300);
    setWindowTitle(descriptionTr("Form"));
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_nameLabel = new QLabel(descriptionTr("Name:"), this);
    m_nameLabel->setObjectName(QStringLiteral("labelName"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("lineEditName"));
    m_descriptionLabel = new QLabel(descriptionTr("Description:"), this);
    m_descriptionLabel->setObjectName(QStringLiteral("labelDescription"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("plainTextEditDescription"));
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget* widget : {static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_name),
                            static_cast<QWidget*>(m_descriptionLabel), static_cast<QWidget*>(m_description)})
        m_layout->addWidget(widget);
    // Slots are matched through the children's object names, so these must be set before this
    // call.
    QMetaObject::connectSlotsByName(this);
    // The icon path below resolves only once its resource bundle is registered.
    InitViewResources();
    setWindowIcon(QIcon(QStringLiteral(":/toolbar/buttons/16x16/Vorn-Description.png")));
}

ProjectDescriptionForm::~ProjectDescriptionForm() = default;

bool ProjectDescriptionForm::ApplyToProject() {
    // Having no project counts as success, so this page does not stop the window's pass over its
    // pages.
    if (!projectModel) return true;
    projectModel->SetName(m_name->text());
    projectModel->SetDescription(m_description->toPlainText());
    return true;
}

void ProjectDescriptionForm::RefreshFromModels() {
    if (!projectModel) return;
    m_name->setText(projectModel->name);
    m_description->setPlainText(projectModel->description);
}
