/*
 * Composes test descriptions by joining strings: a test concatenates the nodes it needs, such as
 * those from IntReg, and passes them once through Description to get a document a node map can
 * load.
 */
#pragma once
// Wraps node elements in a register description with a port named "Device".

#include <string>

namespace vn_test {

// The nodes go in unchanged, so they must be well-formed XML and must not use the name Device,
// which the port takes.
inline std::string Description(const std::string& nodes) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<RegisterDescription ModelName=\"Test\" VendorName=\"Test\" StandardNameSpace=\"None\" "
           "SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" "
           "MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" "
           "ProductGuid=\"00000000-0000-0000-0000-000000000000\" "
           "VersionGuid=\"00000000-0000-0000-0000-000000000001\" "
           "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n" +
           nodes + "\n<Port Name=\"Device\"/>\n</RegisterDescription>\n";
}

// A 4-byte register node at an address.
inline std::string IntReg(const std::string& name, unsigned address, const std::string& extra = "",
                          const std::string& access = "RW", const std::string& cache = "WriteThrough") {
    // The address is written in decimal, so 0x100 appears as 256. Extra elements follow the fixed
    // ones, just before the closing tag.
    return "<IntReg Name=\"" + name + "\"><Address>" + std::to_string(address) +
           "</Address><Length>4</Length><AccessMode>" + access + "</AccessMode><pPort>Device</pPort><Cachable>" +
           cache + "</Cachable><Endianess>LittleEndian</Endianess>" + extra + "</IntReg>\n";
}

}  // namespace vn_test
