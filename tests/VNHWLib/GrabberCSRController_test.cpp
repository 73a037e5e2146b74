// The grabber CSR controllers: where the register lies and what each variant
// writes to it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControllerTestSupport.h"
#include "GrabberCSRControllerCLHS.h"
#include "GrabberCSRControllerCXP.h"
#include "GrabberCSRControllerGIGE.h"
#include "GrabberCSRControllerTessaro.h"
#include "RegisterTrace.h"

namespace GrabberCSRController_test {
namespace {

using ControllerTest::Parse;
using Writes = std::vector<RegisterTrace::Entry>;

// The trace covers 0x1000 bytes from 0x401000, so a write to the default CSR address shows up as
// an entry at offset 0.
class GrabberCSRControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        trace = RegisterTrace::Attach(board, 0, 0x401000, 0x1000);
        // A fatal failure here keeps the test body from running, so the tests may use the trace
        // without a null check.
        ASSERT_TRUE(trace);
    }
    VNHWTestBoard board{6};
    std::shared_ptr<RegisterTrace> trace;
};

// The section's base counts only when the flag is true and the section holds one; if either is
// missing, the address falls back to 0x401000.
TEST_F(GrabberCSRControllerTest, AddressComesFromTheSectionOnlyWhenConfigured) {
    const Json::Value section = Parse(R"({ "base": "0x401800" })");
    EXPECT_EQ(0x401000u, GrabberCSRControllerCXP(board.Record(), false, section).CSRAddress());
    EXPECT_EQ(0x401800u, GrabberCSRControllerCXP(board.Record(), true, section).CSRAddress());
    EXPECT_EQ(0x401000u, GrabberCSRControllerCXP(board.Record(), true, Json::Value()).CSRAddress());
}

TEST_F(GrabberCSRControllerTest, CoaXPressVariantResetsAndSwitches) {
    GrabberCSRControllerCXP csr(board.Record(), false, Json::Value());
    EXPECT_EQ(HW_OK, csr.Init());
    csr.Reset();
    csr.DeviceEnable();
    csr.DeviceDisable();
    // Comparing whole vectors pins the order and the number of writes as well as the values. The
    // last two entries, 1 and then 0, belong to enable and disable.
    EXPECT_EQ((Writes{{0, 0}, {0, 3}, {0, 0}, {0, 1}, {0, 0}}), trace->Writes());
}

TEST_F(GrabberCSRControllerTest, GrabberWithoutCSRIsNotWritten) {
    // The flag must be true here: with false the base would be ignored, the address would be
    // 0x401000 and the writes would land in the trace.
    GrabberCSRControllerCXP csr(board.Record(), true, Parse(R"({ "base": "0xFFFFFFFF" })"));
    csr.Reset();
    csr.DeviceEnable();
    csr.DeviceDisable();
    EXPECT_TRUE(trace->Writes().empty());
}

TEST_F(GrabberCSRControllerTest, OtherVariantsNeverWrite) {
    std::vector<std::unique_ptr<GrabberCSRController>> variants;
    variants.emplace_back(new GrabberCSRControllerCLHS(board.Record(), false, Json::Value()));
    variants.emplace_back(new GrabberCSRControllerGIGE(board.Record(), false, Json::Value()));
    variants.emplace_back(new GrabberCSRControllerTessaro(board.Record(), false, Json::Value()));
    for (auto& csr : variants) {
        EXPECT_EQ(HW_OK, csr->Init());
        csr->Reset();
        csr->DeviceEnable();
        csr->DeviceDisable();
    }
    // One trace serves all three variants, so a single write by one of them fails this check.
    EXPECT_TRUE(trace->Writes().empty());
}

}  // namespace
}  // namespace GrabberCSRController_test
