// The widgets of a camera parameters page, built in code with the object
// names that the page's slots are bound by.
#ifndef VNFGGUI_VIEWS_UI_CAMERAPARAMETERSFORM_H
#define VNFGGUI_VIEWS_UI_CAMERAPARAMETERSFORM_H

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class QtTreePropertyBrowser;
class VORNParametersBaseForm;

struct Ui_CameraParametersForm {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* labelXML = nullptr;
    QCheckBox* checkBoxOverrideXml = nullptr;
    QLineEdit* lineEditDefinitionPath = nullptr;
    QPushButton* pushButtonDefinitionBrowse = nullptr;
    QPushButton* pushButtonDefinitionSave = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QtTreePropertyBrowser* propertyBrowser = nullptr;
    VORNParametersBaseForm* vornPropertyBrowser = nullptr;
    QPushButton* pushButtonRefreshParameters = nullptr;
    QPushButton* pushButtonAdvanced = nullptr;
    QWidget* sectionHeartbeat = nullptr;
    QHBoxLayout* horizontalLayoutHeartbeat = nullptr;
    QLabel* labelHeartIcon = nullptr;
    QLabel* labelHeartbeatValue = nullptr;

    // Builds the widgets into `form` and binds its slots by object name.
    void setupUi(QWidget* form);
};

#endif
