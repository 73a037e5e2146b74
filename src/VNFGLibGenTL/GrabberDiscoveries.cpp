/*
 * Keeps one DeviceDiscovery per grabber index in a process-wide map that owns them. The mutex
 * guards the map's lookups and insertions, not the use of a discovery once it is handed out.
 * Ending empties the map, closes the grabbers and destroys the discoveries, so references taken
 * earlier must be out of use by then; stopping leaves map and grabbers in place.
 */
#include "GrabberDiscoveries.h"

#include <map>
#include <memory>
#include <mutex>

#include "VNFGLib.h"
#include "VNLogger.h"

VNLOGGER_BIND_FILE();

namespace {

class Discoveries {
public:
    DeviceDiscovery& Of(unsigned index, FGHANDLE grabber) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::unique_ptr<DeviceDiscovery>& entry = m_entries[index];
        // The handle counts only when the entry is made: after Of(0, a), a call Of(0, b) still
        // returns the discovery that holds a.
        if (!entry) entry = std::make_unique<DeviceDiscovery>(grabber, DiscoveryKindOf(grabber));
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
            // Emptied under the mutex, so that the stops and closes below run without it.
            ended.swap(m_entries);
        }
        for (auto& entry : ended) {
            // The run ends before its grabber is closed; the discovery itself is destroyed after
            // the loop, with `ended`.
            entry.second->Stop();
            const FGSTATUS status = VNFG_Close(entry.second->grabber());
            if (status != FGSTATUS_OK)
                VNLOG(Poco::Message::PRIO_WARNING, "VNFG_Close return error = %u", static_cast<unsigned>(status));
        }
    }

    // Ends the runs in flight for good; the grabbers stay open.
    void StopAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_entries) entry.second->Stop();
    }

private:
    std::mutex m_mutex;
    std::map<unsigned, std::unique_ptr<DeviceDiscovery>> m_entries;
};

// Never destroyed: the calls and the workers still inside a discovery at
// exit find it whole.
Discoveries& All() {
    static Discoveries& s_all = *new Discoveries;
    return s_all;
}

}  // namespace

DeviceDiscovery& DiscoveryOfGrabber(unsigned index, FGHANDLE grabber) { return All().Of(index, grabber); }

DeviceDiscovery* FindGrabberDiscovery(unsigned index) { return All().Find(index); }

void EndGrabberDiscoveries() { All().EndAll(); }

void StopGrabberDiscoveries() { All().StopAll(); }
