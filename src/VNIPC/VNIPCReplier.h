// The server end of a named endpoint: a thread of its own receives each
// request and hands it to RequestHandler; a REP replier then sends the reply
// that the handler filled in.
//
//     class Echo : public VNIPC::Replier {
//     public:
//         Echo() : Replier("MyEndpoint", VNIPC::Protocol::REP) { Init(); }
//         ~Echo() override { Release(); }
//         void RequestHandler(const VNIPC::Message* request, VNIPC::Message* reply) override;
//     };
//
// A replier is idle after construction, receives between Init and Release
// and may be started again after Release. Each request reaches the handler
// with exactly its own bytes; a message whose header states another payload
// size than arrived is refused: logged and not handed to the handler (a REP
// replier answers it with the default reply, as a request nobody handles).
#ifndef VNIPC_VNIPCREPLIER_H
#define VNIPC_VNIPCREPLIER_H

#include <memory>
#include <string>

#include "VNIPCMessage.h"
#include "VNIPCTypes.h"

namespace VNIPC {

class ReplierPimpl;

class Replier {
public:
    // Binds (REP, PUB, BUS_PUB) or connects (SUB, BUS_SUB) the endpoint.
    Replier(const std::string& name, Protocol protocol);
    // Calls Release. A derived class whose handler uses its own members
    // calls Release in its own destructor, so that the thread never runs the
    // handler of a half-destroyed object.
    virtual ~Replier();

    Replier(const Replier&) = delete;
    Replier& operator=(const Replier&) = delete;

    // Starts the receiving thread ("RunReqRep" for REP, "RunSubPub" for the
    // other protocols); does nothing while it runs. An endpoint that could
    // not be bound or joined is tried once more; if it still fails, no
    // thread starts and the failure is logged.
    void Init();
    // Stops and joins the receiving thread; harmless when it is not running.
    void Release();

    // Called on the receiving thread for each request. `reply` comes with a
    // payload of 8 zero bytes and id 0xFFFF; the base class leaves it so.
    // The handler must not block the thread for long.
    virtual void RequestHandler(const Message* request, Message* reply);

private:
    std::unique_ptr<ReplierPimpl> m_pimpl;
};

}  // namespace VNIPC

#endif
