// Names of local endpoints: the endpoint named N lives in the file
// "/tmp/N.TXT" and is addressed as "ipc:///tmp/N.TXT".
#ifndef VNIPC_VNIPCENDPOINT_H
#define VNIPC_VNIPCENDPOINT_H

#include <string>

namespace VNIPC {

std::string EndpointPath(const std::string& name);
std::string EndpointAddress(const std::string& name);

}  // namespace VNIPC

#endif
