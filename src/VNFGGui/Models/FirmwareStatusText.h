// The statuses of the firmware calls in the user's words: the same text
// whether the wizard's first page checks a file or its later page writes it.
#ifndef VNFGGUI_MODELS_FIRMWARESTATUSTEXT_H
#define VNFGGUI_MODELS_FIRMWARESTATUSTEXT_H

#include <QString>

#include "FGStatus.h"

// Why a firmware check or write with this status failed, with the status
// itself for a report to support.
QString FirmwareStatusText(FGSTATUS status);

#endif
