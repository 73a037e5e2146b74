/*
 * Supplies the defaults for project pages: they store the project pointer, report success and
 * otherwise do nothing.
 */
#include "ProjectBaseForm.h"

#include "ProjectModel.h"
#include "QtTreePropertyBrowser.h"

ProjectBaseForm::ProjectBaseForm(QWidget* parent) : QWidget(parent) {}

void ProjectBaseForm::SetProjectModel(ProjectModel* project) {
    projectModel = project;
}

bool ProjectBaseForm::ApplyToProject() {
    return true;
}

void ProjectBaseForm::RefreshFromModels() {}

void ProjectBaseForm::DetachModels() {}

void ProjectBaseForm::FollowSaveBoxes(QtTreePropertyBrowser* browser) {
    if (!browser) return;
    // The project is looked up when a box is toggled, so a later SetProjectModel is respected.
    connect(browser, &QtTreePropertyBrowser::persistentToggled, this, [this] {
        if (projectModel) projectModel->modified = true;
    });
}
