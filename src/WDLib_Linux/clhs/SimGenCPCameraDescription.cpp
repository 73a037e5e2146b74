/*
 * Holds the GenICam XML that describes the simulated camera's features, and hands it out as one
 * shared string. The camera's constructor copies that string into its description memory and
 * enters its size in the manifest, where a host finds it. The text and the register constants of
 * SimGenCPCamera describe the same memory layout independently of each other, so an address
 * changed in one place must be changed in the other too.
 */
#include "clhs/SimGenCPCameraDescription.h"

namespace {

// Features point to registers by node name, so renaming a node means changing its references too.
// The registers are big-endian because SetRegisterLocked stores them so. Limits such as Width's 16
// to 4096 in steps of 16 bind the host's XML interpreter; the camera itself stores any value.
// PayloadSize takes bits per pixel from bits 16 to 23 of the raw format: Mono8 (0x01080001) gives
// 8, so 1024 x 768 yields 786432 bytes, and Mono16 gives 16 and twice that. The XML declaration
// must stay directly behind the opening delimiter, as XML allows nothing before it.
const char* const kDescription = R"XML(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="CLHS_Simulated_Camera" VendorName="VORN_Instruments_Ltd" ToolTip="Simulated Camera Link HS camera" StandardNameSpace="None" SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="1" MinorVersion="0" SubMinorVersion="0" ProductGuid="5C1A0001-0000-4000-8000-000000000001" VersionGuid="5C1A0001-0000-4000-8000-000000000002" xmlns="http://www.genicam.org/GenApi/Version_1_1" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 GenApiSchema_Version_1_1.xsd">
  <Category Name="Root" NameSpace="Standard">
    <pFeature>DeviceControl</pFeature>
    <pFeature>ImageFormatControl</pFeature>
    <pFeature>AcquisitionControl</pFeature>
    <pFeature>TransportLayerControl</pFeature>
  </Category>
  <Category Name="DeviceControl" NameSpace="Standard">
    <pFeature>DeviceVendorName</pFeature>
    <pFeature>DeviceModelName</pFeature>
    <pFeature>DeviceSerialNumber</pFeature>
    <pFeature>DeviceUserID</pFeature>
  </Category>
  <Category Name="ImageFormatControl" NameSpace="Standard">
    <pFeature>Width</pFeature>
    <pFeature>Height</pFeature>
    <pFeature>PixelFormat</pFeature>
  </Category>
  <Category Name="AcquisitionControl" NameSpace="Standard">
    <pFeature>AcquisitionMode</pFeature>
    <pFeature>AcquisitionStart</pFeature>
    <pFeature>AcquisitionStop</pFeature>
  </Category>
  <Category Name="TransportLayerControl" NameSpace="Standard">
    <pFeature>PayloadSize</pFeature>
  </Category>
  <StringReg Name="DeviceVendorName" NameSpace="Standard">
    <Address>0x0004</Address>
    <Length>64</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <StringReg Name="DeviceModelName" NameSpace="Standard">
    <Address>0x0044</Address>
    <Length>64</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <StringReg Name="DeviceSerialNumber" NameSpace="Standard">
    <Address>0x0144</Address>
    <Length>64</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <StringReg Name="DeviceUserID" NameSpace="Standard">
    <Address>0x0184</Address>
    <Length>64</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
  </StringReg>
  <Integer Name="Width" NameSpace="Standard">
    <pValue>WidthReg</pValue>
    <Min>16</Min>
    <Max>4096</Max>
    <Inc>16</Inc>
  </Integer>
  <IntReg Name="WidthReg">
    <Address>0x30000</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Height" NameSpace="Standard">
    <pValue>HeightReg</pValue>
    <Min>1</Min>
    <Max>4096</Max>
    <Inc>1</Inc>
  </Integer>
  <IntReg Name="HeightReg">
    <Address>0x30004</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="PixelFormat" NameSpace="Standard">
    <EnumEntry Name="Mono8" NameSpace="Standard">
      <Value>0x01080001</Value>
    </EnumEntry>
    <EnumEntry Name="Mono16" NameSpace="Standard">
      <Value>0x01100007</Value>
    </EnumEntry>
    <pValue>PixelFormatReg</pValue>
  </Enumeration>
  <IntReg Name="PixelFormatReg">
    <Address>0x30008</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStart" NameSpace="Standard">
    <pValue>AcquisitionStartReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStartReg">
    <Address>0x3000C</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStop" NameSpace="Standard">
    <pValue>AcquisitionStopReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStopReg">
    <Address>0x30010</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="AcquisitionMode" NameSpace="Standard">
    <EnumEntry Name="Continuous" NameSpace="Standard">
      <Value>0</Value>
    </EnumEntry>
    <EnumEntry Name="SingleFrame" NameSpace="Standard">
      <Value>1</Value>
    </EnumEntry>
    <EnumEntry Name="MultiFrame" NameSpace="Standard">
      <Value>2</Value>
    </EnumEntry>
    <pValue>AcquisitionModeReg</pValue>
  </Enumeration>
  <IntReg Name="AcquisitionModeReg">
    <Address>0x30014</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntSwissKnife Name="PayloadSize" NameSpace="Standard">
    <pVariable Name="WIDTH">Width</pVariable>
    <pVariable Name="HEIGHT">Height</pVariable>
    <pVariable Name="PF">PixelFormatReg</pVariable>
    <Formula>WIDTH * HEIGHT * ((PF &gt;&gt; 16) &amp; 0xFF) / 8</Formula>
  </IntSwissKnife>
  <Port Name="Device" NameSpace="Standard">
  </Port>
</RegisterDescription>
)XML";

}  // namespace

// The string is built on the first call, and C++ makes that initialization run once even when
// several threads arrive together. Later calls return the same object. The camera's constructor
// passes it on without a size check, so the text has to stay within kDescriptionCapacity (65536
// bytes).
const std::string& SimGenCPCameraDescription() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::string& s_text = *new std::string(kDescription);
    // The reference stays valid for the rest of the process, so callers may keep it without
    // copying. The text is const and shared by all cameras; a camera given another description
    // through SetDescription changes its own memory, not this string.
    return s_text;
}
