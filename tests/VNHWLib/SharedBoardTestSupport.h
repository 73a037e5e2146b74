#pragma once

// Helpers of the tests of the shared-board objects: a board location that no
// other test process uses, device records of that board in the service or a
// client role, settings, and a child process made with fork.

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "DEVICE_INFO_DATA.h"
#include "VNHW_HANDLE_STRUCT.h"
#include "VNSettings.h"

namespace SharedBoardTest {

// A PCI bus number of this test process alone: shared-memory objects, locks
// and endpoints are named after it. Each call gives a new one.
inline uint32_t UniqueBus() {
    static std::atomic<uint32_t> counter{0};
    const char* unique = std::getenv("VN_TEST_UNIQUE");
    const std::string token = unique != nullptr ? unique : std::to_string(::getpid());
    const uint32_t base = static_cast<uint32_t>(std::hash<std::string>{}(token) % 100000000u) * 10u;
    return 1000u + base + counter++;
}

// A board-table entry at `bus` and a record of it, the way an open leaves
// them before the post-open step. The entry has no driver table.
class BoardRecord {
public:
    BoardRecord(uint32_t bus, bool service, bool sharing) {
        m_entry.cardInfo.pciSlot = WD_PCI_SLOT{bus, 0, 0};
        m_record = std::make_unique<VNHW_HANDLE_STRUCT>();
        m_record->boardEntry = &m_entry;
        m_record->handle = 0x100;
        m_record->ServiceProcess = service ? 1 : 0;
        m_record->InterruptSharing = sharing ? 1 : 0;
        m_record->NoExclusiveLock = sharing ? 1 : 0;
    }

    VNHW_HANDLE_STRUCT& operator*() const { return *m_record; }
    VNHW_HANDLE_STRUCT* operator->() const { return m_record.get(); }
    // Destroys the record (its objects go with it).
    void reset() { m_record.reset(); }

private:
    DEVICE_INFO_DATA m_entry;
    std::unique_ptr<VNHW_HANDLE_STRUCT> m_record;
};

inline void SetU32(const char* name, uint32_t value) {
    VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, value, nullptr);
}

inline void SetText(const char* name, const std::string& value) {
    VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, name, VORN::kcstring(value),
                                    nullptr);
}

// Runs `body` in a child made with fork and returns its result (the child's
// exit code), -1 when the child did not exit normally.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace SharedBoardTest
