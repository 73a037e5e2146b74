#pragma once
// A CoaXPress device behind one or more host links: bootstrap memory (big-endian, as on the wire), one
// connection per link it is plugged into (connection id 0 = the master connection), the link-layer speed
// it runs at, and faults that tests can inject.
//
// Two levels of access: memory level (ReadMemory / WriteMemory, one control command each, for a model
// that runs the channel itself) and packet level (AnswerCommand: the words of a command packet in, the
// acknowledge packets out, with the injected faults applied; Heartbeat and Event build the packets the
// camera sends on its own).
//
// Default bootstrap memory: 0x0000 Standard = 0xC0A79AE5, 0x0004 DeviceCxpRevision, 0x4000 DeviceReset
// (writing 1 resets the bootstrap registers and the link configuration), 0x4004 LinkID (the connection id
// the command arrived on), 0x4008 HostLinkID (written on any connection, read back on all), 0x4014
// ConnectionConfig, 0x4018 ConnectionConfigDefault = (connectionCount << 16) | 0x48, 0x4044
// DeviceCxpVersionsSupported, 0x4048 DeviceCxpVersionUsed; other addresses below 64 KiB are plain memory;
// above: ACK_INVALID_ADDR (0x40). Writes to Standard and LinkID are refused with ACK_WRITE_TO_READ_ONLY.
//
// At power-up the camera also holds its identity and image geometry where the demo camera's description
// (GrabberDemoCxpCamera.xml) finds them: vendor, model, version and serial number texts at 0x2000, 0x2020,
// 0x2070 and 0x20B0 (the serial number given to the constructor, else one unique in the process: SimCameraIdentity.h), Width 0x6000, Height 0x6004, PixelFormat
// 0x6008 (Mono8), WidthMax 0x6014, HeightMax 0x6018. Writing 1 to AcquisitionStart (0x602C) or AcquisitionStop
// (0x6030) starts or stops the camera's acquisition (Acquiring()); the camera clears the register after it.
// AcquisitionFrameRate (0x6020, an IEEE-754 double, big-endian) is the rate of the frames the camera sends:
// until the host writes it, the rate of the board that paces them (SetBoardFrameRate), which it reads back;
// a write sets the rate of the camera's frames (FrameRate()) until a DeviceReset. A write of a rate that is
// not a number or below 0, or of part of the register, is refused with ACK_INVALID_DATA (0 means as fast
// as they go).
//
// Serial echo: a camera given a serial port's transmit buffer (SetSerialEcho) answers a write of an event
// chunk at the buffer's address (a 12-byte header whose big-endian word 0 holds the data length in bits
// 31-16, then the data) with its acknowledge and then an event carrying the data back under the port's event
// id: an event message with the same header layout (length, the chunk's bits 15-12, the event id in bits
// 11-0, a zero time stamp in bytes 4-11) followed by the data, padded to whole words. A chunk longer than one
// write command arrives in several commands at rising addresses: each command that continues the chunk
// where the last one ended is echoed the same way with its share of the data, until the chunk's length is
// reached, so the bytes come back whole and in order.
//
// Resent commands: a tagged command that arrives on a connection again, tag and all, right after the camera
// executed it is a resend (its acknowledge was lost or came too late for the host). The camera answers it
// with the acknowledge it gave before and does not execute it again, so a repeated write neither writes nor
// echoes twice. A command refused for its CRC or its form was not executed and is not remembered; untagged
// commands carry nothing to tell a resend from a new command and are always executed.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cxp/SimCxpPacket.h"

class SimCxpCamera {
public:
    static constexpr uint32_t kStandardMagic = 0xC0A79AE5;  // bootstrap register 0x0000
    static constexpr uint64_t kMemorySize = 0x10000;
    // Bootstrap registers.
    static constexpr uint64_t kStandardRegister = 0x0000;
    static constexpr uint64_t kRevisionRegister = 0x0004;
    static constexpr uint64_t kDeviceResetRegister = 0x4000;
    static constexpr uint64_t kLinkIdRegister = 0x4004;
    static constexpr uint64_t kHostLinkIdRegister = 0x4008;
    static constexpr uint64_t kConnectionConfigRegister = 0x4014;
    static constexpr uint64_t kConnectionConfigDefaultRegister = 0x4018;
    static constexpr uint64_t kVersionsSupportedRegister = 0x4044;
    static constexpr uint64_t kVersionUsedRegister = 0x4048;
    // Identity texts and their lengths.
    static constexpr uint64_t kVendorNameRegister = 0x2000;
    static constexpr uint64_t kModelNameRegister = 0x2020;
    static constexpr uint64_t kDeviceVersionRegister = 0x2070;
    static constexpr uint64_t kSerialNumberRegister = 0x20B0;
    static constexpr uint32_t kNameLength = 32;
    static constexpr uint32_t kSerialNumberLength = 16;
    // Image geometry and acquisition control.
    static constexpr uint64_t kWidthRegister = 0x6000;
    static constexpr uint64_t kHeightRegister = 0x6004;
    static constexpr uint64_t kPixelFormatRegister = 0x6008;
    static constexpr uint64_t kWidthMaxRegister = 0x6014;
    static constexpr uint64_t kHeightMaxRegister = 0x6018;
    static constexpr uint64_t kAcquisitionFrameRateRegister = 0x6020;
    static constexpr uint32_t kFrameRateLength = 8;
    static constexpr uint64_t kAcquisitionStartRegister = 0x602C;
    static constexpr uint64_t kAcquisitionStopRegister = 0x6030;
    // Start-up identity and geometry.
    static constexpr const char* kVendorName = "VORN Instruments";
    static constexpr const char* kModelName = "Simulated CoaXPress Camera";
    static constexpr const char* kDeviceVersion = "1.0";
    static constexpr uint32_t kStartWidth = 640;
    static constexpr uint32_t kStartHeight = 480;
    static constexpr uint32_t kMono8 = 0x0101;
    static constexpr uint32_t kWidthMax = 1920;
    static constexpr uint32_t kHeightMax = 1080;
    // Default values.
    static constexpr uint32_t kRevision = 0x00020000;
    static constexpr uint32_t kVersionsSupported = 0x7;  // 1.0, 1.1 and 2.0
    static constexpr uint32_t kVersionUsed = 0x00010001;
    static constexpr uint32_t kDefaultSpeed = 0x48;
    static constexpr uint32_t kDiscoverySpeedLow = 0x28;
    static constexpr uint32_t kDiscoverySpeedHigh = 0x38;
    // The most data one acknowledge carries; a longer read is refused with ACK_SIZE_TOO_LARGE.
    static constexpr uint32_t kMaxAckData = 1024;
    // Wait time an ACK_WAIT announces, unless SetAckWaitTimeMs says otherwise.
    static constexpr uint32_t kDefaultAckWaitMs = 1000;

    explicit SimCxpCamera(uint32_t connectionCount = 1);
    // A camera whose serial number text is "VSC" and `serialNumber` in eight digits. The identity texts are
    // set once, at construction: nothing but a write of the host changes them afterwards.
    SimCxpCamera(uint32_t connectionCount, uint32_t serialNumber);

    uint32_t ConnectionCount() const { return m_connectionCount; }
    // The frames per second of whatever paces the camera's frames while the host has set no rate (0 as fast
    // as they go); asked when the rate is read or used.
    using BoardFrameRate = std::function<double()>;
    void SetBoardFrameRate(BoardFrameRate rate);
    // The rate of the camera's frames: the one the host wrote, else the board's; none without either.
    std::optional<double> FrameRate() const;
    // Whether the camera acquires: set by AcquisitionStart, cleared by AcquisitionStop and a DeviceReset.
    bool Acquiring() const;

    // Memory access as one control command does it; returns the acknowledge code the camera answers
    // (0 ACK_FINAL_DATA for a good read, 1 ACK_FINAL_NO_DATA for a good write, 0x40.. refusals, or the
    // injected answer code). Data are bytes as on the wire (big-endian registers). `connection` is the
    // camera's connection id the command arrived on (0x4004 reads it back). A refused command changes
    // nothing and reads zeros.
    uint8_t ReadMemory(uint32_t connection, uint64_t address, uint8_t* data, uint32_t size);
    uint8_t WriteMemory(uint32_t connection, uint64_t address, const uint8_t* data, uint32_t size);
    // Serial-port transmit buffer of `txLength` bytes at `txAddress` whose writes come back as events with
    // `eventId` (12 bits); txLength 0 ends the echo.
    void SetSerialEcho(uint64_t txAddress, uint32_t txLength, uint16_t eventId);
    // The most data one echo event carries: its message fills the 1024 bytes of an event record.
    static constexpr uint32_t kMaxEchoData = 1012;
    // A 32-bit bootstrap register in host order (stored big-endian in the memory).
    void SetRegister(uint64_t address, uint32_t value);
    uint32_t Register(uint64_t address) const;

    // Link layer: whether connection `connection` synchronises while the host runs speed code `speed`
    // (0x28 .. 0x58). After power-up or a DeviceReset (write 1 to 0x4000) every connection synchronises
    // at the discovery speeds (0x28 and 0x38); after a ConnectionConfig write (0x4014) connections below
    // the configured count (bits 31..16) synchronise only at the configured speed (bits 15..0), and the
    // others not at all.
    bool SyncsAt(uint32_t connection, uint32_t speed) const;

    // Fault injection for tests: answer every command with `code` (std::nullopt = normal answers).
    void SetAnswerCode(std::optional<uint8_t> code);
    // Stay silent (no acknowledge at all) for the next `count` commands (UINT32_MAX = always).
    void SetSilent(uint32_t count);
    // Answer the next `count` commands with ACK_WAIT first, then the real answer.
    void SetAckWait(uint32_t count);
    // Answer the next `count` commands with ACK_TENTATIVE first, then the real answer.
    void SetTentative(uint32_t count);
    // The wait time (milliseconds) that ACK_WAIT announces.
    void SetAckWaitTimeMs(uint32_t ms);
    // Corrupt the CRC of the next `count` acknowledges (packet level only).
    void SetCorruptCrc(uint32_t count);
    // Delay every acknowledge by `ms` milliseconds.
    void SetDelayMs(uint32_t ms);
    // Lets a test rewrite the acknowledges of every command before they leave (null = none).
    using AnswerEditor = std::function<void(std::vector<SimCxpPacket>& answers)>;
    void SetAnswerEditor(AnswerEditor editor);
    uint32_t DelayMs() const;

    // For a model that runs the channel at memory level: each call consumes one of the injected
    // commands (true while some are left; UINT32_MAX never runs out).
    bool TakeSilent();
    bool TakeAckWait();
    bool TakeTentative();
    bool TakeCorruptCrc();

    // Packet level: the words of one control command packet (type 2 untagged or 5 tagged) as the host
    // wrote them into the transmit FIFO, arrived on `connection`; returns the acknowledge packets for the
    // receive FIFO in order (empty when silent, and for packets that are not commands). A command whose
    // CRC word does not match is answered with ACK_CRC_ERROR and not executed.
    std::vector<SimCxpPacket> AnswerCommand(uint32_t connection, uint8_t type, const std::vector<uint32_t>& words);
    // A heartbeat (type 9) with the host connection id last written to 0x4008 and `timeNs`.
    SimCxpPacket Heartbeat(uint64_t timeNs) const;
    // An event (type 7) with the host connection id, `tag` and `size` bytes of `data` (a multiple of 4,
    // at most 2048), followed by the CRC word over the data.
    SimCxpPacket Event(uint8_t tag, const uint8_t* data, uint32_t size) const;

private:
    // A tagged command the camera executed (its packet bytes) and its final acknowledge.
    struct ExecutedCommand {
        std::vector<uint8_t> packet;
        uint8_t code = 0;
        std::vector<uint8_t> data;
    };

    std::vector<SimCxpPacket> Answer(uint32_t connection, uint8_t type, const std::vector<uint32_t>& words);
    // The acknowledge the camera gave to `packet` when it is the last tagged command executed on
    // `connection` again; std::nullopt for a new command.
    std::optional<ExecutedCommand> Resent(uint32_t connection, const std::vector<uint8_t>& packet) const;
    void RememberExecuted(uint32_t connection, ExecutedCommand executed);
    uint8_t Access(uint32_t connection, uint64_t address, bool isRead, uint8_t* readData, const uint8_t* writeData,
                   uint32_t size);
    // The echo events of a write of `size` bytes at `address`: none when the write neither starts a serial
    // chunk nor continues the one being echoed.
    std::vector<SimCxpPacket> SerialEcho(uint64_t address, const uint8_t* data, uint32_t size);
    // An echo event with `length` bytes of `data`.
    SimCxpPacket EchoEvent(uint8_t tag, uint16_t eventId, uint32_t namespaceBits, const uint8_t* data,
                           uint32_t length) const;
    void ResetLocked();
    void PowerUpLocked(uint32_t serialNumber);
    void SetTextLocked(uint64_t address, uint32_t length, const std::string& text);
    // Acts on a write of the acquisition command registers.
    void AcquisitionCommandLocked(uint64_t address, uint32_t size);
    std::optional<double> FrameRateLocked() const;
    // Puts the rate the camera runs at into its register before a read of it.
    void ShowFrameRateLocked(uint64_t address, uint32_t size);
    void SetRegisterLocked(uint64_t address, uint32_t value);
    uint32_t RegisterLocked(uint64_t address) const;
    static bool Take(uint32_t& count);

    const uint32_t m_connectionCount;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_memory;
    bool m_configured = false;
    bool m_acquiring = false;
    bool m_frameRateWritten = false;
    BoardFrameRate m_boardFrameRate;
    std::optional<uint8_t> m_answerCode;
    uint32_t m_silent = 0;
    uint32_t m_ackWait = 0;
    uint32_t m_tentative = 0;
    uint32_t m_ackWaitMs = kDefaultAckWaitMs;
    uint32_t m_corruptCrc = 0;
    uint32_t m_delayMs = 0;
    AnswerEditor m_editor;
    uint64_t m_echoAddress = 0;
    uint32_t m_echoLength = 0;
    uint16_t m_echoEventId = 0;
    uint8_t m_echoTag = 0;
    // The chunk being echoed: where its next command must write, the bytes still due and its header's
    // bits 15-12.
    uint64_t m_echoNext = 0;
    uint32_t m_echoDue = 0;
    uint32_t m_echoNamespace = 0;
    // The last tagged command executed on each connection.
    std::map<uint32_t, ExecutedCommand> m_lastTagged;
};
