/*
 * Records frame identifiers and scaled time stamps as text, per channel, and joins the channels'
 * texts at the end. The constructor opens the channel files, add appends to a memory buffer, and
 * flush moves that buffer to the file once enough entries have gathered. The destructor flushes
 * what remains and then merge copies the channel files into one and removes them, so the merged
 * file appears only when the recorder is destroyed. The channels share one reference time stamp,
 * which keeps their relative times comparable.
 */
#include "statistics_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "VNExclusiveFile.h"
#include "VNLogger.h"
#include "VNRegularFile.h"
#include "VNSettings.h"

VNLOGGER_BIND_FILE();

namespace {

constexpr mode_t kStatisticsFileMode = 0644;

// The value starts as the default, so a lookup that stores nothing still yields a defined result.
uint32_t ReadDebugSetting(const char* name, uint32_t defaultValue, const char* description) {
    uint32_t value = defaultValue;
    VNSettings::Get<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, defaultValue, true,
                              description);
    return value;
}

}  // namespace

// ---- StatRecievedStreamFrame -------------------------------------------------

StatRecievedStreamFrame::StatRecievedStreamFrame() {
    m_recordRate = static_cast<int32_t>(
        ReadDebugSetting("statRecievedStreamFrame.RecordRate", 10, "Entries buffered per channel before a flush"));
    m_timestampDivide = ReadDebugSetting("statRecievedStreamFrame.TimestampFactorDivide", 125, "Time-stamp divisor");
    m_timestampMultiply =
        ReadDebugSetting("statRecievedStreamFrame.TimestampFactorMultiply", 1, "Time-stamp multiplier");
    m_timestampRelative =
        ReadDebugSetting("statRecievedStreamFrame.TimestampRelative", 1,
                         "1: time stamps relative to the first one seen; other values: absolute") == 1;
}

StatRecievedStreamFrame::~StatRecievedStreamFrame() = default;

// Takes effect at the next add; entries already buffered are not flushed here. A rate below 1 is
// stored as given and treated as 1 by add.
int StatRecievedStreamFrame::setOutputRate(int recordRate, unsigned int second) {
    m_recordRate = recordRate;
    m_outputRateSecond = second;
    return 0;
}

// Multiplying before dividing keeps precision, and the division truncates. With the defaults, time
// stamp 6000 against reference 1000 gives 1 x 5000 / 125 = 40. The arithmetic is unsigned, so in
// relative mode the time stamp must not lie before the reference, or the difference wraps to a
// huge value.
uint64_t StatRecievedStreamFrame::scaleTimestamp(uint64_t timestamp, uint64_t reference) const {
    const uint64_t t = m_timestampRelative ? timestamp - reference : timestamp;
    const uint64_t divisor = m_timestampDivide != 0 ? m_timestampDivide : 1;
    return uint64_t{m_timestampMultiply} * t / divisor;
}

// ---- StatRecievedStreamFrameCsv ----------------------------------------------

const char* const StatRecievedStreamFrameCsv::OUT_FILE_NAME = "StatRecievedStreamFrame";
const char* const StatRecievedStreamFrameCsv::OUT_FILE_EXTENSION = ".txt";
const char* const StatRecievedStreamFrameCsv::DEFAULT_OUT_FILE_PATH = "usr/tmp";

// A folder that cannot be created causes a warning, not an exception. Opening the listed channels
// now gives a channel without frames its own, empty line in the merged file.
StatRecievedStreamFrameCsv::StatRecievedStreamFrameCsv(std::vector<unsigned int>& channels, const std::string& folder)
    : m_folder(folder.empty() ? DEFAULT_OUT_FILE_PATH : folder) {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error) {
        VNLOG(Poco::Message::PRIO_WARNING, "Cannot create folder '%s': %s", m_folder.c_str(), error.message().c_str());
    }
    for (unsigned int channel : channels) record(static_cast<int>(channel));
}

// The flush has to come first: merge closes the files and drops the records, and with them any
// text still buffered.
StatRecievedStreamFrameCsv::~StatRecievedStreamFrameCsv() {
    for (auto& entry : m_records) flush(entry.first);
    merge();
}

std::string StatRecievedStreamFrameCsv::channelFileName(int channel) const {
    return m_folder + "/" + OUT_FILE_NAME + std::to_string(channel) + OUT_FILE_EXTENSION;
}

std::string StatRecievedStreamFrameCsv::mergedFileName() const {
    return m_folder + "/" + OUT_FILE_NAME + OUT_FILE_EXTENSION;
}

// The record of a channel, created with its file on first use, so that a
// channel missing from the constructor's list keeps its entries too.
StatRecievedStreamFrameCsv::OutputRecord& StatRecievedStreamFrameCsv::record(int channel) {
    auto found = m_records.find(channel);
    if (found != m_records.end()) return *found->second;
    auto created = std::make_unique<OutputRecord>();
    created->fileName = channelFileName(channel);
    created->file = VORN::OpenOwnFileForWriting(created->fileName, kStatisticsFileMode);
    // The record is kept even when the open failed, so the warning comes once per channel and the
    // open is not retried for later frames.
    if (created->file < 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Cannot open '%s'; its entries are lost", created->fileName.c_str());
    }
    return *m_records.emplace(channel, std::move(created)).first->second;
}

int StatRecievedStreamFrameCsv::add(int channel, unsigned int& frameId, unsigned long timestamp) {
    OutputRecord& out = record(channel);
    // Zero stands for no time stamp seen yet. The first one, from whichever channel, becomes the
    // reference for all of them.
    if (m_firstTimestamp == 0) m_firstTimestamp = timestamp;
    const uint64_t scaled = scaleTimestamp(timestamp, m_firstTimestamp);

    // The flag belongs to the whole file, not to one buffer, and flush does not reset it. After
    // "5,0,6,40" has been flushed, the next buffer starts ",7,80" and the line stays joined.
    if (out.firstEntry)
        out.firstEntry = false;
    else
        out.text += ',';
    out.text += std::to_string(frameId);
    out.text += ',';
    out.text += std::to_string(scaled);

    ++out.buffered;
    // The rate is raised to at least 1 while still signed; a rate of -1 cast directly would become
    // 4294967295 and practically stop the flushing.
    if (out.buffered >= static_cast<uint32_t>(std::max(m_recordRate, 1))) flush(channel);
    return 0;
}

int StatRecievedStreamFrameCsv::clear() { return 0; }

// A channel without a record is ignored and gets none. Without a file the text is still cleared,
// so the buffer of a lost channel does not grow without end.
int StatRecievedStreamFrameCsv::flush(int channel) {
    auto found = m_records.find(channel);
    if (found == m_records.end()) return 0;
    OutputRecord& out = *found->second;
    if (out.file >= 0) VORN::WriteWholeFile(out.file, out.text.data(), out.text.size());
    out.text.clear();
    out.written += out.buffered;
    out.buffered = 0;
    return 0;
}

void StatRecievedStreamFrameCsv::merge() {
    const int merged = VORN::OpenOwnFileForWriting(mergedFileName(), kStatisticsFileMode);
    if (merged < 0) {
        VNLOG(Poco::Message::PRIO_WARNING, "Cannot create '%s'", mergedFileName().c_str());
    }
    for (auto& entry : m_records) {  // ascending channel order
        OutputRecord& out = *entry.second;
        if (out.file >= 0) {
            ::close(out.file);
            out.file = -1;
            // Read back by name: only the regular file this recorder wrote.
            std::string line;
            if (!VORN::ReadRegularFile(out.fileName, &line, O_NOFOLLOW))
                VNLOG(Poco::Message::PRIO_WARNING, "Cannot read back '%s'", out.fileName.c_str());
            if (merged >= 0) VORN::WriteWholeFile(merged, line.data(), line.size());
            // Only a file this recorder made is removed.
            std::remove(out.fileName.c_str());
        }
        // Written for a channel without a file too, so the position of a line still matches the
        // channel's place in the ascending order.
        if (merged >= 0) VORN::WriteWholeFile(merged, "\r", 1);
    }
    if (merged >= 0) ::close(merged);
    m_records.clear();
}
