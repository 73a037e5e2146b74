// The project window's page of the grabber device itself: every feature of
// the grabber in the widget library's parameter form over the project's
// grabber model. Edits are written through the model (switching automatic
// PoCXP management off asks first); a refused write is reported with the
// library's reason and the form reverted to the device's value; written
// features get their "Save" mark, and the marked set goes to the model when
// the page is applied. The page icon follows the device temperature events,
// a required firmware update is handed to the main window, and the
// "Advanced..." button opens the register, address-range and I2C tools, for
// which the page is the transport (with the register presets file).
#ifndef VNFGGUI_VIEWS_GRABBERPARAMETERSFORM_H
#define VNFGGUI_VIEWS_GRABBERPARAMETERSFORM_H

#include <QIcon>
#include <QPixmap>
#include <QVariant>

#include <functional>

#include "AddressRangesForm.h"
#include "DeviceRegisters.h"
#include "GrabberListenners.h"
#include "I2CForm.h"
#include "ProjectBaseForm.h"
#include "SaveMarks.h"

class GrabberModel;
class GrabberParametersFormPimpl;
class QHBoxLayout;
class QPushButton;
class QtProperty;
class QtTreePropertyBrowser;
class QtVariantPropertyManager;
class QVBoxLayout;
class VORNParametersBaseForm;

class GrabberParametersForm : public ProjectBaseForm,
                              public GrabberParameterListenner,
                              public GrabberDeviceEventListenner,
                              private DeviceRegisters::DataTransport,
                              private I2CForm::I2CTransport,
                              private AddressRangesForm::AddressRangeTransport {
    Q_OBJECT

public:
    explicit GrabberParametersForm(QWidget* parent = nullptr);
    ~GrabberParametersForm() override;

    void SetProjectModel(ProjectModel* project) override;
    bool ApplyToProject() override;
    void RefreshFromModels() override;
    void DetachModels() override;

    void ParameterCallback(const NodeDescriptor* descriptor, int flag) override;
    void DeviceEventCallback(const _VNDEVICE_EVENT* event) override;

    VORNParametersBaseForm* parametersForm() const { return m_form; }
    QPushButton* advancedButton() const { return m_advanced; }
    // The register tool's presets, as the page will write them.
    QJsonObject& presets();
    // The three page icons: normal, warning and critical.
    const QIcon& stateIcon(int state) const { return m_icons[state]; }
    GrabberModel* grabberModel() const;

    // The question before automatic PoCXP management is switched off; tests
    // replace it. True to go on.
    static std::function<bool(QWidget* parent)> confirmPoCXPDeactivation;

signals:
    void displayUpdateFirmwareMessageBox();
    void setIcon(int nIcon);

public slots:
    void on_propertyValueChanged(QtProperty* property, const QVariant& value);
    void on_SetIcon(int nIcon);
    void on_pushButtonAdvanced_clicked();
    void on_displayUpdateFirmwareMessageBox();

private:
    void processPropertyValueChanged(QtProperty* property, const QVariant& value);

    // The transports of the advanced dialog's tools.
    QByteArray Read(const QString& space, int port, quint64 address, unsigned length) override;
    void Write(const QString& space, int port, quint64 address, unsigned length, const QByteArray& bytes) override;
    QByteArray ReadI2C(int controller, int address, unsigned char reg, unsigned short length) override;
    void AddFilteredRange(const VNFG_FilteredRange& range) override;
    void ClearFilteredRanges() override;
    void GetCurrentFilteredRanges(std::vector<VNFG_FilteredRange>& ranges) override;
    bool RemoveFilteredRange(int bar, long start) override;

    QtVariantPropertyManager* m_manager = nullptr;
    QtTreePropertyBrowser* m_browser = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    QVBoxLayout* m_verticalLayout = nullptr;
    VORNParametersBaseForm* m_form = nullptr;
    QPushButton* m_advanced = nullptr;
    bool m_visibilitiesControl = false;
    bool m_advancedShown = false;
    QPixmap m_devicePixmap;
    QIcon m_icons[3];
    GrabberParametersFormPimpl* m_delegate;
    // The grabber model whose device events the page hears.
    GrabberModel* m_eventsGrabber = nullptr;
    // The "Save" marks of the page's last tree; every written feature counts,
    // a selector too.
    SaveMarks m_saveMarks{false};
};

#endif
