// The asynchronous logger: records made in signal context travel through a
// pipe to one logger thread, which passes them to the log channel.
#include "VNAsyncLogger.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Internal/VNAsyncLoggerPipe.h"
#include "VNFlexMutex.h"
#include "VNLogger.h"

int g_AsyncLoggerPipeFd[2] = {-1, -1};
int g_SIG_INT_HANDLER_FLAG = 0;
int g_SIG_INT_NOTIFY = 0;

VNLOGGER_BIND_FILE();

namespace {

enum PipeEnd { kReadEnd = 0, kWriteEnd = 1 };

constexpr std::size_t kReaderBufferSize = VNLOG_RECORD_MAX;
constexpr const char kAsyncTag[] = "asy";  // replaces "thr" at a record's start

// Guards start and stop (fast kind).
VN_FlexMutex& StartStopLock() {
    static VN_FlexMutex lock(VN_FlexMutex::Fast, nullptr);
    return lock;
}

std::thread& LoggerThread() {
    static std::thread thread;
    return thread;
}

// The process that started the logger thread; a child made by fork() has no
// such thread and leaves the pipe it shares with its parent alone at exit.
pid_t g_LoggerThreadOwner = 0;

// A program that ends without stopping the logger thread (exit() while a board
// is open) stops it here, before the static thread object is destroyed: a
// thread still joinable at that point would terminate the program. Registered
// after the loggers it writes to exist, so it runs before they go.
void StopAtExit() {
    if (g_LoggerThreadOwner == getpid()) StopAsyncLoggerThread();
}

int LoadFd(PipeEnd end) { return __atomic_load_n(&g_AsyncLoggerPipeFd[end], __ATOMIC_ACQUIRE); }

void StoreFd(PipeEnd end, int fd) { __atomic_store_n(&g_AsyncLoggerPipeFd[end], fd, __ATOMIC_RELEASE); }

bool IsPassedOnPriority(uint32_t priority) { return priority <= 8 && VNLogIsUsedPriority(static_cast<int>(priority)); }

// Reads up to `size` bytes, retrying after signals and partial reads; returns
// the bytes read (less at end of file or on error).
std::size_t ReadFully(int fd, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done;
}

// Set by a stop before it writes its request: a reader that drops pending
// bytes after a protocol error may have dropped that request with them.
std::atomic<bool> g_StopRequested{false};

enum class AfterDrop { kGoOn, kStop };

// After a protocol error the reader has lost the chunk boundaries: it drops
// what is in the pipe now and starts again with the next chunk written. When a
// stop was announced by the time the pending bytes were counted, its request
// may be among them, so the reader stops.
AfterDrop DropPendingBytes(int fd) {
    int pending = 0;
    const int counted = ioctl(fd, FIONREAD, &pending);
    const AfterDrop after = g_StopRequested.load() ? AfterDrop::kStop : AfterDrop::kGoOn;
    if (counted != 0) return after;
    char sink[kReaderBufferSize];
    while (pending > 0) {
        const std::size_t chunk =
            pending < static_cast<int>(sizeof(sink)) ? static_cast<std::size_t>(pending) : sizeof(sink);
        const std::size_t n = ReadFully(fd, sink, chunk);
        if (n == 0) break;
        pending -= static_cast<int>(n);
    }
    return after;
}

void PassOn(const LoggerChunkDesciptor& chunk, const char* text) {
    if (!IsPassedOnPriority(chunk.priority) || chunk.logger == nullptr) return;
    Poco::Logger* logger = chunk.logger;
    if (logger->getLevel() < static_cast<int>(chunk.priority)) return;
    Poco::Channel::Ptr channel = logger->getChannel();
    if (!channel) return;
    channel->log(Poco::Message(logger->name(), text, static_cast<Poco::Message::Priority>(chunk.priority)));
}

// The logger thread keeps the interrupt notifications away from itself and
// never counts as being in signal context, so its own records go direct.
void SetLoggerThreadSignalMask() {
    const int notify = __atomic_load_n(&g_SIG_INT_NOTIFY, __ATOMIC_RELAXED);
    const int flag = __atomic_load_n(&g_SIG_INT_HANDLER_FLAG, __ATOMIC_RELAXED);
    sigset_t block;
    sigemptyset(&block);
    if (notify > 0) sigaddset(&block, notify);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    if (flag > 0 && flag != notify) {
        sigaddset(&unblock, flag);
        pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    }
}

std::vector<std::pair<LoggerChunkDesciptor, std::string>>& SavedMessages() {
    static std::vector<std::pair<LoggerChunkDesciptor, std::string>> saved;
    return saved;
}

}  // namespace

namespace VNLoggerInternal {

bool AsyncLoggerTakesRecord() {
    if (LoadFd(kWriteEnd) < 0) return false;
    const int flag = __atomic_load_n(&g_SIG_INT_HANDLER_FLAG, __ATOMIC_RELAXED);
    if (flag <= 0) return false;
    sigset_t mask;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return false;
    return sigismember(&mask, flag) == 1;
}

void AsyncLoggerWriteChunk(char* chunk, Poco::Logger* logger, int priority, std::size_t recordBytes) {
    if (recordBytes > kAsyncRecordMax) {
        recordBytes = kAsyncRecordMax;
        chunk[kChunkDescriptorSize + recordBytes - 1] = '\0';
    }
    LoggerChunkDesciptor descriptor;
    descriptor.logger = logger;
    descriptor.length = static_cast<uint16_t>(recordBytes);
    descriptor.priority = static_cast<uint32_t>(priority);
    std::memcpy(chunk, &descriptor, kChunkDescriptorSize);
    const int fd = LoadFd(kWriteEnd);
    if (fd < 0) return;
    // One write of at most PIPE_BUF bytes: atomic, so chunks never interleave.
    // The write end does not block: a full pipe drops the record.
    [[maybe_unused]] const ssize_t written = write(fd, chunk, kChunkDescriptorSize + recordBytes);
}

}  // namespace VNLoggerInternal

void AsyncLoggerSaveMessage(LoggerChunkDesciptor* descriptor, const char* text) {
    if (descriptor == nullptr) return;
    std::lock_guard<VN_FlexMutex> guard(StartStopLock());
    SavedMessages().emplace_back(*descriptor, text != nullptr ? text : "");
}

void* AsyncLoggerHandler(void*) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[729]", "AsyncLoggerHandler", Poco::Message::PRIO_INFORMATION,
                                     nullptr);
    SetLoggerThreadSignalMask();
    const int fd = LoadFd(kReadEnd);
    char text[kReaderBufferSize];

    for (;;) {
        LoggerChunkDesciptor chunk;
        chunk.logger = nullptr;
        chunk.length = 0;
        chunk.priority = Poco::Message::PRIO_TRACE;
        const std::size_t got = ReadFully(fd, &chunk, VNLoggerInternal::kChunkDescriptorSize);
        if (got != 0 && got < VNLoggerInternal::kChunkDescriptorSize) {
            const AfterDrop after = DropPendingBytes(fd);
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "AsyncLoggerHandler",
                                                    "[748]: pipe protocol error: %d bytes read", static_cast<int>(got));
            if (after == AfterDrop::kStop) break;
            continue;
        }
        const uint16_t length = chunk.length;
        if (got == 0 || length == 0) break;  // stop request, end of file or failed read
        if (length > VNLOG_RECORD_MAX) {
            // Dropped before the report, so that records written once it is
            // out are read again.
            const AfterDrop after = DropPendingBytes(fd);
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "AsyncLoggerHandler",
                                                    "[761]: chunkSize %u is greater than PIPE_BUF(%d)",
                                                    static_cast<unsigned>(length), static_cast<int>(VNLOG_RECORD_MAX));
            if (after == AfterDrop::kStop) break;
            continue;
        }
        const std::size_t read = ReadFully(fd, text, length);
        if (read != length) {
            VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "AsyncLoggerHandler",
                                                    "[773]: pipe protocol error: %d bytes read, expected %u",
                                                    static_cast<int>(read), static_cast<unsigned>(length));
            continue;
        }
        text[length - 1] = '\0';
        if (std::strncmp(text, "thr", 3) == 0) std::memcpy(text, kAsyncTag, 3);
        PassOn(chunk, text);
    }

    VNLOG_TO_PTR<Poco::Message::PRIO_INFORMATION>(VNLOG_FILE_LOGGER, "AsyncLoggerHandler",
                                                  "[754]: Received stop request");
    scope.exitLine = 788;
    return nullptr;
}

void StartAsyncLoggerThread(int notifySignal, int handlerFlagSignal) {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[802]", "StartAsyncLoggerThread", Poco::Message::PRIO_DEBUG,
                                     nullptr);
    std::lock_guard<VN_FlexMutex> guard(StartStopLock());
    __atomic_store_n(&g_SIG_INT_NOTIFY, notifySignal, __ATOMIC_RELAXED);
    __atomic_store_n(&g_SIG_INT_HANDLER_FLAG, handlerFlagSignal, __ATOMIC_RELAXED);
    if (LoadFd(kReadEnd) >= 0) return;  // already running
    g_StopRequested.store(false);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "StartAsyncLoggerThread",
                                                "[815]: Couldn't create async logger pipe");
        return;
    }
    fcntl(fds[kWriteEnd], F_SETFL, fcntl(fds[kWriteEnd], F_GETFL) | O_NONBLOCK);
    StoreFd(kReadEnd, fds[kReadEnd]);

    if (!LoggerThread().joinable()) LoggerThread() = std::thread([] { AsyncLoggerHandler(nullptr); });
    g_LoggerThreadOwner = getpid();
    static const bool stopsAtExit = std::atexit(StopAtExit) == 0;
    (void)stopsAtExit;
    // Writers see the pipe only once the thread that empties it runs.
    StoreFd(kWriteEnd, fds[kWriteEnd]);
}

void StopAsyncLoggerThread() {
    VNLoggerScopeHandler<char> scope(VNLOG_FILE_LOGGER, "[834]", "StopAsyncLoggerThread", Poco::Message::PRIO_DEBUG,
                                     nullptr);
    std::lock_guard<VN_FlexMutex> guard(StartStopLock());
    const int readFd = LoadFd(kReadEnd);
    if (readFd < 0) return;

    int writeFd = LoadFd(kWriteEnd);
    LoggerChunkDesciptor stop;
    stop.logger = nullptr;
    stop.length = 0;
    stop.priority = Poco::Message::PRIO_TRACE;
    // Announced before it is written: a reader that drops it after a protocol
    // error still ends (see DropPendingBytes).
    g_StopRequested.store(true);
    // The stop request waits for room when the pipe is full.
    const int flags = fcntl(writeFd, F_GETFL);
    fcntl(writeFd, F_SETFL, flags & ~O_NONBLOCK);
    ssize_t written;
    do {
        written = write(writeFd, &stop, VNLoggerInternal::kChunkDescriptorSize);
    } while (written < 0 && errno == EINTR);
    StoreFd(kWriteEnd, -1);
    if (written < static_cast<ssize_t>(VNLoggerInternal::kChunkDescriptorSize)) {
        VNLOG_TO_PTR<Poco::Message::PRIO_ERROR>(VNLOG_FILE_LOGGER, "StopAsyncLoggerThread",
                                                "[849]: Failed writing stop request AsyncLoggerPipe");
        // Closing the write end ends the reader at end of file instead.
        close(writeFd);
        writeFd = -1;
    }
    if (LoggerThread().joinable()) LoggerThread().join();
    StoreFd(kReadEnd, -1);
    if (writeFd >= 0) close(writeFd);
    close(readFd);
}
