// Switching the one channel of the process, and the program's record hook.
#include "VNLoggerChannel.h"

#include <Poco/FormattingChannel.h>
#include <Poco/NullChannel.h>

#include <mutex>
#include <vector>

#include "Internal/VNLogChannelFactory.h"
#include "Internal/VNLogChannels.h"
#include "Internal/VNLoggerState.h"

int32_t s_VN_LOGGER_CHANNEL_current = -1;

namespace {

constexpr const char* kReplayBegin =
    "==================================================  PREVIOUS RECORDS: "
    "==============================================";
constexpr const char* kReplayEnd =
    "===============================================  END OF PREVIOUS RECORDS "
    "===========================================";

// InitLogger reads this: once it is set and no channel is installed, new loggers are created with
// a null channel instead of building the default one again.
bool s_fileChannelFailed = false;

struct ChannelState {
    Poco::Channel::Ptr current;
    // Every channel ever installed stays alive until exit, so that a record
    // on its way through a replaced channel still reaches a live object.
    std::vector<Poco::Channel::Ptr> installed;
};

// Built on first use, because loggers bound by load-time initialisers of other files may get here
// before this file's own statics are set up.
ChannelState& State() {
    static ChannelState state;
    return state;
}

// The in-memory buffer behind a formatting channel, or null.
VNLoggerStringPocoChannel* StringChannelOf(Poco::Channel::Ptr channel) {
    // A null channel, or one that is not a formatting channel such as NullChannel, ends up as null
    // here.
    auto* formatting = dynamic_cast<Poco::FormattingChannel*>(channel.get());
    if (formatting == nullptr) return nullptr;
    return dynamic_cast<VNLoggerStringPocoChannel*>(formatting->getChannel().get());
}

// Sends the kept records to the root logger's channel, so the new channel must be set on the root
// before this runs. They go out at information priority whatever they were logged at, and a root
// level below that, say 4, drops the whole replay.
void Replay(VNLoggerStringPocoChannel& buffer) {
    Poco::Logger& root = Poco::Logger::root();
    Poco::Channel::Ptr target = root.getChannel();
    if (!target || root.getLevel() < Poco::Message::PRIO_INFORMATION) return;
    auto emit = [&](const std::string& text) {
        target->log(Poco::Message(root.name(), text, Poco::Message::PRIO_INFORMATION));
    };
    emit(kReplayBegin);
    for (const std::string& record : buffer.records()) emit(record);
    emit(kReplayEnd);
}

void InstallChannel(const Poco::Channel::Ptr& channel, int32_t number, bool replay) {
    ChannelState& state = State();
    Poco::Channel::Ptr old = state.current;
    const int32_t oldNumber = s_VN_LOGGER_CHANNEL_current;
    state.current = channel;
    if (channel) state.installed.push_back(channel);
    s_VN_LOGGER_CHANNEL_current = number;

    // root() creates the root logger if there is none yet, which Replay relies on. The empty name
    // in the next call matches every existing logger; later ones get the channel from
    // CurrentChannel() in InitLogger.
    Poco::Logger::root().setChannel(channel);
    Poco::Logger::setChannel("", channel);

    // Installing the same channel again must neither replay into itself nor close what is now in
    // use. A second VNInstallLoggerHook call ends here, as its formatting channel is static.
    if (!old || old == channel) return;
    if (replay) {
        // The buffer is read before old is closed below.
        if (VNLoggerStringPocoChannel* buffer = StringChannelOf(old)) Replay(*buffer);
    }
    // The file channel stays open, so that switching back appends to it.
    if (oldNumber != VN_LOGGER_CHANNEL_FILE) old->close();
}

Poco::Channel::Ptr BuildChannel(VN_LOGGER_CHANNEL number) {
    switch (number) {
    case VN_LOGGER_CHANNEL_NULL: return new Poco::NullChannel;  // discards without formatting
    case VN_LOGGER_CHANNEL_FILE: return InitLogChannelFile();
    case VN_LOGGER_CHANNEL_DBGVIEW: return InitLogChannelDbgview();
    case VN_LOGGER_CHANNEL_INTERNAL_BUFFER: return InitLogChannelString();
    case VN_LOGGER_CHANNEL_CONSOLE: return InitLogChannelCout();
    case VN_LOGGER_CHANNEL_SYSLOG: return InitLogChannelSyslog();
    }
    return nullptr;  // unknown number: records are dropped until the next switch
}

}  // namespace

namespace VNLoggerInternal {

Poco::Channel::Ptr CurrentChannel() { return State().current; }

bool FileChannelFailed() { return s_fileChannelFailed; }

void SetFileChannelFailed() { s_fileChannelFailed = true; }

std::string& CurrentLogFilePath() {
    static std::string path;
    return path;
}

}  // namespace VNLoggerInternal

void VNSwitchLoggerChannel(VN_LOGGER_CHANNEL channel, bool replay) {
    InstallChannel(BuildChannel(channel), channel, replay);
}

void VNInstallLoggerHook(VNLoggerHook* hook) {
    static Poco::AutoPtr<VNLoggerHookPocoChannel> hookChannel(new VNLoggerHookPocoChannel);
    static Poco::Channel::Ptr formatting = VNFormattingChannel(hookChannel, kVNLogRecordPattern);
    // The hook is set before the channel is installed, so that replayed records already reach the
    // new receiver.
    hookChannel->setHook(hook);
    // The hook has no channel number of its own, so the number last switched to is kept.
    InstallChannel(formatting, s_VN_LOGGER_CHANNEL_current, true);
}

int32_t VNCurrentLoggerChannel(VNPocoLogger*) { return s_VN_LOGGER_CHANNEL_current; }

std::string VNCurrentLoggerFilePath(VNPocoLogger*) { return VNLoggerInternal::CurrentLogFilePath(); }
