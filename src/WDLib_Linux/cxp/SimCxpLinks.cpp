/*
 * Keeps one table per simulated board of what is plugged into its host links, and lets a DMA
 * channel draw frames from a link. A process-wide registry finds the table by the board's address.
 * Tables are shared, so a frame source can go on using one after the registry has dropped it. The
 * registry and each table have their own mutex; At returns a copy of a link's entry, so callers
 * use the camera or cable without holding the table's lock.
 */
#include "cxp/SimCxpLinks.h"

#include <chrono>
#include <cmath>
#include <map>

#include "VNSettings.h"
#include "board/SimCameraIdentity.h"

namespace {

constexpr uint32_t kDefaultFramePeriodUs = 40000;

// Link tables by board. The board's constructor makes a fresh table, and its destructor drops it
// (SimCxpLinksForget).
struct LinkRegistry {
    std::mutex mutex;
    std::map<const WD_Device_Software*, std::shared_ptr<SimCxpLinks>> tables;
};

}  // namespace

// Reads the setting on each call and turns the period into a rate: 40000 us gives 25 frames per
// second. A period of 0 is answered before the division and gives 0.0, which means no pacing.
double SimCxpBoardFrameRate() {
    uint32_t periodUs = kDefaultFramePeriodUs;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF,
                              "VNHWLib.Demo_Device.StreamThreadFramePeriod", periodUs, kDefaultFramePeriodUs, true,
                              nullptr);
    return periodUs == 0 ? 0.0 : 1e6 / periodUs;
}

namespace {

std::shared_ptr<SimCxpLinks> NewTable(const WD_Device_Software& board) {
    auto links = std::make_shared<SimCxpLinks>();
    auto camera = std::make_shared<SimCxpCamera>(1, SimCameraSerialNumber(board, 0));
    // Passes the function itself, not its present result, so the setting is not read here.
    camera->SetBoardFrameRate(SimCxpBoardFrameRate);
    links->Connect(0, std::move(camera), 0);
    return links;
}

LinkRegistry& TheLinks() {
    // Never destroyed: threads still in the library use it while the process exits.
    static LinkRegistry& registry = *new LinkRegistry;
    return registry;
}

// How long a channel waits for a frame before it looks again whether it still runs.
constexpr std::chrono::milliseconds kFrameWait{2};

class LinkFrameSource : public SimFrameSource {
public:
    LinkFrameSource(std::shared_ptr<SimCxpLinks> links, uint32_t hostLink)
        : m_links(std::move(links)), m_hostLink(hostLink), m_inbox(m_links->Inbox(hostLink)) {}

    Feed Take(std::vector<uint8_t>& frame) override {
        // The cable is looked up on each call, so plugging one in or out takes effect at the next
        // Take. The inbox is null when the link number is out of range.
        if (!m_inbox || !m_links->At(m_hostLink).cable) return Feed::Own;
        return m_inbox->Take(frame, kFrameWait) ? Feed::Frame : Feed::Waiting;
    }
    void DropWaiting() override {
        if (m_inbox) m_inbox->Clear();
    }
    // The camera's master connection on this link paces the frames at the
    // camera's rate.
    std::optional<std::chrono::microseconds> OwnFramePeriod() const override {
        // One snapshot supplies both camera and connection, so they belong together even if the
        // link is replugged meanwhile.
        const SimCxpLinks::Peer peer = m_links->At(m_hostLink);
        if (!peer.camera || peer.connection != 0) return std::nullopt;
        const std::optional<double> rate = peer.camera->FrameRate();
        if (!rate) return std::nullopt;
        // A rate of zero or less becomes a zero period, which also keeps it out of the division
        // below. Other rates are rounded to whole microseconds: 30 per second gives 33333.
        if (*rate <= 0) return std::chrono::microseconds{0};
        return std::chrono::microseconds{std::llround(1e6 / *rate)};
    }

private:
    // Must stay declared before m_inbox: members are initialised in declaration order, and m_inbox
    // is fetched through m_links because the constructor's parameter has already been moved from.
    const std::shared_ptr<SimCxpLinks> m_links;
    const uint32_t m_hostLink;
    const std::shared_ptr<SimCxpStreamInbox> m_inbox;
};

}  // namespace

SimCxpLinks::SimCxpLinks() {
    for (std::shared_ptr<SimCxpStreamInbox>& inbox : m_inboxes) inbox = std::make_shared<SimCxpStreamInbox>();
}

// Needs no lock, because the constructor fills the inbox pointers and nothing replaces them
// afterwards. Replugging a link therefore keeps its inbox and the frames waiting in it.
std::shared_ptr<SimCxpStreamInbox> SimCxpLinks::Inbox(uint32_t hostLink) const {
    return hostLink < kLinkCount ? m_inboxes[hostLink] : nullptr;
}

std::shared_ptr<SimFrameSource> SimCxpLinkFrameSource(std::shared_ptr<SimCxpLinks> links, uint32_t hostLink) {
    return std::make_shared<LinkFrameSource>(std::move(links), hostLink);
}

void SimCxpLinks::Connect(uint32_t hostLink, std::shared_ptr<SimCxpCamera> camera, uint32_t connection) {
    if (hostLink >= kLinkCount) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the whole entry, so plugging in a camera also removes a cable, and at most one of
    // the two stays set.
    m_peers[hostLink] = Peer{std::move(camera), connection, nullptr};
}

void SimCxpLinks::ConnectCable(uint32_t hostLink, std::shared_ptr<SimCxpCable> cable) {
    if (hostLink >= kLinkCount) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peers[hostLink] = Peer{nullptr, 0, std::move(cable)};
}

void SimCxpLinks::DisconnectCable(uint32_t hostLink, const SimCxpCable* cable) {
    if (hostLink >= kLinkCount) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Compares identity under the lock, so a cable that has already been replaced on this link
    // cannot unplug its successor.
    if (m_peers[hostLink].cable.get() == cable) m_peers[hostLink] = Peer{};
}

void SimCxpLinks::Disconnect(uint32_t hostLink) {
    if (hostLink >= kLinkCount) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peers[hostLink] = Peer{};
}

SimCxpLinks::Peer SimCxpLinks::At(uint32_t hostLink) const {
    if (hostLink >= kLinkCount) return Peer{};
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peers[hostLink];
}

std::shared_ptr<SimCxpLinks> SimCxpLinksCreate(WD_Device_Software& board) {
    auto links = NewTable(board);
    LinkRegistry& registry = TheLinks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tables[&board] = links;
    return links;
}

void SimCxpLinksForget(const WD_Device_Software& board) {
    LinkRegistry& registry = TheLinks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tables.erase(&board);
}

std::shared_ptr<SimCxpLinks> SimCxpLinksOf(WD_Device_Software& board) {
    LinkRegistry& registry = TheLinks();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::shared_ptr<SimCxpLinks>& links = registry.tables[&board];
    // The lookup above inserts an empty entry for an unknown board. Filling it under the same lock
    // gives two threads that ask at once the same table.
    if (!links) links = NewTable(board);
    return links;
}
