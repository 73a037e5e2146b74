#include "SimDispatcherFetch.h"

void SimDispatcherFetch::DescriptorQueued()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_queued;
    m_fetchDone = false;
}

void SimDispatcherFetch::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued = 0;
    m_fetchDone = false;
}

bool SimDispatcherFetch::FrameProduced()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_framesToLose > 0) {
        --m_framesToLose;
        return false;
    }
    if (m_queued > 0 && --m_queued == 0) m_fetchDone = true;
    return true;
}

void SimDispatcherFetch::LoseFrames(uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_framesToLose = count;
}

bool SimDispatcherFetch::FetchDone() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fetchDone;
}

uint32_t SimDispatcherFetch::Queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queued;
}

uint32_t SimDispatcherFetch::FramesToLose() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_framesToLose;
}

void SimDispatcherFetch::Read(uint64_t offset, uint32_t bytes, const uint8_t* window, uint8_t* out)
{
    SimRegisterModel::Read(offset, bytes, window, out);
    if (offset != kStatusRegister || bytes < kLength || !FetchDone()) return;
    uint32_t status = 0;
    std::memcpy(&status, out, sizeof(status));
    status |= kFetchDone;
    std::memcpy(out, &status, sizeof(status));
}
