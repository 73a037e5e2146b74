// The received-frame statistics recorder and its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "DmaTestBoard.h"
#include "VNHW_DMA_STATE.h"
#include "VNSettings.h"
#include "WD_Device_Software.h"
#include "statistics_util.h"

namespace StreamStatistics_test {
namespace {

namespace fs = std::filesystem;

// The values are global and outlast a test, so SetUp writes its four again before each one.
void SetDebug(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, name, value, "");
}

// A missing file reads as an empty text, just like an empty one, so tests that care about the
// difference ask fs::exists. Binary mode keeps the carriage returns as they are.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds the common settings and file names. A recorder collects pairs of frame number and scaled
// time stamp per channel, writes them to the channel's file in batches, and on destruction merges
// the channels into one file. Tests therefore destroy the recorder before they read the merged
// file.
class StreamStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        // With these values a batch is ten entries, and a stamp is its distance from the reference
        // divided by 125.
        SetDebug("statRecievedStreamFrame.RecordRate", 10);
        SetDebug("statRecievedStreamFrame.TimestampFactorDivide", 125);
        SetDebug("statRecievedStreamFrame.TimestampFactorMultiply", 1);
        SetDebug("statRecievedStreamFrame.TimestampRelative", 1);
        // The running test's name keeps the tests' files apart. HOME has to be set, as its value
        // goes straight into the path.
        folder =
            fs::path(std::getenv("HOME")) / "stats" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::unique_ptr<StatRecievedStreamFrameCsv> Recorder(std::vector<unsigned int> channels) {
        return std::make_unique<StatRecievedStreamFrameCsv>(channels, folder.string());
    }
    void Add(StatRecievedStreamFrame& recorder, int channel, unsigned int frame, unsigned long timestamp) {
        EXPECT_EQ(recorder.add(channel, frame, timestamp), 0);
    }
    fs::path ChannelFile(int channel) const {
        return folder / ("StatRecievedStreamFrame" + std::to_string(channel) + ".txt");
    }
    fs::path MergedFile() const { return folder / "StatRecievedStreamFrame.txt"; }

    fs::path folder;
};

}  // namespace

TEST_F(StreamStatistics, FlushesEveryTenEntriesPerChannel) {
    auto recorder = Recorder({0});
    // Stamps are 5000 apart, which gives steps of 5000 / 125 = 40. Nine entries stay in memory, so
    // the file still reads as empty.
    for (unsigned int i = 0; i < 9; ++i) Add(*recorder, 0, 5 + i, 1000 + 125 * 40 * i);
    EXPECT_EQ(ReadFile(ChannelFile(0)), "");

    // The tenth entry completes the batch: frame 14 with 45000 / 125 = 360.
    Add(*recorder, 0, 14, 1000 + 125 * 40 * 9);
    const std::string tenPairs = "5,0,6,40,7,80,8,120,9,160,10,200,11,240,12,280,13,320,14,360";
    EXPECT_EQ(ReadFile(ChannelFile(0)), tenPairs);

    Add(*recorder, 0, 15, 1000 + 125 * 40 * 10);  // the next batch waits again
    EXPECT_EQ(ReadFile(ChannelFile(0)), tenPairs);
}

TEST_F(StreamStatistics, MergedFileHoldsChannelLinesInOrderEachEndedByCarriageReturn) {
    // The list names channel 1 first, but the merged file goes by channel number.
    auto recorder = Recorder({1, 0});
    Add(*recorder, 0, 5, 1000);
    // The reference is shared by the channels: the first stamp, 1000 on channel 0, also counts
    // here, so 2000 becomes (2000 - 1000) / 125 = 8 and not 0.
    Add(*recorder, 1, 20, 2000);
    Add(*recorder, 0, 6, 6000);
    Add(*recorder, 1, 21, 11000);
    // Destroying the recorder writes the merged file and removes the channel files.
    recorder.reset();

    EXPECT_EQ(ReadFile(MergedFile()), "5,0,6,40\r20,8,21,80\r");
    EXPECT_FALSE(fs::exists(ChannelFile(0)));
    EXPECT_FALSE(fs::exists(ChannelFile(1)));
}

TEST_F(StreamStatistics, ChannelWithoutEntriesGivesAnEmptyLine) {
    auto recorder = Recorder({0, 1});
    Add(*recorder, 1, 3, 500);
    recorder.reset();

    // The lines carry no channel number, so the empty line for channel 0 is what keeps channel 1
    // in second place.
    EXPECT_EQ(ReadFile(MergedFile()), "\r3,0\r");
}

TEST_F(StreamStatistics, ChannelMissingFromTheListStillKeepsItsEntries) {
    auto recorder = Recorder({0});
    // Channel 4 is not in the recorder's list, yet its entry is kept and follows the empty line of
    // channel 0. Its stamp is the reference itself and so becomes 0.
    Add(*recorder, 4, 9, 125);
    recorder.reset();

    EXPECT_EQ(ReadFile(MergedFile()), "\r9,0\r");
}

TEST_F(StreamStatistics, ZeroTimestampIsNotTakenAsReference) {
    auto recorder = Recorder({0});
    // A zero stamp is recorded as 0 but sets no reference. The next one, 1250, does, so 2500
    // becomes 1250 / 125 = 10.
    Add(*recorder, 0, 1, 0);
    Add(*recorder, 0, 2, 1250);
    Add(*recorder, 0, 3, 2500);
    recorder.reset();

    EXPECT_EQ(ReadFile(MergedFile()), "1,0,2,0,3,10\r");
}

// One set of scaling settings with the second stamp it should produce.
struct ScaleCase {
    const char* name;
    uint32_t divide, multiply, relative;
    uint64_t expected;  // for time stamps 1000 then 3000
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class StreamStatisticsScale : public StreamStatistics, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(StreamStatisticsScale, ScalesTheSecondTimestamp) {
    const ScaleCase& c = GetParam();
    // Replaces the values from SetUp, and does so before the recorder is built.
    SetDebug("statRecievedStreamFrame.TimestampFactorDivide", c.divide);
    SetDebug("statRecievedStreamFrame.TimestampFactorMultiply", c.multiply);
    SetDebug("statRecievedStreamFrame.TimestampRelative", c.relative);
    auto recorder = Recorder({0});
    Add(*recorder, 0, 1, 1000);
    Add(*recorder, 0, 2, 3000);
    recorder.reset();

    const std::string merged = ReadFile(MergedFile());
    // The second stamp is the last field of the only line, so the text behind the last comma is
    // that number and the line's carriage return.
    EXPECT_EQ(merged.substr(merged.rfind(',') + 1), std::to_string(c.expected) + "\r");
}

// From stamps 1000 and 3000: relative 2000 / 125 = 16, absolute 3000 / 125 = 24, multiplied 2000 *
// 3 / 100 = 60. A divisor of 0 counts as 1 and leaves 2000.
INSTANTIATE_TEST_SUITE_P(Settings, StreamStatisticsScale,
                         ::testing::Values(ScaleCase{"Relative", 125, 1, 1, 16}, ScaleCase{"Absolute", 125, 1, 0, 24},
                                           ScaleCase{"Multiplied", 100, 3, 1, 60},
                                           ScaleCase{"DivisorZeroDividesByOne", 0, 1, 1, 2000}),
                         [](const ::testing::TestParamInfo<ScaleCase>& tested) {
                             // The name becomes part of the test's name, so it has to be unique
                             // and free of spaces and punctuation.
                             return std::string(tested.param.name);
                         });

TEST_F(StreamStatistics, OutputRateChangesTheFlushPoint) {
    auto recorder = Recorder({0});
    // Changes a recorder that already exists: the batch is now two entries, so the second Add
    // writes the file where the setting from SetUp would wait for ten.
    EXPECT_EQ(recorder->setOutputRate(2, 7), 0);
    Add(*recorder, 0, 1, 125);
    EXPECT_EQ(ReadFile(ChannelFile(0)), "");
    Add(*recorder, 0, 2, 250);
    EXPECT_EQ(ReadFile(ChannelFile(0)), "1,0,2,1");
    EXPECT_EQ(recorder->clear(), 0);
}

TEST_F(StreamStatistics, UnwritableFolderLosesDataButDoesNotFail) {
    // An ordinary file stands where the recorder expects its folder, so no file can be created
    // beneath it.
    const fs::path blocker = fs::path(std::getenv("HOME")) / "not-a-folder";
    std::ofstream(blocker) << "x";
    std::vector<unsigned int> channels{0};
    {
        // The inner scope makes the destructor's merge run as well before the blocking file is
        // checked for changes.
        StatRecievedStreamFrameCsv recorder(channels, blocker.string());
        unsigned int frame = 1;
        EXPECT_EQ(recorder.add(0, frame, 125), 0);
        EXPECT_EQ(recorder.flush(0), 0);
    }
    EXPECT_EQ(ReadFile(blocker), "x");
}

// The files have fixed names in a folder that may be shared: a link planted
// at a channel's name is not followed (that channel's entries are lost), and
// the other channels and the merged file are written as usual.
TEST_F(StreamStatistics, APlantedLinkAtAFileNameIsNotFollowed) {
    // The recorder has to find the link already in place, so the folder is created ahead of it.
    fs::create_directories(folder);
    const fs::path victim = folder.parent_path() / (folder.filename().string() + ".victim");
    std::ofstream(victim) << "victim";
    fs::create_symlink(victim, ChannelFile(0));
    {
        auto recorder = Recorder({0, 1});
        Add(*recorder, 0, 5, 1000);
        Add(*recorder, 1, 20, 1000);
        Add(*recorder, 1, 21, 6000);
    }
    EXPECT_EQ(ReadFile(victim), "victim");
    // The link itself must stay too, neither replaced by a channel file nor deleted in the merge.
    EXPECT_TRUE(fs::is_symlink(ChannelFile(0)));
    // Channel 0 loses its entry but keeps its empty line. Its stamp of 1000 equals channel 1's
    // first, so channel 1 gets 0 and 5000 / 125 = 40.
    EXPECT_EQ(ReadFile(MergedFile()), "\r20,0,21,40\r");
    // Removes the link and not its target, which is why the target needs a call of its own.
    fs::remove(ChannelFile(0));
    fs::remove(victim);
}

// ---- the recorder on a running stream ------------------------------------------

struct RoadCase {
    const char* name;
    bool metaQueue;  // the board reports each frame in its meta queue (with its time stamp)
    bool simulated;  // a simulated stream, whose clock completes the frames
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }

class ReceivedFrames : public StreamStatistics, public ::testing::WithParamInterface<RoadCase> {
protected:
    // Switches recording off again, because the mode is global and would make later streams in
    // this process record as well.
    void TearDown() override { SetDebug("statRecievedStreamFrame.Mode", 0); }
};

// With "statRecievedStreamFrame.Mode" 1, every frame that the stream
// receives leaves its identifier and time stamp in the recorder, and the stop
// merges them into one line: the frames the callback saw, in their order,
// with rising time stamps from 0.
TEST_P(ReceivedFrames, FillTheMergedFileWithEachFramesPair) {
    const RoadCase& c = GetParam();
    using namespace DmaTest;
    SetConf("VNHWLib.Demo_Device.StreamThreadFramePeriod", 1000);
    SetDebug("statRecievedStreamFrame.Mode", 1);
    // Points the library's own recorder at the fixture's folder, where MergedFile looks.
    VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_DEBUG, "statRecievedStreamFrame.Path",
                                    VORN::kcstring(folder.string().c_str()), nullptr);
    DmaBoard board;
    // Both halves are needed for this case: the device has to report frames in the meta queue, and
    // the board's record has to carry the capability.
    if (c.metaQueue) {
        static_cast<WD_Device_Software*>(board.Record().driverDevice)->AnnounceFrameMetadata();
        board.Record().dmaCapabilities |= VNHW_DMA_STATE::DMA_CAPABILITY_META;
    }
    Received received;
    received.handle = board.Handle();
    VNHWDMA_STREAM stream;
    stream.simulated = c.simulated;
    stream.dmaChannel = 0;
    stream.channelList = {0};
    ASSERT_EQ(VNHW_DMAStreamAlloc(board.Handle(), &stream), HW_OK);
    ASSERT_EQ(VNHW_DMACallbackRegister(board.Handle(), &Received::Callback, nullptr, &received), HW_OK);
    board.Announce(stream, 4);
    board.QueueAll(stream);
    ASSERT_EQ(VNHW_DMAStreamStart(board.Handle(), &stream), HW_OK);
    ASSERT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_OK);
    ASSERT_EQ(VNHW_DMAStart(board.Handle(), &stream, 0, 0, 0), HW_OK);
    ASSERT_EQ(VNHW_DMAStreamFrameFlush(&stream), HW_OK);
    // Twenty frames from four buffers means that buffers are used more than once, so the recorder
    // is tested across reuse.
    EXPECT_TRUE(WaitFor(received.count, 20));
    EXPECT_EQ(VNHW_DMAStop(board.Handle(), 0), HW_OK);
    EXPECT_EQ(VNHW_DMAReset(board.Handle(), 0), HW_OK);
    EXPECT_EQ(VNHW_DMAStreamStop(board.Handle(), &stream), HW_OK);
    EXPECT_EQ(VNHW_DMAFreeBuffer(board.Handle(), &stream), HW_OK);
    // Taken after the stream has been stopped and freed, so the list is complete when it is
    // compared with the file.
    const std::vector<uint32_t> delivered = received.Sequences();
    ASSERT_GE(delivered.size(), 20u);

    const std::string merged = ReadFile(MergedFile());
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(merged.find('\r'), merged.size() - 1) << "one channel, one line: " << merged;
    EXPECT_FALSE(fs::exists(ChannelFile(0)));
    std::vector<uint64_t> numbers;
    // The closing carriage return is cut off first. "5,0,6,40" then gives the numbers 5, 0, 6, 40,
    // with frame numbers at even places and stamps at odd ones.
    std::istringstream line(merged.substr(0, merged.size() - 1));
    for (std::string field; std::getline(line, field, ',');) numbers.push_back(std::stoull(field));
    ASSERT_EQ(numbers.size() % 2, 0u) << merged;
    // A frame already on its way when the stream stopped is recorded but not delivered.
    ASSERT_GE(numbers.size() / 2, delivered.size()) << merged;
    // Pair i is at 2 * i and 2 * i + 1, so 2 * i - 1 is the stamp of the pair before. Pairs beyond
    // the delivered frames have no number to compare with, but their stamps must still rise.
    for (size_t i = 0; i < numbers.size() / 2; ++i) {
        if (i < delivered.size()) {
            EXPECT_EQ(numbers[2 * i], delivered[i]) << "pair " << i;
        }
        if (i == 0) {
            EXPECT_EQ(numbers[1], 0u);
        } else {
            EXPECT_GT(numbers[2 * i + 1], numbers[2 * i - 1]) << "pair " << i;
        }
    }
}

// The two cases take their time stamps from different sources, the board's meta queue and the
// simulated stream's clock, and have to meet the same checks.
INSTANTIATE_TEST_SUITE_P(Table, ReceivedFrames,
                         ::testing::Values(RoadCase{"FromTheMetaQueue", true, false},
                                           RoadCase{"FromTheSimulatedStreamsClock", false, true}),
                         [](const ::testing::TestParamInfo<RoadCase>& tested) { return tested.param.name; });

}  // namespace StreamStatistics_test
