/*
 * Models the register windows of a host core, with one register bank per link, and runs the
 * commands written there against the camera on that link. Write cuts an access into windows and
 * WriteWindow stores the bytes; touching the command register leads through RunCommand and Answer
 * to the camera's memory. The command is finished before Write returns, and its acknowledge code
 * stays in the bank until a Read shows it in the status register built by View. Read and Write
 * hold m_mutex throughout, and the helpers below them rely on that. A registry finds the core of a
 * board by address.
 */
#include "cxp/SimHostIPCore.h"

#include "cxp/SimCxpCable.h"
#include "cxp/SimCxpCamera.h"
#include "cxp/SimCxpLinks.h"
#include "WD_Device_Software.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

namespace {

constexpr uint32_t kCommandCodeMask = 0xFF;
constexpr uint8_t kAckTentative = 2;
constexpr uint8_t kAckWait = 4;

// Tests the half-open range from first to end against the register's four bytes. For a register at
// 4, an access from 6 to 8 overlaps, and one from 8 to 12 does not.
bool OverlapsCoreRegister(uint64_t first, uint64_t end, uint64_t registerOffset) {
    return first < registerOffset + 4 && registerOffset < end;
}

// The core's default window: link 0's window under a second address.
class DefaultWindow : public SimRegisterModel {
public:
    explicit DefaultWindow(std::shared_ptr<SimHostIPCore> core) : m_core(std::move(core)) {}
    void Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) override {
        m_core->Read(offset, bytes, window, out);
    }
    void Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) override {
        m_core->Write(offset, bytes, data, window);
    }

private:
    std::shared_ptr<SimHostIPCore> m_core;
};

struct CoreRegistry {
    std::mutex mutex;
    // Weak, so that the registry does not keep a core alive.
    std::map<const WD_Device_Software*, std::weak_ptr<SimHostIPCore>> cores;
};

CoreRegistry& TheCores() {
    // Never destroyed: threads still in the library use it while the process exits.
    static CoreRegistry& registry = *new CoreRegistry;
    return registry;
}

}  // namespace

SimHostIPCore::SimHostIPCore(std::shared_ptr<SimCxpLinks> links, Layout layout, uint64_t stride)
    : SimHostIPCore(LinkTable([links] { return links; }), layout, stride) {}

// The stride is raised to at least the window length, so that neighbouring windows cannot overlap.
SimHostIPCore::SimHostIPCore(LinkTable links, Layout layout, uint64_t stride)
    : m_links(std::move(links)), m_layout(layout), m_stride(std::max(stride, kWindowLength)) {
    for (Link& link : m_banks) SetWord(link, kLinkSpeed, kPowerUpSpeed);
}

uint64_t SimHostIPCore::Length() const { return m_layout == Layout::SharedWindow ? kWindowLength : m_stride * kLinks; }

// In the shared layout the select register picks the link and the window index is ignored. A
// selection or index past the last link gives kNoLink, which callers must check before indexing
// m_banks.
uint32_t SimHostIPCore::LinkOf(uint64_t windowIndex) const {
    const uint64_t link = m_layout == Layout::SharedWindow ? m_linkSelect : windowIndex;
    return link < kLinks ? static_cast<uint32_t>(link) : kNoLink;
}

uint32_t SimHostIPCore::Word(const Link& link, uint64_t offset) const {
    uint32_t value;
    std::memcpy(&value, link.bank.data() + offset, sizeof value);
    return value;
}

void SimHostIPCore::SetWord(Link& link, uint64_t offset, uint32_t value) {
    std::memcpy(link.bank.data() + offset, &value, sizeof value);
}

// Asks for the table each time, so a table made or exchanged after this core is still found.
// Without a lookup function or a table, the link counts as empty.
SimCxpLinks::Peer SimHostIPCore::PeerOf(uint32_t link) const {
    const std::shared_ptr<SimCxpLinks> links = m_links ? m_links() : nullptr;
    return links ? links->At(link) : SimCxpLinks::Peer{};
}

// Judges by the applied speed, not by the speed register, which the host may have changed without
// a restart. A link in reset or with nothing plugged in is not synchronised.
bool SimHostIPCore::Synchronised(uint32_t link, const SimCxpLinks::Peer& peer) const {
    if (m_banks[link].inReset) return false;
    const uint32_t speed = m_banks[link].appliedSpeed;
    if (peer.camera) return peer.camera->SyncsAt(peer.connection, speed);
    return peer.cable && peer.cable->CameraSyncsAt(speed);
}

uint32_t SimHostIPCore::AppliedSpeed(uint32_t link) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return link < kLinks ? m_banks[link].appliedSpeed : 0;
}

void SimHostIPCore::HoldLinksInReset(uint32_t held) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (uint32_t link = 0; link < kLinks; ++link) {
        Link& bank = m_banks[link];
        const bool hold = ((held >> link) & 1) != 0;
        // Counts only the step into reset. Holding 0b101 twice in a row adds one reset to links 0
        // and 2; releasing them and holding them again adds another.
        if (hold && !bank.inReset) ++bank.resets;
        bank.inReset = hold;
    }
}

uint32_t SimHostIPCore::ResetCount(uint32_t link) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return link < kLinks ? m_banks[link].resets : 0;
}

// Builds the window as the host sees it, in a copy, so computed registers do not alter the bank.
// With kNoLink all is zero except the fixed registers at the end.
std::array<uint8_t, SimHostIPCore::kWindowLength> SimHostIPCore::View(uint32_t link, bool commandRead) {
    std::array<uint8_t, kWindowLength> view{};
    if (link != kNoLink) {
        Link& bank = m_banks[link];
        view = bank.bank;
        // Computed afresh for each view from the last acknowledge and the present synchronisation,
        // so whatever the host wrote over the status register does not show.
        const uint32_t status =
            (uint32_t{bank.ack} << kAckShift) | (Synchronised(link, PeerOf(link)) ? kSynchronised : 0);
        std::memcpy(view.data() + kStatus, &status, 4);
        const uint32_t command = Word(bank, kCommand) | (bank.busyPending ? kCommandBusy : 0);
        std::memcpy(view.data() + kCommand, &command, 4);
        // The first read of the command register after a command shows it busy, and the next shows
        // it done. A polling host thus sees both states although the command has already run.
        if (commandRead) bank.busyPending = false;
    }
    const uint32_t fixed[][2] = {
        {static_cast<uint32_t>(kLinkSelect), m_layout == Layout::SharedWindow ? m_linkSelect : 0},
        {static_cast<uint32_t>(kLinkCount), kLinks},
        {static_cast<uint32_t>(kCapabilities), m_layout == Layout::WindowPerLink ? kControlPerLink : 0},
    };
    for (const auto& reg : fixed) std::memcpy(view.data() + reg[0], &reg[1], 4);
    return view;
}

// Cuts the access at stride boundaries, since each piece may belong to another link. With a stride
// of 0x1000, 8 bytes read at 0xFFC become two pieces of 4. Bytes between the end of a register
// window and the next stride come from the caller's `window` memory.
void SimHostIPCore::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t end = offset + bytes;
    for (uint64_t cursor = offset; cursor < end;) {
        const uint64_t index = cursor / m_stride;
        const uint64_t inWindow = cursor % m_stride;
        const uint64_t segmentEnd = std::min(end, index * m_stride + m_stride);
        const uint64_t length = segmentEnd - cursor;
        if (inWindow >= kWindowLength) {
            std::memcpy(out + (cursor - offset), window + cursor, length);
        } else {
            const uint64_t viewLength = std::min(length, kWindowLength - inWindow);
            // Only a piece that touches the command register may clear the busy mark; polling the
            // status register alone leaves it set.
            const auto view = View(LinkOf(index), OverlapsCoreRegister(inWindow, inWindow + viewLength, kCommand));
            std::memcpy(out + (cursor - offset), view.data() + inWindow, viewLength);
            if (viewLength < length)
                std::memcpy(out + (cursor - offset) + viewLength, window + cursor + viewLength, length - viewLength);
        }
        cursor = segmentEnd;
    }
}

void SimHostIPCore::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t end = offset + bytes;
    for (uint64_t cursor = offset; cursor < end;) {
        const uint64_t index = cursor / m_stride;
        const uint64_t inWindow = cursor % m_stride;
        const uint64_t segmentEnd = std::min(end, index * m_stride + m_stride);
        const uint64_t length = segmentEnd - cursor;
        const uint64_t windowPart = inWindow >= kWindowLength ? 0 : std::min(length, kWindowLength - inWindow);
        // Register bytes go to the link's bank and not to `window`; only the gap behind the
        // registers is stored there.
        if (windowPart > 0) WriteWindow(index, inWindow, static_cast<uint32_t>(windowPart), data + (cursor - offset));
        if (windowPart < length)
            std::memcpy(window + cursor + windowPart, data + (cursor - offset) + windowPart, length - windowPart);
        cursor = segmentEnd;
    }
}

void SimHostIPCore::WriteWindow(uint64_t windowIndex, uint64_t offset, uint32_t bytes, const uint8_t* data) {
    const uint64_t end = offset + bytes;
    // The selection changes before the link is looked up, so the remaining bytes of the same write
    // already go to the newly selected link.
    if (m_layout == Layout::SharedWindow && OverlapsCoreRegister(offset, end, kLinkSelect)) {
        uint8_t word[4];
        std::memcpy(word, &m_linkSelect, 4);
        // Merges the written bytes into the old value, so a one-byte write at offset 1 changes
        // only that byte. The indexing takes the register to lie at offset 0.
        for (uint64_t i = offset; i < std::min<uint64_t>(end, 4); ++i) word[i] = data[i - offset];
        std::memcpy(&m_linkSelect, word, 4);
    }
    const uint32_t link = LinkOf(windowIndex);
    // With no valid link the bytes are dropped, but a new selection made above still counts.
    if (link == kNoLink) return;
    Link& bank = m_banks[link];
    std::memcpy(bank.bank.data() + offset, data, bytes);
    // A new speed takes effect only here. The bank is filled first, so a speed written in the same
    // access as the restart bit is the one applied.
    if (OverlapsCoreRegister(offset, end, kRestart) && (Word(bank, kRestart) & kRestartBit) != 0) {
        bank.appliedSpeed = Word(bank, kLinkSpeed);
    }
    // Must come last: the address, data and speed that arrive in the same write have to be in
    // place before the command uses them.
    if (OverlapsCoreRegister(offset, end, kCommand)) RunCommand(link);
}

void SimHostIPCore::RunCommand(uint32_t link) {
    Link& bank = m_banks[link];
    const uint32_t command = Word(bank, kCommand);
    const uint32_t code = command & kCommandCodeMask;
    // An unknown code leaves the previous acknowledge and the busy mark as they were.
    if (code != kCommandWrite && code != kCommandRead) return;  // not a command the core knows
    bank.busyPending = true;
    // The count is in words, so 3 means 12 bytes. It is multiplied in 64 bits so that it cannot
    // wrap, then capped so that the camera stays inside the bank's data window.
    const uint32_t size =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{command >> kCommandWordsShift} * 4, kDataWindowLength));
    bank.ack = Answer(link, code, Word(bank, kCommandAddress), size);
}

// A link with only a cable gives no answer here, like an empty or unsynchronised one. The three
// Take calls are asked in this order and the first that holds ends the command, before the
// camera's memory is touched.
uint8_t SimHostIPCore::Answer(uint32_t link, uint32_t code, uint32_t address, uint32_t size) {
    const SimCxpLinks::Peer peer = PeerOf(link);
    if (!peer.camera || !Synchronised(link, peer)) return kNoAnswer;
    SimCxpCamera& camera = *peer.camera;
    if (camera.TakeSilent()) return kNoAnswer;
    if (camera.TakeAckWait()) return kAckWait;
    if (camera.TakeTentative()) return kAckTentative;
    uint8_t* data = m_banks[link].bank.data() + kDataWindow;
    // The camera works directly on the bank's data window, so read data is there for the host's
    // next Read. m_mutex is held during the call, so the camera must not call back into this core.
    return code == kCommandWrite ? camera.WriteMemory(peer.connection, address, data, size)
                                 : camera.ReadMemory(peer.connection, address, data, size);
}

std::shared_ptr<SimHostIPCore> AttachSimHostIPCore(WD_Device_Software& board) {
    // The board makes its link table after its models may be attached, so
    // the table is looked up when a command runs.
    WD_Device_Software* owner = &board;
    // The lookup keeps a plain pointer, so the board must outlive every use of the core that needs
    // the link table.
    auto core = std::make_shared<SimHostIPCore>(SimHostIPCore::LinkTable([owner] { return SimCxpLinksOf(*owner); }),
                                                SimHostIPCore::Layout::WindowPerLink, SimHostIPCore::kDemoStride);
    // A refused attachment returns before the registry is touched, so SimHostIPCoreOf cannot find
    // a core that the board does not have.
    if (!board.AttachRegisterModel(0, SimHostIPCore::kDemoBase, core->Length(), core)) return nullptr;
    const uint32_t capabilities = SimHostIPCore::kControlPerLink;
    board.WDC_WriteAddrBlock(0, SimHostIPCore::kDemoCapabilityAddress, 4, &capabilities);
    CoreRegistry& registry = TheCores();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The entry of a board that is gone would keep the storage of its core, which was made in one
    // piece with the reference counts.
    for (auto entry = registry.cores.begin(); entry != registry.cores.end();)
        entry = entry->second.expired() ? registry.cores.erase(entry) : std::next(entry);
    registry.cores[&board] = core;
    return core;
}

bool AttachSimHostIPDefaultWindow(WD_Device_Software& board, std::shared_ptr<SimHostIPCore> core) {
    if (!core) return false;
    return board.AttachRegisterModel(0, SimHostIPCore::kDefaultWindow, SimHostIPCore::kWindowLength,
                                     std::make_shared<DefaultWindow>(std::move(core)));
}

// Returns null when the board has no entry or its core is gone. Otherwise the caller becomes an
// owner and keeps the core alive.
std::shared_ptr<SimHostIPCore> SimHostIPCoreOf(WD_Device_Software& board) {
    CoreRegistry& registry = TheCores();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.cores.find(&board);
    return found != registry.cores.end() ? found->second.lock() : nullptr;
}
