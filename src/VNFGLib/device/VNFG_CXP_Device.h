#pragma once

// The device of a CoaXPress frame grabber: camera register transfers over
// the CoaXPress control channel, link synchronisation from the channel
// control registers, background camera-connection detection, heartbeats and
// events from the cameras forwarded as device events and to per-channel
// callbacks, and events sent to a camera in chunks of its transmit
// interface.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "FGStatus.h"
#include "device/AdcReadouts.h"
#include "device/VNFG_Device.h"

class VNFG_API VNFG_CXP_Device : public VNFG_Device {
public:
    static constexpr uint32_t kChannels = 8;
    // The outgoing chunk: a 12-byte header, then at most 1012 data bytes.
    static constexpr uint32_t kEventChunkBuffer = 1024;
    static constexpr uint32_t kEventHeader = 12;
    // Command-channel packet types.
    static constexpr uint8_t kPacketEvent = 7;
    static constexpr uint8_t kPacketHeartbeat = 9;

    VNFG_CXP_Device();
    ~VNFG_CXP_Device() override;

    uint64_t OverriddenSlots() const override;
    uint32_t Init(int index, VNHWHANDLE hwHandle, uint64_t capabilities) override;
    // Resets every stream decoder of the board and takes the number of
    // streams it supports; a board without memory module gets half of more
    // than four.
    uint32_t InitStreamController() override;
    // Hands the hardware layer's command controller the addresses of the
    // transfer options and of the link command time-out, and allows three
    // attempts per chunk.
    uint32_t InitCommandController() override;
    // The PoCXP state and defaults of the grabber's features.
    FGSTATUS set_xml_hardware_info() override;
    // The base's step, then the ADC readouts into "AdcReadout0" to "AdcReadout7".
    uint32_t VeryBigStepToBeRedesigned(MonitorSystemStateRoutineContext& context) override;
    // Unregisters the command-channel callback that Init registered.
    void StopHardwareDeliveries() override;
    // Bits 0 and 1 of the link's channel-control register 8.
    bool IsLinkSynchronized(unsigned link) override;
    // The debug setting "VNFGLib.VNFG_CameraScanEx.CXP.ConnectionsMonitor.(Default)", read on every call.
    bool ImplementsCameraConnectionsMonitoring() override;
    VN_RESULT StartCameraConnectionsDetection(const std::bitset<8>& links) override;
    VN_RESULT WaitCameraConnectionsDetection(unsigned milliseconds) override;
    VN_RESULT StopCameraConnectionsDetection() override;
    const std::vector<CXP_CONNECTION_INFO>* GetCXPConnectionsInfo() const override;
    // 0, or 0x80000000 for a channel above 7; a chunk whose transfer fails
    // ends the send with its result.
    VN_RESULT SendEvent(unsigned short eventId, unsigned port, const void* data, unsigned long size) override;
    uint32_t RegisterEventCallback(unsigned channel, EventCallback callback, void* context) override;
    // A size of 12 bytes or less leaves the channel without transmit
    // interface; above 1024 counts as 1024.
    uint32_t RegisterEventTxInterafce(unsigned channel, long address, unsigned long size) override;
    // False with "VNFGLib.CXP.SuppressSoftwarePocxpControl" set or while the
    // service monitors PoCXP of this grabber; true otherwise.
    bool should_pocxp_control() const override;
    // Starts or stops the hardware layer's PoCXP monitor in this process; 0
    // or 0x80000000.
    uint32_t MonitorPoCXP(bool activate) override;
    // The grabber's register port with the PoCXP rule and reflectors.
    std::shared_ptr<VN_GenApi_Transport_Abstract> CreateRegistersTransport(
        unsigned handle, FG_GENIAPI_TRANSPORT_CAPABILITIES* capabilities) override;
    uint32_t _RemotePortWrite(unsigned channel, unsigned long address, const void* data, unsigned long size,
                              bool checkStatus, unsigned long burstSize, unsigned timeout) override;
    uint32_t _RemotePortRead(unsigned channel, unsigned long address, void* data, unsigned long size, bool checkStatus,
                             unsigned long burstSize, unsigned timeout) override;

    // One transfer through the hardware layer with the options of
    // "CxpRemoteTransferAllOptions" (written back when the transfer changed
    // them): 0, or 0x83001000 | the low 12 bits of its status.
    uint32_t RemotePortTransfer(unsigned link, unsigned long address, void* buffer, unsigned long size,
                                unsigned long burstCount, unsigned timeout8nsec, bool isRead, bool checkStatus);
    static uint32_t TransferResult(VNHWSTATUS status);

    // A per-link channel-control register of the CoaXPress host core:
    // FGSTATUS_OK, or FGSTATUS_UNKNOWN_ERROR when the hardware layer fails.
    FGSTATUS ChannelControlWrite(unsigned link, unsigned reg, unsigned value);
    FGSTATUS ChannelControlRead(unsigned link, unsigned reg, unsigned* value);
    // Resets the transceiver of one host link: FGSTATUS_OK or
    // FGSTATUS_UNKNOWN_ERROR.
    FGSTATUS ResetLink(unsigned long link);
    // Whether links are resynchronised through their channel control (the
    // beta setting "VNHWLib.HostIPResyncUseChannelControl", default true)
    // rather than through the host core's own register.
    bool isHostIPResyncUseChannelControl() const { return m_hostIPResyncUseChannelControl; }

    // The command channel's packets: heartbeats and events of the cameras.
    static int hwCxpCmdHandler(unsigned char type, void* packet, void* context);
    int CxpCmdHandler(unsigned char type, void* packet);

protected:
    struct ChannelEvents {
        EventCallback callback = nullptr;
        void* context = nullptr;
        int64_t transmitAddress = -1;
        int64_t maxChunk = -1;
    };
    // A consistent copy of a channel's entry.
    ChannelEvents ChannelEntry(unsigned channel) const;
    void EventFireHeartbeat(const void* packet);
    void EventFireCXP2Event(const void* packet);
    // The handle of the camera whose host connection id is `id`; 0 when none.
    uint32_t CameraOfConnectionId(uint32_t id) const;
    // "PoCXPAutoActive" set to the service's answer whether it monitors PoCXP
    // of the grabber; nothing when it does not answer.
    void ShowServiceMonitoring(FGHANDLE grabber);

    // The service can monitor PoCXP of this grabber.
    bool m_autoPoCXPCapable = false;
    // The service's ADC readouts of this board; null when not mapped.
    const void* m_adcReadoutMemory = nullptr;
    AdcReadoutFormat m_adcFormat;
    bool m_hostIPResyncUseChannelControl = true;
    uint32_t m_hostIPAddress = 0;
    std::vector<CXP_CONNECTION_INFO> m_cxpConnectionsInfo;
    int64_t m_minHeartbeatPeriod = 0;
    std::atomic<int64_t> m_lastHeartbeatTime{0};
    mutable std::mutex m_channelEventsLock;
    ChannelEvents m_channelEvents[kChannels];
};
