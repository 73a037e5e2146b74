// The first page of a project window: the project's name and its free-text
// description, written into the project when the window applies its pages.
#ifndef VNFGGUI_VIEWS_PROJECTDESCRIPTIONFORM_H
#define VNFGGUI_VIEWS_PROJECTDESCRIPTIONFORM_H

#include "ProjectBaseForm.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

class ProjectDescriptionForm : public ProjectBaseForm {
    Q_OBJECT

public:
    explicit ProjectDescriptionForm(QWidget* parent = nullptr);
    ~ProjectDescriptionForm() override;

    bool ApplyToProject() override;
    void RefreshFromModels() override;

    QLineEdit* lineEditName() const { return m_name; }
    QPlainTextEdit* plainTextEditDescription() const { return m_description; }

private:
    QVBoxLayout* m_layout;
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_descriptionLabel;
    QPlainTextEdit* m_description;
};

#endif
