#include "ProjectBaseForm.h"

ProjectBaseForm::ProjectBaseForm(QWidget* parent) : QWidget(parent) {}

void ProjectBaseForm::SetProjectModel(ProjectModel* project) {
    projectModel = project;
}

bool ProjectBaseForm::ApplyToProject() {
    return true;
}

void ProjectBaseForm::RefreshFromModels() {}

void ProjectBaseForm::DetachModels() {}
