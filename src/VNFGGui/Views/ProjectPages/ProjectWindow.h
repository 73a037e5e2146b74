// The window of one open project: a tab widget whose tabs are the project's
// pages, built from the grabber's roles and two settings. It applies,
// refreshes and detaches the pages together, keeps the selected camera in
// step, mirrors a page's window icon into its tab, and saves and closes the
// project (asking about unsaved changes).
#ifndef VNFGGUI_VIEWS_PROJECTWINDOW_H
#define VNFGGUI_VIEWS_PROJECTWINDOW_H

#include <QTabWidget>

#include <functional>
#include <string>

class GrabberModel;
class ProjectBaseForm;
class ProjectModel;
class ProjectWindow_Pimpl;

class ProjectWindow : public QTabWidget {
    Q_OBJECT

public:
    // The docking kinds in which the pages stand as tabs.
    static bool IsTabKind(int dockingKind) { return dockingKind == 0 || dockingKind == 3; }

    ProjectWindow(ProjectModel* project, QWidget* parent, const int* dockingKind);
    ~ProjectWindow() override;

    bool ApplyPages();
    bool RefreshPages();
    void DetachPages();
    ProjectModel* GetProjectModel() const;
    void ShowCamerasPage();
    void ReattachProject(ProjectModel* project);
    // Both return the path saved to, or an empty text when nothing was saved
    // (the dialog cancelled, or the save failed and said why).
    QString Save();
    QString Save_as();
    bool closeProject();

    // The save-file dialog and the unsaved-changes question; tests replace
    // them. The question answers a QMessageBox::StandardButton.
    static std::function<QString(QWidget* parent, bool nonNative)> saveFileDialog;
    static std::function<int(QWidget* parent)> saveQuestion;
    // The message box of a failed save, with the reason.
    static std::function<void(QWidget* parent, const QString& reason)> saveFailedBox;

    std::string errorText;
    ProjectBaseForm* descriptionPage = nullptr;
    ProjectBaseForm* grabberPage = nullptr;
    ProjectBaseForm* videoSourcePage = nullptr;
    ProjectBaseForm* camerasPage = nullptr;

signals:
    void project_destroing(ProjectWindow* window);
    // A save that reached its file, by whichever road (Save, Save as, the
    // question on closing): the file's path.
    void projectSaved(const QString& path);

public slots:
    void onCamerasTackSelectedCameraChanged(int value);
    void onProjectModelSelectedCameraChanged(int value);
    void on_tabContentWidgetIconChanged(const QIcon& icon);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetupProjectPanes();
    void SetupCamerasPage(GrabberModel* grabber);
    void FollowCamerasPageSelection();
    bool RunPagePass(bool apply);

    ProjectWindow_Pimpl* m_pPimpl;
};

#endif
