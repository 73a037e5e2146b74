// The whole messaging interface.
#ifndef VNIPC_VNIPC_H
#define VNIPC_VNIPC_H

#include "VNIPCEndpoint.h"
#include "VNIPCMessage.h"
#include "VNIPCMessageSocket.h"
#include "VNIPCPeer.h"
#include "VNIPCReplier.h"
#include "VNIPCRequester.h"
#include "VNIPCTypes.h"
#include "VNServiceClientMessenger.h"
#include "VNServiceMessenger.h"

#endif
