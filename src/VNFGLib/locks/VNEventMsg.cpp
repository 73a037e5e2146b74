/*
 * Carries 4-byte wake-up values between threads over a nanomsg push and pull pair. Init must
 * succeed before values can pass: it binds the receiving socket, connects the sending one and
 * fetches a descriptor that can be polled. Send then hands over a value without blocking, and Read
 * waits for one and sorts the outcome into arrived, timed out or failed. A socket number of -1
 * means closed and is tested for before nanomsg is given the socket. The steps are logged at the
 * level read in the constructor.
 */
#include "locks/VNEventMsg.h"

#include <nanomsg/nn.h>
#include <nanomsg/pipeline.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "VNSettings.h"
#include "core/FGLibLogger.h"

VNFG_BIND_UNIT_LOGGER("VNEventMsg");

namespace {

// nanomsg may report an expired receive as ETIMEDOUT; Read folds that into this one code.
constexpr int kTimedOut = EAGAIN;

// Levels 2 and 5 count as none, just like 0 or 9.
bool IsLogLevel(uint32_t level) {
    return level == 1 || level == 3 || level == 4 || level == 6 || level == 7 || level == 8;
}

void EventWrite(int level, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));
void EventWrite(int level, const char* function, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VNLogWriteV(VNLOG_FILE_LOGGER, level, function, format, args);
    va_end(args);
}

// Logs "[line]: ..." at a level chosen at run time; nothing for a level that is none.
void LogAt(uint32_t level, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The text is cut to 511 characters; the early return spares the formatting when the level is off.
void LogAt(uint32_t level, int line, const char* format, ...) {
    if (!IsLogLevel(level) || !VNLogEnabled(VNLOG_FILE_LOGGER, static_cast<int>(level))) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    EventWrite(static_cast<int>(level), "VNEventMsg", "[%d]: %s", line, text);
}

}  // namespace

VNEventMsg::VNEventMsg() {
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNEventMsg.LogLevel", m_logLevel, 7, true,
                              "Log level of the command channels' completion signals");
}

VNEventMsg::~VNEventMsg() { Close(); }

int VNEventMsg::Init(const std::string& id) {
    // Releases an earlier pair first, so Init can be called again.
    Close();
    m_id = id;
    const std::string address = "inproc://" + id;
    m_socketRecv = nn_socket(AF_SP, NN_PULL);
    m_socketTransmit = nn_socket(AF_SP, NN_PUSH);
    LogAt(m_logLevel, __LINE__, "m_SocketRecv=%d, m_SocketTransmit=%d, id=%s, str=%s", m_socketRecv, m_socketTransmit,
          id.c_str(), address.c_str());
    const int bound = m_socketRecv >= 0 ? nn_bind(m_socketRecv, address.c_str()) : -1;
    const int connected = m_socketTransmit >= 0 ? nn_connect(m_socketTransmit, address.c_str()) : -1;
    LogAt(m_logLevel, __LINE__, "nn_bind(m_SocketRecv)=%d, nn_connect(m_SocketTransmit)=%d", bound, connected);
    if (m_socketRecv < 0 || m_socketTransmit < 0 || bound < 0 || connected < 0) {
        VNLOG(Poco::Message::PRIO_ERROR,
              "m_SocketRecv=%d, m_SocketTransmit=%d, id=%s, str=%s, nn_bind(m_SocketRecv)=%d, "
              "nn_connect(m_SocketTransmit)=%d",
              m_socketRecv, m_socketTransmit, id.c_str(), address.c_str(), bound, connected);
        // Both sockets are released even if only one step failed; m_id keeps the new name.
        Close();
        return 2;
    }
    size_t length = sizeof m_readableFd;
    // A missing descriptor does not fail Init: Read works without it.
    if (nn_getsockopt(m_socketRecv, NN_SOL_SOCKET, NN_RCVFD, &m_readableFd, &length) != 0) m_readableFd = -1;
    return 0;
}

bool VNEventMsg::Send(uint32_t value) {
    // NN_DONTWAIT makes a send that cannot go out at once fail instead of blocking the thread that
    // delivers the answer.
    const int sent = m_socketTransmit >= 0 ? nn_send(m_socketTransmit, &value, sizeof value, NN_DONTWAIT) : -1;
    LogAt(m_logLevel, __LINE__, "nn_send[%s] res=%d", m_id.c_str(), sent);
    if (sent < 0) {
        VNLOG(Poco::Message::PRIO_ERROR, "nn_send[%s] res=%d", m_id.c_str(), sent);
        return false;
    }
    return true;
}

int VNEventMsg::Read(uint32_t& value, uint32_t milliseconds) {
    const bool counting = IsLogLevel(m_logLevel);
    if (counting) ++m_readStarts;
    LogAt(m_logLevel, __LINE__, "nn_recv[%s] start! N %d", m_id.c_str(), m_readStarts);
    // A value above INT_MAX turns negative, which nanomsg takes as no time limit: 0xFFFFFFFF
    // becomes -1 and waits until a value comes.
    const int timeout = static_cast<int>(milliseconds);
    const int set =
        m_socketRecv >= 0 ? nn_setsockopt(m_socketRecv, NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout) : -1;
    LogAt(m_logLevel, __LINE__, "nn_recv res_setsockopt = %d", set);
    int error = 0;
    // Only EINTR goes round again, and each try starts with the full time-out.
    for (;;) {
        LogAt(m_logLevel, __LINE__, "nn_recv[%s] try...", m_id.c_str());
        const int received = m_socketRecv >= 0 ? nn_recv(m_socketRecv, &value, sizeof value, 0) : -1;
        error = received < 0 ? (m_socketRecv >= 0 ? nn_errno() : EBADF) : 0;
        LogAt(m_logLevel, __LINE__, "nn_recv[%s] res = %d!, errno = %d (%s)", m_id.c_str(), received, error,
              nn_strerror(error));
        if (received == static_cast<int>(sizeof value)) {
            if (counting) ++m_readEnds;
            LogAt(m_logLevel, __LINE__, "nn_recv[%s] end!(success), N %d (%d starts)", m_id.c_str(), m_readEnds,
                  m_readStarts);
            return 0;
        }
        // nn_recv returns the message's real length, so an 8-byte message gives 8, ends the loop
        // and makes Read return 2.
        if (received >= 0) error = EPROTO;  // a message of another size
        if (error != EINTR) break;
    }
    if (error == ETIMEDOUT) error = kTimedOut;
    if (error != kTimedOut)
        VNLOG(Poco::Message::PRIO_ERROR, "nn_recv[%s] res = %d!, errno = %d (%s)", m_id.c_str(), -1, error,
              nn_strerror(error));
    if (counting) ++m_readEnds;
    LogAt(m_logLevel, __LINE__, "nn_recv[%s] end!(error %d), N %d (%d starts)", m_id.c_str(), error, m_readEnds,
          m_readStarts);
    return error == kTimedOut ? 1 : 2;
}

void VNEventMsg::Shutdown() {
    LogAt(m_logLevel, __LINE__, "nn_close of rcv=%d, and trans=%d", m_socketRecv, m_socketTransmit);
    // The numbers are kept, since Close still has to release the sockets.
    if (m_socketRecv >= 0) nn_shutdown(m_socketRecv, 0);
    if (m_socketTransmit >= 0) nn_shutdown(m_socketTransmit, 0);
}

void VNEventMsg::Close() {
    if (m_socketRecv >= 0) nn_close(m_socketRecv);
    if (m_socketTransmit >= 0) nn_close(m_socketTransmit);
    // Resetting to -1 lets Close run twice, as when the destructor follows an explicit Close.
    m_socketRecv = m_socketTransmit = -1;
    m_readableFd = -1;
}
