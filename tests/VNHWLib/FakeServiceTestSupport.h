#pragma once

// A stand-in for the service in tests of requests that the hardware layer
// sends: a reply socket on an endpoint of this test process alone, served by
// its own thread, that answers each request with the next reply of its list
// (an empty reply once the list is used up) and keeps the requests.
//
//     FakeService service({"T:ACK:PN"});   // also points the requester at it
//     ... code under test sends a request ...
//     EXPECT_EQ(service.Requests(), ...);

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Internal/VNHWServiceRequester.h"
#include "VNIPC.h"
#include "VNSettings.h"

namespace ServiceTest {

class FakeService {
public:
    explicit FakeService(std::deque<std::string> replies)
        : m_replies(std::move(replies)),
          m_socket(VNIPC::Engine::NANOMSG, VNIPC::Protocol::REP, Endpoint()),
          m_thread([this] { Serve(); }) {}
    ~FakeService() {
        m_socket.Shutdown(true);
        m_thread.join();
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

    // The service endpoint of this test process, where the hardware layer's
    // requester sends (see FakeServiceEnvironment).
    static std::string Endpoint() {
        const char* unique = std::getenv("VN_TEST_UNIQUE");
        return std::string("VNFakeService_") + (unique != nullptr ? unique : "local");
    }

private:
    void Serve() {
        for (;;) {
            const std::string request = m_socket.Recv();
            if (m_socket.HasShutdown()) return;
            std::string reply;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_requests.push_back(request);
                if (!m_replies.empty()) {
                    reply = m_replies.front();
                    m_replies.pop_front();
                }
            }
            m_socket.Send(reply.data(), reply.size(), 0);
        }
    }

    std::mutex m_mutex;
    std::deque<std::string> m_replies;
    std::vector<std::string> m_requests;
    VNIPC::MessageSocket m_socket;
    std::thread m_thread;
};

// The hardware layer makes its requester once per process, with the address
// and the request time-out it finds then. Before the first test, whichever it
// is, this points it at the process's service endpoint, with a time-out long
// enough for a fake service on a loaded machine to answer (a request with no
// service bound fails at once, whatever the time-out), and makes it.
class FakeServiceEnvironment : public ::testing::Environment {
public:
    static constexpr uint32_t kRequestTimeoutMs = 2000;

    void SetUp() override {
        VNSettings::Set<VORN::kcstring>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNServiceIpcAddress",
                                        VORN::kcstring(FakeService::Endpoint()), nullptr);
        VNSettings::Set<uint32_t>(VNSettings::SCOPE_GLOBAL, VNSettings::FT_CONF, "VNIPC.Timeouts.Socket_REQ",
                                  kRequestTimeoutMs, nullptr);
        GetIpcRequester();
    }
};

inline ::testing::Environment* const kFakeServiceEnvironment =
    ::testing::AddGlobalTestEnvironment(new FakeServiceEnvironment);

}  // namespace ServiceTest
