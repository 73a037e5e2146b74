// Names of local endpoints: the endpoint named N lives in the file
// "<folder>/N.TXT" and is addressed as "ipc://<folder>/N.TXT", the folder
// being the system's IPC folder (VNIpcFolder.h; "/tmp" by default).
#ifndef VNIPC_VNIPCENDPOINT_H
#define VNIPC_VNIPCENDPOINT_H

#include <string>

namespace VNIPC {

std::string EndpointPath(const std::string& name);
std::string EndpointAddress(const std::string& name);

}  // namespace VNIPC

#endif
