// Field correction of a picture window: the dark field (per-sample offset)
// and flat field (per-sample gain, 4096 standing for 1.0) calibrated from
// every buffer of the stream with the image-processing library, saved as
// 16-bit TIF "parameters definition" files and loaded back, and the switches
// that turn the correction of every rendered frame on.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <vector>

#include "GuiSettings.h"
#include "PictureFileDialogs.h"
#include "PictureWindow.h"
#include "PictureWindowUi.h"
#include "PictureWindow_Pimpl.h"
#include "UserFiles.h"

namespace {

// Takes the flags a dialog needs anyway and adds Qt's own dialog when the debug setting
// DontUseNativeDialog is true. The setting is asked for on each call, so for every dialog opened,
// and counts as false by default.
QFileDialog::Options pictureFieldDialogOptions(QFileDialog::Options options) {
    if (InitSetting<bool>(SettingDebug, QStringLiteral("DontUseNativeDialog"), false))
        options |= QFileDialog::DontUseNativeDialog;
    return options;
}

// Builds a split button: a click on its main part triggers defaultAction, while the arrow beside
// it opens the menu. The menu starts empty, and its parent is the button because setMenu does not
// take ownership.
QToolButton* pictureFieldButton(PictureWindow* window, QAction* defaultAction, const char* name) {
    auto* button = new QToolButton(window);
    button->setObjectName(QLatin1String(name));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setDefaultAction(defaultAction);
    button->setIcon(defaultAction->icon());
    button->setMenu(new QMenu(button));
    return button;
}

// Appends an action to the menu made by pictureFieldButton, so that menu must already exist. The
// button owns the action; it is returned only so that the caller can connect it.
QAction* pictureFieldEntry(QToolButton* button, const char* text, const char* tip) {
    auto* a = new QAction(QLatin1String(text), button);
    a->setToolTip(QLatin1String(tip));
    a->setEnabled(true);
    button->menu()->addAction(a);
    return a;
}

}  // namespace

// Builds the dark and flat buttons the same way. Each correction has two switches, the toolbar
// action as the button's default and the "Enable" action in its menu, and the triggered slots
// below keep the two in step. The calibrate, save and load entries are created here, so they need
// explicit connections.
void PictureWindow::AssembleFieldCorrectionActions() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    d.darkButton = pictureFieldButton(this, ui->actionDSNU, "darkFieldButton");
    // The slot for this action takes its checked state as the new switch value. Without a
    // checkable action a click would not toggle anything, and the slot would not receive true.
    ui->actionEnable_DSNU->setCheckable(true);
    d.darkButton->menu()->addAction(ui->actionEnable_DSNU);
    connect(pictureFieldEntry(d.darkButton, "Calibrate dark field", "Perform dark field calibration"),
            &QAction::triggered, this, &PictureWindow::on_actionCalibrate_DSNU_triggered, Qt::UniqueConnection);
    connect(pictureFieldEntry(d.darkButton, "Save dark field calibration", "Save previously calibrated dark field"),
            &QAction::triggered, this, &PictureWindow::on_actionSaveDarkFieldCalibration, Qt::UniqueConnection);
    connect(pictureFieldEntry(d.darkButton, "Load dark field calibration", "Load previously calibrated dark field"),
            &QAction::triggered, this, &PictureWindow::on_actionLoadDarkFieldCalibration, Qt::UniqueConnection);
    ui->pictureToolBar->addWidget(d.darkButton);

    d.flatButton = pictureFieldButton(this, ui->actionPRNU, "flatFieldButton");
    ui->actionEnable_PRNU->setCheckable(true);
    d.flatButton->menu()->addAction(ui->actionEnable_PRNU);
    connect(pictureFieldEntry(d.flatButton, "Calibrate flat field", "Perform flat field calibration"),
            &QAction::triggered, this, &PictureWindow::on_actionCalibrate_PRNU_triggered, Qt::UniqueConnection);
    connect(pictureFieldEntry(d.flatButton, "Save flat field calibration", "Save previously calibrated flat field"),
            &QAction::triggered, this, &PictureWindow::on_actionSaveFlatFieldCalibration, Qt::UniqueConnection);
    connect(pictureFieldEntry(d.flatButton, "Load flat field calibration", "Load previously calibrated flat field"),
            &QAction::triggered, this, &PictureWindow::on_actionLoadFlatFieldCalibration, Qt::UniqueConnection);
    ui->pictureToolBar->addWidget(d.flatButton);
}

// Mirrors the toolbar switch into the menu entry, then stores the state. setChecked emits toggled
// but not triggered, so the partner slot on_actionEnable_PRNU_triggered is not called back and the
// two cannot loop.
void PictureWindow::on_actionPRNU_triggered(bool on) {
    ui->actionEnable_PRNU->setChecked(on);
    m_pPimpl->prnuOn = on;
}

void PictureWindow::on_actionEnable_PRNU_triggered(bool on) {
    ui->actionPRNU->setChecked(on);
    m_pPimpl->prnuOn = on;
}

// The same mirroring for the dark field; it changes dsnuOn only, so either correction can be on
// without the other.
void PictureWindow::on_actionDSNU_triggered(bool on) {
    ui->actionEnable_DSNU->setChecked(on);
    m_pPimpl->dsnuOn = on;
}

void PictureWindow::on_actionEnable_DSNU_triggered(bool on) {
    ui->actionDSNU->setChecked(on);
    m_pPimpl->dsnuOn = on;
}

namespace {

// Every buffer of the stream; false (nothing calibrated) when the stream has
// none or one of them is missing.
bool pictureFieldFrames(PictureWindowModel& model, std::vector<void*>& frames) {
    // Collects pointers to the stream's own buffers without copying a pixel, so they are usable
    // only while the stream keeps those buffers.
    const uint64_t count = model.GetFramesInStream();
    frames.clear();
    for (uint64_t i = 0; i < count; ++i) {
        const void* frame = model.GetFramePointer(static_cast<int>(i));
        // One missing buffer rejects the whole set. The vector may then be partly filled, so
        // callers must go by the return value and not by its size.
        if (!frame) return false;
        // The model hands out const frames, but the calibration parameters take an array of plain
        // void pointers.
        frames.push_back(const_cast<void*>(frame));
    }
    return !frames.empty();
}

// Packed samples do not fill whole bytes: they are neither calibrated nor
// corrected (the calibration would read them as bytes or 16-bit words).
bool pictureFieldUsable(const PictureWindow_Pimpl& d, const char* function) {
    // Each factor is widened to 64 bits before multiplying, so a large image cannot overflow a
    // 32-bit product.
    const uint64_t n = uint64_t(d.params.width) * uint64_t(d.params.height) * uint64_t(d.params.renderedComponents);
    // A sample of up to 8 bits takes one byte, a deeper one two. A 640x480 image with 3 rendered
    // components at 8 bits needs 921600 bytes; if its raw frame is single-component with 307200
    // bytes, the test below fails and the format is refused. At 12 bits with one component it
    // needs 614400 bytes and passes if the raw frame holds that many.
    const uint64_t bytes = n * (d.params.bitsPerSample > 8 ? 2 : 1);
    if (!d.params.packed && bytes <= d.sizes.raw) return true;
    pictureWindowMessage(function, Poco::Message::PRIO_WARNING,
                         QStringLiteral("Field correction is not possible for packed or converted pixel formats"));
    return false;
}

}  // namespace

// Calibrates into a new array and installs it only on success, so any early return leaves the
// previous dark field in use.
void PictureWindow::on_actionCalibrate_DSNU_triggered() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!pictureFieldUsable(d, __FUNCTION__)) return;
    std::vector<void*> frames;
    if (!pictureFieldFrames(m_model, frames)) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_WARNING,
                             QStringLiteral("Unable to calibrate dark field: the stream holds no frames"));
        return;
    }
    const uint64_t n = uint64_t(d.params.width) * uint64_t(d.params.height) * uint64_t(d.params.renderedComponents);
    std::unique_ptr<double[]> dark(new double[n]());
    // The parameter record lives in the window's data and is reused by the flat field calibration,
    // so every field that matters to this call is set again here.
    VN_FieldCalibrationParams& c = d.calibration;
    c.ppFrames = frames.data();
    c.nFrames = frames.size();
    c.pDarkField = dark.get();
    c.pFlatField = nullptr;
    c.nPixels = n;
    c.nBits = d.params.bitsPerSample;
    // Runs before fieldMutex is taken, so the lock is not held for the length of the calculation.
    const FGSTATUS status = VN_CalibrateDarkField(c);
    // The pointer table belongs to the local vector; it is cleared on success and failure alike,
    // so the lasting record does not keep a dangling pointer.
    c.ppFrames = nullptr;
    if (status != FGSTATUS_OK) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_WARNING,
                             QStringLiteral("Dark field calibration failed: 0x%1").arg(unsigned(status), 0, 16));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(d.fieldMutex);
        d.darkField = std::move(dark);
        d.fieldSamples = n;
        if (d.flatField && d.fieldSamples != n) d.flatField.reset();
    }
    // Makes the toolbar switch available but does not turn the correction on: dsnuOn changes only
    // when the user triggers one of the two switches.
    ui->actionDSNU->setEnabled(true);
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION, QStringLiteral("Dark field calibration completed"));
}

// Follows the same steps as the dark calibration, but needs a dark field first, calibrated or
// loaded, because the library is given it as input along with the frames.
void PictureWindow::on_actionCalibrate_PRNU_triggered() {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!d.darkField) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                             QStringLiteral("Unable to calibrate flat field. Please perform dark field calibration "
                                            "first or load definition file"));
        return;
    }
    if (!pictureFieldUsable(d, __FUNCTION__)) return;
    std::vector<void*> frames;
    if (!pictureFieldFrames(m_model, frames)) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_WARNING,
                             QStringLiteral("Unable to calibrate flat field: the stream holds no frames"));
        return;
    }
    // The count is that of the stored dark field, so the new flat array has exactly as many
    // elements as the dark array passed beside it.
    const uint64_t n = d.fieldSamples;
    std::unique_ptr<double[]> flat(new double[n]());
    VN_FieldCalibrationParams& c = d.calibration;
    c.ppFrames = frames.data();
    c.nFrames = frames.size();
    c.pDarkField = d.darkField.get();
    c.pFlatField = flat.get();
    c.nPixels = n;
    c.nBits = d.params.bitsPerSample;
    const FGSTATUS status = VN_CalibrateFlatField(c);
    c.ppFrames = nullptr;
    if (status != FGSTATUS_OK) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_WARNING,
                             QStringLiteral("Flat field calibration failed: 0x%1").arg(unsigned(status), 0, 16));
        return;
    }
    {
        // The move frees the previous flat array, so the exchange happens under the mutex that
        // guards the field arrays.
        std::lock_guard<std::mutex> lock(d.fieldMutex);
        d.flatField = std::move(flat);
    }
    ui->actionPRNU->setEnabled(true);
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION, QStringLiteral("Flat field calibration completed"));
}

void PictureWindow::on_actionSaveDarkFieldCalibration() { SaveFieldCalibrationAsTif(m_pPimpl->darkField.get()); }
void PictureWindow::on_actionSaveFlatFieldCalibration() { SaveFieldCalibrationAsTif(m_pPimpl->flatField.get()); }

// Serves both fields; a null pointer means that the field was neither calibrated nor loaded. The
// values are written as 16-bit integers whatever the sample depth of the stream.
void PictureWindow::SaveFieldCalibrationAsTif(const double* field) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    if (!field) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_WARNING,
                             QStringLiteral("No source buffer acquired to save TIF image"));
        return;
    }
    const QString name = PictureFileDialogs::saveFileName()(this, QStringLiteral("Save Parameters definition"),
                                                             QStringLiteral("Parameters definition (*.tif)"), nullptr,
                                                             pictureFieldDialogOptions({}));
    // A null name means that the user cancelled, which ends the save without a message.
    if (name.isNull()) return;
    // The library writes the file; a name it would refuse is refused here
    // first, so that the user reads why.
    const QString refusal = UserFileRefusal(name);
    if (!refusal.isEmpty()) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR, UserFileWriteError(name, refusal));
        return;
    }
    const uint64_t n = d.fieldSamples;
    std::vector<uint16_t> samples(n);
    // The fraction is dropped and the low 16 bits are kept: a dark offset of 12.7 is stored as 12,
    // a flat gain of 4096.0 as 4096, and 65536.0 would wrap to 0. A field that is saved and loaded
    // back therefore holds whole numbers only.
    for (uint64_t i = 0; i < n; ++i)
        samples[i] = static_cast<uint16_t>(static_cast<int64_t>(field[i]) & 0xFFFF);
    // Kept in a named variable because pszFileName points into it and must stay valid until
    // VN_WriteImage returns.
    const QByteArray file = name.toUtf8();
    VN_WriteImag_Params p;
    p.pszFileName = file.constData();
    p.pData = samples.data();
    p.nHeight = d.params.height;
    p.nWidth = d.params.width;
    p.nBits = 16;
    p.nChannels = d.params.renderedComponents;
    p.nTifAlignment = 2;
    p.bCopyData = false;
    if (VN_WriteImage(p) != FGSTATUS_OK) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_ERROR,
                             QStringLiteral("Could not write field correction definition file '%1'").arg(name));
        return;
    }
    // The optional extra dumps are made only after the TIF was written. They take a length in
    // bytes, two per sample, so 307200 samples give 614400.
    if (d.fieldSaveRawFile) DoSaveRawFile(samples.data(), static_cast<long long>(n * 2));
    if (d.fieldSaveRawNumbers) DoSaveTXTNumbers(samples.data(), static_cast<long long>(n * 2));
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                         QStringLiteral("Field correction definition file saved to '%1'").arg(name));
}

void PictureWindow::on_actionLoadDarkFieldCalibration() {
    LoadFieldCalibrationFromTif(PictureWindow_Pimpl::DarkField, m_pPimpl->darkField.get());
}

void PictureWindow::on_actionLoadFlatFieldCalibration() {
    LoadFieldCalibrationFromTif(PictureWindow_Pimpl::FlatField, m_pPimpl->flatField.get());
}

// Reads the file into a temporary array and replaces the field chosen by type only after the read
// succeeded. The current pointer is only tested for null, to log that a first array is being
// created; its contents are not read.
void PictureWindow::LoadFieldCalibrationFromTif(int type, const double* current) {
    PictureWindow_Pimpl& d = *m_pPimpl;
    const QString name = PictureFileDialogs::openFileName()(this, QStringLiteral("Select file"),
                                                             QStringLiteral("Parameters definition (*.tif)"), nullptr,
                                                             pictureFieldDialogOptions(QFileDialog::DontConfirmOverwrite));
    if (name.isNull()) return;
    // Only single-component images can take a definition file; others are refused with the same
    // message as a failed read.
    if (d.params.renderedComponents > 1) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                             QStringLiteral("Unable to load field calibration definition file"));
        return;
    }
    // The size comes from the image in use, not from the file, and is passed to the loader as the
    // expected dimensions.
    const uint64_t n = uint64_t(d.params.height) * uint64_t(d.params.width) * uint64_t(d.params.renderedComponents);
    std::vector<uint16_t> samples(n, 0);
    const QByteArray file = name.toUtf8();
    VN_LoadImag_Params p;
    p.pszFileName = file.constData();
    p.pDst = samples.data();
    p.nHeight = d.params.height;
    p.nWidth = d.params.width;
    p.nPixels = n;
    if (VN_LoadImage(p) != FGSTATUS_OK) {
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                             QStringLiteral("Unable to load field calibration definition file"));
        return;
    }
    std::unique_ptr<double[]> values(new double[n]);
    // Every 16-bit value fits a double exactly and no scaling is applied, so a stored flat value
    // of 4096 comes back as 4096.0, a gain of 1.0.
    for (uint64_t i = 0; i < n; ++i) values[i] = samples[i];
    if (!current)
        pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_DEBUG,
                             type == PictureWindow_Pimpl::DarkField
                                 ? QStringLiteral("Create destination buffer for dark loaded TIF image")
                                 : QStringLiteral("Create destination buffer for flat loaded TIF image"));
    {
        std::lock_guard<std::mutex> lock(d.fieldMutex);
        // Both arrays follow the image size in use.
        if (d.fieldSamples != n) {
            (type == PictureWindow_Pimpl::DarkField ? d.flatField : d.darkField).reset();
            // One count describes both arrays, so the other field is dropped before the count
            // changes. Loading a flat field of 640x480 (307200 samples) over a dark field of
            // 1280x1024 (1310720) discards the dark one; with equal counts both stay.
            d.fieldSamples = n;
        }
        (type == PictureWindow_Pimpl::DarkField ? d.darkField : d.flatField) = std::move(values);
    }
    pictureWindowMessage(__FUNCTION__, Poco::Message::PRIO_INFORMATION,
                         QStringLiteral("Field correction definition file loaded from '%1'").arg(name));
}
