// The firmware update wizard of one grabber board: select the file (with the
// running version and, in the advanced GUI, an export of the running
// firmware), confirm, write and validate on a worker thread with two progress
// bars, then ask for a power cycle, which activates the new firmware. Once
// the confirmation is committed there is no way back and no way to cancel:
// the window has no close button, Escape is swallowed, Cancel is hidden, and
// while the flash is written a close request (from the window manager) is
// refused.
#ifndef VNFGGUI_VIEWS_FIRMWAREUPDATEWIZARD_H
#define VNFGGUI_VIEWS_FIRMWAREUPDATEWIZARD_H

#include <QString>
#include <QWizard>

#include <cstdint>

class FirmwareUpdatePage2;
class GrabberModel;

// The grabber model being updated, for the pages; set by the wizard.
GrabberModel* FirmwareGrabberModel();

// "major.minor.third" followed by " (YYYY-mm-dd-HH-MM-SS)" of the build
// time in local time, nothing for a build time of 0.
QString FirmwareVersionText(uint16_t minor, uint16_t major, uint32_t third, uint32_t buildTime);

class FirmwareUpdateWizard : public QWizard {
    Q_OBJECT

public:
    FirmwareUpdateWizard(QWidget* parent, GrabberModel* grabber);

    // Closes the wizard as rejected, unless the update is being written.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    GrabberModel* m_pGrabber;
    FirmwareUpdatePage2* m_pUpdatePage = nullptr;
};

#endif
