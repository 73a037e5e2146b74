#pragma once

// The board scan over a given bus view, so that it can run against a bus of
// one's own as well as the process's.

#include <cstdint>

#include "LsPci.h"
#include "VNHWDeviceInfo.h"

// Appends one slot to the working list with the maker's vendor id and the
// slot's public device id; the node index is its position in the list.
void Foo(const LsPci& lspci, WDC_PCI_SCAN_RESULT& list, const WD_PCI_SLOT& slot);

uint64_t VNHW_ScanWithLsPci(const LsPci& lspci, uint32_t* productIds, uint64_t maxDevices, uint32_t* productFilter,
                            uint64_t filterCount);
// The same over the process's bus view.
uint64_t VNHW_ScanWithLsPci(uint32_t* productIds, uint64_t maxDevices, uint32_t* productFilter, uint64_t filterCount);

VNHWSTATUS VNHW_DeviceInfoWithLsPci(const LsPci& lspci, int index, _VN_DEVICE_INFO* info);
