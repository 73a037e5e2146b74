/*
 * Produces one long XML text from a header, a Root category that lists every block, and a template
 * filled in once per block. The block number goes into the node names and the block's base address
 * into the registers, so blocks share nothing but the port. Within a block the nodes refer to one
 * another by name, which gives a loader chains of references to resolve: Area, for example,
 * depends on Width and Lines, and both of these lead to WidthReg.
 */
#pragma once
// Generates a description the size of a real camera's: `blocks` repetitions
// of a block that uses every node kind, each block in its own category under
// "Root". Block k's registers occupy 0x80 bytes from address k * 0x80.

#include <cstdio>
#include <string>

namespace vn_test {

// Spacing between the base addresses of neighbouring blocks. The last register of a block starts
// at offset 56 and is 16 bytes long, so 72 of the 128 bytes are used and blocks cannot overlap.
// New registers must stay below offset 128.
constexpr unsigned kLargeBlockSize = 0x80;

// The result depends on the count alone, so equal counts give identical text. With 0 blocks, Root
// is empty and just the port follows it.
inline std::string LargeDescription(int blocks) {
    std::string xml;
    // Roughly the size of one filled-in block times the count, plus the header, which avoids
    // repeated reallocation. It is no limit, since the string can still grow past it.
    xml.reserve(static_cast<std::size_t>(blocks) * 6000 + 1000);
    xml +=
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<RegisterDescription ModelName=\"Large\" VendorName=\"Test\" StandardNameSpace=\"None\" "
        "SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" "
        "MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"00000000-0000-0000-0000-000000000000\" "
        "VersionGuid=\"00000000-0000-0000-0000-000000000001\" "
        "xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n";
    xml += "<Category Name=\"Root\">";
    // Names the block categories before they are defined further down, so a loader has to resolve
    // references that point forward.
    for (int k = 0; k < blocks; ++k) xml += "<pFeature>Block" + std::to_string(k) + "</pFeature>";
    xml += "</Category>\n<Port Name=\"Device\"/>\n";

    // One filled-in block has to fit here with its terminating null. snprintf cuts off what goes
    // beyond 8191 characters, so a longer template needs a larger buffer.
    char buf[8192];
    for (int k = 0; k < blocks; ++k) {
        // Block 3, for example, starts at 3 * 128 = 384.
        const unsigned a = static_cast<unsigned>(k) * kLargeBlockSize;
        // The numbered arguments, a POSIX extension of printf, let the block number be used many
        // times while it is passed once. Argument 1 is that number, and 2 to 12 are register
        // addresses in the order of the list at the end, so a new register needs both a new number
        // and a matching argument. The gaps between the offsets follow the lengths: the 16-byte
        // Name at 28 puts Raw at 44, and Raw's 8 bytes put Rom at 52. A literal percent sign in
        // the template would have to be doubled.
        std::snprintf(buf, sizeof buf, R"(<Group Comment="Block %1$d">
<Category Name="Block%1$d"><ToolTip>Block %1$d</ToolTip><pFeature>Width%1$d</pFeature><pFeature>Enable%1$d</pFeature>
<pFeature>Mode%1$d</pFeature><pFeature>Gain%1$d</pFeature><pFeature>Exposure%1$d</pFeature><pFeature>Lines%1$d</pFeature>
<pFeature>Flag%1$d</pFeature><pFeature>Start%1$d</pFeature><pFeature>Format%1$d</pFeature><pFeature>Name%1$d</pFeature>
<pFeature>Label%1$d</pFeature><pFeature>Raw%1$d</pFeature><pFeature>Area%1$d</pFeature><pFeature>Ratio%1$d</pFeature>
<pFeature>Selector%1$d</pFeature><pFeature>Rom%1$d</pFeature><pFeature>Text%1$d</pFeature><pFeature>Level%1$d</pFeature></Category>
<Integer Name="Width%1$d"><ToolTip>Width of block %1$d</ToolTip><pIsAvailable>Present%1$d</pIsAvailable>
<pValue>WidthReg%1$d</pValue><Min>0</Min><pMax>MaxWidth%1$d</pMax><Inc>1</Inc></Integer>
<IntReg Name="WidthReg%1$d"><Address>%2$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Cachable>WriteThrough</Cachable><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>
<Integer Name="MaxWidth%1$d"><Value>100000</Value></Integer>
<Integer Name="Present%1$d"><Value>1</Value></Integer>
<MaskedIntReg Name="Enable%1$d"><Address>%3$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Bit>0</Bit><Endianess>LittleEndian</Endianess></MaskedIntReg>
<StructReg Comment="Control%1$d"><Address>%4$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Endianess>BigEndian</Endianess><StructEntry Name="Mode%1$d"><LSB>31</LSB><MSB>28</MSB></StructEntry>
<StructEntry Name="Level%1$d"><LSB>15</LSB><MSB>0</MSB><Sign>Signed</Sign></StructEntry></StructReg>
<Float Name="Gain%1$d"><pValue>GainReg%1$d</pValue><Min>0</Min><Max>48</Max><Unit>dB</Unit><DisplayPrecision>2</DisplayPrecision></Float>
<FloatReg Name="GainReg%1$d"><Address>%5$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Endianess>LittleEndian</Endianess></FloatReg>
<Converter Name="Exposure%1$d"><pVariable Name="SCALE">Scale%1$d</pVariable><FormulaTo>FROM / SCALE</FormulaTo>
<FormulaFrom>TO * SCALE</FormulaFrom><pValue>ExposureReg%1$d</pValue><Slope>Increasing</Slope><Unit>us</Unit></Converter>
<IntReg Name="ExposureReg%1$d"><Address>%6$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Endianess>LittleEndian</Endianess></IntReg>
<Float Name="Scale%1$d"><Value>0.5</Value></Float>
<IntConverter Name="Lines%1$d"><FormulaTo>FROM * 2</FormulaTo><FormulaFrom>TO / 2</FormulaFrom><pValue>WidthReg%1$d</pValue></IntConverter>
<Boolean Name="Flag%1$d"><pValue>Enable%1$d</pValue><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>
<Command Name="Start%1$d"><pValue>StartReg%1$d</pValue><CommandValue>1</CommandValue></Command>
<IntReg Name="StartReg%1$d"><Address>%7$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Cachable>NoCache</Cachable><Endianess>LittleEndian</Endianess></IntReg>
<Enumeration Name="Format%1$d"><EnumEntry Name="Mono8"><Value>0</Value></EnumEntry>
<EnumEntry Name="Mono10"><Value>1</Value></EnumEntry><EnumEntry Name="RGB8"><pIsAvailable>Present%1$d</pIsAvailable><Value>2</Value></EnumEntry>
<pValue>FormatReg%1$d</pValue></Enumeration>
<IntReg Name="FormatReg%1$d"><Address>%8$u</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>
<Endianess>LittleEndian</Endianess></IntReg>
<StringReg Name="Name%1$d"><Address>%9$u</Address><Length>16</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></StringReg>
<String Name="Label%1$d"><Value>Block %1$d</Value></String>
<Register Name="Raw%1$d"><Address>%10$u</Address><Length>8</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></Register>
<IntSwissKnife Name="Area%1$d"><pVariable Name="W">Width%1$d</pVariable><pVariable Name="L">Lines%1$d</pVariable>
<Constant Name="K">2</Constant><Expression Name="D">W * K</Expression><Formula>D + L</Formula></IntSwissKnife>
<SwissKnife Name="Ratio%1$d"><pVariable Name="G">Gain%1$d</pVariable><pVariable Name="X">Exposure%1$d</pVariable>
<Formula>(G + 1) / (X + 1)</Formula></SwissKnife>
<Integer Name="Selector%1$d"><Value>0</Value><Min>0</Min><Max>3</Max><pSelected>Width%1$d</pSelected></Integer>
<ConfRom Name="Rom%1$d"><Address>%11$u</Address><pPort>Device</pPort></ConfRom>
<TextDesc Name="Text%1$d"><Address>%12$u</Address><Length>16</Length><pPort>Device</pPort></TextDesc>
<Node Name="Refresh%1$d"><pInvalidator>Start%1$d</pInvalidator></Node>
</Group>
)",
                      k, a, a + 4, a + 8, a + 12, a + 16, a + 20, a + 24, a + 28, a + 44, a + 52, a + 56);
        // The buffer is overwritten in the next round, so each block must be appended before the
        // loop goes on.
        xml += buf;
    }
    xml += "</RegisterDescription>\n";
    return xml;
}

}  // namespace vn_test
