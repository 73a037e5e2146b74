/*
 * Simulates memory tests without testing memory: a write to the start register switches an engine
 * between stopped and running, and polling the status register is what moves a test towards its
 * end. While an engine runs, Read takes the status and result words from its counters and preset
 * failure bits instead of the window. Both engines of a board are entered in a map of weak
 * pointers, so a test can look them up later.
 */
#include "blocks/SimMemoryTestEngine.h"

#include "WD_Device_Software.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

using Engines = std::array<std::weak_ptr<SimMemoryTestEngine>, 2>;

std::mutex s_enginesMutex;
std::map<const WD_Device_Software*, Engines> s_engines;

}  // namespace

void SimMemoryTestEngine::StickBits(size_t resultWord, uint32_t bits) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index past the last result word is ignored; the bits replace earlier ones and last across
    // test runs.
    if (resultWord < m_stuckBits.size()) m_stuckBits[resultWord] = bits;
}

void SimMemoryTestEngine::FinishAfterStatusReads(uint32_t reads) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_readsToFinish = reads;
}

uint32_t SimMemoryTestEngine::Starts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_starts;
}

bool SimMemoryTestEngine::Running() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

// Called with m_mutex held. A status read counts before it is judged, so with m_readsToFinish at 3
// two reads give 0 and the third gives the finished bit; with 0 the test is finished at once.
uint32_t SimMemoryTestEngine::Word(uint64_t offset) {
    const bool finished = m_statusReads >= m_readsToFinish;
    if (offset == kStatusRegister) {
        if (!finished) ++m_statusReads;
        return m_statusReads >= m_readsToFinish ? kStatusFinished : 0;
    }
    // Results stay zero until the test has finished. Offset 0x28 selects word 2.
    if (offset >= kFirstResult && finished) return m_stuckBits[(offset - kFirstResult) / 4];
    return 0;
}

void SimMemoryTestEngine::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running || offset % 4 != 0 || bytes % 4 != 0) {
        SimRegisterModel::Read(offset, bytes, window, out);
        return;
    }
    for (uint32_t done = 0; done < bytes; done += 4) {
        const uint64_t at = offset + done;
        uint32_t value = 0;
        // The start register shows what was last written, which Write keeps in the window.
        if (at == kStartRegister)
            std::memcpy(&value, window + at, sizeof(value));
        else
            value = Word(at);
        std::memcpy(out + done, &value, sizeof(value));
    }
}

void SimMemoryTestEngine::Write(uint64_t offset, uint32_t bytes, const uint8_t* data, uint8_t* window) {
    SimRegisterModel::Write(offset, bytes, data, window);
    if (offset != kStartRegister || bytes < 4) return;
    uint32_t value = 0;
    std::memcpy(&value, data, sizeof(value));
    std::lock_guard<std::mutex> lock(m_mutex);
    // A finished test still counts as running, so a 0 has to be written before another 1 starts a
    // new test. Values other than 0 and 1 change nothing here.
    if (value == 1 && !m_running) {
        m_running = true;
        m_statusReads = 0;
        ++m_starts;
    } else if (value == 0) {
        m_running = false;
    }
}

bool AttachSimMemoryTestEngines(WD_Device_Software& board) {
    Engines engines;
    const uint64_t offsets[] = {SimMemoryTestEngine::kEngine1Offset, SimMemoryTestEngine::kEngine2Offset};
    for (size_t i = 0; i < engines.size(); ++i) {
        auto engine = std::make_shared<SimMemoryTestEngine>();
        if (!board.AttachRegisterModel(SimMemoryTestEngine::kBar, offsets[i], SimMemoryTestEngine::kLength, engine))
            return false;
        engines[i] = engine;
    }
    std::lock_guard<std::mutex> guard(s_enginesMutex);
    for (auto entry = s_engines.begin(); entry != s_engines.end();)
        entry = entry->second[0].expired() ? s_engines.erase(entry) : std::next(entry);
    s_engines[&board] = engines;
    return true;
}

std::shared_ptr<SimMemoryTestEngine> SimMemoryTestEngineOf(const WD_Device_Software& board, int engine) {
    // Engines are numbered from 1, the array from 0.
    if (engine < 1 || engine > 2) return nullptr;
    std::lock_guard<std::mutex> guard(s_enginesMutex);
    const auto entry = s_engines.find(&board);
    return entry != s_engines.end() ? entry->second[static_cast<size_t>(engine - 1)].lock() : nullptr;
}
