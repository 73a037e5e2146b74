// The project page of one camera slot: the camera's features as a
// searchable property tree (the widget library's parameter form, or the
// page's own legacy tree browser, or both, chosen once by two settings), the
// write path of every edit with its "Save" mark, the overriding camera XML
// file of the slot, saving the camera's own XML, the advanced dialog with the
// camera registers and CoaXPress 2.0 events, and the CoaXPress 2.0 heartbeat
// indicator.
//
// A write the camera refuses is reported with the library's reason, and the
// row is put back to the value read from the same camera; a write the camera
// accepts but adjusts shows the adjusted value.
#ifndef VNFGGUI_VIEWS_CAMERAPARAMETERSFORM_H
#define VNFGGUI_VIEWS_CAMERAPARAMETERSFORM_H

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DeviceRegisters.h"
#include "ProjectBaseForm.h"
#include "SaveMarks.h"
#include "VORN_ParameterModel.h"

class CameraModel;
class CameraParametersFormPimpl;
class GrabberModel;
class QMovie;
class QtProperty;
class QtTreePropertyBrowser;
class QtVariantEditorFactory;
class QtVariantProperty;
class QtVariantPropertyManager;
class VideoSourceForm;
class VORNParametersBaseForm;
struct Ui_CameraParametersForm;

class CameraParametersForm : public ProjectBaseForm,
                             public VORN_ParameterListenner,
                             public DeviceRegisters::DataTransport {
    Q_OBJECT
    friend class CameraParametersFormPimpl;

public:
    CameraParametersForm(int cameraIndex, QWidget* parent = nullptr);
    ~CameraParametersForm() override;

    void SetVideoSourceForm(VideoSourceForm* form);

    bool ApplyToProject() override;
    void RefreshFromModels() override;
    void DetachModels() override;

    // The register tool's transport: the space and port name nothing on a
    // camera; "CXP 2.0 Events" sends an event of at most 1024 bytes.
    QByteArray Read(const QString& space, int port, quint64 address, unsigned length) override;
    void Write(const QString& space, int port, quint64 address, unsigned length, const QByteArray& data) override;

    // The legacy browser's listener (see CameraParametersFormLegacy.cpp).
    void ParameterCallback(const VORN_ParameterModel* model, const NodeDescriptor* descriptor, int level) override;
    void Destroying() override;

    // Dialog seams; tests replace them. The file dialogs return the chosen
    // path (empty when cancelled); the save dialog gets the filter.
    static std::function<QString(QWidget* parent, bool nonNative)> openXmlDialog;
    static std::function<QString(QWidget* parent, const QString& filter, bool nonNative)> saveXmlDialog;
    static std::function<void(const QString& text)> informationBox;
    // Asked before a page switches power over CoaXPress management off.
    static std::function<bool(QWidget* parent)> confirmPoCXPDeactivation;

    int cameraIndex() const { return m_cameraIndex; }
    VORNParametersBaseForm* parameterForm() const;
    QtTreePropertyBrowser* legacyBrowser() const { return m_pBrowser; }
    QtVariantPropertyManager* ownManager() const { return m_pVariantManager; }
    Ui_CameraParametersForm* widgets() const { return ui; }

signals:
    void refreshCameraValues();
    void setRefreshButton(bool enable);

public slots:
    void on_pushButtonDefinitionBrowse_clicked();
    void on_checkBoxOverrideXml_toggled(bool checked);
    void on_propertyValueChanged(QtProperty* property, const QVariant& value);
    void on_heartBeat(qint64 timeStamp);
    void on_cxp2Event(quint8 tag, QByteArray payLoad);
    void on_newCameraOpen(int index);
    void on_cameraClosed(int index);
    void on_pushButtonRefreshParameters_clicked();
    void on_pushButtonDefinitionSave_clicked();
    void on_pushButtonAdvanced_clicked();
    void on_VideoSourceFilePathChanged(const QString& path);
    void on_VideoSourceFolderPathChanged(const QString& path);
    void on_VideoSourceTypeChanged(int value);
    void on_VideoSourceFileTypeChanged(int value);
    void on_VideoSourcePatternTypeChanged(int value);
    void on_VideoSourceFileCountChanged(int value);
    void on_VideoSourcePatternValueChanged(void* values);
    void onRefreshCameraValuesTriggered();
    void onSetRefreshButton(bool enable);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GrabberModel* Grabber() const;
    CameraModel* GetCameraModel() const;
    void RefreshCameraValues();
    void RefreshVideoSourceForm();
    void SetHeartbeatVisible(bool visible);
    void Rebuild();
    QtVariantPropertyManager* SaveMarksManager() const;
    void ForwardVideoSourceValue(const char* feature, const QVariant& value);
    void VideoSourceParameterChanged(const NodeDescriptor& descriptor);
    void VideoSourcePixelFormat(const NodeDescriptor& entry);
    QtProperty* FindPageProperty(const QString& name) const;
    std::vector<long>* EnumValuesOf(QtVariantProperty* property);
    QVariant ValueToWrite(QtVariantProperty* property, const QVariant& value);
    void ShowCameraValue(QtVariantProperty* property);
    QString XmlPathToApply() const;

    // The legacy browser (CameraParametersFormLegacy.cpp).
    void ConstructCameraParametersBrowser();
    void ResetLegacyBuildState();
    void NewCameraParameter(const NodeDescriptor& descriptor, int level);
    void NewCameraParameterValue(const NodeDescriptor& descriptor);
    void UpdateProperty(QtVariantProperty* property, const QVariant& value, const NodeDescriptor& descriptor);
    void ApplyLimits(const NodeDescriptor& descriptor, QtVariantProperty* property);
    void EnableDisableEnumEntry(const NodeDescriptor& entry);
    long long EnumIndexOfValue(QtVariantProperty* property, const QVariant& value);
    static QtProperty* FindPropertyByName(QtVariantPropertyManager* manager, const QString& name);

    QtVariantPropertyManager* m_pVariantManager;
    QtVariantPropertyManager* m_pFormManager = nullptr;
    QtTreePropertyBrowser* m_pBrowser = nullptr;
    QtVariantEditorFactory* m_pEditorFactory = nullptr;
    QtProperty* m_levelCategories[30] = {};
    QtVariantProperty* m_pCurrentEnum = nullptr;
    std::map<std::string, std::vector<long>> m_enumValues;
    int m_updateDepth = 0;
    Ui_CameraParametersForm* ui;
    int m_definitionsCount = 0;
    QString m_internalXmlLabel;
    QString m_overrideXmlPath;
    int m_cameraIndex;
    QMutex m_refreshMutex;
    bool m_advancedTools = false;
    bool m_enableDisableEnumEntries = true;
    bool m_integer64Bit = false;
    bool m_newNestingLogic = true;
    QPointer<QMovie> m_heartMovie;
    QElapsedTimer m_heartbeatTimer;
    CameraParametersFormPimpl* m_pPimpl;
    VideoSourceForm* m_pVideoSource = nullptr;
    // The camera model the legacy browser listens to, forgotten when the
    // model goes away first.
    QPointer<CameraModel> m_pListenedCamera;
    // The "Save" marks of the page's last tree.
    SaveMarks m_saveMarks;
};

#endif
