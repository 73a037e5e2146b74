// The flash controller on the simulated board: flash identification in the
// service and its clients, the FPGA image size and the data-record chain.

#include "FlashController.h"
#include "SharedFlashIdentification.h"
#include "flash/SimFlashImage.h"
#include "flash/SimSerialFlashModel.h"
#include "VNHWSharedMemory.h"
#include "VNHWTestBoard.h"
#include "WD_Device_Software.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace FlashController_test {
namespace {

std::string UniqueFlashDataName() {
    static int counter = 0;
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    return std::string("VNFlashControllerTest_") + (unique != nullptr ? unique : "local") + "_" +
           std::to_string(counter++) + "_FlashData";
}

class FlashControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = SimSerialFlashOf(*static_cast<WD_Device_Software*>(board.Record().driverDevice));
        ASSERT_NE(model, nullptr);
    }

    std::unique_ptr<FlashController> InitController() {
        auto controller = std::make_unique<FlashController>(board.Record(), Json::Value());
        EXPECT_EQ(controller->Init(), HW_OK);
        return controller;
    }

    // An image whose records start at 128 KiB, over the demo records.
    static SimFlashImage Image() {
        SimFlashImage image(SimSerialFlashModel::kSize, SimSerialFlashModel::kSectorSize);
        image.FpgaImage(0x20000);
        return image;
    }

    VNHWTestBoard board;
    std::shared_ptr<SimSerialFlashModel> model;
};

TEST_F(FlashControllerTest, DemoBoardCarriesTheEmbeddedDescriptor) {
    const auto controller = InitController();
    EXPECT_EQ(controller->Status(), HW_UNKNOWN_ERROR);  // created without a descriptor section
    EXPECT_EQ(board.Record().flash.size_in_bytes, 0x1000000);
    EXPECT_EQ(controller->ImageSize(), 0x10000u);
    ASSERT_EQ(controller->Records().size(), 1u);
    EXPECT_EQ(controller->Records()[0].Type(), 7u);

    std::string json;
    controller->GetEmbeddedJsonFromFlash(json);
    EXPECT_EQ(json, SIM_DEMO_EMBEDDED_JSON);
}

// What the chain holds for records that are good, damaged or missing.
TEST_F(FlashControllerTest, RecordChainStopsAtTheFirstBadRecord) {
    enum class Damage { None, SecondCrc, FirstLength };
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> records;
        Damage damage;
        std::vector<uint32_t> types;
        std::string json;  // "-" when the text stays unchanged
    };
    const Case cases[] = {
        {"types 3 and 7", {{3, "three"}, {7, "{\"A\":1}"}}, Damage::None, {3, 7}, "{\"A\":1}"},
        {"empty record", {{5, ""}, {7, "{}"}}, Damage::None, {5, 7}, "{}"},
        {"second CRC wrong", {{3, "three"}, {7, "{}"}, {7, "{\"B\":2}"}}, Damage::SecondCrc, {3}, "-"},
        {"length past the end", {{7, "{}"}}, Damage::FirstLength, {}, "-"},
        {"no record", {}, Damage::None, {}, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimFlashImage image = Image();
        for (const auto& record : c.records) image.Record(record.first, record.second);
        image.WriteTo(*model);
        // Erased flash after the last record ends the chain.
        const std::vector<uint8_t> erased(64, 0xFF);
        model->Load(image.RecordAddress(c.records.size()), erased.data(), erased.size());
        if (c.damage == Damage::SecondCrc) {
            const uint8_t flipped = 0x55;
            model->Load(image.RecordAddress(2) - 1, &flipped, 1);
        }
        if (c.damage == Damage::FirstLength) {
            const uint8_t hugeLength[4] = {0xFF, 0xFF, 0xFF, 0xFE};  // 0x7FFFFFFF, bit-reversed
            model->Load(image.RecordAddress(0) + 12, hugeLength, sizeof hugeLength);
        }

        const auto controller = InitController();
        EXPECT_EQ(controller->ImageSize(), 0x20000u);
        std::vector<uint32_t> types;
        for (const FlashDataRecord& record : controller->Records()) types.push_back(record.Type());
        EXPECT_EQ(types, c.types);
        std::string json = "-";
        controller->GetEmbeddedJsonFromFlash(json);
        EXPECT_EQ(json, c.json);
    }
}

TEST_F(FlashControllerTest, UnidentifiedFlashLeavesNoRecords) {
    model->SetFault(SimSerialFlashModel::Fault::CoreNeverReady);
    board.Record().flash.poll_limits.spiReady = std::chrono::milliseconds(1);
    const auto controller = InitController();
    EXPECT_EQ(board.Record().flash.number_of_regions, 0);
    EXPECT_EQ(controller->ImageSize(), 4096u);
    EXPECT_TRUE(controller->Records().empty());
}

// The service identifies the flash and publishes it; a client copies what the
// service published, or identifies the flash itself when nothing is there.
TEST_F(FlashControllerTest, IdentificationIsSharedThroughTheFlashDataObject) {
    VNHW_HANDLE_STRUCT& record = board.Record();
    const std::string name = UniqueFlashDataName();

    record.ServiceProcess = 1;
    record.flashData = std::make_unique<VNHWSharedMemory>(record, name, EPCS_SHARED_IDENTIFICATION_SIZE);
    ASSERT_NE(record.flashData->get(), nullptr);
    InitController();
    uint32_t publishedId = 0;
    std::memcpy(&publishedId, static_cast<uint8_t*>(record.flashData->get()) + 144, sizeof publishedId);
    EXPECT_EQ(publishedId, 0x20BA18u);

    // A client finds the service's object: it takes the identification from
    // there, even where it differs from what the flash would say.
    alt_flash_epcs_dev published;
    ASSERT_EQ(alt_epcs_flash_load_identification(record.flashData->get(), record.flashData->size(), published), "");
    published.silicon_id = 0x00ABCDEF;
    alt_epcs_flash_store_identification(published, record.flashData->get());
    auto service = std::move(record.flashData);
    record.ServiceProcess = 0;
    record.flash = alt_flash_epcs_dev();
    record.flashData = std::make_unique<VNHWSharedMemory>(record, name, EPCS_SHARED_IDENTIFICATION_SIZE);
    ASSERT_NE(record.flashData->get(), nullptr);
    EXPECT_EQ(InitController()->Records().size(), 1u);
    EXPECT_EQ(record.flash.silicon_id, 0x00ABCDEFu);
    EXPECT_EQ(record.flash.size_in_bytes, 0x1000000);

    // Without the object the client reads the flash itself.
    record.flashData.reset();
    record.flash = alt_flash_epcs_dev();
    InitController();
    EXPECT_EQ(record.flash.silicon_id, 0x20BA18u);
}

}  // namespace
}  // namespace FlashController_test
