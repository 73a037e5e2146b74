// Builders of the channels of VN_LOGGER_CHANNEL. Each returns a formatting
// channel (record pattern in front of the text) over the channel of its
// kind, opened; the file and debug-view channels are built once per process
// and then returned again.
#ifndef VNLOGGER_INTERNAL_VNLOGCHANNELFACTORY_H
#define VNLOGGER_INTERNAL_VNLOGCHANNELFACTORY_H

#include <Poco/Channel.h>

#include <string>

// Date, time with milliseconds and the one-letter priority before the text.
constexpr const char* kVNLogRecordPattern = "%Y-%m-%d %H:%M:%S.%i [%q]:%t";
// The debug-view form puts the process id first.
constexpr const char* kVNLogDbgviewPattern = "[%P]%Y-%m-%d %H:%M:%S.%i [%q]:%t";

// The log file; null when the folder cannot be read (the failure flag is
// then set) or the file cannot be opened (a later call tries again).
Poco::Channel::Ptr InitLogChannelFile();
Poco::Channel::Ptr InitLogChannelDbgview();
Poco::Channel::Ptr InitLogChannelString();
Poco::Channel::Ptr InitLogChannelCout();
Poco::Channel::Ptr InitLogChannelSyslog();

// Wraps `channel` in a formatting channel with `pattern`.
Poco::Channel::Ptr VNFormattingChannel(const Poco::Channel::Ptr& channel, const char* pattern);

#endif
