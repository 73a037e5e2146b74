#pragma once
// One simulated DMA channel: a scatter-gather dispatcher that writes frames
// into host memory. Writing "start fetch" (0x110) to its control register
// starts a thread that produces frames; "stop fetch" (0x200) ends it.
//
// Once the host has queued the first chain, the camera sends a frame every
// frame period whether or not the host keeps up. For every frame the channel
// takes the next chain of descriptors the host queued to its dispatcher
// (SimDispatcherFetch), or the chain that the previous frame's last
// descriptor links to; a frame that finds none is dropped and counted by the
// dispatcher, as the board drops it (its image id is spent: the next frame
// shows the gap), and the channel's dropped-frame register counts it too.
// With a frame period of 0 the channel waits for each chain instead. The
// channel walks a chain as the board does:
// each descriptor is read from host memory at its physical address, and its
// bytes are written at the descriptor's write address, for its length, in
// chain order, up to the descriptor that ends the frame (end of packet, mode
// "last", or no next descriptor). The frame's bytes carry a counting pattern
// when filling is on (byte i of the frame is fill value + i, modulo 256);
// with filling off the chain is walked and checked but nothing is written.
// Then the channel writes the last descriptor's sequence number into its
// sequence register, counts the frame and raises its interrupt.
//
// On a board that announces frame metadata (UseMetaQueue), each frame also
// leaves an element in the channel's meta queue before the interrupt, as the
// board's DMA engine does: word 0 the sequence number (its low half: the
// channel writes host memory), words 1 and 2 the time stamp of the frame's
// end in 8 ns ticks of a steady clock, word 3 the frame's image id in its
// high half and 0 (an ordinary frame) in its low half. The image id counts
// every frame the camera sends, so a lost frame leaves a gap. Writing 2 to
// the meta enable register (dispatcher base + 0x40) empties the queue.
//
// Frames from elsewhere: a channel given a frame source (a cabled grabber's
// channel, SimFrameSource) writes, while the source has a sender plugged in,
// the bytes of each frame the source hands over in place of its own frames,
// one frame per chain as they arrive (the sender paces them; bytes beyond the
// frame's end are left as they are), with the image id the sender gave it when
// it numbers its frames. A frame of the sender's that did not arrive whole
// takes no chain and is counted with the dropped frames, its image id spent. A channel given a frame sink (the
// camera-simulator board's output, SimFrameSink) carries frames the other
// way: while the sink accepts one, it takes a chain, reads the bytes at each
// descriptor's read address (the host's buffer; the write address is the
// board's) and hands them to the sink; it writes nothing.
//
// A descriptor or a write that leaves the host memory pinned for the board,
// a descriptor without its go bit, or a chain that does not end stops the
// channel with the dispatcher's error (SimDispatcherFetch::Fault).

#include <cstddef>
#include <cstdint>
#include <memory>

class SimDispatcherFetch;
class SimFrameSink;
class SimFrameSource;
class SimInterruptLine;
class SimMetaQueue;

// Placement of one DMA channel on the simulated board.
struct WD_SimDmaChannel {
    uint32_t interruptNumber;  // bit of the channel in the pending-interrupt word
    uint32_t dispatcherBase;   // byte offset of the channel's dispatcher in BAR 2
};

class WD_SofwareStreamChannel {
public:
    // Dispatcher registers in BAR 2, relative to the dispatcher base.
    static constexpr uint32_t kDispatcherBar = 2;
    static constexpr uint64_t kControlRegister = 0x04;
    static constexpr uint64_t kSequenceRegister = 0x10;
    static constexpr uint64_t kFirstDescriptorLowRegister = 0x14;
    static constexpr uint64_t kFirstDescriptorHighRegister = 0x18;
    // Frames dropped for want of a queued chain, counting from the board's
    // power-up and wrapping at 32 bits; a reset of the dispatcher keeps it.
    static constexpr uint64_t kDroppedFramesRegister = 0x1C;
    static constexpr uint32_t kResetDispatcher = 0x2;
    static constexpr uint32_t kStartFetch = 0x110;
    static constexpr uint32_t kStopFetch = 0x200;
    // The meta queue: its window starts at the status word (base + 0x04),
    // its enable register takes 0 (off), 1 (on) or 2 (reset).
    static constexpr uint64_t kMetaWindow = 0x04;
    static constexpr uint64_t kMetaEnableRegister = 0x40;
    static constexpr uint32_t kMetaReset = 2;
    static constexpr uint64_t kNanosecondsPerTick = 8;
    // Longest chain one frame may walk before the dispatcher gives up.
    static constexpr size_t kMaxDescriptorsPerFrame = 1u << 20;

    // board: the simulated board whose pinned memory the channel reaches.
    // position: the channel's place in the board's channel list.
    // The registers the channel writes, in the board memory.
    struct Registers {
        uint32_t* sequence;       // dispatcher base + kSequenceRegister
        uint32_t* droppedFrames;  // dispatcher base + kDroppedFramesRegister
        uint32_t* frameCounter;   // in BAR 0
    };
    WD_SofwareStreamChannel(SimInterruptLine& line, const void* board, size_t position,
                            const WD_SimDmaChannel& placement, const Registers& registers);
    ~WD_SofwareStreamChannel();
    WD_SofwareStreamChannel(const WD_SofwareStreamChannel&) = delete;
    WD_SofwareStreamChannel& operator=(const WD_SofwareStreamChannel&) = delete;

    // Reacts to writes of the dispatcher's control and first-descriptor
    // registers; ignores others.
    uint32_t WriteAddrBlock(uint32_t bar, uint64_t offset, uint32_t bytes, const void* buffer);

    void start_dma();
    void stop_dma();
    bool IsRunning() const;
    const WD_SimDmaChannel& Placement() const;
    // The descriptor fetch of the channel's dispatcher; the board attaches it
    // over the dispatcher's status word.
    const std::shared_ptr<SimDispatcherFetch>& Fetch() const;
    // Frames leave their metadata in `queue` from now on; set while the
    // channel does not run (the board attaches the queue's window).
    void UseMetaQueue(std::shared_ptr<SimMetaQueue> queue);
    // Frames come from `source` or go to `sink` from now on (see above); set
    // while the channel does not run.
    void UseFrameSource(std::shared_ptr<SimFrameSource> source);
    void UseFrameSink(std::shared_ptr<SimFrameSink> sink);

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> m_pimpl;
};
