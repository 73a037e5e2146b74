// The project page of the grabber's cameras: a selector over the 16 camera
// slots, a button that opens or closes the selected camera, a short
// description of it (vendor, model, user ID, resolution, pixel format and
// host links) and a stack with one camera parameters page per camera slot.
// It listens to the camera models for the features its description shows.
#ifndef VNFGGUI_VIEWS_CAMERASSTACK_H
#define VNFGGUI_VIEWS_CAMERASSTACK_H

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "ProjectBaseForm.h"
#include "VORN_ParameterModel.h"
#include "VideoPixelIF.h"

class CameraModel;
class CamerasStack_Pimpl;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTextEdit;

class CamerasStack : public ProjectBaseForm, public VORN_ParameterListenner {
    Q_OBJECT

public:
    explicit CamerasStack(QWidget* parent = nullptr);
    ~CamerasStack() override;

    // Adds the page of the next camera slot to the stack and the selector.
    void AddCameraPage(ProjectBaseForm* page);
    // Selects a camera slot as if the user had chosen it.
    void SetSelectedCamera(int index);

    void SetProjectModel(ProjectModel* project) override;
    bool ApplyToProject() override;
    void RefreshFromModels() override;

    void ParameterCallback(const VORN_ParameterModel* model, const NodeDescriptor* descriptor, int kind) override;
    void Destroying() override {}

    // The description texts: the bit depth, the data type with its subtype,
    // the six lines of a camera, and the labels without values shown while
    // no camera is selected.
    static QString DepthText(const _VIDEO_PIXELIF& pixelInterface);
    static QString TypeText(const _VIDEO_PIXELIF& pixelInterface);
    struct Description {
        QString vendor;
        QString model;
        QString userId;
        unsigned width = 0;
        unsigned height = 0;
        _VIDEO_PIXELIF pixelInterface{};
        QString hostLinks;
    };
    static QString DescriptionText(const Description& description);
    static const QString& EmptyDescriptionText();

    // The widgets, for the project window and the tests.
    QComboBox* cameraSelectorCombo() const { return m_combo; }
    QScrollBar* cameraSelectorScrollBar() const { return m_scrollBar; }
    QPushButton* cameraOpenCloseButton() const { return m_openClose; }
    QTextEdit* textEditCameraInfo() const { return m_info; }
    QStackedWidget* stackedWidget() const { return m_stack; }

signals:
    void SelectedCameraChanged(int index);

public slots:
    void on_newCameraSet();
    void on_cameraOpen2(CameraModel* camera);
    void on_cameraClosed(int index);
    void on_cameraSelectorScrollBar_valueChanged(int value);
    void on_cameraSelectorCombo_currentIndexChanged(int index);
    void on_textEditCameraInfo_textChanged();
    void FillSelectedCameraDescription();
    void on_cameraOpenCloseButton_clicked();

private:
    void RefillCamerasList();
    void UpdateOpenCloseButton(CameraModel* camera);
    template <typename Pass>
    void ForEachPage(Pass pass);

    QLabel* m_label = nullptr;
    QComboBox* m_combo = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QPushButton* m_openClose = nullptr;
    QTextEdit* m_info = nullptr;
    QStackedWidget* m_stack = nullptr;
    CamerasStack_Pimpl* m_pPimpl;
    QStringList m_entries;
    // The camera models this page listens to; one that goes away first
    // is null here.
    QList<QPointer<CameraModel>> m_listenedCameras;
};

#endif
