// The global interrupt block of a board: which interrupt numbers a process
// serves, which registers it may touch on a board shared with the service,
// the connection of interrupt delivery with the asynchronous logger, and the
// failed connection.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControllerTestSupport.h"
#include "DemoBoardTestSupport.h"
#include "GlobalInterruptsController.h"
#include "RegisterTrace.h"
#include "board/SimRegisterModel.h"
#include "SystemController.h"
#include "VNAsyncLogger.h"
#include "VNHWTestBoard.h"
#include "WD_Library.h"

namespace GlobalInterruptsController_test {
namespace {

using ControllerTest::LogRecords;

// Registers of the block (BAR 2).
constexpr uint32_t kBar = 2;
// Holds 1 for the new register layout and 0 for the old one. It counts only for a controller
// created with layoutRegister set.
constexpr uint64_t kLayoutWord = 0x00;
// The pending interrupts are read here on the old layout and at 0x140 on the new one; the enable
// mask is at 0x50 on both.
constexpr uint64_t kPendingOld = 0x40;
constexpr uint64_t kEnable = 0x50;
constexpr uint64_t kPendingNew = 0x140;
// The enable mask before the controller runs, so that a write shows.
constexpr uint32_t kPresetEnable = 0x1234;

// The logger's pipe descriptor shows its state: a negative value means that it is not running. The
// variable is global, so all boards share one logger.
bool AsyncLoggerRuns() { return g_AsyncLoggerPipeFd[0] >= 0; }

// Replaces the driver's enable call: it reports an error and connects no handler.
uint32_t FailingIntEnable(WDC_DEVICE_HANDLE, WD_TRANSFER*, uint32_t, uint32_t, INT_HANDLER, void*, int) {
    return 0x2000000F;
}

// An enable register that keeps its value whatever is written.
class StuckRegister : public SimRegisterModel {
public:
    // Dropping the write makes the read-back differ from the mask, which is the mismatch the
    // verification has to report.
    void Write(uint64_t, uint32_t, const uint8_t*, uint8_t*) override {}
};

class GlobalInterruptsTest : public ::testing::Test {
protected:
    // Interrupt delivery keeps the process-wide logger running, so a controller left connected
    // would disturb the next test's view of the logger.
    void TearDown() override {
        for (auto& controller : controllers) controller->DeviceDisable();
    }

    // A controller of `target` in the given role, as the open builds it.
    GlobalInterruptsController& Controller(VNHWTestBoard& target, bool service, bool sharing, bool layoutRegister) {
        // The role is stored in the board's record, not in the controller. A second controller for
        // the same board therefore changes the role for both.
        VNHW_HANDLE_STRUCT& record = target.Record();
        record.ServiceProcess = service ? 1 : 0;
        record.InterruptSharing = sharing ? 1 : 0;
        // The vector shares ownership, so a returned reference stays valid when the vector grows
        // or the record is pointed at a newer controller.
        controllers.push_back(std::make_shared<GlobalInterruptsController>(record, layoutRegister, Json::Value()));
        record.globalInterruptsController = controllers.back();
        return *controllers.back();
    }

    static void Write(VNHWTestBoard& board, uint64_t offset, uint32_t value) {
        ASSERT_EQ(HW_OK, VNHW_RegisterWrite_block(board.Handle(), kBar, offset, &value, 4));
    }

    // Uses EXPECT because ASSERT needs a function returning void. A failed read is recorded and
    // yields 0.
    static uint32_t Read(VNHWTestBoard& board, uint64_t offset) {
        uint32_t value = 0;
        EXPECT_EQ(HW_OK, VNHW_RegisterRead_block(board.Handle(), kBar, offset, &value, 4));
        return value;
    }

    static bool DeliveryConnected(VNHWTestBoard& board) {
        return board.Driver().WDC_IntIsEnabled(board.Record().driverDevice) != 0;
    }

    // Enables DMA next to two other facilities, so a test can see that a failed connection takes
    // away DMA alone.
    static void GiveSystemController(VNHWTestBoard& board) {
        auto system = std::make_shared<SystemController>(board.Record());
        system->SetEnabledFacility(SYSTEM_FACILITY_BASIC | SYSTEM_FACILITY_CAMERA_ACCESS | SYSTEM_FACILITY_DMA);
        board.Record().systemController = system;
    }

    // Both boards outlive TearDown, which disables every controller made by
    // Controller() even when a failed assertion ended the test early.
    VNHWTestBoard board{0};
    VNHWTestBoard second{1};
    // Declared after the boards and so destroyed before them, since the controllers work on the
    // boards' records.
    std::vector<std::shared_ptr<GlobalInterruptsController>> controllers;
};

// ---- roles --------------------------------------------------------------------

struct RoleCase {
    const char* name;
    bool service;
    bool sharing;
    bool layoutRegister;  // capability "GlobalInterrupsConfigured"
    uint32_t layoutWord;
    // Bit n stands for interrupt n: 0x808 is interrupts 3 and 11.
    uint32_t servedMask;
    // kPresetEnable here means that Init left the register alone.
    uint32_t enableAfterInit;
    bool connected;  // interrupt delivery after Init
    uint32_t enableAfterUninit;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name; }

// On an exclusive board Init clears the enable mask in either role. On a shared board only the
// service writes it: on the new layout Init sets 0xFFFFFFF7, all but interrupt 3, on the old one
// it keeps the mask, and Uninit clears it on both.
const RoleCase kRoleCases[] = {
    {"exclusive, not the service", false, false, true, 1, 0x808, 0, false, 0},
    {"exclusive, the service", true, false, true, 1, 0, 0, false, 0},
    {"shared, the service, new layout", true, true, true, 1, 0xFFFFFFFF, 0xFFFFFFF7, true, 0},
    {"shared, the service, old layout", true, true, true, 0, 0xFFFFFFFF, kPresetEnable, true, 0},
    {"shared, the service, layout word not read", true, true, false, 1, 0xFFFFFFFF, kPresetEnable, true, 0},
    {"shared, not the service", false, true, true, 1, 0, kPresetEnable, false, kPresetEnable},
};

class GlobalInterruptsRoleTest : public GlobalInterruptsTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(GlobalInterruptsRoleTest, InitAndUninitServeTheRole) {
    const RoleCase& c = GetParam();
    // Both registers are set before the controller exists, so that its Init meets the layout and
    // the preset mask of the case.
    Write(board, kLayoutWord, c.layoutWord);
    Write(board, kEnable, kPresetEnable);
    GlobalInterruptsController& controller = Controller(board, c.service, c.sharing, c.layoutRegister);
    // No case expects 0x5, so a mask that Init forgets to set is noticed even where the expected
    // value is 0.
    board.Record().servedInterruptMask = 0x5;

    EXPECT_EQ(HW_OK, controller.Init());
    EXPECT_EQ(HW_OK, controller.Status());
    EXPECT_EQ(c.servedMask, board.Record().servedInterruptMask);
    EXPECT_EQ(c.enableAfterInit, Read(board, kEnable));
    EXPECT_EQ(c.connected, DeliveryConnected(board));

    EXPECT_EQ(HW_OK, controller.Uninit());
    EXPECT_EQ(0u, board.Record().servedInterruptMask);
    EXPECT_EQ(c.enableAfterUninit, Read(board, kEnable));
}

INSTANTIATE_TEST_SUITE_P(Roles, GlobalInterruptsRoleTest, ::testing::ValuesIn(kRoleCases),
                         [](const ::testing::TestParamInfo<RoleCase>& tested) {
                             // Test names may hold only letters, digits and underscores, so
                             // "exclusive, the service" becomes "exclusive__the_service". The
                             // names have to stay distinct after the replacement.
                             std::string name = tested.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(GlobalInterruptsTest, OutsideTheServiceASharedBoardSeesNoRegisterWrite) {
    // Written before the traces are attached, so these two writes do not count against the
    // controller.
    Write(board, kLayoutWord, 1);
    Write(board, kEnable, kPresetEnable);
    // Every register of the block but the pending word, which has a model of its own.
    auto below = RegisterTrace::Attach(board, kBar, 0, kPendingOld);
    auto above = RegisterTrace::Attach(board, kBar, kPendingOld + 4, 0x200);
    ASSERT_TRUE(below && above);
    GlobalInterruptsController& controller = Controller(board, false, true, true);

    controller.Init();
    controller.DisableAllInterrupts();
    controller.EnableAllInterrupts();
    controller.Uninit();
    EXPECT_TRUE(below->Writes().empty());
    EXPECT_TRUE(above->Writes().empty());
    // Reading is still allowed: the controller has found the new layout although it wrote nothing.
    EXPECT_TRUE(controller.NewLayout());
}

// ---- enable mask ---------------------------------------------------------------

TEST_F(GlobalInterruptsTest, EnableAllFollowsTheLayout) {
    // The old layout enables 16 interrupts (0xFFFF), the new one all 32 (0xFFFFFFFF).
    GlobalInterruptsController& oldLayout = Controller(board, false, false, true);
    oldLayout.Init();
    oldLayout.EnableAllInterrupts();
    EXPECT_EQ(0xFFFFu, oldLayout.ReadAllInterruptsEnableStatus());

    // The layout word is changed before the second controller is built and initialised, so that
    // controller finds the new layout on the same board.
    Write(board, kLayoutWord, 1);
    GlobalInterruptsController& newLayout = Controller(board, false, false, true);
    newLayout.Init();
    newLayout.EnableAllInterrupts();
    EXPECT_EQ(0xFFFFFFFFu, newLayout.ReadAllInterruptsEnableStatus());
    newLayout.DisableAllInterrupts();
    EXPECT_EQ(0u, newLayout.ReadAllInterruptsEnableStatus());
}

struct VerifyCase {
    const char* name;
    bool verify;
    bool stuck;
    // Number of error messages expected in the log.
    int errors;
};

// The first case has a stuck register too, but the driver does not ask for verification, so the
// mismatch goes unreported.
const VerifyCase kVerifyCases[] = {
    {"not asked", false, true, 0},
    {"register takes the mask", true, false, 0},
    {"register keeps its value", true, true, 1},
};

TEST_F(GlobalInterruptsTest, EnableMaskIsReadBackWhenTheDriverAsks) {
    for (const VerifyCase& c : kVerifyCases) {
        SCOPED_TRACE(c.name);
        // A new board for each case, because the attached model and the verify flag would
        // otherwise carry over into the next one.
        VNHWTestBoard other(2);  // slots 0 and 1 are the fixture's
        other.Driver().verifyInterruptEnable = c.verify;
        if (c.stuck) {
            auto* sim = static_cast<WD_Device_Software*>(other.Record().driverDevice);
            ASSERT_TRUE(sim->AttachRegisterModel(kBar, kEnable, 4, std::make_shared<StuckRegister>()));
        }
        // Built locally instead of through Controller(): the fixture's list would keep it beyond
        // the life of this board.
        GlobalInterruptsController controller(other.Record(), false, Json::Value());
        LogRecords log("GlobalInterruptsController");
        controller.EnableAllInterrupts();
        EXPECT_EQ(c.errors,
                  log.Count("************ enable_cra_interrupts_mask failed, state 0x0", Poco::Message::PRIO_ERROR));
    }
}

TEST_F(GlobalInterruptsTest, PendingWordAndAcknowledgeFollowTheLayout) {
    // Sets a bit in the new layout's pending word only. The old layout must then read 0 and the
    // new one 0x20, which shows which address each of them uses.
    Write(board, kPendingNew, 0x20);
    GlobalInterruptsController& oldLayout = Controller(board, false, false, true);
    oldLayout.Init();
    EXPECT_EQ(0u, oldLayout.ReadInterrupts());  // the word at 0x40, nothing pending

    Write(board, kLayoutWord, 1);
    GlobalInterruptsController& newLayout = Controller(board, false, false, true);
    newLayout.Init();
    EXPECT_EQ(0x20u, newLayout.ReadInterrupts());
    // Attached after Init, so that only writes made by ResetAllInterrupts are seen.
    auto below = RegisterTrace::Attach(board, kBar, 0, kPendingOld);
    auto above = RegisterTrace::Attach(board, kBar, kPendingOld + 4, 0x200);
    ASSERT_TRUE(below && above);
    newLayout.ResetAllInterrupts();  // nothing to acknowledge on the new layout
    EXPECT_TRUE(below->Writes().empty());
    EXPECT_TRUE(above->Writes().empty());
}

// ---- interrupt delivery and the asynchronous logger ---------------------------

TEST_F(GlobalInterruptsTest, AsyncLoggerRunsFromTheFirstConnectedBoardToTheLast) {
    // The logger follows the number of connected boards, which goes 1, 1, 2, 1, 0 through the
    // calls below. Had the repeated DeviceEnable been counted, the logger would still run after
    // the last disable.
    GlobalInterruptsController& a = Controller(board, false, false, false);
    GlobalInterruptsController& b = Controller(second, false, false, false);
    ASSERT_FALSE(AsyncLoggerRuns());

    a.DeviceEnable();
    EXPECT_TRUE(AsyncLoggerRuns());
    a.DeviceEnable();  // already connected: counted once
    b.DeviceEnable();
    a.DeviceDisable();
    EXPECT_TRUE(AsyncLoggerRuns());
    EXPECT_FALSE(DeliveryConnected(board));
    EXPECT_TRUE(DeliveryConnected(second));
    b.DeviceDisable();
    EXPECT_FALSE(AsyncLoggerRuns());
    // Both boards are disconnected already, so TearDown is left with nothing to disable.
    controllers.clear();
}

TEST_F(GlobalInterruptsTest, FailedEnableRemovesTheDmaFacilityAndStopsTheLogger) {
    GiveSystemController(board);
    // Exchanges the entry for this board's driver only, before the controller uses it.
    board.Driver().WDC_IntEnable = FailingIntEnable;
    GlobalInterruptsController& controller = Controller(board, false, false, false);
    LogRecords log("GlobalInterruptsController");

    controller.DeviceEnable();
    EXPECT_EQ(1, log.Count("WDC_IntEnable() return error code 0x2000000F, DMA facility will be disabled",
                           Poco::Message::PRIO_WARNING));
    // The failure is not returned by DeviceEnable; it shows in the system controller, where the
    // DMA facility is gone, the other two remain and the firmware status reports a disabled
    // facility.
    const SystemController& system = *board.Record().systemController;
    EXPECT_EQ(SYSTEM_FACILITY_BASIC | SYSTEM_FACILITY_CAMERA_ACCESS, system.EnabledFacilities());
    EXPECT_NE(0u, system.FirmwareStatus() & SOME_FACILITY_DISABLED);
    // The failed attempt must not leave a logger running that no board needs.
    EXPECT_FALSE(AsyncLoggerRuns());
    EXPECT_FALSE(DeliveryConnected(board));
}

TEST_F(GlobalInterruptsTest, FailedEnableLeavesTheLoggerOfAnotherBoardRunning) {
    // The other board connects first, so the logger is already running when the failure occurs.
    // The failing board may take back only its own share of the count.
    GlobalInterruptsController& running = Controller(second, false, false, false);
    running.DeviceEnable();
    GiveSystemController(board);
    board.Driver().WDC_IntEnable = FailingIntEnable;
    GlobalInterruptsController& failing = Controller(board, false, false, false);

    failing.DeviceEnable();
    EXPECT_EQ(0u, board.Record().systemController->EnabledFacilities() & SYSTEM_FACILITY_DMA);
    EXPECT_TRUE(AsyncLoggerRuns());
    running.DeviceDisable();
    EXPECT_FALSE(AsyncLoggerRuns());
    controllers.clear();
}

// ---- the demo board ---------------------------------------------------------------

using GlobalInterruptsDemoTest = DemoBoardTest;

// Opens the demo board the regular way instead of building a controller by hand. The mask 0x808
// has bits 3 and 11 set, as for a board not shared with the service.
TEST_F(GlobalInterruptsDemoTest, OpenServesInterrupts3And11WithoutAnError) {
    // Created before Open, so that messages logged while the board is being opened are captured
    // too.
    LogRecords log("GlobalInterruptsController");
    ASSERT_EQ(HW_OK, Open());
    ASSERT_TRUE(Record().globalInterruptsController);
    EXPECT_EQ(HW_OK, Record().globalInterruptsController->Status());
    EXPECT_EQ(0x808u, Record().servedInterruptMask);
    EXPECT_EQ(0, log.Count("", Poco::Message::PRIO_ERROR));
}

}  // namespace
}  // namespace GlobalInterruptsController_test
