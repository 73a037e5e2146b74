// Names of local endpoints: the endpoint named N lives in the file
// "<folder>/N.TXT" and is addressed as "ipc://<folder>/N.TXT", the folder
// being the system's IPC folder (VNIpcFolder.h; "/tmp" by default).
#ifndef VNIPC_VNIPCENDPOINT_H
#define VNIPC_VNIPCENDPOINT_H

#include <cstddef>
#include <string>

namespace VNIPC {

std::string EndpointPath(const std::string& name);
std::string EndpointAddress(const std::string& name);

// The most bytes an endpoint path may have: a local socket's address holds
// the path and its closing zero byte in 108 bytes.
constexpr std::size_t MaxEndpointPathBytes = 107;

// Why the endpoint named `name` cannot be used: its path is longer than a
// socket's address takes (the IPC folder is too long). The text names the
// folder, the path and the limit; it is empty when the path fits. Sockets on
// such an endpoint are never bound or connected: every exchange fails with
// this text.
std::string EndpointPathRefusal(const std::string& name);

// The same for the IPC folder as a whole: the refusal of the first of the
// system's fixed endpoints (the service's "VNDaemon", this user's tray
// endpoint) whose path is too long, empty when both fit. A program asks it
// at its start to refuse a folder that is too long before it does anything.
std::string IpcFolderRefusal();

// The name of the tray endpoint of this process's user, where its service
// control listens and its processes send their notices: "VNTray" for root
// (the hardware service's companion, as peers and operators address it),
// "VNTray.<uid>" for any other user, so that one user's service control
// never holds the endpoint of another.
std::string TrayEndpointName();

}  // namespace VNIPC

#endif
