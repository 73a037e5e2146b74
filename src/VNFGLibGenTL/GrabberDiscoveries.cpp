#include "GrabberDiscoveries.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "VNFGLib.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

class Discoveries {
public:
    ~Discoveries() { StopAll(); }

    DeviceDiscovery& Of(unsigned index, FGHANDLE grabber) {
        ArmStopAtExit();
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<DeviceDiscovery>& entry = m_entries[index];
        if (!entry) entry = std::make_unique<DeviceDiscovery>(grabber, DiscoveryKindOf(index));
        return *entry;
    }

    DeviceDiscovery* Find(unsigned index) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(index);
        return found != m_entries.end() ? found->second.get() : nullptr;
    }

    void EndAll() {
        std::map<unsigned, std::unique_ptr<DeviceDiscovery>> ended;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ended.swap(m_entries);
        }
        for (auto& entry : ended) {
            entry.second->Stop();
            const FGSTATUS status = VNFG_Close(entry.second->grabber());
            if (status != FGSTATUS_OK)
                VNLOG(Poco::Message::PRIO_WARNING, "VNFG_Close return error = %u", static_cast<unsigned>(status));
        }
    }

    // Ends the runs in flight; the grabbers stay open.
    void StopAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_entries) entry.second->Stop();
    }

private:
    // At the process's exit, or the producer's unload, a run in flight ends
    // before the grabber library closes the grabbers it runs on: the library
    // armed its own close at exit when it opened the grabber, before this,
    // and the handlers run in the reverse order.
    static void ArmStopAtExit();

    std::mutex m_mutex;
    std::map<unsigned, std::unique_ptr<DeviceDiscovery>> m_entries;
};

Discoveries& All() {
    static Discoveries s_all;
    return s_all;
}

void StopAllAtExit() { All().StopAll(); }

void Discoveries::ArmStopAtExit() {
    static std::once_flag s_armed;
    std::call_once(s_armed, [] {
        if (std::atexit(StopAllAtExit) != 0)
            VNLOG(Poco::Message::PRIO_WARNING, "Discovery runs in flight will not be ended at exit");
    });
}

}  // namespace

DeviceDiscovery& DiscoveryOfGrabber(unsigned index, FGHANDLE grabber) { return All().Of(index, grabber); }

DeviceDiscovery* FindGrabberDiscovery(unsigned index) { return All().Find(index); }

void EndGrabberDiscoveries() { All().EndAll(); }
