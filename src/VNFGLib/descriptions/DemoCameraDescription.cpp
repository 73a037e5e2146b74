// The description of the camera that the camera-simulator board presents: its
// CoaXPress bootstrap, device, image-format, acquisition and link registers.
// A virtual camera that brings no description of its own is described by it.
// The text is built into the library and held in one process-wide string.

#include "descriptions/DemoCameraDescription.h"

namespace {

// The XML declaration has to be the very first text, so nothing may stand between the opening
// delimiter and "<?xml". Nodes refer to each other by name: a category lists features by pFeature,
// a feature names its register by pValue, and the register gives address, length and byte order on
// the port "Device"; renaming a node means changing each reference. AcquisitionStart and
// AcquisitionStop write 1 and 0 to the same address, 0x601C, and DeviceReset and LinkReset share
// 0x4000. LinkConfig values hold the link count in the upper 16 bits: 0x00020048 is x2_CXP_6,
// 0x00040048 is x4_CXP_6.
const char* const kDemoCameraDescription = R"XML(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="Tessaro_CoaXPress_Camera_Simulator" VendorName="VORN_Instruments_Ltd" ToolTip="Tessaro_CoaXPress_Camera_Simulator" StandardNameSpace="GEV" SchemaMajorVersion="1" SchemaMinorVersion="0" SchemaSubMinorVersion="1" MajorVersion="1" MinorVersion="0" SubMinorVersion="0" ProductGuid="AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE" VersionGuid="12345678-2222-3333-4444-555555555555" xmlns="http://www.genicam.org/GenApi/Version_1_0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_0 GenApiSchema_Version_1_0.xsd">
  <Category Name="Root" NameSpace="Standard">
    <ToolTip>The root of the feature tree</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>DeviceControl</pFeature>
    <pFeature>ImageFormatControl</pFeature>
    <pFeature>AcquisitionControl</pFeature>
    <pFeature>TransportLayerControl</pFeature>
    <pFeature>Support</pFeature>
    <pFeature>CXP</pFeature>
  </Category>
  <Category Name="DeviceControl" NameSpace="Standard">
    <ToolTip>Information about the device and its reset</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>DeviceVendorName</pFeature>
    <pFeature>DeviceModelName</pFeature>
    <pFeature>DeviceManufacturerInfo</pFeature>
    <pFeature>DeviceVersion</pFeature>
    <pFeature>DeviceFirmwareVersion</pFeature>
    <pFeature>DeviceID</pFeature>
    <pFeature>DeviceReset</pFeature>
  </Category>
  <Category Name="ImageFormatControl" NameSpace="Standard">
    <ToolTip>Image size and pixel format</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>Width</pFeature>
    <pFeature>Height</pFeature>
    <pFeature>PixelFormat</pFeature>
  </Category>
  <Category Name="AcquisitionControl" NameSpace="Standard">
    <ToolTip>Acquisition mode, start and stop, frame and line rates</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>AcquisitionMode</pFeature>
    <pFeature>AcquisitionStart</pFeature>
    <pFeature>AcquisitionStop</pFeature>
    <pFeature>AcquisitionFrameCount</pFeature>
    <pFeature>AcquisitionFrameRate</pFeature>
    <pFeature>AcquisitionLineRate</pFeature>
  </Category>
  <Category Name="TransportLayerControl" NameSpace="Standard">
    <ToolTip>Transport layer parameters</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>PayloadSize</pFeature>
    <pFeature>DeviceTapGeometry</pFeature>
  </Category>
  <Category Name="Support" NameSpace="Standard">
    <ToolTip>CoaXPress bootstrap registers</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>Standard</pFeature>
    <pFeature>Revision</pFeature>
    <pFeature>XmlManifestSize</pFeature>
    <pFeature>XmlManifestSelector</pFeature>
    <pFeature>XmlVersion</pFeature>
    <pFeature>XmlSchemaVersion</pFeature>
    <pFeature>XmlUrlAddress</pFeature>
    <pFeature>lidcPointer</pFeature>
  </Category>
  <Category Name="CXP" NameSpace="Standard">
    <ToolTip>CoaXPress link registers</ToolTip>
    <Visibility>Beginner</Visibility>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <pFeature>LinkReset</pFeature>
    <pFeature>DeviceLinkID</pFeature>
    <pFeature>MasterHostLinkID</pFeature>
    <pFeature>ControlPacketDataSize</pFeature>
    <pFeature>StreamPacketDataSize</pFeature>
    <pFeature>LinkConfig</pFeature>
    <pFeature>LinkConfigDefault</pFeature>
    <pFeature>TestMode</pFeature>
    <pFeature>TestErrorCountSelector</pFeature>
    <pFeature>TestErrorCount</pFeature>
    <pFeature>Image1StreamID</pFeature>
  </Category>
  <StringReg Name="DeviceVendorName" NameSpace="Standard">
    <ToolTip>Name of the device's manufacturer</ToolTip>
    <Address>0x2000</Address>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </StringReg>
  <StringReg Name="DeviceModelName" NameSpace="Standard">
    <ToolTip>Model name of the device</ToolTip>
    <Address>0x2020</Address>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </StringReg>
  <StringReg Name="DeviceManufacturerInfo" NameSpace="Standard">
    <ToolTip>Additional information from the manufacturer</ToolTip>
    <Address>0x2040</Address>
    <Length>48</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </StringReg>
  <StringReg Name="DeviceVersion" NameSpace="Standard">
    <ToolTip>Version of the device</ToolTip>
    <Address>0x2070</Address>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </StringReg>
  <StringReg Name="DeviceFirmwareVersion" NameSpace="Standard">
    <ToolTip>Version of the device's firmware</ToolTip>
    <Address>0x2090</Address>
    <Length>32</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </StringReg>
  <StringReg Name="DeviceID" NameSpace="Standard">
    <ToolTip>Serial number of the device</ToolTip>
    <Visibility>Expert</Visibility>
    <Address>0x20B0</Address>
    <Length>16</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </StringReg>
  <Command Name="DeviceReset" NameSpace="Standard">
    <ToolTip>Resets the device</ToolTip>
    <Visibility>Guru</Visibility>
    <pValue>DeviceResetReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="DeviceResetReg">
    <Address>0x4000</Address>
    <Length>4</Length>
    <AccessMode>WO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Width" NameSpace="Standard">
    <ToolTip>Width of the image in pixels</ToolTip>
    <pValue>WidthReg</pValue>
    <Inc>1</Inc>
  </Integer>
  <IntReg Name="WidthReg">
    <Address>0x6000</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Height" NameSpace="Standard">
    <ToolTip>Height of the image in lines</ToolTip>
    <pValue>HeightReg</pValue>
    <Inc>1</Inc>
  </Integer>
  <IntReg Name="HeightReg">
    <Address>0x6004</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="PixelFormat" NameSpace="Standard">
    <ToolTip>Format of the pixels of the image</ToolTip>
    <EnumEntry Name="Mono8" NameSpace="Standard">
      <Value>0x101</Value>
    </EnumEntry>
    <EnumEntry Name="Mono10" NameSpace="Standard">
      <Value>0x102</Value>
    </EnumEntry>
    <EnumEntry Name="Mono12" NameSpace="Standard">
      <Value>0x103</Value>
    </EnumEntry>
    <EnumEntry Name="Mono14" NameSpace="Standard">
      <Value>0x104</Value>
    </EnumEntry>
    <EnumEntry Name="Mono16" NameSpace="Standard">
      <Value>0x105</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGR8" NameSpace="Standard">
      <Value>0x311</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGR10" NameSpace="Standard">
      <Value>0x312</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGR12" NameSpace="Standard">
      <Value>0x313</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGR14" NameSpace="Standard">
      <Value>0x314</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGR16" NameSpace="Standard">
      <Value>0x315</Value>
    </EnumEntry>
    <EnumEntry Name="BayerRG8" NameSpace="Standard">
      <Value>0x321</Value>
    </EnumEntry>
    <EnumEntry Name="BayerRG10" NameSpace="Standard">
      <Value>0x322</Value>
    </EnumEntry>
    <EnumEntry Name="BayerRG12" NameSpace="Standard">
      <Value>0x323</Value>
    </EnumEntry>
    <EnumEntry Name="BayerRG14" NameSpace="Standard">
      <Value>0x324</Value>
    </EnumEntry>
    <EnumEntry Name="BayerRG16" NameSpace="Standard">
      <Value>0x325</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGB8" NameSpace="Standard">
      <Value>0x331</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGB10" NameSpace="Standard">
      <Value>0x332</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGB12" NameSpace="Standard">
      <Value>0x333</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGB14" NameSpace="Standard">
      <Value>0x334</Value>
    </EnumEntry>
    <EnumEntry Name="BayerGB16" NameSpace="Standard">
      <Value>0x335</Value>
    </EnumEntry>
    <EnumEntry Name="BayerBG8" NameSpace="Standard">
      <Value>0x341</Value>
    </EnumEntry>
    <EnumEntry Name="BayerBG10" NameSpace="Standard">
      <Value>0x342</Value>
    </EnumEntry>
    <EnumEntry Name="BayerBG12" NameSpace="Standard">
      <Value>0x343</Value>
    </EnumEntry>
    <EnumEntry Name="BayerBG14" NameSpace="Standard">
      <Value>0x344</Value>
    </EnumEntry>
    <EnumEntry Name="BayerBG16" NameSpace="Standard">
      <Value>0x345</Value>
    </EnumEntry>
    <EnumEntry Name="RGB8" NameSpace="Standard">
      <Value>0x401</Value>
    </EnumEntry>
    <EnumEntry Name="RGB10" NameSpace="Standard">
      <Value>0x402</Value>
    </EnumEntry>
    <EnumEntry Name="RGB12" NameSpace="Standard">
      <Value>0x403</Value>
    </EnumEntry>
    <EnumEntry Name="RGB14" NameSpace="Standard">
      <Value>0x404</Value>
    </EnumEntry>
    <EnumEntry Name="RGB16" NameSpace="Standard">
      <Value>0x405</Value>
    </EnumEntry>
    <EnumEntry Name="RGBA8" NameSpace="Standard">
      <Value>0x501</Value>
    </EnumEntry>
    <EnumEntry Name="RGBA10" NameSpace="Standard">
      <Value>0x502</Value>
    </EnumEntry>
    <EnumEntry Name="RGBA12" NameSpace="Standard">
      <Value>0x503</Value>
    </EnumEntry>
    <EnumEntry Name="RGBA14" NameSpace="Standard">
      <Value>0x504</Value>
    </EnumEntry>
    <EnumEntry Name="RGBA16" NameSpace="Standard">
      <Value>0x505</Value>
    </EnumEntry>
    <pValue>PixelFormatReg</pValue>
  </Enumeration>
  <IntReg Name="PixelFormatReg">
    <Address>0x6008</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="AcquisitionMode" NameSpace="Standard">
    <ToolTip>Acquisition mode of the device</ToolTip>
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
    <Address>0x6018</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStart" NameSpace="Standard">
    <ToolTip>Starts the acquisition</ToolTip>
    <pValue>AcquisitionStartReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStartReg">
    <Address>0x601C</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStop" NameSpace="Standard">
    <ToolTip>Stops the acquisition</ToolTip>
    <pValue>AcquisitionStopReg</pValue>
    <CommandValue>0</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStopReg">
    <Address>0x601C</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="AcquisitionFrameCount" NameSpace="Standard">
    <ToolTip>Number of frames to acquire in MultiFrame mode</ToolTip>
    <pValue>AcquisitionFrameCountReg</pValue>
    <Min>1</Min>
  </Integer>
  <IntReg Name="AcquisitionFrameCountReg">
    <Address>0x6020</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Float Name="AcquisitionFrameRate" NameSpace="Standard">
    <ToolTip>Frame rate in Hz</ToolTip>
    <pValue>pFrameRateReg</pValue>
    <Unit>Hz</Unit>
  </Float>
  <FloatReg Name="pFrameRateReg">
    <Address>0x6024</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Endianess>BigEndian</Endianess>
  </FloatReg>
  <Float Name="AcquisitionLineRate" NameSpace="Standard">
    <ToolTip>Line rate in Hz</ToolTip>
    <pValue>pLineRateReg</pValue>
    <Unit>Hz</Unit>
  </Float>
  <FloatReg Name="pLineRateReg">
    <Address>0x6028</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Endianess>BigEndian</Endianess>
  </FloatReg>
  <Integer Name="PayloadSize" NameSpace="Standard">
    <ToolTip>Number of bytes of one image</ToolTip>
    <Visibility>Expert</Visibility>
    <pValue>PayloadSizeReg</pValue>
  </Integer>
  <IntReg Name="PayloadSizeReg">
    <Address>0x6200</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="DeviceTapGeometry" NameSpace="Standard">
    <ToolTip>Geometry of the image taps</ToolTip>
    <Visibility>Expert</Visibility>
    <EnumEntry Name="X1_1Y" NameSpace="Standard">
      <Value>0</Value>
    </EnumEntry>
    <pValue>DeviceTapGeometryReg</pValue>
  </Enumeration>
  <IntReg Name="DeviceTapGeometryReg">
    <Address>0x600C</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Standard" NameSpace="Standard">
    <ToolTip>CoaXPress standard identifier</ToolTip>
    <pValue>StandardReg</pValue>
    <Representation>HexNumber</Representation>
  </Integer>
  <IntReg Name="StandardReg">
    <Address>0x0</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Revision" NameSpace="Standard">
    <ToolTip>Revision of the CoaXPress standard</ToolTip>
    <pValue>RevisionReg</pValue>
  </Integer>
  <IntReg Name="RevisionReg">
    <Address>0x4</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="XmlManifestSize" NameSpace="Standard">
    <ToolTip>Number of XML manifest entries</ToolTip>
    <pValue>XmlManifestSizeReg</pValue>
  </Integer>
  <IntReg Name="XmlManifestSizeReg">
    <Address>0x8</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="XmlManifestSelector" NameSpace="Standard">
    <ToolTip>Selects an XML manifest entry</ToolTip>
    <pValue>XmlManifestSelectorReg</pValue>
  </Integer>
  <IntReg Name="XmlManifestSelectorReg">
    <Address>0xC</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="XmlVersion" NameSpace="Standard">
    <ToolTip>Version of the XML description</ToolTip>
    <pValue>XmlVersionReg</pValue>
  </Integer>
  <IntReg Name="XmlVersionReg">
    <Address>0x10</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="XmlSchemaVersion" NameSpace="Standard">
    <ToolTip>Schema version of the XML description</ToolTip>
    <pValue>XmlSchemaVersionReg</pValue>
  </Integer>
  <IntReg Name="XmlSchemaVersionReg">
    <Address>0x14</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="XmlUrlAddress" NameSpace="Standard">
    <ToolTip>Address of the XML URL</ToolTip>
    <pValue>XmlUrlAddressReg</pValue>
  </Integer>
  <IntReg Name="XmlUrlAddressReg">
    <Address>0x18</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="lidcPointer" NameSpace="Standard">
    <ToolTip>Pointer to the device's information</ToolTip>
    <pValue>lidcPointerReg</pValue>
  </Integer>
  <IntReg Name="lidcPointerReg">
    <Address>0x1C</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="LinkReset" NameSpace="Standard">
    <ToolTip>Resets the CoaXPress links</ToolTip>
    <pValue>LinkResetReg</pValue>
  </Integer>
  <IntReg Name="LinkResetReg">
    <Address>0x4000</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="DeviceLinkID" NameSpace="Standard">
    <ToolTip>Identifier of the device link</ToolTip>
    <pValue>DeviceLinkIDReg</pValue>
  </Integer>
  <IntReg Name="DeviceLinkIDReg">
    <Address>0x4004</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="MasterHostLinkID" NameSpace="Standard">
    <ToolTip>Identifier of the master host link</ToolTip>
    <pValue>MasterHostLinkIDReg</pValue>
  </Integer>
  <IntReg Name="MasterHostLinkIDReg">
    <Address>0x4008</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="ControlPacketDataSize" NameSpace="Standard">
    <ToolTip>Largest control packet data size</ToolTip>
    <pValue>ControlPacketDataSizeReg</pValue>
  </Integer>
  <IntReg Name="ControlPacketDataSizeReg">
    <Address>0x400C</Address>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="StreamPacketDataSize" NameSpace="Standard">
    <ToolTip>Largest stream packet data size</ToolTip>
    <pValue>StreamPacketDataSizeReg</pValue>
  </Integer>
  <IntReg Name="StreamPacketDataSizeReg">
    <Address>0x4010</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="LinkConfig" NameSpace="Standard">
    <ToolTip>Link count and speed</ToolTip>
    <EnumEntry Name="x1_CXP_1" NameSpace="Standard">
      <Value>0x00010028</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_2" NameSpace="Standard">
      <Value>0x00010030</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_3" NameSpace="Standard">
      <Value>0x00010038</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_5" NameSpace="Standard">
      <Value>0x00010040</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_6" NameSpace="Standard">
      <Value>0x00010048</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_1" NameSpace="Standard">
      <Value>0x00020028</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_2" NameSpace="Standard">
      <Value>0x00020030</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_3" NameSpace="Standard">
      <Value>0x00020038</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_5" NameSpace="Standard">
      <Value>0x00020040</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_6" NameSpace="Standard">
      <Value>0x00020048</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_1" NameSpace="Standard">
      <Value>0x00040028</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_2" NameSpace="Standard">
      <Value>0x00040030</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_3" NameSpace="Standard">
      <Value>0x00040038</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_5" NameSpace="Standard">
      <Value>0x00040040</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_6" NameSpace="Standard">
      <Value>0x00040048</Value>
    </EnumEntry>
    <pValue>LinkConfigReg</pValue>
  </Enumeration>
  <IntReg Name="LinkConfigReg">
    <Address>0x4014</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="LinkConfigDefault" NameSpace="Standard">
    <ToolTip>Default link count and speed</ToolTip>
    <EnumEntry Name="x1_CXP_1" NameSpace="Standard">
      <Value>0x00010028</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_2" NameSpace="Standard">
      <Value>0x00010030</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_3" NameSpace="Standard">
      <Value>0x00010038</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_5" NameSpace="Standard">
      <Value>0x00010040</Value>
    </EnumEntry>
    <EnumEntry Name="x1_CXP_6" NameSpace="Standard">
      <Value>0x00010048</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_1" NameSpace="Standard">
      <Value>0x00020028</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_2" NameSpace="Standard">
      <Value>0x00020030</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_3" NameSpace="Standard">
      <Value>0x00020038</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_5" NameSpace="Standard">
      <Value>0x00020040</Value>
    </EnumEntry>
    <EnumEntry Name="x2_CXP_6" NameSpace="Standard">
      <Value>0x00020048</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_1" NameSpace="Standard">
      <Value>0x00040028</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_2" NameSpace="Standard">
      <Value>0x00040030</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_3" NameSpace="Standard">
      <Value>0x00040038</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_5" NameSpace="Standard">
      <Value>0x00040040</Value>
    </EnumEntry>
    <EnumEntry Name="x4_CXP_6" NameSpace="Standard">
      <Value>0x00040048</Value>
    </EnumEntry>
    <pValue>LinkConfigDefaultReg</pValue>
  </Enumeration>
  <IntReg Name="LinkConfigDefaultReg">
    <Address>0x4018</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="TestMode" NameSpace="Standard">
    <ToolTip>Test packet mode</ToolTip>
    <pValue>TestModeReg</pValue>
  </Integer>
  <IntReg Name="TestModeReg">
    <Address>0x401C</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="TestErrorCountSelector" NameSpace="Standard">
    <ToolTip>Selects the link of the test error counter</ToolTip>
    <pValue>TestErrorCountSelectorReg</pValue>
  </Integer>
  <IntReg Name="TestErrorCountSelectorReg">
    <Address>0x4020</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="TestErrorCount" NameSpace="Standard">
    <ToolTip>Test error counter of the selected link</ToolTip>
    <pValue>TestErrorCountReg</pValue>
  </Integer>
  <IntReg Name="TestErrorCountReg">
    <Address>0x4024</Address>
    <Length>4</Length>
    <AccessMode>RW</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <Sign>Unsigned</Sign>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Image1StreamID" NameSpace="Standard">
    <ToolTip>Stream identifier of the first image stream</ToolTip>
    <ImposedAccessMode>RO</ImposedAccessMode>
    <Value>1</Value>
  </Integer>
  <Integer Name="TLParamsLocked" NameSpace="Standard">
    <ToolTip>Locks transport layer parameters while acquiring</ToolTip>
    <Visibility>Invisible</Visibility>
    <Value>0</Value>
    <Min>0</Min>
    <Max>1</Max>
  </Integer>
  <Port Name="Device" NameSpace="Standard">
    <ToolTip>Port through which the device registers are read and written</ToolTip>
    <Visibility>Invisible</Visibility>
  </Port>
</RegisterDescription>
)XML";

}  // namespace

// The first call copies the literal into a string on the heap, and later calls return that same
// string. The language makes this initialisation happen once even when threads arrive together.
// The reference at the end of the file calls this function while the library's static objects are
// being set up, so the copy is normally made before ordinary callers need it. Building on demand
// still matters: a static object in another source file may ask for the description before that
// reference has been initialised, and gets a complete string all the same.
const std::string& DemoCameraDescription() {
    // Never destroyed: threads still in the library use it while the process exits.
    static const std::string& s_text = *new std::string(kDemoCameraDescription);
    // Callers share this one object and don't own it. The reference stays valid until the process
    // ends, so it may be kept without copying, and being const the text can be read from several
    // threads without a lock.
    return s_text;
}

namespace {
// Built when the library loads.
const std::string& s_builtAtLoad = DemoCameraDescription();
}  // namespace
