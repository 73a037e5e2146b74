/*
 * Carries packets and stream frames between one host link of a grabber and one connection of a
 * camera simulator until the cable is cut. Plugging checks both boards before it touches either,
 * then retires the old cables and registers the new one at both ends. The transfer methods first
 * test the shared cut flag and then lock the weak pointer of the receiving end for the length of
 * the call; when either step fails, the packet or frame is dropped without a report.
 */
#include "cxp/SimCxpCable.h"

#include "camerasimulator/SimCameraSimulator.h"
#include "cxp/SimCxpCommandBlock.h"
#include "cxp/SimCxpLinks.h"
#include "cxp/SimCxpStreamInbox.h"
#include "cxp/SimHostIPCore.h"

std::shared_ptr<SimCxpCable> SimCxpCable::Plug(WD_Device_Software& grabber, uint32_t link,
                                               WD_Device_Software& simulator, uint32_t connection) {
    std::shared_ptr<SimCxpCommandBlock> host = SimCxpCommandBlockOf(grabber);
    std::shared_ptr<SimCameraSimulator> camera = SimCameraSimulatorOf(simulator);
    if (!host || !camera || SimCameraSimulatorOf(grabber) || link >= SimCxpLinks::kLinkCount ||
        connection >= SimCameraSimulator::kConnections)
        return nullptr;
    auto cable = std::make_shared<SimCxpCable>(host, SimHostIPCoreOf(grabber), link, camera, connection,
                                               SimCxpLinksOf(grabber)->Inbox(link));
    // Must come before ConnectCable: Unplug looks up whatever the link holds, so afterwards it
    // would cut the new cable.
    Unplug(grabber, link);
    // The connection may still hold a cable from another link, which the Unplug above did not
    // reach.
    if (std::shared_ptr<SimCxpCable> replaced = camera->Plug(connection, cable)) replaced->Cut();
    SimCxpLinksOf(grabber)->ConnectCable(link, cable);
    return cable;
}

bool SimCxpCable::Unplug(WD_Device_Software& grabber, uint32_t link) {
    if (SimCameraSimulatorOf(grabber) || link >= SimCxpLinks::kLinkCount) return false;
    // This pointer keeps the cable alive while both ends let go of it; its camera and connection
    // are still read after DisconnectCable.
    const std::shared_ptr<SimCxpCable> cable = SimCxpLinksOf(grabber)->At(link).cable;
    if (!cable) return false;
    cable->Cut();
    SimCxpLinksOf(grabber)->DisconnectCable(link, cable.get());
    if (std::shared_ptr<SimCameraSimulator> camera = cable->m_camera.lock())
        camera->Unplug(cable->m_connection, cable.get());
    return true;
}

SimCxpCable::SimCxpCable(std::weak_ptr<SimCxpCommandBlock> host, std::weak_ptr<SimHostIPCore> hostCore, uint32_t link,
                         std::weak_ptr<SimCameraSimulator> camera, uint32_t connection,
                         std::weak_ptr<SimCxpStreamInbox> inbox)
    : m_host(std::move(host)),
      m_hostCore(std::move(hostCore)),
      m_link(link),
      m_camera(std::move(camera)),
      m_connection(connection),
      m_inbox(std::move(inbox)) {}

void SimCxpCable::ToCamera(SimCxpPacket packet) const {
    if (m_cut.load()) return;
    if (std::shared_ptr<SimCameraSimulator> camera = m_camera.lock())
        camera->ReceiveFromHost(m_connection, std::move(packet));
}

void SimCxpCable::ToHost(SimCxpPacket packet) const {
    if (m_cut.load()) return;
    if (std::shared_ptr<SimCxpCommandBlock> host = m_host.lock()) host->Receive(m_link, std::move(packet));
}

void SimCxpCable::FrameToHost(std::vector<uint8_t> frame) const {
    if (m_cut.load()) return;
    if (std::shared_ptr<SimCxpStreamInbox> inbox = m_inbox.lock()) inbox->Push(std::move(frame));
}

bool SimCxpCable::CameraSyncsAt(uint32_t speed) const {
    const std::shared_ptr<SimCameraSimulator> camera = m_cut.load() ? nullptr : m_camera.lock();
    return camera && camera->SyncsAt(m_connection, speed);
}

// A cut cable also gives 0, the same as a host core that has gone.
uint32_t SimCxpCable::HostSpeed() const {
    const std::shared_ptr<SimHostIPCore> core = m_cut.load() ? nullptr : m_hostCore.lock();
    return core ? core->AppliedSpeed(m_link) : 0;
}
