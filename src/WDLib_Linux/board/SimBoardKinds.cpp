#include "board/SimBoardKinds.h"

#include "camerasimulator/SimCameraSimulator.h"
#include "cxp/SimCxpCommandBlock.h"
#include "cxp/SimCxpLinks.h"
#include "cxp/SimHostIPCore.h"
#include "blocks/SimLinkResetBlock.h"
#include "blocks/SimPoCXPBlock.h"
#include "blocks/SimTransceiverReconfigBlock.h"
#include "WD_Device_Software.h"
#include "WD_SofwareStreamChannel.h"
#include "clhs/SimClhsBoard.h"
#include "gige/SimGigEBoard.h"

#include <algorithm>
#include <memory>
#include <iterator>

namespace {

// The capability word in the block behind BARs 1 to 5.
constexpr uint32_t kCapabilitiesBar = 2;
constexpr uint64_t kCapabilitiesRegister = 0x5010;
// Every kind: DMA and the version registers.
constexpr uint32_t kCommonCapabilities = 0x201;
// CoaXPress: the control channels run in software (bit 17) and the links are
// controlled through the host IP core (bit 19).
constexpr uint32_t kCoaXPressCapabilities = 0xA0000;
// The CoaXPress frame grabber's CSR has its feature word (bit 11), which
// announces per-link transceiver resets.
constexpr uint32_t kGrabberCsrCapability = 0x800;
// The simulated CoaXPress frame grabber (not the demo grabber): its CSR
// resets the transceivers link by link, and its DMA engine gives every frame
// its time stamp and image id.
constexpr uint32_t kCxpFrameGrabberProduct = 0xFACE0400;
// Camera Link HS: the grabber's CSR with its feature word (bit 11).
constexpr uint32_t kCameraLinkHSCapabilities = 0x800;

// The demo grabber's variant whose command block lets the service share the
// board with other processes.
constexpr uint32_t kSharedDemoProduct = 0xFACE0201;

constexpr uint32_t kProductFamilyMask = 0xFFFF;
constexpr uint32_t kCameraLinkHSFamilies[] = {0x221, 0x421, 0x423, 0x431, 0x1421, 0x1423};
constexpr uint32_t kTenGigEFamilies[] = {0x222, 0x422, 0x1422};

template <size_t N>
bool Contains(const uint32_t (&families)[N], uint32_t family) {
    return std::find(std::begin(families), std::end(families), family) != std::end(families);
}

void AddCapabilities(WD_Device_Software& board, uint32_t bits) {
    uint32_t word = 0;
    board.WDC_ReadAddrBlock(kCapabilitiesBar, kCapabilitiesRegister, 4, &word);
    word |= bits;
    board.WDC_WriteAddrBlock(kCapabilitiesBar, kCapabilitiesRegister, 4, &word);
}

}  // namespace

SimBoardKind SimBoardKindOf(uint32_t productId) {
    if (IsSimCameraSimulatorProduct(productId)) return SimBoardKind::CameraSimulator;
    const uint32_t family = productId & kProductFamilyMask;
    if (Contains(kCameraLinkHSFamilies, family)) return SimBoardKind::CameraLinkHS;
    if (Contains(kTenGigEFamilies, family)) return SimBoardKind::TenGigE;
    return SimBoardKind::CoaXPress;
}

bool SimBoardIsLinkGrabber(uint32_t productId) {
    switch (SimBoardKindOf(productId)) {
    case SimBoardKind::CameraLinkHS:
    case SimBoardKind::TenGigE: return true;
    case SimBoardKind::CoaXPress: return productId == kCxpFrameGrabberProduct;
    case SimBoardKind::CameraSimulator: return false;
    }
    return false;
}

uint64_t SimBoardRegisterSpace(uint32_t productId) {
    return SimBoardKindOf(productId) == SimBoardKind::TenGigE ? WD_Device_Software::kLargeBlockSize
                                                              : WD_Device_Software::kBlockSize;
}

void AttachSimBoardKind(WD_Device_Software& board, SimInterruptLine& line) {
    switch (SimBoardKindOf(board.ProductId())) {
    case SimBoardKind::CameraLinkHS:
        AddCapabilities(board, kCommonCapabilities | kCameraLinkHSCapabilities);
        board.SetKindModel(AttachSimClhsBoard(board, line));
        break;
    case SimBoardKind::TenGigE:
        AddCapabilities(board, kCommonCapabilities);
        board.SetKindModel(AttachSimGigEBoard(board, line));
        break;
    case SimBoardKind::CameraSimulator:
        AddCapabilities(board, SimCameraSimulator::kCapabilities);
        AttachSimCameraSimulator(board, line);
        break;
    case SimBoardKind::CoaXPress:
        AddCapabilities(board, kCommonCapabilities | kCoaXPressCapabilities);
        AttachSimPoCXPBlock(board);
        AttachSimCxpCommandBlock(board, line,
                                 board.ProductId() == kSharedDemoProduct ? SimCxpCommandBlock::kInterProcessSharing
                                                                         : SimCxpCommandBlock::kCapabilities);
        {
            std::shared_ptr<SimHostIPCore> core = AttachSimHostIPCore(board);
            // The transceivers of every simulated CoaXPress grabber count the
            // packets that forward error correction met, as a CoaXPress 2.0
            // grabber's do.
            AttachSimTransceiverReconfigBlock(board);
            if (board.ProductId() == kCxpFrameGrabberProduct) {
                AddCapabilities(board, kGrabberCsrCapability);
                AttachSimHostIPDefaultWindow(board, core);
                AttachSimLinkResetBlock(board, core);
                board.AnnounceFrameMetadata();
                // Channel k takes the frames that a cable brings on host link k.
                const std::shared_ptr<SimCxpLinks> links = SimCxpLinksOf(board);
                for (size_t k = 0; k < board.ChannelCount(); ++k)
                    board.Channel(k)->UseFrameSource(SimCxpLinkFrameSource(links, static_cast<uint32_t>(k)));
            }
        }
        break;
    }
}
