#pragma once

// The process-wide registry of camera serial ports: (camera handle, port
// index) to the port object, ordered by handle and then index. An entry
// exists for every serial port of an open camera that a device-list request
// found; it holds a port once the port is opened.
//
// The registry takes its own lock for every call and hands ports out by
// shared reference: a port removed while a call is using it is released at
// once (no more bytes, callbacks or connection; its calls fail) and freed
// when that call lets go. Ports are released outside the lock, so a port's
// callbacks may call the registry.

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "serial/VnSerialAbstract.h"

class VNFG_API VnSerialPortHandler {
public:
    using Port = std::shared_ptr<VnSerialAbstract>;

    VnSerialPortHandler() = default;
    ~VnSerialPortHandler();
    VnSerialPortHandler(const VnSerialPortHandler&) = delete;
    VnSerialPortHandler& operator=(const VnSerialPortHandler&) = delete;

    // Reads the two log priorities and forgets every entry (once per
    // process, before first use).
    void Init();
    int getLogClservniPriority() const;

    // Adds the pair without a port; an existing entry stays as it is.
    void addEntry(uint32_t handle, uint32_t index);
    std::size_t getSerialPortCount() const;
    std::size_t getSerialPortCount(uint32_t handle) const;
    bool isExist(uint32_t handle, uint32_t index) const;
    bool isInitialized(uint32_t handle, uint32_t index) const;
    // Whether some entry holds exactly this object.
    bool isExist(const void* port) const;
    // The port of the pair, of the n-th entry in key order, or the held
    // object at this address; null when there is none.
    Port getSerial(uint32_t handle, uint32_t index) const;
    Port getSerial(std::size_t n) const;
    Port getSerial(const void* port) const;
    // The entry's VnSerialPort (alreadyOpen true), a new one stored in an
    // empty entry (alreadyOpen false), or null when the pair is not
    // registered or holds a port of another kind.
    Port initVnSerialPort(uint32_t handle, uint32_t index, bool& alreadyOpen);
    Port initVnSerialPort(std::size_t n, bool& alreadyOpen);
    // The same with a bridged system COM port.
    Port initVnSerialComPort(uint32_t handle, uint32_t index, bool& alreadyOpen);
    // Releases the port that an entry holds and leaves the entry empty;
    // nothing when no entry holds it.
    void remove(const void* port);
    // Releases the ports of the camera and removes its entries.
    void eraseEntry(uint32_t handle);
    // Releases every port and removes every entry.
    void clear();

private:
    using Key = std::pair<uint32_t, uint32_t>;
    template <class Kind>
    Port InitPort(const Key& key, bool& alreadyOpen);
    std::map<Key, Port>::const_iterator Nth(std::size_t n) const;
    static void ReleaseAll(const std::vector<Port>& ports);

    mutable std::mutex m_lock;
    int m_logPriority = 8;
    int m_logClservniPriority = 8;
    std::map<Key, Port> m_ports;
};

// The registry of the process.
VNFG_API VnSerialPortHandler& SerialPortHandler();
