/*
 * Sets up a simulated memory module: an I2C master is attached to the board, an EEPROM preset with
 * the part number is put behind it, and the presence register is written last. The caller gets the
 * EEPROM.
 */
#include "blocks/SimMemoryModule.h"

#include "buses/SimI2CMasterModel.h"
#include "WD_Device_Software.h"

#include <vector>

namespace {

constexpr size_t kSpdSize = 256;
constexpr int kSpdAddressBytes = 1;
constexpr uint32_t kInstalled = 1;

}  // namespace

const char* const SimMemoryModule::kPartNumber = "VN4G72SIMDEMO-01  ";

std::shared_ptr<SimI2CEeprom> AttachSimMemoryModule(WD_Device_Software& board) {
    auto master = std::make_shared<SimI2CMasterModel>();
    // Returning here leaves the presence register unwritten, so no module is announced without its
    // EEPROM.
    if (!board.AttachRegisterModel(SimMemoryModule::kMasterBar, SimMemoryModule::kMasterOffset,
                                   SimI2CMasterModel::kLength, master))
        return nullptr;
    auto spd = std::make_shared<SimI2CEeprom>(kSpdSize, kSpdAddressBytes);
    const std::string partNumber(SimMemoryModule::kPartNumber);
    spd->Preset(SimMemoryModule::kPartNumberAddress, std::vector<uint8_t>(partNumber.begin(), partNumber.end()));
    // The target is attached under its 7-bit address: 0xA0 >> 1 is 0x50.
    master->AttachTarget(SimMemoryModule::kSpdAddressByte >> 1, spd);
    board.WDC_WriteAddrBlock(SimMemoryModule::kPresenceBar, SimMemoryModule::kPresenceRegister, sizeof kInstalled,
                             &kInstalled);
    return spd;
}
