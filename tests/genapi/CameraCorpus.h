/*
 * Supplies three complete register descriptions as string literals, together with the register
 * addresses a test needs to play the camera's part in memory. Nothing here parses or keeps state:
 * a test loads a text into a node map, connects memory as the port, and presets or inspects
 * registers at the named addresses. Within a text, features lead through pValue, sometimes by way
 * of a converter, to registers, and each register names the port it is read from. The constants
 * repeat addresses or layouts that the texts also express, and the compiler cannot compare the
 * two, so both have to change together.
 */
#pragma once
// Descriptions written the way cameras describe themselves: an area-scan
// camera in the style of GigE Vision devices, a CoaXPress line-scan camera and
// a description that tours the schema's rarer elements. Registers are
// big-endian and lie below 0x10000; event and chunk data sit on ports of
// their own.

namespace vn_test {

// Register addresses the corpus tests preset or inspect.
namespace area {
// Behind the read-only SensorWidth node, so a test has to put the value into memory itself, as
// four bytes with the highest first. The node is not marked NoCache, so preset the value before
// the first read. WidthMax subtracts OffsetX from it to give the upper limit of Width: 4096 here
// with an offset of 256 leaves 3840. A value of 0 would put that limit below Width's minimum of 16
// and leave no width to set.
constexpr unsigned kSensorWidth = 0x1000;
// Belongs to WidthReg, the register behind the Width feature. The limits sit on Width and not on
// the register: at least 16, in steps of 16, up to WidthMax, and locked while TLParamsLocked is
// set. A width of 640 is stored as the bytes 00 00 02 80. Width also names UserSetLoadReg as its
// invalidator, because loading a user set can change this memory without a write through WidthReg,
// whose value is cached.
constexpr unsigned kWidth = 0x1010;
// The pIndex of GainRawReg gives no offset, so the step is the register length of 4: All is at
// 0x1030, Red at 0x1034, Green at 0x1038 and Blue at 0x103C. The next register, BlackLevelRaw,
// starts at 0x1040, so a fifth selector entry would run into it. GainRaw limits the value to 32 to
// 1023, and Gain shows it in dB: a raw 32 gives 20 * LG(1) = 0 dB and a raw 320 gives 20 * LG(10)
// = 20 dB. The selector names GainRawReg as selected, and GainRaw and Gain follow through their
// pValue links.
constexpr unsigned kGainRaw = 0x1030;      // four registers, one per GainSelector entry
// The blocks for FrameStart, AcquisitionStart and LineStart put the mode at 0x1070, 0x1080 and
// 0x1090. The software trigger register lies 8 bytes into the same block and uses the same index,
// so the two strides have to stay equal. TriggerSoftware takes its availability from TriggerMode,
// which means the mode of the trigger selected at that moment. To offer it for LineStart, for
// example, the selector must be 2 and the word at 0x1090 must be 1; executing it then writes to
// 0x1098.
constexpr unsigned kTriggerMode = 0x1070;  // 0x10 apart, one block per TriggerSelector entry
// LUTBaseAddress reads this register, and both LUTValue and LUTValueAll add its content to their
// own offsets. A test therefore has to store kLutTables here, big-endian as 00 00 40 00, before it
// touches a table. The node is read-only, so the value can only come from the memory side. With 0
// in this register the tables would start at address 0 and overlap other registers: entry 18 of
// the first table would fall on 18 * 4 = 0x48, where DeviceVendorName begins.
constexpr unsigned kLutBase = 0x1208;      // holds the address of the LUT tables
// The description has no such address in it: the tables lie here only because a test stores this
// number at kLutBase. An entry takes 4 bytes and LUTIndex runs from 0 to 255, which gives the
// 0x400 bytes per table. LUTValue adds base, table offset and entry offset, so Red with index 5 is
// at 0x4000 + 0x400 + 0x14 = 0x4414. LUTValueAll covers the selected table in one access of 1024
// bytes and does not depend on LUTIndex. The two tables together end at 0x47FF.
constexpr unsigned kLutTables = 0x4000;    // 0x400 bytes per LUTSelector entry
// Executing UserSetLoad writes 1 here, and the command counts as running until the camera clears
// the register, so a test finishes the load by storing 0. UserSetLoadReg is NoCache for this
// reason: with a cached value the poll would keep seeing the 1 that was written. The register is
// also the invalidator of Width, which links the load to the width it may change. The command is
// locked while TLParamsLocked is set and points to UserSetError, read from 0x130C, for its
// outcome.
constexpr unsigned kUserSetLoad = 0x1304;
// No node of the description reads this address. It is the first one after UserSetErrorReg, which
// occupies 0x130C to 0x130F, and gives a test a place to keep the stored width. WidthReg reads
// only 0x1010, so the value has to be copied from here to kWidth as part of a simulated load
// before Width can show it. Store it big-endian like WidthReg, and choose a width the feature
// accepts: 320 fits the minimum of 16 and the step of 16.
constexpr unsigned kUserSetWidth = 0x1310;  // the width a loaded user set brings
}  // namespace area

namespace line {
// Counts ticks of a 125 MHz clock, and two features are computed from it. With 12500 here,
// AcquisitionLineRate is 125000000 / 12500 = 10000 Hz and the upper limit of ExposureTime is 12500
// / 125.0 = 100 us. The limits of 1250 and 1250000 ticks correspond to 100000 Hz and 100 Hz, so
// the smallest count gives the highest rate; that is why the converter's slope is Decreasing.
// Preset a nonzero count before reading the rate, because the formula divides by it.
constexpr unsigned kLinePeriodTicks = 0x6030;
constexpr unsigned kLineStatus = 0x8100;  // 4 bytes per line
// FileOperationExecute writes 1 here and is done once the camera has cleared the register, which a
// test imitates by storing 0. The register is NoCache so that the clearing can be seen. It does
// not say which operation runs: the file and the operation come from the registers at 0x9000 and
// 0x9004, which have to be set before executing. FileOperationStatus names this register as its
// invalidator, so starting an operation also marks the earlier status as out of date.
constexpr unsigned kFileOperationExecute = 0x9008;
// Holds 0 for Success or 1 for Failure; other numbers match no entry of FileOperationStatus. The
// register is read-only for the node map, so a test sets the outcome in memory, and because it is
// big-endian the 1 belongs in the last byte, at 0x900F. Unlike the execute register it is cached,
// although the camera changes it without a write through the map. That is why the enumeration
// depends on the execute register through pInvalidator.
constexpr unsigned kFileOperationStatus = 0x900C;
}  // namespace line

// Returns a pointer to a literal with static lifetime, so callers neither copy nor free it. Device
// registers, event data and chunk data use three separate ports. The event and chunk registers
// start at address 0 of their own port and do not collide with the device registers, but they need
// a port connected before they can be read. TLParamsLocked is a plain value that starts at 0;
// setting it to 1 locks Width, Height, PixelFormat, AcquisitionMode, UserSetLoad and
// ChunkModeActive, as a transport layer does during streaming.
inline const char* AreaScanCameraXml() {
    // The XML declaration must be the first thing in the text, so it follows the opening delimiter
    // directly. PayloadSize takes 2 bytes per pixel for Mono12 and 1 otherwise: 640 x 480 gives
    // 614400 or 307200. EventSelectorIndex subtracts 0x9001 so that the second event uses 0x1400 +
    // 1 * 4 = 0x1404; indexing with the raw selector value would land far outside the register
    // range. ExposureTime is converted with the tick length read from the camera: 10 us at 20 ns
    // is ROUND(10 * 1000 / 20) = 500. BayerRG8 is unavailable while ColorSensor is 0.
    return R"XML(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="AS4096" VendorName="Example" ToolTip="Area-scan camera" StandardNameSpace="GEV"
  SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0" MajorVersion="2" MinorVersion="4"
  SubMinorVersion="17" ProductGuid="1F3C6A72-7842-4edd-9130-E2E90A2058BA"
  VersionGuid="B1CBA5B3-8E3F-4E10-9F0A-6C2B1F3D5E71"
  xmlns="http://www.genicam.org/GenApi/Version_1_1" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
  xsi:schemaLocation="http://www.genicam.org/GenApi/Version_1_1 http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd">
  <Category Name="Root" NameSpace="Standard">
    <pFeature>DeviceControl</pFeature>
    <pFeature>ImageFormatControl</pFeature>
    <pFeature>AnalogControl</pFeature>
    <pFeature>AcquisitionControl</pFeature>
    <pFeature>LUTControl</pFeature>
    <pFeature>UserSetControl</pFeature>
    <pFeature>EventControl</pFeature>
    <pFeature>ChunkDataControl</pFeature>
  </Category>

  <!-- Device control -->
  <Category Name="DeviceControl" NameSpace="Standard">
    <pFeature>DeviceVendorName</pFeature>
    <pFeature>DeviceModelName</pFeature>
    <pFeature>DeviceTemperatureSelector</pFeature>
    <pFeature>DeviceTemperature</pFeature>
  </Category>
  <StringReg Name="DeviceVendorName" NameSpace="Standard">
    <Address>0x0048</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  </StringReg>
  <StringReg Name="DeviceModelName" NameSpace="Standard">
    <Address>0x0068</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  </StringReg>
  <Enumeration Name="DeviceTemperatureSelector" NameSpace="Standard">
    <Visibility>Expert</Visibility>
    <EnumEntry Name="Sensor" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Mainboard" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <Value>0</Value>
    <pSelected>DeviceTemperature</pSelected>
  </Enumeration>
  <FloatReg Name="DeviceTemperature" NameSpace="Standard">
    <Visibility>Expert</Visibility>
    <Streamable>Yes</Streamable>
    <Address>0x1600</Address>
    <pIndex>DeviceTemperatureSelector</pIndex>
    <Length>4</Length>
    <AccessMode>RO</AccessMode>
    <pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
    <PollingTime>1000</PollingTime>
    <Endianess>BigEndian</Endianess>
    <Unit>C</Unit>
  </FloatReg>

  <!-- Image format -->
  <Category Name="ImageFormatControl" NameSpace="Standard">
    <pFeature>SensorWidth</pFeature>
    <pFeature>SensorHeight</pFeature>
    <pFeature>Width</pFeature>
    <pFeature>Height</pFeature>
    <pFeature>OffsetX</pFeature>
    <pFeature>PixelFormat</pFeature>
    <pFeature>BinningHorizontal</pFeature>
    <pFeature>PayloadSize</pFeature>
  </Category>
  <IntReg Name="SensorWidth" NameSpace="Standard">
    <Address>0x1000</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="SensorHeight" NameSpace="Standard">
    <Address>0x1004</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="Width" NameSpace="Standard">
    <pIsLocked>TLParamsLocked</pIsLocked>
    <pInvalidator>UserSetLoadReg</pInvalidator>
    <pValue>WidthReg</pValue>
    <Min>16</Min>
    <pMax>WidthMax</pMax>
    <Inc>16</Inc>
    <Unit>px</Unit>
  </Integer>
  <IntReg Name="WidthReg">
    <Address>0x1010</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntSwissKnife Name="WidthMax">
    <pVariable Name="SW">SensorWidth</pVariable>
    <pVariable Name="OX">OffsetX</pVariable>
    <Formula>SW - OX</Formula>
  </IntSwissKnife>
  <Integer Name="Height" NameSpace="Standard">
    <pIsLocked>TLParamsLocked</pIsLocked>
    <pValue>HeightReg</pValue>
    <Min>1</Min>
    <pMax>SensorHeight</pMax>
  </Integer>
  <IntReg Name="HeightReg">
    <Address>0x1014</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="OffsetX" NameSpace="Standard">
    <pValue>OffsetXReg</pValue>
    <Min>0</Min>
    <Max>4080</Max>
    <Inc>16</Inc>
  </Integer>
  <IntReg Name="OffsetXReg">
    <Address>0x1018</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="PixelFormat" NameSpace="Standard">
    <pIsLocked>TLParamsLocked</pIsLocked>
    <EnumEntry Name="Mono8" NameSpace="Standard"><Value>0x01080001</Value></EnumEntry>
    <EnumEntry Name="Mono12" NameSpace="Standard"><Value>0x01100005</Value></EnumEntry>
    <EnumEntry Name="BayerRG8" NameSpace="Standard">
      <pIsAvailable>ColorSensor</pIsAvailable><Value>0x01080009</Value>
    </EnumEntry>
    <pValue>PixelFormatReg</pValue>
  </Enumeration>
  <IntReg Name="PixelFormatReg">
    <Address>0x1020</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Integer Name="ColorSensor"><Value>0</Value></Integer>
  <Integer Name="BinningHorizontal" NameSpace="Standard">
    <pValue>BinningHorizontalReg</pValue>
    <ValidValueSet>1;2;4</ValidValueSet>
  </Integer>
  <IntReg Name="BinningHorizontalReg">
    <Address>0x1024</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntSwissKnife Name="PayloadSize" NameSpace="Standard">
    <pVariable Name="W">Width</pVariable>
    <pVariable Name="H">Height</pVariable>
    <pVariable Name="PF">PixelFormat</pVariable>
    <Expression Name="BYTES">(PF = PF.Entry.Mono12) ? 2 : 1</Expression>
    <Formula>W * H * BYTES</Formula>
  </IntSwissKnife>

  <!-- Analog control: one gain register per selector entry -->
  <Category Name="AnalogControl" NameSpace="Standard">
    <pFeature>GainSelector</pFeature>
    <pFeature>GainRaw</pFeature>
    <pFeature>Gain</pFeature>
    <pFeature>BlackLevelRaw</pFeature>
  </Category>
  <Enumeration Name="GainSelector" NameSpace="Standard">
    <EnumEntry Name="All" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Red" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <EnumEntry Name="Green" NameSpace="Standard"><Value>2</Value></EnumEntry>
    <EnumEntry Name="Blue" NameSpace="Standard"><Value>3</Value></EnumEntry>
    <pValue>GainSelectorValue</pValue>
    <pSelected>GainRawReg</pSelected>
    <pSelected>BlackLevelRaw</pSelected>
  </Enumeration>
  <Integer Name="GainSelectorValue"><Value>0</Value></Integer>
  <Integer Name="GainRaw">
    <Visibility>Guru</Visibility>
    <pValue>GainRawReg</pValue>
    <Min>32</Min>
    <Max>1023</Max>
  </Integer>
  <IntReg Name="GainRawReg">
    <Address>0x1030</Address>
    <pIndex>GainSelector</pIndex>
    <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Float Name="Gain" NameSpace="Standard">
    <pAlias>GainRaw</pAlias>
    <pValue>GainConverter</pValue>
    <Unit>dB</Unit>
    <DisplayNotation>Fixed</DisplayNotation>
    <DisplayPrecision>2</DisplayPrecision>
  </Float>
  <Converter Name="GainConverter">
    <FormulaTo>32 * 10 ** (FROM / 20)</FormulaTo>
    <FormulaFrom>20 * LG(TO / 32)</FormulaFrom>
    <pValue>GainRaw</pValue>
    <Slope>Increasing</Slope>
  </Converter>
  <IntReg Name="BlackLevelRaw" NameSpace="Standard">
    <Address>0x1040</Address>
    <pIndex Offset="4">GainSelector</pIndex>
    <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Sign>Signed</Sign><Endianess>BigEndian</Endianess>
  </IntReg>

  <!-- Acquisition and triggers: register blocks 0x10 apart per trigger -->
  <Category Name="AcquisitionControl" NameSpace="Standard">
    <pFeature>AcquisitionMode</pFeature>
    <pFeature>AcquisitionStart</pFeature>
    <pFeature>AcquisitionStop</pFeature>
    <pFeature>ExposureTime</pFeature>
    <pFeature>TriggerSelector</pFeature>
    <pFeature>TriggerMode</pFeature>
    <pFeature>TriggerSoftware</pFeature>
  </Category>
  <Enumeration Name="AcquisitionMode" NameSpace="Standard">
    <pIsLocked>TLParamsLocked</pIsLocked>
    <EnumEntry Name="Continuous" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="SingleFrame" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <pValue>AcquisitionModeReg</pValue>
  </Enumeration>
  <IntReg Name="AcquisitionModeReg">
    <Address>0x1060</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStart" NameSpace="Standard">
    <ImposedAccessMode>WO</ImposedAccessMode>
    <pValue>AcquisitionStartReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStartReg">
    <Address>0x1064</Address><Length>4</Length><AccessMode>WO</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="AcquisitionStop" NameSpace="Standard">
    <pValue>AcquisitionStopReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="AcquisitionStopReg">
    <Address>0x1068</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Float Name="ExposureTime" NameSpace="Standard">
    <pValue>ExposureTimeConverter</pValue>
    <Unit>us</Unit>
    <Representation>Logarithmic</Representation>
  </Float>
  <Converter Name="ExposureTimeConverter">
    <pVariable Name="TICK">TickPeriodNs</pVariable>
    <FormulaTo>ROUND(FROM * 1000 / TICK)</FormulaTo>
    <FormulaFrom>TO * TICK / 1000</FormulaFrom>
    <pValue>ExposureRaw</pValue>
    <Slope>Increasing</Slope>
  </Converter>
  <Integer Name="ExposureRaw">
    <pValue>ExposureRawReg</pValue>
    <Min>1</Min>
    <Max>0xFFFFFF</Max>
  </Integer>
  <IntReg Name="ExposureRawReg">
    <Address>0x1050</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="TickPeriodNs">
    <Address>0x1054</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="TriggerSelector" NameSpace="Standard">
    <EnumEntry Name="FrameStart" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="AcquisitionStart" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <EnumEntry Name="LineStart" NameSpace="Standard"><Value>2</Value></EnumEntry>
    <pValue>TriggerSelectorValue</pValue>
    <pSelected>TriggerModeReg</pSelected>
    <pSelected>TriggerSoftware</pSelected>
  </Enumeration>
  <Integer Name="TriggerSelectorValue"><Value>0</Value></Integer>
  <Enumeration Name="TriggerMode" NameSpace="Standard">
    <EnumEntry Name="Off" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="On" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <pValue>TriggerModeReg</pValue>
  </Enumeration>
  <IntReg Name="TriggerModeReg">
    <Address>0x1070</Address>
    <pIndex Offset="0x10">TriggerSelector</pIndex>
    <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="TriggerSoftware" NameSpace="Standard">
    <pIsAvailable>TriggerMode</pIsAvailable>
    <pValue>TriggerSoftwareReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="TriggerSoftwareReg">
    <Address>0x1078</Address>
    <pIndex Offset="0x10">TriggerSelector</pIndex>
    <Length>4</Length><AccessMode>WO</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>

  <!-- Look-up tables: 256 entries per selector, the tables' base read from the camera -->
  <Category Name="LUTControl" NameSpace="Standard">
    <pFeature>LUTSelector</pFeature>
    <pFeature>LUTEnable</pFeature>
    <pFeature>LUTIndex</pFeature>
    <pFeature>LUTValue</pFeature>
    <pFeature>LUTValueAll</pFeature>
  </Category>
  <Enumeration Name="LUTSelector" NameSpace="Standard">
    <EnumEntry Name="Luminance" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Red" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <pValue>LUTSelectorReg</pValue>
    <pSelected>LUTEnable</pSelected>
    <pSelected>LUTIndex</pSelected>
    <pSelected>LUTValue</pSelected>
    <pSelected>LUTValueAll</pSelected>
  </Enumeration>
  <IntReg Name="LUTSelectorReg">
    <Address>0x1204</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <StructReg Comment="LUTControlReg">
    <Address>0x1200</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
    <StructEntry Name="LUTEnableBit"><Bit>0</Bit></StructEntry>
    <StructEntry Name="LUTBusy"><Bit>1</Bit><AccessMode>RO</AccessMode></StructEntry>
  </StructReg>
  <Boolean Name="LUTEnable" NameSpace="Standard">
    <pValue>LUTEnableBit</pValue>
    <OnValue>1</OnValue>
    <OffValue>0</OffValue>
  </Boolean>
  <Integer Name="LUTIndex" NameSpace="Standard">
    <Value>0</Value>
    <Min>0</Min>
    <Max>255</Max>
  </Integer>
  <IntReg Name="LUTBaseAddress">
    <Address>0x1208</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="LUTValue" NameSpace="Standard">
    <pAddress>LUTBaseAddress</pAddress>
    <IntSwissKnife Name="LUTTableOffset">
      <pVariable Name="SEL">LUTSelector</pVariable>
      <Formula>SEL * 0x400</Formula>
    </IntSwissKnife>
    <pIndex>LUTIndex</pIndex>
    <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </IntReg>
  <Register Name="LUTValueAll" NameSpace="Standard">
    <Visibility>Guru</Visibility>
    <pAddress>LUTBaseAddress</pAddress>
    <IntSwissKnife>
      <pVariable Name="SEL">LUTSelector</pVariable>
      <Formula>SEL * 0x400</Formula>
    </IntSwissKnife>
    <Length>1024</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable>
  </Register>

  <!-- User sets: loading one is polled until the camera clears the register -->
  <Category Name="UserSetControl" NameSpace="Standard">
    <pFeature>UserSetSelector</pFeature>
    <pFeature>UserSetLoad</pFeature>
    <pFeature>UserSetSave</pFeature>
    <pFeature>UserSetError</pFeature>
  </Category>
  <Enumeration Name="UserSetSelector" NameSpace="Standard">
    <EnumEntry Name="Default" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="UserSet1" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <pValue>UserSetSelectorReg</pValue>
    <pSelected>UserSetLoad</pSelected>
    <pSelected>UserSetSave</pSelected>
  </Enumeration>
  <IntReg Name="UserSetSelectorReg">
    <Address>0x1300</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="UserSetLoad" NameSpace="Standard">
    <pIsLocked>TLParamsLocked</pIsLocked>
    <pError>UserSetError</pError>
    <pValue>UserSetLoadReg</pValue>
    <CommandValue>1</CommandValue>
    <PollingTime>100</PollingTime>
  </Command>
  <IntReg Name="UserSetLoadReg">
    <Address>0x1304</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Command Name="UserSetSave" NameSpace="Standard">
    <pValue>UserSetSaveReg</pValue>
    <CommandValue>1</CommandValue>
  </Command>
  <IntReg Name="UserSetSaveReg">
    <Address>0x1308</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Enumeration Name="UserSetError">
    <EnumEntry Name="NoError"><Value>0</Value></EnumEntry>
    <EnumEntry Name="LoadFailed"><Value>1</Value></EnumEntry>
    <pValue>UserSetErrorReg</pValue>
  </Enumeration>
  <IntReg Name="UserSetErrorReg">
    <Address>0x130C</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>

  <!-- Events: the notification switch per event, the event's data on its own port -->
  <Category Name="EventControl" NameSpace="Standard">
    <pFeature>EventSelector</pFeature>
    <pFeature>EventNotification</pFeature>
    <pFeature>EventExposureEndData</pFeature>
  </Category>
  <Enumeration Name="EventSelector" NameSpace="Standard">
    <EnumEntry Name="ExposureEnd" NameSpace="Standard"><Value>0x9001</Value></EnumEntry>
    <EnumEntry Name="FrameTransferEnd" NameSpace="Standard"><Value>0x9002</Value></EnumEntry>
    <Value>0x9001</Value>
    <pSelected>EventNotification</pSelected>
  </Enumeration>
  <Enumeration Name="EventNotification" NameSpace="Standard">
    <EnumEntry Name="Off" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="On" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <pValue>EventNotificationReg</pValue>
  </Enumeration>
  <IntSwissKnife Name="EventSelectorIndex">
    <pVariable Name="SEL">EventSelector</pVariable>
    <Formula>SEL - 0x9001</Formula>
  </IntSwissKnife>
  <IntReg Name="EventNotificationReg">
    <Address>0x1400</Address>
    <pIndex>EventSelectorIndex</pIndex>
    <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Category Name="EventExposureEndData" NameSpace="Standard">
    <pFeature>EventExposureEnd</pFeature>
    <pFeature>EventExposureEndTimestamp</pFeature>
    <pFeature>EventExposureEndFrameID</pFeature>
  </Category>
  <Integer Name="EventExposureEnd" NameSpace="Standard">
    <EventID>9001</EventID>
    <pValue>EventExposureEndIDReg</pValue>
  </Integer>
  <IntReg Name="EventExposureEndIDReg">
    <Address>0</Address><Length>2</Length><AccessMode>RO</AccessMode><pPort>EventExposureEndPort</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="EventExposureEndTimestamp" NameSpace="Standard">
    <Address>8</Address><Length>8</Length><AccessMode>RO</AccessMode><pPort>EventExposureEndPort</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <IntReg Name="EventExposureEndFrameID" NameSpace="Standard">
    <Address>2</Address><Length>2</Length><AccessMode>RO</AccessMode><pPort>EventExposureEndPort</pPort>
    <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <Port Name="EventExposureEndPort">
    <EventID>9001</EventID>
  </Port>

  <!-- Chunk data: enable per chunk, the chunks' data on the chunk port -->
  <Category Name="ChunkDataControl" NameSpace="Standard">
    <pFeature>ChunkModeActive</pFeature>
    <pFeature>ChunkSelector</pFeature>
    <pFeature>ChunkEnable</pFeature>
    <pFeature>ChunkTimestamp</pFeature>
    <pFeature>ChunkWidth</pFeature>
  </Category>
  <Boolean Name="ChunkModeActive" NameSpace="Standard">
    <pIsLocked>TLParamsLocked</pIsLocked>
    <pValue>ChunkModeActiveBit</pValue>
  </Boolean>
  <MaskedIntReg Name="ChunkModeActiveBit">
    <Address>0x1500</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Bit>0</Bit><Endianess>BigEndian</Endianess>
  </MaskedIntReg>
  <Enumeration Name="ChunkSelector" NameSpace="Standard">
    <EnumEntry Name="Timestamp" NameSpace="Standard"><Value>0</Value></EnumEntry>
    <EnumEntry Name="Width" NameSpace="Standard"><Value>1</Value></EnumEntry>
    <Value>0</Value>
    <pSelected>ChunkEnable</pSelected>
  </Enumeration>
  <Boolean Name="ChunkEnable" NameSpace="Standard">
    <pIsAvailable>ChunkModeActive</pIsAvailable>
    <pValue>ChunkEnableBit</pValue>
  </Boolean>
  <MaskedIntReg Name="ChunkEnableBit">
    <Address>0x1504</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <pIndex>ChunkSelector</pIndex>
    <Cachable>WriteThrough</Cachable><Bit>0</Bit><Endianess>BigEndian</Endianess>
  </MaskedIntReg>
  <IntReg Name="ChunkTimestamp" NameSpace="Standard">
    <Address>0</Address><Length>8</Length><AccessMode>RO</AccessMode><pPort>ChunkPort</pPort>
    <Cachable>NoCache</Cachable><Endianess>LittleEndian</Endianess>
  </IntReg>
  <IntReg Name="ChunkWidth" NameSpace="Standard">
    <Address>8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>ChunkPort</pPort>
    <Cachable>NoCache</Cachable><Endianess>LittleEndian</Endianess>
  </IntReg>
  <Port Name="ChunkPort">
    <ChunkID>4d4e1001</ChunkID>
    <SwapEndianess>No</SwapEndianess>
  </Port>

  <Integer Name="TLParamsLocked" NameSpace="Standard">
    <Visibility>Invisible</Visibility>
    <Value>0</Value>
    <Min>0</Min>
    <Max>1</Max>
  </Integer>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)XML";
}

// Returns a static literal like the area-scan text, but here one port serves the whole camera and
// the nodes are wrapped in Group elements. Groups do not limit references: Root in the first group
// lists features whose nodes stand in later ones. Some commands share a register, which matters
// when a test inspects memory. AcquisitionStart and AcquisitionStop write 1 and 0 to 0x601C, and
// DeviceReset and LinkReset both write 1 to 0x4000, so the memory alone cannot tell these two
// resets apart.
inline const char* LineScanCameraXml() {
    return R"XML(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="LS8K" VendorName="Example" ToolTip="CoaXPress line-scan camera"
  StandardNameSpace="None" SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
  MajorVersion="1" MinorVersion="2" SubMinorVersion="0" ProductGuid="6E0F6D3A-5C4B-4A89-8B77-2F1E0D9C8B7A"
  VersionGuid="0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5" xmlns="http://www.genicam.org/GenApi/Version_1_1">
  <Group Comment="Feature tree">
    <Category Name="Root" NameSpace="Standard">
      <pFeature>DeviceControl</pFeature>
      <pFeature>ImageFormatControl</pFeature>
      <pFeature>AcquisitionControl</pFeature>
      <pFeature>DigitalIOControl</pFeature>
      <pFeature>FileAccessControl</pFeature>
      <pFeature>TransportLayerControl</pFeature>
    </Category>
    <Category Name="DeviceControl" NameSpace="Standard">
      <pFeature>DeviceVendorName</pFeature>
      <pFeature>DeviceModelName</pFeature>
      <pFeature>DeviceID</pFeature>
      <pFeature>DeviceReset</pFeature>
      <pFeature>DeviceTimestamp</pFeature>
      <pFeature>DeviceTimestampNs</pFeature>
      <pFeature>SensorTemperature</pFeature>
    </Category>
    <Category Name="ImageFormatControl" NameSpace="Standard">
      <pFeature>Width</pFeature>
      <pFeature>PixelFormat</pFeature>
      <pFeature>Gamma</pFeature>
      <pFeature>TestPattern</pFeature>
    </Category>
    <Category Name="AcquisitionControl" NameSpace="Standard">
      <pFeature>AcquisitionLineRate</pFeature>
      <pFeature>ExposureTime</pFeature>
      <pFeature>AcquisitionStart</pFeature>
      <pFeature>AcquisitionStop</pFeature>
    </Category>
    <Category Name="DigitalIOControl" NameSpace="Standard">
      <pFeature>LineSelector</pFeature>
      <pFeature>LineMode</pFeature>
      <pFeature>LineInverter</pFeature>
      <pFeature>LineStatus</pFeature>
    </Category>
    <Category Name="FileAccessControl" NameSpace="Standard">
      <pFeature>FileSelector</pFeature>
      <pFeature>FileOperationSelector</pFeature>
      <pFeature>FileOperationExecute</pFeature>
      <pFeature>FileOperationStatus</pFeature>
      <pFeature>FileAccessOffset</pFeature>
      <pFeature>FileAccessLength</pFeature>
      <pFeature>FileAccessBuffer</pFeature>
    </Category>
    <Category Name="TransportLayerControl" NameSpace="Standard">
      <pFeature>Standard</pFeature>
      <pFeature>LinkConfig</pFeature>
      <pFeature>LinkReset</pFeature>
    </Category>
  </Group>

  <Group Comment="Bootstrap registers">
    <IntReg Name="Standard" NameSpace="Standard">
      <Address>0x0000</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess><Representation>HexNumber</Representation>
    </IntReg>
    <StringReg Name="DeviceVendorName" NameSpace="Standard">
      <Address>0x2000</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    </StringReg>
    <StringReg Name="DeviceModelName" NameSpace="Standard">
      <Address>0x2020</Address><Length>32</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    </StringReg>
    <StringReg Name="DeviceID" NameSpace="Standard">
      <Address>0x20B0</Address><Length>16</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
    </StringReg>
    <Command Name="DeviceReset" NameSpace="Standard">
      <Visibility>Guru</Visibility>
      <pValue>DeviceResetReg</pValue>
      <CommandValue>1</CommandValue>
    </Command>
    <IntReg Name="DeviceResetReg">
      <Address>0x4000</Address><Length>4</Length><AccessMode>WO</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Enumeration Name="LinkConfig" NameSpace="Standard">
      <EnumEntry Name="x1_CXP_6"><Value>0x00010048</Value></EnumEntry>
      <EnumEntry Name="x2_CXP_6"><Value>0x00020048</Value></EnumEntry>
      <EnumEntry Name="x4_CXP_6"><Value>0x00040048</Value></EnumEntry>
      <EnumEntry Name="x4_CXP_12"><Value>0x00040058</Value></EnumEntry>
      <pValue>LinkConfigReg</pValue>
    </Enumeration>
    <IntReg Name="LinkConfigReg">
      <Address>0x4014</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Command Name="LinkReset" NameSpace="Standard">
      <pValue>DeviceResetReg</pValue>
      <CommandValue>1</CommandValue>
    </Command>
  </Group>

  <Group Comment="Device">
    <IntReg Name="DeviceTimestamp">
      <Address>0x5000</Address><Length>8</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
      <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
    <IntConverter Name="DeviceTimestampNs">
      <FormulaTo>FROM / 8</FormulaTo>
      <FormulaFrom>TO * 8</FormulaFrom>
      <pValue>DeviceTimestamp</pValue>
      <Unit>ns</Unit>
    </IntConverter>
    <SwissKnife Name="SensorTemperature">
      <pVariable Name="RAW">SensorTemperatureRaw</pVariable>
      <Formula>(RAW &amp; 0x8000) ? (RAW - 0x10000) / 256.0 : RAW / 256.0</Formula>
      <Unit>C</Unit>
    </SwissKnife>
    <IntReg Name="SensorTemperatureRaw">
      <Address>0x5010</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
      <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
  </Group>

  <Group Comment="Image format">
    <Integer Name="Width" NameSpace="Standard">
      <pValue>WidthReg</pValue>
      <Min>64</Min>
      <Max>8192</Max>
      <Inc>64</Inc>
    </Integer>
    <IntReg Name="WidthReg">
      <Address>0x6000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Enumeration Name="PixelFormat" NameSpace="Standard">
      <EnumEntry Name="Mono8"><Value>0x0101</Value></EnumEntry>
      <EnumEntry Name="Mono10"><Value>0x0102</Value></EnumEntry>
      <EnumEntry Name="RGB8"><Value>0x0401</Value></EnumEntry>
      <pValue>PixelFormatReg</pValue>
    </Enumeration>
    <IntReg Name="PixelFormatReg">
      <Address>0x6008</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
    <Converter Name="Gamma" NameSpace="Standard">
      <FormulaTo>ROUND(100 * FROM)</FormulaTo>
      <FormulaFrom>TO / 100</FormulaFrom>
      <pValue>GammaRaw</pValue>
      <Slope>Varying</Slope>
    </Converter>
    <Integer Name="GammaRaw">
      <pValue>GammaReg</pValue>
      <Min>25</Min>
      <Max>400</Max>
    </Integer>
    <IntReg Name="GammaReg">
      <Address>0x600C</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Enumeration Name="TestPattern" NameSpace="Standard">
      <EnumEntry Name="Off"><Value>0</Value></EnumEntry>
      <EnumEntry Name="GreyHorizontalRamp"><pIsAvailable>TestPatternsUnlocked</pIsAvailable><Value>1</Value></EnumEntry>
      <pValue>TestPatternReg</pValue>
    </Enumeration>
    <IntReg Name="TestPatternReg">
      <Address>0x6010</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Boolean Name="TestPatternsUnlocked"><Value>true</Value></Boolean>
  </Group>

  <Group Comment="Acquisition">
    <Float Name="AcquisitionLineRate" NameSpace="Standard">
      <pValue>LineRateConverter</pValue>
      <Unit>Hz</Unit>
    </Float>
    <Converter Name="LineRateConverter">
      <FormulaTo>125000000 / FROM</FormulaTo>
      <FormulaFrom>125000000 / TO</FormulaFrom>
      <pValue>LinePeriodTicks</pValue>
      <Slope>Decreasing</Slope>
    </Converter>
    <Integer Name="LinePeriodTicks">
      <pValue>LinePeriodTicksReg</pValue>
      <Min>1250</Min>
      <Max>1250000</Max>
    </Integer>
    <IntReg Name="LinePeriodTicksReg">
      <Address>0x6030</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
    <Float Name="ExposureTime" NameSpace="Standard">
      <pValue>ExposureTimeReg</pValue>
      <Min>1.0</Min>
      <pMax>AcquisitionLinePeriodUs</pMax>
      <Unit>us</Unit>
    </Float>
    <FloatReg Name="ExposureTimeReg">
      <Address>0x6034</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </FloatReg>
    <SwissKnife Name="AcquisitionLinePeriodUs">
      <pVariable Name="TICKS">LinePeriodTicks</pVariable>
      <Formula>TICKS / 125.0</Formula>
    </SwissKnife>
    <Command Name="AcquisitionStart" NameSpace="Standard">
      <pValue>AcquisitionControlReg</pValue>
      <CommandValue>1</CommandValue>
    </Command>
    <Command Name="AcquisitionStop" NameSpace="Standard">
      <pValue>AcquisitionControlReg</pValue>
      <CommandValue>0</CommandValue>
    </Command>
    <IntReg Name="AcquisitionControlReg">
      <Address>0x601C</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
  </Group>

  <Group Comment="Digital I/O: one register block of 0x10 bytes per line">
    <Enumeration Name="LineSelector" NameSpace="Standard">
      <EnumEntry Name="Line0"><Value>0</Value></EnumEntry>
      <EnumEntry Name="Line1"><Value>1</Value></EnumEntry>
      <EnumEntry Name="Line2"><Value>2</Value></EnumEntry>
      <EnumEntry Name="Line3"><Value>3</Value></EnumEntry>
      <pValue>LineSelectorValue</pValue>
      <pSelected>LineMode</pSelected>
      <pSelected>LineInverterBit</pSelected>
      <pSelected>LineStatus</pSelected>
    </Enumeration>
    <Integer Name="LineSelectorValue"><Value>0</Value></Integer>
    <IntSwissKnife Name="LineBlock">
      <pVariable Name="SEL">LineSelector</pVariable>
      <Formula>SEL * 0x10</Formula>
    </IntSwissKnife>
    <Enumeration Name="LineMode" NameSpace="Standard">
      <EnumEntry Name="Input"><Value>0</Value></EnumEntry>
      <EnumEntry Name="Output"><Value>1</Value></EnumEntry>
      <pValue>LineModeReg</pValue>
    </Enumeration>
    <IntReg Name="LineModeReg">
      <Address>0x8000</Address><pAddress>LineBlock</pAddress>
      <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Endianess>BigEndian</Endianess>
    </IntReg>
    <Boolean Name="LineInverter" NameSpace="Standard">
      <pValue>LineInverterBit</pValue>
    </Boolean>
    <MaskedIntReg Name="LineInverterBit">
      <Address>0x8004</Address><pAddress>LineBlock</pAddress>
      <Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <LSB>0</LSB><MSB>0</MSB><Endianess>LittleEndian</Endianess>
    </MaskedIntReg>
    <Boolean Name="LineStatus" NameSpace="Standard">
      <pValue>LineStatusReg</pValue>
    </Boolean>
    <IntReg Name="LineStatusReg">
      <pAddress>LineStatusAddress</pAddress>
      <Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
      <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
    <IntSwissKnife Name="LineStatusAddress">
      <pVariable Name="SEL">LineSelector</pVariable>
      <Formula>(SEL = 0) ? 0x8100 : ((SEL = 1) ? 0x8104 : ((SEL = 2) ? 0x8108 : ((SEL = 3) ? 0x810C : 0x8110)))</Formula>
    </IntSwissKnife>
  </Group>

  <Group Comment="File access: an operation runs until the camera clears the execute register">
    <Enumeration Name="FileSelector" NameSpace="Standard">
      <EnumEntry Name="UserSet1"><Value>0</Value></EnumEntry>
      <EnumEntry Name="Firmware"><Value>1</Value></EnumEntry>
      <pValue>FileSelectorReg</pValue>
    </Enumeration>
    <IntReg Name="FileSelectorReg">
      <Address>0x9000</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Enumeration Name="FileOperationSelector" NameSpace="Standard">
      <EnumEntry Name="Open"><Value>0</Value></EnumEntry>
      <EnumEntry Name="Read"><Value>1</Value></EnumEntry>
      <EnumEntry Name="Write"><Value>2</Value></EnumEntry>
      <EnumEntry Name="Close"><Value>3</Value></EnumEntry>
      <pValue>FileOperationSelectorReg</pValue>
    </Enumeration>
    <IntReg Name="FileOperationSelectorReg">
      <Address>0x9004</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Command Name="FileOperationExecute" NameSpace="Standard">
      <pValue>FileOperationExecuteReg</pValue>
      <CommandValue>1</CommandValue>
    </Command>
    <IntReg Name="FileOperationExecuteReg">
      <Address>0x9008</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Cachable>NoCache</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
    <Enumeration Name="FileOperationStatus" NameSpace="Standard">
      <EnumEntry Name="Success"><Value>0</Value></EnumEntry>
      <EnumEntry Name="Failure"><Value>1</Value></EnumEntry>
      <pInvalidator>FileOperationExecuteReg</pInvalidator>
      <pValue>FileOperationStatusReg</pValue>
    </Enumeration>
    <IntReg Name="FileOperationStatusReg">
      <Address>0x900C</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
      <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
    </IntReg>
    <Integer Name="FileAccessOffset" NameSpace="Standard">
      <pValue>FileAccessOffsetReg</pValue>
      <Min>0</Min>
      <Inc>4</Inc>
    </Integer>
    <IntReg Name="FileAccessOffsetReg">
      <Address>0x9010</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Integer Name="FileAccessLength" NameSpace="Standard">
      <pValue>FileAccessLengthReg</pValue>
      <Min>4</Min>
      <Max>256</Max>
      <Inc>4</Inc>
    </Integer>
    <IntReg Name="FileAccessLengthReg">
      <Address>0x9014</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Endianess>BigEndian</Endianess>
    </IntReg>
    <Register Name="FileAccessBuffer" NameSpace="Standard">
      <Address>0x9100</Address>
      <pLength>FileAccessLength</pLength>
      <AccessMode>RW</AccessMode><pPort>Device</pPort>
      <Cachable>NoCache</Cachable>
    </Register>
  </Group>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)XML";
}

// Elements that cameras use rarely, or that only some transports serve.
inline const char* SchemaTourXml() {
    // Uses the 1.0 namespace and another encoding, so loading it also covers the older header.
    // Brightness is a 12-bit field, bits 20 to 31 of a big-endian word, which the feature limits
    // to 255. ShutterConverter works with a named constant: a raw 500 reads as 500 * 0.000001 =
    // 0.0005, and writing 0.0005 gives 500 again. Ramp takes its step from another node, so index
    // 2 with stride 0x10 puts its 8 bytes at 0x900 + 0x20 = 0x920. KeyedValue reads through an
    // IntKey, and Legacy refers to FeatureLock, so these nodes have to stay together.
    return R"XML(<?xml version="1.0" encoding="ISO-8859-1"?>
<!-- Written against schema 1.0 -->
<RegisterDescription ModelName="Tour" VendorName="Example" StandardNameSpace="IIDC" SchemaMajorVersion="1"
  SchemaMinorVersion="0" SchemaSubMinorVersion="1" MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
  ProductGuid="00000000-1111-2222-3333-444444444444" VersionGuid="55555555-6666-7777-8888-999999999999"
  xmlns="http://www.genicam.org/GenApi/Version_1_0">
  <Category Name="Root" NameSpace="Standard">
    <pFeature>Brightness</pFeature>
    <pFeature>Shutter</pFeature>
    <pFeature>VendorText</pFeature>
    <pFeature>Legacy</pFeature>
    <pFeature>KeyedValue</pFeature>
    <pFeature>Sharpness</pFeature>
    <pFeature>Ramp</pFeature>
  </Category>
  <Integer Name="Brightness" NameSpace="Standard" MergePriority="1" ExposeStatic="Yes">
    <Extension><Vendor Hint="slider"><Step>1</Step></Vendor></Extension>
    <ToolTip>Black level offset</ToolTip>
    <Description>Raises or lowers the black level.</Description>
    <DisplayName>Brightness (offset)</DisplayName>
    <DocuURL>http://example.com/docs/brightness</DocuURL>
    <IsDeprecated>No</IsDeprecated>
    <Visibility>Beginner</Visibility>
    <EventID>0x1234</EventID>
    <pBlockPolling>BlockPolling</pBlockPolling>
    <pError>ErrorState</pError>
    <pCastAlias>BrightnessReg</pCastAlias>
    <pValue>BrightnessReg</pValue>
    <Min>0</Min>
    <Max>255</Max>
    <Inc>1</Inc>
    <Representation>Linear</Representation>
  </Integer>
  <MaskedIntReg Name="BrightnessReg">
    <Address>0x800</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteAround</Cachable><PollingTime>500</PollingTime>
    <LSB>31</LSB><MSB>20</MSB><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess>
  </MaskedIntReg>
  <Integer Name="BlockPolling"><Value>0</Value></Integer>
  <Enumeration Name="ErrorState">
    <EnumEntry Name="None"><Value>0</Value><NumericValue>0.0</NumericValue><IsSelfClearing>Yes</IsSelfClearing></EnumEntry>
    <Value>0</Value>
  </Enumeration>
  <Float Name="Shutter" NameSpace="Standard">
    <pAlias>ShutterRaw</pAlias>
    <pValue>ShutterConverter</pValue>
    <DisplayNotation>Scientific</DisplayNotation>
  </Float>
  <Converter Name="ShutterConverter">
    <Constant Name="PERIOD">0.000001</Constant>
    <FormulaTo>FROM / PERIOD</FormulaTo>
    <FormulaFrom>TO * PERIOD</FormulaFrom>
    <pValue>ShutterRaw</pValue>
    <IsLinear>Yes</IsLinear>
    <Slope>Automatic</Slope>
  </Converter>
  <IntReg Name="ShutterRaw">
    <Address>0x81C</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Cachable>WriteThrough</Cachable><Endianess>BigEndian</Endianess>
  </IntReg>
  <ConfRom Name="VendorInfo">
    <Address>0x400</Address><Length>4</Length><pPort>Device</pPort>
  </ConfRom>
  <TextDesc Name="VendorText">
    <Address>0x440</Address><Length>16</Length><pPort>Device</pPort>
  </TextDesc>
  <IntKey Name="VendorKey">
    <pPort>Device</pPort>
    <Key>0x03</Key>
  </IntKey>
  <SmartFeature Name="Legacy">
    <FeatureID>0B5A8C2E-1D44-4C29-9A51-6E3B2F0A7D18</FeatureID>
    <pAdvFeatureLock>FeatureLock</pAdvFeatureLock>
    <pPort>Device</pPort>
  </SmartFeature>
  <AdvFeatureLock Name="FeatureLock">
    <FeatureID>0x0030533B73C3</FeatureID>
    <Timeout>1000</Timeout>
    <pPort>Device</pPort>
  </AdvFeatureLock>
  <Integer Name="KeyedValue">
    <pValue>VendorKey</pValue>
  </Integer>
  <Integer Name="Sharpness" NameSpace="Standard">
    <pValue>SharpnessReg</pValue>
    <ValidValueSet>0;1;2;4;8</ValidValueSet>
  </Integer>
  <IntReg Name="SharpnessReg">
    <Address>0x808</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
    <Endianess>BigEndian</Endianess>
  </IntReg>
  <Register Name="Ramp">
    <Address>0x900</Address>
    <pIndex pOffset="RampStride">RampIndex</pIndex>
    <Length>8</Length><AccessMode>RO</AccessMode><pPort>Device</pPort>
  </Register>
  <Integer Name="RampIndex"><Value>2</Value></Integer>
  <Integer Name="RampStride"><Value>0x10</Value></Integer>
  <Port Name="Device" NameSpace="Standard"/>
</RegisterDescription>
)XML";
}

}  // namespace vn_test
