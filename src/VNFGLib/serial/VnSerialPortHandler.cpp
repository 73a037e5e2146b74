/*
 * Holds the process's table of camera serial ports and opens, finds and releases them by handle
 * and index, by position or by object address. An entry starts empty, an init call constructs a
 * port in it, remove empties it again, and eraseEntry or clear takes the entry away. One mutex
 * guards the map and both log priorities. It is not recursive, so the helpers Nth and InitPort
 * expect the caller to hold it, and ReleaseAll runs after it has been let go.
 */
#include "serial/VnSerialPortHandler.h"

#include <iterator>

#include "core/FGLibLogger.h"
#include "serial/SerialSettings.h"
#include "serial/VnSerialComPort.h"
#include "serial/VnSerialPort.h"

VNFG_BIND_UNIT_LOGGER("VNFGLib");

// The registry is built on the first call, and concurrent first calls wait for that one
// construction. Its destructor runs at process exit.
VnSerialPortHandler& SerialPortHandler() {
    static VnSerialPortHandler handler;
    return handler;
}

// Goes through clear so that ports still held get their Release call before the last references
// drop.
VnSerialPortHandler::~VnSerialPortHandler() { clear(); }

void VnSerialPortHandler::Init() {
    const int priority = static_cast<int>(SerialConfSetting("LogLevel.Messages.SerialPortHandler", 8));
    const int clservni = static_cast<int>(SerialConfSetting("LogLevel.Messages.clservni", 8));
    VNLOG(Poco::Message::PRIO_INFORMATION, "LogLevel.Messages.SerialPortHandler = %u,LogLevel.Messages.clservni = %u",
          static_cast<unsigned>(priority), static_cast<unsigned>(clservni));
    std::lock_guard<std::mutex> lock(m_lock);
    m_logPriority = priority;
    m_logClservniPriority = clservni;
    // This only drops the references and calls no Release, unlike clear, so Init belongs before
    // any port is opened.
    m_ports.clear();
}

int VnSerialPortHandler::getLogClservniPriority() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_logClservniPriority;
}

// emplace does nothing for a key that is already there, so listing the devices again does not
// replace an open port with null.
void VnSerialPortHandler::addEntry(uint32_t handle, uint32_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ports.emplace(Key{handle, index}, nullptr);
}

std::size_t VnSerialPortHandler::getSerialPortCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ports.size();
}

std::size_t VnSerialPortHandler::getSerialPortCount(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::size_t count = 0;
    for (const auto& entry : m_ports)
        if (entry.first.first == handle) ++count;
    return count;
}

bool VnSerialPortHandler::isExist(uint32_t handle, uint32_t index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ports.count(Key{handle, index}) != 0;
}

// False both for an unregistered pair and for an entry still without a port; isExist tells the two
// apart.
bool VnSerialPortHandler::isInitialized(uint32_t handle, uint32_t index) const {
    return getSerial(handle, index) != nullptr;
}

bool VnSerialPortHandler::isExist(const void* port) const { return getSerial(port) != nullptr; }

VnSerialPortHandler::Port VnSerialPortHandler::getSerial(uint32_t handle, uint32_t index) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_ports.find(Key{handle, index});
    // The shared pointer is copied while the lock is held, so the port outlives a remove that
    // follows.
    return found == m_ports.end() ? nullptr : found->second;
}

// Takes no lock: the caller holds it for as long as it uses the iterator. The position is counted
// in key order and shifts with the entries: with (1,0), (1,1), (2,0), n = 2 is (2,0), and after
// eraseEntry(1) that same entry is n = 0.
std::map<VnSerialPortHandler::Key, VnSerialPortHandler::Port>::const_iterator VnSerialPortHandler::Nth(
    std::size_t n) const {
    if (n >= m_ports.size()) return m_ports.end();
    return std::next(m_ports.begin(), static_cast<std::ptrdiff_t>(n));
}

VnSerialPortHandler::Port VnSerialPortHandler::getSerial(std::size_t n) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = Nth(n);
    return found == m_ports.end() ? nullptr : found->second;
}

// The address is compared and not dereferenced, so a pointer to a port that is already freed may
// be passed in.
VnSerialPortHandler::Port VnSerialPortHandler::getSerial(const void* port) const {
    if (port == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& entry : m_ports)
        if (entry.second.get() == port) return entry.second;
    return nullptr;
}

// The caller holds the lock, so of two simultaneous opens one constructs the port and the other
// finds it. The port is only constructed here; its own Init is left to the caller. When the result
// is null, alreadyOpen keeps its old value.
template <class Kind>
VnSerialPortHandler::Port VnSerialPortHandler::InitPort(const Key& key, bool& alreadyOpen) {
    const auto found = m_ports.find(key);
    if (found == m_ports.end()) return nullptr;
    if (found->second) {
        if (dynamic_cast<Kind*>(found->second.get()) == nullptr) return nullptr;
        alreadyOpen = true;
        return found->second;
    }
    found->second = std::make_shared<Kind>(key.first, key.second);
    alreadyOpen = false;
    return found->second;
}

VnSerialPortHandler::Port VnSerialPortHandler::initVnSerialPort(uint32_t handle, uint32_t index, bool& alreadyOpen) {
    std::lock_guard<std::mutex> lock(m_lock);
    return InitPort<VnSerialPort>(Key{handle, index}, alreadyOpen);
}

// One lock spans both steps, so the position cannot shift between finding the key and opening its
// port. Calling the overload by handle instead would lock the mutex twice.
VnSerialPortHandler::Port VnSerialPortHandler::initVnSerialPort(std::size_t n, bool& alreadyOpen) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = Nth(n);
    if (found == m_ports.end()) return nullptr;
    return InitPort<VnSerialPort>(found->first, alreadyOpen);
}

VnSerialPortHandler::Port VnSerialPortHandler::initVnSerialComPort(uint32_t handle, uint32_t index, bool& alreadyOpen) {
    std::lock_guard<std::mutex> lock(m_lock);
    return InitPort<VnSerialComPort>(Key{handle, index}, alreadyOpen);
}

// Null elements come from entries that were never opened. Call it without m_lock, or a port
// callback that enters the registry during Release would deadlock.
void VnSerialPortHandler::ReleaseAll(const std::vector<Port>& ports) {
    for (const Port& port : ports)
        if (port) port->Release();
}

void VnSerialPortHandler::remove(const void* port) {
    if (port == nullptr) return;
    std::vector<Port> released;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& entry : m_ports)
            if (entry.second.get() == port) released.push_back(std::move(entry.second));
    }
    ReleaseAll(released);
}

void VnSerialPortHandler::eraseEntry(uint32_t handle) {
    std::vector<Port> released;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto entry = m_ports.begin(); entry != m_ports.end();) {
            if (entry->first.first != handle) {
                ++entry;
                continue;
            }
            released.push_back(std::move(entry->second));
            // erase returns the following entry, so the loop advances only for entries it keeps.
            entry = m_ports.erase(entry);
        }
    }
    ReleaseAll(released);
}

void VnSerialPortHandler::clear() {
    std::vector<Port> released;
    int priority = 8;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied under the lock because the log lines below are written without it.
        priority = m_logPriority;
        for (auto& entry : m_ports) released.push_back(std::move(entry.second));
        m_ports.clear();
    }
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "start clear SerialPortHandler");
    ReleaseAll(released);
    VNFG_LogAt(VNLOG_FILE_LOGGER, __FUNCTION__, priority, "finish clear SerialPortHandler");
}
