/*
 * Tests the DMA facility bit and turns interrupts on at need; a record lacking the controller or
 * driver involved gives false or a silent return.
 */
#include "VNHWDmaFacility.h"

#include "DEVICE_INFO_DATA.h"
#include "GlobalInterruptsController.h"
#include "SystemController.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "WD_Library.h"

bool VNHW_DmaFacilityEnabled(const VNHW_HANDLE_STRUCT& record) {
    return record.systemController && (record.systemController->EnabledFacilities() & SYSTEM_FACILITY_DMA) != 0;
}

void VNHW_LazyInterruptEnable(VNHW_HANDLE_STRUCT& record) {
    if (record.boardEntry == nullptr || record.boardEntry->driverTable == nullptr) return;
    if (!record.globalInterruptsController) return;
    // Once the driver reports interrupts enabled, later calls end here.
    if (record.boardEntry->driverTable->WDC_IntIsEnabled(record.driverDevice) != 0) return;
    record.globalInterruptsController->DeviceEnable();
}
