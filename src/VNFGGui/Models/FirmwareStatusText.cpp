/*
 * Turns a firmware status into one sentence for the user: the switch picks the reason, and the
 * shared last line adds the status number.
 */
#include "FirmwareStatusText.h"

QString FirmwareStatusText(FGSTATUS status) {
    QString reason;
    switch (status) {
    case FGSTATUS_UNKNOWN_HANDLE: reason = QStringLiteral("The device is not open"); break;
    case FGSTATUS_FILE_READ_ERROR: reason = QStringLiteral("The file cannot be read or its checksum is wrong"); break;
    case FGSTATUS_INVALID_VALUE: reason = QStringLiteral("The file cannot be opened"); break;
    case FGSTATUS_UPDATE_WRONG_VID: reason = QStringLiteral("The file is for another vendor's board"); break;
    case FGSTATUS_UPDATE_WRONG_BOARD_ID:
        reason = QStringLiteral("The file is for another board (wrong board ID)");
        break;
    case FGSTATUS_FAILED_LOCKING_CAMERA_LINKS:
        reason = QStringLiteral("Another process uses the board's links; close it and try again");
        break;
    case FGSTATUS_HARDWARE_ERROR: reason = QStringLiteral("The board's flash did not respond"); break;
    case FGSTATUS_MEMORY_ERROR: reason = QStringLiteral("Not enough memory"); break;
    case FGSTATUS_BUSY: reason = QStringLiteral("The board is busy"); break;
    // Any status without a text of its own ends up here, and only the number then tells such
    // statuses apart.
    default: reason = QStringLiteral("Unknown error"); break;
    }
    // Pads to at least four lower-case hex digits: a value of 0x2A gives "(status 0x002a)."
    return reason + QStringLiteral(" (status 0x%1).").arg(static_cast<uint32_t>(status), 4, 16, QLatin1Char('0'));
}
