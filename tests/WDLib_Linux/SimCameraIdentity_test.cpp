// The identity of the cameras a simulated board has plugged in from the start: the board model is made
// again at every open of the board, and the camera it shows keeps its vendor, model and serial number
// through that, as a real camera does, while two cameras of one board, or of two boards, differ.

#include <gtest/gtest.h>

#include <string>

#include "SimBoardTestSupport.h"
#include "cxp/SimCxpLinks.h"
#include "clhs/SimClhsBoard.h"

namespace SimCameraIdentity_test {
namespace {

constexpr WD_PCI_SLOT kSlot{10000, 10000, 10000};
constexpr WD_PCI_SLOT kOtherSlot{10000, 10001, 10000};

struct Identity {
    std::string vendor;
    std::string model;
    std::string serial;
    bool operator==(const Identity& o) const { return vendor == o.vendor && model == o.model && serial == o.serial; }
};

std::string CxpText(SimCxpCamera& camera, uint64_t address, uint32_t length) {
    std::string text(length, '\0');
    EXPECT_EQ(SimCxp::ACK_FINAL_DATA, camera.ReadMemory(0, address, reinterpret_cast<uint8_t*>(&text[0]), length));
    return text.c_str();
}

Identity CxpIdentity(SimCxpCamera& camera) {
    return {CxpText(camera, SimCxpCamera::kVendorNameRegister, SimCxpCamera::kNameLength),
            CxpText(camera, SimCxpCamera::kModelNameRegister, SimCxpCamera::kNameLength),
            CxpText(camera, SimCxpCamera::kSerialNumberRegister, SimCxpCamera::kSerialNumberLength)};
}

Identity ClhsIdentity(const SimGenCPCamera& camera) {
    return {camera.Text(SimGenCPCamera::kManufacturerNameRegister), camera.Text(SimGenCPCamera::kModelNameRegister),
            camera.Text(SimGenCPCamera::kSerialNumberRegister)};
}

// The camera on link 0 of a board of `product` made at `slot`, and the camera a test plugs into link 1 of
// the same board.
struct Kind {
    const char* name;
    uint32_t product;
    Identity (*linkZero)(SimBoard& sim);
    Identity (*pluggedIn)(SimBoard& sim);
};

const Kind kKinds[] = {
    {"CoaXPress", 0xFACE0200,
     [](SimBoard& sim) { return CxpIdentity(*SimCxpLinksOf(sim.board)->At(0).camera); },
     [](SimBoard& sim) {
         auto camera = std::make_shared<SimCxpCamera>(1);
         SimCxpLinksOf(sim.board)->Connect(1, camera, 0);
         return CxpIdentity(*camera);
     }},
    {"Camera Link HS", 0xFACE0221,
     [](SimBoard& sim) { return ClhsIdentity(*SimClhsBoardOf(sim.board)->CameraAt(0)); },
     [](SimBoard& sim) {
         auto camera = std::make_shared<SimGenCPCamera>(1);
         SimClhsBoardOf(sim.board)->Connect(1, camera, 0);
         return ClhsIdentity(*camera);
     }},
};

TEST(SimCameraIdentity, ABoardMadeAgainShowsTheSameCameraAndTwoCamerasDiffer) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Identity first;
        {
            SimBoard sim(kind.product, kSlot);
            first = kind.linkZero(sim);
            EXPECT_FALSE(first.serial.empty());
            EXPECT_FALSE(first.vendor.empty());
            EXPECT_NE(first.serial, kind.pluggedIn(sim).serial)
                << "a camera plugged into another link of the board is another camera";
        }
        {
            SimBoard again(kind.product, kSlot);
            EXPECT_TRUE(first == kind.linkZero(again)) << first.serial << " then " << kind.linkZero(again).serial;
        }
        SimBoard other(kind.product, kOtherSlot);
        EXPECT_NE(first.serial, kind.linkZero(other).serial) << "the camera of another board";
    }
}

}  // namespace
}  // namespace SimCameraIdentity_test
