// Names of local endpoints: the endpoint named N lives in the file
// "<folder>/N.TXT" and is addressed as "ipc://<folder>/N.TXT", the folder
// being the system's IPC folder (VNIpcFolder.h; "/tmp" by default).
#ifndef VNIPC_VNIPCENDPOINT_H
#define VNIPC_VNIPCENDPOINT_H

#include <string>

namespace VNIPC {

std::string EndpointPath(const std::string& name);
std::string EndpointAddress(const std::string& name);

// The name of the tray endpoint of this process's user, where its service
// control listens and its processes send their notices: "VNTray" for root
// (the hardware service's companion, as peers and operators address it),
// "VNTray.<uid>" for any other user, so that one user's service control
// never holds the endpoint of another.
std::string TrayEndpointName();

}  // namespace VNIPC

#endif
