// The logging call: builds the record text on the stack and hands it to the
// logger's channel, or to the asynchronous logger pipe in signal context.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Internal/VNAsyncLoggerPipe.h"
#include "VNLogger.h"

namespace {

bool IsPocoPriority(int priority) {
    return priority >= Poco::Message::PRIO_FATAL && priority <= Poco::Message::PRIO_TRACE;
}

// Length of the text after printf output of `written` characters was put
// at `used` in a buffer of `capacity` bytes (cut before its last byte).
std::size_t Append(std::size_t capacity, std::size_t used, int written) {
    if (written < 0) return used;
    const std::size_t room = capacity - 1 - used;
    return used + (static_cast<std::size_t>(written) < room ? static_cast<std::size_t>(written) : room);
}

// The kernel thread id of the calling thread, asked of the kernel once per
// thread. Initial-exec TLS: reading it never allocates, also in a signal
// handler. A forked child's thread has a new id, so fork clears the cache.
__attribute__((tls_model("initial-exec"))) thread_local unsigned long t_threadId = 0;

void ForgetThreadIdAfterFork() { t_threadId = 0; }

const int s_atforkRegistered = pthread_atfork(nullptr, nullptr, ForgetThreadIdAfterFork);

unsigned long CurrentThreadId() {
    if (t_threadId == 0) t_threadId = static_cast<unsigned long>(syscall(SYS_gettid));
    return t_threadId;
}

}  // namespace

int do_vsnprintf(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return length;
}

void VNLogWriteV(VNPocoLogger* logger, int priority, const char* function, const char* format, va_list args) {
    if (logger == nullptr || format == nullptr || !IsPocoPriority(priority)) return;

    // Room for the pipe's chunk descriptor in front of the record, so that
    // the signal-context path sends both without copying.
    char chunk[VNLoggerInternal::kChunkDescriptorSize + VNLOG_RECORD_MAX];
    char* record = chunk + VNLoggerInternal::kChunkDescriptorSize;
    const std::string& name = logger->name();

    std::size_t used = Append(VNLOG_RECORD_MAX, 0,
                              std::snprintf(record, VNLOG_RECORD_MAX, "thr%010lu:%.*s::", CurrentThreadId(),
                                            static_cast<int>(name.size()), name.data()));
    if (function != nullptr)
        used = Append(VNLOG_RECORD_MAX, used, std::snprintf(record + used, VNLOG_RECORD_MAX - used, "{%s}", function));
    used = Append(VNLOG_RECORD_MAX, used, std::vsnprintf(record + used, VNLOG_RECORD_MAX - used, format, args));
    record[used] = '\0';

    if (VNLoggerInternal::AsyncLoggerTakesRecord()) {
        VNLoggerInternal::AsyncLoggerWriteChunk(chunk, logger, priority, used + 1);
        return;
    }

    // The logger's own dispatch is bypassed: the record goes to its channel.
    if (logger->getLevel() < priority) return;
    Poco::Channel::Ptr channel = logger->getChannel();
    if (!channel) return;
    channel->log(Poco::Message(name, std::string(record, used), static_cast<Poco::Message::Priority>(priority)));
}
