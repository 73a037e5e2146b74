/*
 * Puts the grabber logic into hold, run or reset; Reset leaves 3 in the register until
 * DeviceEnable or DeviceDisable writes again.
 */
#include "GrabberCSRControllerCXP.h"

void GrabberCSRControllerCXP::Reset() {
    WriteCSR(kDisabled);
    WriteCSR(kReset);
}

void GrabberCSRControllerCXP::DeviceEnable() {
    DeviceDisable();
    WriteCSR(kEnabled);
}

void GrabberCSRControllerCXP::DeviceDisable() { WriteCSR(kDisabled); }
