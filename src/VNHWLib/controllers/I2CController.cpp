/*
 * Binds one I2C master core to its descriptor settings and passes register transfers on to the
 * global routines of the same names. The constructor only reads settings and descriptor; LazyInit
 * programs the core later and has to succeed before I2CWrite or I2CRead is used, since neither
 * checks it. Successful reads may go on to PrintRead, which drops repeats with the help of one
 * process-wide cache under its own mutex. The destructor takes the controller's entries out of
 * that cache again.
 */
#include "I2CController.h"

#include <chrono>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "I2CMaster.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNHexString.h"
#include "VNLogger.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

// One register read as the print cache tells them apart.
struct I2CReadingKey {
    uint32_t device;
    // Used as an identity only: the pointer is compared, not followed.
    const I2CController* controller;
    uint8_t slave;
    uint8_t reg;

    // Two reads count as the same when all four fields match. The data read is not part of the
    // key, so a register whose value has changed is still a repeat.
    bool operator<(const I2CReadingKey& other) const {
        return std::tie(device, controller, slave, reg) <
               std::tie(other.device, other.controller, other.slave, other.reg);
    }
};

// Reads already printed, shared by every controller of every board.
struct PrintCache {
    std::mutex mutex;
    std::set<I2CReadingKey> printed;
    // False until the first print, which sets lastClearing; before that the time point holds no
    // usable time.
    bool cleared = false;
    std::chrono::steady_clock::time_point lastClearing;
};

PrintCache& ThePrintCache() {
    // Never destroyed: threads still in the library use it while the process exits.
    static PrintCache& cache = *new PrintCache;
    return cache;
}

uint32_t ReadDebugUnsigned(const char* name, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, defaultValue, true,
                              description);
    return value;
}

std::string HexBytes(const uint8_t* data, uint16_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint16_t i = 0; i < length; ++i) {
        // High digit first: the byte 0x3C becomes "3c ", with a space after the last byte too.
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
        text += ' ';
    }
    return text;
}

}  // namespace

I2CController::I2CController(VNHW_HANDLE_STRUCT& device, const Json::Value& descriptor)
    : AbstractHWController(device, descriptor) {
    m_printReads = ReadDebugUnsigned("VNHWLib.I2C.PeriodicReadsPrint.(Default)", 0,
                                     "Log each distinct I2C register read once per period") != 0;
    m_printPeriodMs = ReadDebugUnsigned("VNHWLib.I2C.PeriodicReadsPrint.Period", 5000,
                                        "Period in milliseconds after which logged I2C reads are logged again");
    // A name can only be looked up in a JSON object, hence the outer test. A member that is absent
    // or of another type is passed over and its default stays; a base given as a number instead of
    // text is ignored.
    if (descriptor.isObject()) {
        const Json::Value& base = descriptor["base"];
        if (base.isString()) m_baseAddress = HexString2Uint32(base.asString());
        const Json::Value& clock = descriptor["clock_source_speed"];
        if (clock.isUInt()) m_clockSourceSpeed = clock.asUInt();
        const Json::Value& frequency = descriptor["freq"];
        if (frequency.isUInt()) m_busFrequency = frequency.asUInt();
        const Json::Value& sleepTime = descriptor["TIPSleepTime"];
        if (sleepTime.isInt64()) m_tipSleepTime = sleepTime.asInt64();
    }
    VNLOG(Poco::Message::PRIO_INFORMATION, "Constructed I2C Controller: base = 0x%X, clock source speed = %d",
          m_baseAddress, static_cast<int>(m_clockSourceSpeed));
}

VNHWSTATUS I2CController::Init() { return HW_OK; }

VNHWSTATUS I2CController::LazyInit() {
    if (m_initialised) return HW_OK;
    if (m_record.InterruptSharing && !m_record.ServiceProcess) {
        bool force = false;
        VNSettings::Get<bool>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "VNHWLib.ForcePerProcessI2CInit", force,
                              false, true, "In grabber sharing mode, force local I2C initialization");
        // The flag is set without touching the core, so later calls return at the top and do not
        // read the setting again.
        if (!force) {
            // The service has programmed the core.
            m_initialised = true;
            return HW_OK;
        }
    }
    // The last argument leaves the core's interrupt off; the transfer routines poll for
    // completion. On failure the flag stays false, so the next call tries again.
    const VNHWSTATUS status =
        InitI2C(VNHWHANDLE(m_record.handle), m_baseAddress, m_clockSourceSpeed, m_busFrequency, 0);
    if (status != HW_OK) {
        VNLOG(Poco::Message::PRIO_ERROR, "I2C controller at 0x%X not initialised: %s (0x%X)", m_baseAddress,
              VNHWSTATUS_2_String(status), status);
        return status;
    }
    m_initialised = true;
    return HW_OK;
}

VNHWSTATUS I2CController::ForceInit() {
    // Clearing the flag sends LazyInit through its full path, including the sharing test: a client
    // process still leaves the core to the service unless the setting forces it.
    m_initialised = false;
    return LazyInit();
}

I2CController::~I2CController() {
    PrintCache& cache = ThePrintCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Keys sort by device first, so one controller's entries are not found by a single range
    // lookup and the whole set is walked. erase returns the next element, which keeps the iterator
    // valid after a removal.
    for (auto read = cache.printed.begin(); read != cache.printed.end();)
        read = read->controller == this ? cache.printed.erase(read) : std::next(read);
}

VNHWSTATUS I2CController::I2CWrite(uint8_t slave, uint8_t reg, const uint8_t* data, uint16_t length) {
    // The leading :: picks the free routine; without it the name would find this member function.
    return ::I2CWrite(VNHWHANDLE(m_record.handle), m_baseAddress, slave, reg, data, length);
}

VNHWSTATUS I2CController::I2CRead(uint8_t slave, uint8_t reg, uint8_t* data, uint16_t length) {
    const VNHWSTATUS status = ::I2CRead(VNHWHANDLE(m_record.handle), m_baseAddress, slave, reg, data, length);
    // The buffer is logged only after a successful read, because a failed one may have filled it
    // partly or not at all.
    if (status == HW_OK && m_printReads) PrintRead(slave, reg, data, length);
    return status;
}

void I2CController::PrintRead(uint8_t slave, uint8_t reg, const uint8_t* data, uint16_t length) const {
    PrintCache& cache = ThePrintCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const I2CReadingKey key{m_record.handle, this, slave, reg};
    if (cache.printed.count(key) != 0) return;

    VNLOG(Poco::Message::PRIO_INFORMATION, "Reading I2C address 0x%X, reg 0x%X, %d bytes. Result: %s", slave, reg,
          length, HexBytes(data, length).c_str());
    cache.printed.insert(key);

    const auto now = std::chrono::steady_clock::now();
    // The first print starts the period, so the age test below compares against a real time.
    if (!cache.cleared) {
        cache.cleared = true;
        cache.lastClearing = now;
    }
    if (now - cache.lastClearing >= std::chrono::milliseconds(m_printPeriodMs)) {
        VNLOG(Poco::Message::PRIO_INFORMATION, "Clearing printed set");
        cache.printed.clear();
        cache.lastClearing = now;
    }
}
