/*
 * Simulates a bank of I/O lines behind one selector: the selector word picks the line whose mode,
 * inverter and source the other words read and set. The settings live per line in m_lines under
 * m_mutex, while the window keeps the raw written bytes. An input's level is worked out at each
 * read from the line wired to it. A registry keyed by board address finds the block attached to a
 * board.
 */
#include "blocks/SimIoLineBlock.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>

#include "WD_Device_Software.h"

namespace {

std::mutex s_ioLineBlocksMutex;
std::map<const WD_Device_Software*, std::weak_ptr<SimIoLineBlock>> s_ioLineBlocks;

// The wires of the acceptance test's loop-back fixture: line firstA + i to line firstB + i for each i.
struct IoFixtureWireGroup {
    uint32_t firstA;
    uint32_t firstB;
    std::initializer_list<uint32_t> indexes;
};
const IoFixtureWireGroup kIoFixtureWires[] = {
    {28, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    {36, 8, {0, 1, 2, 3}},
    {12, 14, {0, 1, 4, 5}},
    {20, 21, {0, 2, 4, 6}},
};

uint32_t IoLineWordAt(const uint8_t* bytes, uint64_t offset) {
    uint32_t value = 0;
    SimCopyAtomically(reinterpret_cast<uint8_t*>(&value), bytes + offset, sizeof value);
    return value;
}

// Both ranges are half-open: one byte at 6 touches the word at 4 (6 < 8 and 4 < 7), a write
// starting at 8 does not.
bool IoLineWordOverlaps(uint64_t offset, uint32_t bytes, uint64_t word) {
    return offset < word + 4 && word < offset + bytes;
}

}  // namespace

void SimIoLineBlock::PlugLoopbackFixture() {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (Line& line : m_lines) {
        // kLines stands for "no wire"; Level checks for it before using partner as an index.
        line.partner = kLines;
        line.broken = false;
    }
    for (const IoFixtureWireGroup& group : kIoFixtureWires)
        for (uint32_t i : group.indexes) {
            m_lines[group.firstA + i].partner = group.firstB + i;
            m_lines[group.firstB + i].partner = group.firstA + i;
        }
}

void SimIoLineBlock::BreakLine(uint32_t line) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (line < kLines) m_lines[line].broken = true;
}

bool SimIoLineBlock::Output(uint32_t line) const { return m_lines[line].mode == kModeOutput; }

bool SimIoLineBlock::Driven(uint32_t line) const { return m_lines[line].inverter != 0; }

// Needs line < kLines; Read calls it with m_mutex held. An output shows its own drive. An input
// sees its partner's drive only over an unbroken wire to an output, and low otherwise; its
// inverter then flips that, so an unwired inverted input reads 1.
bool SimIoLineBlock::Level(uint32_t line) const {
    if (Output(line)) return Driven(line);
    const Line& self = m_lines[line];
    bool level = false;
    if (self.partner < kLines && !self.broken && !m_lines[self.partner].broken && Output(self.partner))
        level = Driven(self.partner);
    return level != (self.inverter != 0);
}

uint32_t SimIoLineBlock::Selected(const uint8_t* window) const { return IoLineWordAt(window, kSelector); }

void SimIoLineBlock::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    uint8_t view[kLength];
    SimCopyAtomically(view, window, kLength);
    const uint32_t selected = Selected(view);
    uint32_t words[4] = {};
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (selected < kLines) {
            const Line& line = m_lines[selected];
            words[0] = line.mode;
            words[1] = line.inverter;
            words[2] = line.source;
            words[3] = Level(selected) ? 1 : 0;
        }
    }
    // The selected line's state replaces the raw window bytes; with a selector out of range these
    // four words read 0.
    std::memcpy(view + kMode, words, sizeof words);
    std::memcpy(out, view + offset, bytes);
}

void SimIoLineBlock::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimCopyAtomically(window + offset, data, bytes);
    // The selector is read after the new bytes land, so one write covering selector and settings
    // applies them to the newly selected line.
    const uint32_t selected = Selected(window);
    if (selected >= kLines) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    Line& line = m_lines[selected];
    for (const auto& field : {std::make_pair(kMode, &line.mode), std::make_pair(kInverter, &line.inverter),
                              std::make_pair(kSource, &line.source)})
        if (IoLineWordOverlaps(offset, bytes, field.first)) *field.second = IoLineWordAt(window, field.first);
}

std::shared_ptr<SimIoLineBlock> AttachSimIoLineBlock(WD_Device_Software& board) {
    auto block = std::make_shared<SimIoLineBlock>();
    if (!board.AttachRegisterModel(SimIoLineBlock::kBar, SimIoLineBlock::kOffset, SimIoLineBlock::kLength, block))
        return nullptr;
    std::lock_guard<std::mutex> guard(s_ioLineBlocksMutex);
    // The map holds weak pointers and does not keep blocks alive, so entries of vanished blocks
    // are swept out at each attach.
    for (auto entry = s_ioLineBlocks.begin(); entry != s_ioLineBlocks.end();)
        entry = entry->second.expired() ? s_ioLineBlocks.erase(entry) : std::next(entry);
    s_ioLineBlocks[&board] = block;
    return block;
}

std::shared_ptr<SimIoLineBlock> SimIoLineBlockOf(const WD_Device_Software& board) {
    std::lock_guard<std::mutex> guard(s_ioLineBlocksMutex);
    const auto entry = s_ioLineBlocks.find(&board);
    return entry != s_ioLineBlocks.end() ? entry->second.lock() : nullptr;
}
