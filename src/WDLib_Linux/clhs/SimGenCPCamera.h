#pragma once
// A Camera Link HS camera as the simulated board sees it: a GenCP device with
// one port per cable it can be plugged in with (port 0 is the master port).
//
// Register memory (big-endian, as on the wire), kMemorySize bytes:
//     0x0000  GenCP version                           read only
//     0x0004  manufacturer name, 64 bytes             read only
//     0x0044  model name, 64 bytes                    read only
//     0x0084  family name, 0x00C4 device version, 0x0104 manufacturer info,
//             0x0144 serial number (64 bytes each)    read only
//     0x0184  user-defined name, 64 bytes             read and write
//     0x01C4  device capabilities (8), 0x01CC maximum response time (4),
//     0x01D0  manifest table address (8), 0x01D8 SBRM address (8): read only
//     0x1000  manifest table: entry count (8), then one 64-byte entry: file
//             version (4), file type in bits 10-15 of the next word (0 plain
//             XML, 1 zip), register address (8), file size (8), no SHA1
//     0x10000 link layer: device id (read and write, the same on every port),
//             0x10004 port id (the port the access arrived on), 0x10010 index
//             of the connection configuration in use, 0x10014 the index
//             chosen for the next hot-plug event, 0x10018 number of
//             configurations, 0x1001C + 8 k configuration k (64 bits: cable
//             count - 1 in bits 0-2, split mode in bits 6-7, lane support in
//             bits 32-35), 0x10174 writing 1 issues a hot-plug event: the
//             chosen configuration becomes the one in use. All read only but
//             the device id, the choice and the hot-plug event.
//     0x20000 the description (kDescriptionAddress, read only), then user
//             registers: kWidthRegister, kHeightRegister, kPixelFormatRegister,
//             kAcquisitionStartRegister, kAcquisitionStopRegister and
//             kAcquisitionModeRegister, which the built-in description names
//             (with PayloadSize from the geometry), and plain memory up to
//             kMemorySize.
//
// A port carries traffic while its index is below the cable count of the
// configuration in use. The default camera offers one configuration per cable
// count from 1 to its port count, in that order, and uses the last.
//
// Memory level: ReadMemory and WriteMemory, one command each, return the GenCP
// status. Packet level: AnswerCommand takes a message the host sent and returns
// the camera's answers with the injected faults applied; Event builds an
// EVENT_CMD the camera sends on its own.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One message the camera puts on the link, and the milliseconds it waits
// before it leaves the camera (after the message before it).
struct SimGenCPAnswer {
    std::vector<uint32_t> words;
    uint32_t delayMs = 0;
};

class SimGenCPCamera {
public:
    static constexpr uint64_t kMemorySize = 0x40000;
    static constexpr uint32_t kTextLength = 64;
    // Bootstrap registers.
    static constexpr uint64_t kVersionRegister = 0x0000;
    static constexpr uint64_t kManufacturerNameRegister = 0x0004;
    static constexpr uint64_t kModelNameRegister = 0x0044;
    static constexpr uint64_t kFamilyNameRegister = 0x0084;
    static constexpr uint64_t kDeviceVersionRegister = 0x00C4;
    static constexpr uint64_t kManufacturerInfoRegister = 0x0104;
    static constexpr uint64_t kSerialNumberRegister = 0x0144;
    static constexpr uint64_t kUserDefinedNameRegister = 0x0184;
    static constexpr uint64_t kCapabilityRegister = 0x01C4;
    static constexpr uint64_t kMaxResponseTimeRegister = 0x01CC;
    static constexpr uint64_t kManifestAddressRegister = 0x01D0;
    static constexpr uint64_t kSbrmAddressRegister = 0x01D8;
    static constexpr uint64_t kBootstrapEnd = 0x01E0;
    static constexpr uint64_t kManifestTable = 0x1000;
    static constexpr uint64_t kManifestEntry = kManifestTable + 8;
    static constexpr uint32_t kManifestEntryLength = 64;
    // Link-layer registers.
    static constexpr uint64_t kDeviceIdRegister = 0x10000;
    static constexpr uint64_t kPortIdRegister = 0x10004;
    static constexpr uint64_t kConfigInUseRegister = 0x10010;
    static constexpr uint64_t kConfigSelectRegister = 0x10014;
    static constexpr uint64_t kConfigCountRegister = 0x10018;
    static constexpr uint64_t kConfigTable = 0x1001C;
    static constexpr uint64_t kHotPlugRegister = 0x10174;
    static constexpr uint32_t kMaxConfigs = 32;
    // The description and the user registers behind it.
    static constexpr uint64_t kDescriptionAddress = 0x20000;
    static constexpr uint64_t kDescriptionCapacity = 0x10000;
    static constexpr uint64_t kWidthRegister = 0x30000;
    static constexpr uint64_t kHeightRegister = 0x30004;
    static constexpr uint64_t kPixelFormatRegister = 0x30008;
    static constexpr uint64_t kAcquisitionStartRegister = 0x3000C;
    static constexpr uint64_t kAcquisitionStopRegister = 0x30010;
    static constexpr uint64_t kAcquisitionModeRegister = 0x30014;
    // Values.
    static constexpr uint32_t kGenCPVersion = 0x00010000;
    static constexpr uint32_t kMaxResponseTimeMs = 300;
    static constexpr uint32_t kDefaultWidth = 1024;
    static constexpr uint32_t kDefaultHeight = 768;
    static constexpr uint32_t kMono8 = 0x01080001;
    // The most data one READMEM_ACK carries: the whole message fits 254 FIFO words.
    static constexpr uint32_t kMaxReadSize = 1000;
    // The most data one EVENT_CMD carries.
    static constexpr uint32_t kMaxEventData = 988;

    // A camera with `portCount` ports (1 to 8); every camera gets a serial
    // number of its own (SimCameraIdentity.h).
    explicit SimGenCPCamera(uint32_t portCount = 1);
    // A camera whose serial number text is "CLHS-" and `serialNumber` in at
    // least six digits. The identity texts are set once, at construction.
    SimGenCPCamera(uint32_t portCount, uint32_t serialNumber);

    uint32_t PortCount() const { return m_portCount; }
    bool PortActive(uint32_t port) const;

    uint16_t ReadMemory(uint32_t port, uint64_t address, uint8_t* data, uint32_t size);
    uint16_t WriteMemory(uint32_t port, uint64_t address, const uint8_t* data, uint32_t size);
    // A 32-bit register in host order (stored big-endian); any address.
    void SetRegister(uint64_t address, uint32_t value);
    uint32_t Register(uint64_t address) const;
    // A text register of 64 bytes, cut to 63 characters and zero-filled.
    void SetText(uint64_t address, const std::string& text);
    std::string Text(uint64_t address) const;
    // Replaces the description the manifest names; false (nothing changed)
    // when it does not fit kDescriptionCapacity.
    bool SetDescription(const std::string& content, bool zipped);
    // The configurations the camera offers and the index of the one in use.
    void SetConnectionConfigs(const std::vector<uint64_t>& configs, uint32_t inUse);
    static uint64_t ConfigDescriptor(uint32_t cables, uint32_t splitMode = 0, uint32_t lanes = 0);

    // Packet level: a message the host sent on `port`. Commands asking for an
    // acknowledge are answered; other messages are taken without an answer.
    std::vector<SimGenCPAnswer> AnswerCommand(uint32_t port, const std::vector<uint32_t>& words);
    // An EVENT_CMD with `size` bytes of `data` (at most kMaxEventData; empty
    // when more) and the time stamp.
    std::vector<uint32_t> Event(uint16_t eventId, const uint8_t* data, uint32_t size, uint64_t timestamp = 0);

    // Fault injection for tests.
    // Answer every command with `status` instead of executing it (nullopt: normal answers).
    void SetStatus(std::optional<uint16_t> status);
    // No answer at all to the next `count` commands (UINT32_MAX: always).
    void SetSilent(uint32_t count);
    // Answer the next `count` commands with a PENDING_ACK announcing `timeoutMs` first.
    void SetPendingAck(uint32_t count, uint16_t timeoutMs);
    // Delay every answer that follows a PENDING_ACK, and every first answer, by `ms`.
    void SetDelayMs(uint32_t ms);
    // Lets a test rewrite the answers to every command before they leave (null: none).
    using AnswerEditor = std::function<void(std::vector<SimGenCPAnswer>& answers)>;
    void SetAnswerEditor(AnswerEditor editor);

private:
    std::vector<SimGenCPAnswer> Answer(uint32_t port, const std::vector<uint32_t>& words);
    uint16_t Access(uint32_t port, uint64_t address, bool isRead, uint8_t* readData, const uint8_t* writeData,
                    uint32_t size);
    bool WriteRefused(uint64_t address, uint32_t size) const;
    void SetRegisterLocked(uint64_t address, uint32_t value);
    uint32_t RegisterLocked(uint64_t address) const;
    void SetTextLocked(uint64_t address, const std::string& text);
    void SetDescriptionLocked(const std::string& content, bool zipped);
    void SetConnectionConfigsLocked(const std::vector<uint64_t>& configs, uint32_t inUse);
    static bool Take(uint32_t& count);

    const uint32_t m_portCount;
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_memory;
    uint32_t m_activePorts = 1;
    std::optional<uint16_t> m_status;
    uint32_t m_silent = 0;
    uint32_t m_pending = 0;
    uint16_t m_pendingTimeoutMs = 0;
    uint32_t m_delayMs = 0;
    uint16_t m_eventRequestId = 0;
    AnswerEditor m_editor;
};
