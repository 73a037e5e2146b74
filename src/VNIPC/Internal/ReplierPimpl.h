// The socket and the receiving thread of a VNIPC::Replier.
#ifndef VNIPC_INTERNAL_REPLIERPIMPL_H
#define VNIPC_INTERNAL_REPLIERPIMPL_H

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "VNIPCMessage.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCTypes.h"

namespace VNIPC {

class Replier;

class ReplierPimpl {
public:
    ReplierPimpl(Replier& owner, const std::string& name, Protocol protocol);
    ~ReplierPimpl();

    void Init();
    void Release();

    // What distinguishes the two receiving threads: their name, whether
    // they answer, and the line numbers that begin their records.
    struct ThreadKind;

private:
    void run(const ThreadKind& kind);
    void serve(const ThreadKind& kind);
    static bool takeRequest(const std::string& bytes, Message* request);

    Replier& m_owner;
    Protocol m_protocol;
    std::string m_name;
    std::unique_ptr<MessageSocket> m_socket;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

}  // namespace VNIPC

#endif
