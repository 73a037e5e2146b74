#pragma once
// Puts the GVSP packets of a GigE Vision camera's stream back together into
// frames, as a 10GigE grabber's stream decoder does. A frame (a block) is a
// leader (packet id 0), payload packets 1 to N and a trailer (packet id N + 1),
// all with the block's id; its bytes are the payload packets' data in packet-id
// order. A frame is whole when its leader, every payload packet and its
// trailer arrived; one that misses any of them is lost, and so is every block
// whose id the camera skipped. Packets of a block older than the last one
// finished (late or repeated) are ignored.
//
// Packet header, fields big-endian: status (2), block id (2), bit 7 of the next
// byte the extended-id flag and its low 4 bits the packet format (1 leader,
// 2 trailer, 3 payload), packet id (3). With the extended-id flag the block id
// is the 8 bytes at 8 and the packet id the 4 bytes at 16, and the data starts
// at 20. Block ids of 16 bits run from 1 to 65535 and then start again at 1.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class SimGvspAssembler {
public:
    // Frames larger than this are not kept (and counted as lost).
    static constexpr size_t kMaxFrameBytes = size_t{256} << 20;

    struct Frame {
        uint64_t blockId = 0;
        std::vector<uint8_t> bytes;
    };
    // What one packet finished.
    struct Outcome {
        uint32_t lost = 0;      // frames lost before `complete` (or without it)
        bool complete = false;  // the frame handed out is whole
        bool malformed = false; // the packet was not a GVSP packet this decoder reads
    };

    // Takes one packet; a whole frame goes to `frame`.
    Outcome Take(const uint8_t* packet, size_t size, Frame& frame);
    // A new stream: the next packet's block sets where the ids continue; a
    // frame begun is dropped without being counted.
    void Restart();

private:
    struct Header {
        uint64_t blockId = 0;
        uint32_t packetId = 0;
        uint8_t format = 0;
        bool extended = false;
        size_t dataOffset = 0;
    };
    static bool Parse(const uint8_t* packet, size_t size, Header& header);
    // Whether `blockId` comes after block `from`, and how many blocks lie
    // between them.
    static bool After(uint64_t from, uint64_t blockId, bool extended, uint64_t& skipped);
    void Begin(uint64_t blockId);
    bool Whole(uint32_t trailerId) const;

    bool m_haveLast = false;
    uint64_t m_last = 0;  // the last block finished, whole or lost
    bool m_open = false;  // a block is being put together
    uint64_t m_block = 0;
    bool m_leader = false;
    bool m_tooLarge = false;
    size_t m_bytes = 0;
    std::map<uint32_t, std::vector<uint8_t>> m_payload;
};
