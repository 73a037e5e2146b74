// The base of every page of a project window: the window hands the project
// to its pages, asks them to push their edits into the project and its
// models, to rebuild themselves from the models, and to let go of the models
// before the project goes away.
#ifndef VNFGGUI_VIEWS_PROJECTBASEFORM_H
#define VNFGGUI_VIEWS_PROJECTBASEFORM_H

#include <QWidget>

#include <string>

class ProjectModel;
class QtTreePropertyBrowser;

class ProjectBaseForm : public QWidget {
    Q_OBJECT

public:
    explicit ProjectBaseForm(QWidget* parent = nullptr);

    // Overriders call this default first.
    virtual void SetProjectModel(ProjectModel* project);
    // False leaves the reason in errorText.
    virtual bool ApplyToProject();
    virtual void RefreshFromModels();
    virtual void DetachModels();

    ProjectModel* projectModel = nullptr;
    std::string errorText;

protected:
    // A "Save" box the user ticks or unticks in the browser changes what the
    // project file keeps: the project has unsaved work.
    void FollowSaveBoxes(QtTreePropertyBrowser* browser);
};

#endif
