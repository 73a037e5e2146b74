#pragma once

// The serial ports of one camera, as its description announces them: built
// when the camera is first opened, read by the serial calls on application
// threads and by the camera's event callback on the thread that delivers its
// events, so every access takes the list's own lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct SerialPortInfo {
    // The camera's model name, ": ", the selector entry's name.
    std::string name;
    // 0 for the selector entry "CameraLink", 1 for the others.
    uint32_t extraPort = 0;
    // The camera event id that carries the port's bytes.
    uint16_t eventId = 0;
    // Serial reference of a bridged system COM port; 0 when none.
    uint64_t comPortReference = 0;
    // 1 while the port side holds the port connected.
    uint32_t connected = 0;
};

class CameraSerialPorts {
public:
    bool Empty() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ports.empty();
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ports.size();
    }
    void Assign(std::vector<SerialPortInfo> ports) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ports = std::move(ports);
    }
    void Clear() { Assign({}); }
    // A copy of entry `index`; none past the end.
    std::optional<SerialPortInfo> Entry(std::size_t index) const {
        std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_ports.size()) return std::nullopt;
        return m_ports[index];
    }
    // Sets the connected mark of entry `index`; its copy, none past the end.
    std::optional<SerialPortInfo> SetConnected(std::size_t index, bool connected) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_ports.size()) return std::nullopt;
        m_ports[index].connected = connected ? 1 : 0;
        return m_ports[index];
    }
    bool SetComPortReference(std::size_t index, uint64_t reference) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_ports.size()) return false;
        m_ports[index].comPortReference = reference;
        return true;
    }
    // The indices of the connected entries that carry `eventId`.
    std::vector<uint32_t> ConnectedWithEventId(uint16_t eventId) const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<uint32_t> found;
        for (std::size_t i = 0; i < m_ports.size(); ++i)
            if (m_ports[i].connected != 0 && m_ports[i].eventId == eventId) found.push_back(static_cast<uint32_t>(i));
        return found;
    }

private:
    mutable std::mutex m_lock;
    std::vector<SerialPortInfo> m_ports;
};
