// Statistics of received stream frames: a diagnostic recorder that writes,
// per DMA channel, the identifier and time stamp of every received frame into
// a text file, and merges the channels' files into one when it is destroyed.
//
// File content: per channel one line of comma-separated pairs, frame
// identifier then scaled time stamp, both in decimal ("5,0,6,40,7,80"). The
// merged file holds the channels' lines in ascending channel order, each
// followed by a carriage return.
//
// The files have fixed names in a folder that may be shared: they are opened
// without following a symlink, and a file of another user or kind at their
// name is left as it is (its entries are then lost, with a warning).
//
// No lock: add and flush run on the thread that serves the stream's
// interrupts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StatRecievedStreamFrame {
public:
    // Reads the recorder settings ("statRecievedStreamFrame.*", debug).
    StatRecievedStreamFrame();
    virtual ~StatRecievedStreamFrame();

    StatRecievedStreamFrame(const StatRecievedStreamFrame&) = delete;
    StatRecievedStreamFrame& operator=(const StatRecievedStreamFrame&) = delete;

    virtual int add(int channel, unsigned int& frameId, unsigned long timestamp) = 0;
    virtual int clear() = 0;
    // Sets the record rate (entries buffered per channel before a flush) and
    // the second output-rate word, which is only stored.
    virtual int setOutputRate(int recordRate, unsigned int second);
    virtual int flush(int channel) = 0;

    // Scales a time stamp: multiplier x t / divisor, t relative to `reference`
    // when relative time stamps are on. A divisor of 0 divides by 1.
    uint64_t scaleTimestamp(uint64_t timestamp, uint64_t reference) const;

protected:
    int32_t m_recordRate = 10;
    uint32_t m_outputRateSecond = 0;
    uint32_t m_timestampDivide = 125;
    uint32_t m_timestampMultiply = 1;
    bool m_timestampRelative = true;
};

class StatRecievedStreamFrameCsv : public StatRecievedStreamFrame {
public:
    static const char* const OUT_FILE_NAME;          // "StatRecievedStreamFrame"
    static const char* const OUT_FILE_EXTENSION;     // ".txt"
    static const char* const DEFAULT_OUT_FILE_PATH;  // "usr/tmp", relative to the working directory

    struct OutputRecord {
        std::string text;       // entries not yet flushed
        uint32_t written = 0;   // entries written to the file so far
        uint32_t buffered = 0;  // entries in `text`
        bool firstEntry = true;
        int file = -1;  // -1: the file could not be had; its entries are lost
        std::string fileName;
    };

    // Opens one file per channel in `folder` (DEFAULT_OUT_FILE_PATH when
    // empty), creating the folder when it is missing.
    StatRecievedStreamFrameCsv(std::vector<unsigned int>& channels, const std::string& folder);
    // Flushes every channel and merges the channel files into one.
    ~StatRecievedStreamFrameCsv() override;

    int add(int channel, unsigned int& frameId, unsigned long timestamp) override;
    int clear() override;
    int flush(int channel) override;

    // Per-channel file, and the merged file.
    std::string channelFileName(int channel) const;
    std::string mergedFileName() const;

private:
    OutputRecord& record(int channel);
    void merge();

    uint64_t m_firstTimestamp = 0;
    std::map<int, std::unique_ptr<OutputRecord>> m_records;
    std::string m_folder;
};
