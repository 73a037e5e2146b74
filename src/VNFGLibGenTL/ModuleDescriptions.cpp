/*
 * Serves two GenICam descriptions kept as literals: the system's as plain XML, the buffer's as a
 * ZIP archive built in memory on first use. A client gets the URL, takes the address and size from
 * it and reads that range through the port. A DescriptionWindow is just a short-lived view, so the
 * strings behind it are statics that outlive it. Both windows begin at the same address, so the
 * port handle alone decides which description a read reaches.
 */
#include "ModuleDescriptions.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

const char* const kSystemXml = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="VN_TLSystemGenTL" VendorName="VORN_Instruments" ToolTip="VORN TLSystem GenTL" StandardNameSpace="None" SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="1" SubMinorVersion="0" ProductGuid="AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE" VersionGuid="11111111-2222-3333-4444-555555555555" xmlns="http://www.genicam.org/GenApi/Version_1_1" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd">
  <Category Name="Root" NameSpace="Standard">
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>SystemInformation</pFeature>
  </Category>
  <Category Name="SystemInformation" NameSpace="Standard">
    <pFeature>TLVendorName</pFeature>
    <pFeature>TLModelName</pFeature>
    <pFeature>TLVersion</pFeature>
    <pFeature>TLDisplayName</pFeature>
    <pFeature>GenTLVersionMajor</pFeature>
    <pFeature>GenTLVersionMinor</pFeature>
    <pFeature>GenTLSFNCVersionMajor</pFeature>
    <pFeature>GenTLSFNCVersionMinor</pFeature>
    <pFeature>GenTLSFNCVersionSubMinor</pFeature>
  </Category>
  <Integer Name="GenTLVersionMajor" NameSpace="Standard">
    <ToolTip>Major version number of the GenTL standard version this GenTL Producer complies with.</ToolTip>
    <Visibility>Beginner</Visibility>
    <Value>1</Value>
  </Integer>
  <Integer Name="GenTLVersionMinor" NameSpace="Standard">
    <ToolTip>Minor version number of the GenTL standard version this GenTL Producer complies with.</ToolTip>
    <Visibility>Beginner</Visibility>
    <Value>5</Value>
  </Integer>
  <Integer Name="GenTLSFNCVersionMajor" NameSpace="Standard">
    <ToolTip>Major version number of the GenTL Standard Features Naming Convention that was used to create the GenTL Producer's XML.</ToolTip>
    <Visibility>Beginner</Visibility>
    <Value>2</Value>
  </Integer>
  <Integer Name="GenTLSFNCVersionMinor" NameSpace="Standard">
    <ToolTip>Minor version number of the GenTL Standard Features Naming Convention that was used to create the GenTL Producer's XML.</ToolTip>
    <Visibility>Beginner</Visibility>
    <Value>0</Value>
  </Integer>
  <Integer Name="GenTLSFNCVersionSubMinor" NameSpace="Standard">
    <ToolTip>Sub minor version number of the GenTL Standard Features Naming Convention that was used to create the GenTL Producer's XML.</ToolTip>
    <Visibility>Beginner</Visibility>
    <Value>0</Value>
  </Integer>
  <String Name="TLVendorName" NameSpace="Standard">
    <Visibility>Beginner</Visibility>
    <Value>VORN Instruments</Value>
  </String>
  <String Name="TLModelName" NameSpace="Standard">
    <Visibility>Beginner</Visibility>
    <Value>VNFGLibGenTL</Value>
  </String>
  <String Name="TLVersion" NameSpace="Standard">
    <Visibility>Beginner</Visibility>
    <Value>1.5</Value>
  </String>
  <String Name="TLDisplayName" NameSpace="Standard">
    <Visibility>Expert</Visibility>
    <Value>VORN Instruments GenTL Producer</Value>
  </String>
  <Port Name="Device" NameSpace="Standard">
    <ToolTip>Port giving access to the device.</ToolTip>
    <Visibility>Invisible</Visibility>
  </Port>
</RegisterDescription>
)";

// Has no features, just an empty Root and the port node, whose name, Device, is also what
// GCGetPortInfo answers for PORT_INFO_PORTNAME.
const char* const kBufferXml = R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="VN_TLBufferGenTL" VendorName="VORN_Instruments" ToolTip="VORN TLBuffer GenTL" StandardNameSpace="None" SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="1" SubMinorVersion="0" ProductGuid="AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE" VersionGuid="11111111-2222-3333-4444-555555555555" xmlns="http://www.genicam.org/GenApi/Version_1_1" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd">
  <Category Name="Root" NameSpace="Standard">
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
  </Category>
  <Port Name="Device" NameSpace="Standard">
    <ToolTip>Port giving access to the device.</ToolTip>
    <Visibility>Invisible</Visibility>
  </Port>
</RegisterDescription>
)";

const char* const kBufferXmlEntry = "VN_TLBufferGenTL.xml";

std::string ZipOfOneEntry(const std::string& name, const std::string& content) {
    std::ostringstream archive(std::ios::out | std::ios::binary);
    // The true declares the output seekable, which lets Poco go back and complete the entry's
    // header after compressing.
    Poco::Zip::Compress compress(archive, true);
    std::istringstream input(content, std::ios::in | std::ios::binary);
    // The fixed timestamp keeps the clock out of the archive, so its bytes and the size in its URL
    // don't depend on when the process runs.
    compress.addFile(input, Poco::DateTime(2020, 1, 1), Poco::Path(name), Poco::Zip::ZipCommon::CM_DEFLATE,
                     Poco::Zip::ZipCommon::CL_MAXIMUM);
    // Closing writes the central directory, which a ZIP reader needs, so it must come before the
    // bytes are taken.
    compress.close();
    return archive.str();
}

}  // namespace

const std::string& SystemDescriptionXml() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::string& xml = *new std::string(kSystemXml);
    return xml;
}

// Compressed once, on the first call; later calls return the same string, so the size in a URL
// matches the bytes read afterwards.
const std::string& BufferDescriptionZip() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::string& zip = *new std::string(ZipOfOneEntry(kBufferXmlEntry, kBufferXml));
    return zip;
}

DescriptionWindow SystemDescription() { return {SystemDescriptionXml(), "VN_SystemGenTL.xml"}; }
DescriptionWindow BufferDescription() { return {BufferDescriptionZip(), "VN_BufferGenTL.zip"}; }

// The numbers have no 0x prefix: 1000 bytes named x.xml give Local:x.xml;88888888;3e8. snprintf
// cuts the text at 127 characters, and the size at the end would go first, so file names have to
// stay short.
std::string DescriptionWindow::getXmlUrl() const {
    char text[128];
    std::snprintf(text, sizeof text, "Local:%s;%llx;%llx", fileName, static_cast<unsigned long long>(getXmlAddress()),
                  static_cast<unsigned long long>(getXmlSize()));
    return text;
}

// On entry *size is the room in the buffer, on success the number of bytes copied; a rejected
// address leaves it unchanged.
GC_ERROR DescriptionWindow::ReadPort(uint64_t address, void* buffer, size_t* size) const {
    const uint64_t begin = getXmlAddress();
    const uint64_t end = begin + getXmlSize();
    if (address < begin || address >= end) return GC_ERR_INVALID_ADDRESS;
    // A read that starts inside the window but runs past its end is shortened and still succeeds:
    // with 1000 bytes of data, 64 bytes requested at offset 990 become 10. The subtraction can't
    // wrap, because address is below end here.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(*size, end - address));
    std::memcpy(buffer, data.data() + (address - begin), count);
    *size = count;
    return GC_ERR_SUCCESS;
}
