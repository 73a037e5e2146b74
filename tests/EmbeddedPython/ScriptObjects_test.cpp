// The objects that scripts see: feature writes converted to the feature's own
// type (or refused before any call), feature reads by type, failures of
// feature access, attribute names, registers, I2C and SPI with the calls'
// own statuses, and camera objects by index and by DeviceUserID.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EmbPyTestSupport.h"
#include "VNFGLibBoardAccess.h"
#include "VNFGLibParameterQueries.h"
#include "records/FG_HANDLE_INFO.h"
#include "records/GrabberTable.h"

namespace ScriptObjects_test {
namespace {

using namespace EmbPyTest;

// Each constant names one grabber feature of a different type. The tests below choose conversions
// and expected results by these types, so a replacement name must have the same type; the first
// test checks that.
constexpr const char* kInteger = "CameraDiscoveryDelay";
constexpr const char* kBoolean = "FakeTimestampUse";
constexpr const char* kFloat = "ColorTransformationRR";
constexpr const char* kString = "DeviceUserID";
constexpr const char* kEnumeration = "TransferControlMode";
constexpr const char* kCommand = "DeviceStatisticsDump";

// Formats a status as Python's hex() prints it, in lower case without padding, so it can be
// compared with script output: 0x3023 gives "0x3023". The text of VNPyException uses upper-case
// digits instead, which is why the tests spell those strings out.
std::string Hex(uint32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", status);
    return text;
}

class ScriptObjects : public EmbPyGrabber {
protected:
    // Runs `script` and returns what it printed.
    std::vector<std::string> Printed(const std::string& script) {
        // Clearing first limits the result to this script's output. It also means that a later
        // records.Count sees only what was logged since the latest Printed call, so such checks
        // must come before the next one.
        records.Clear();
        // An ASSERT cannot be used in a function that returns a value, so a failing script is
        // reported here and its lines are still returned for comparison.
        EXPECT_EQ(RunScript(script), FGSTATUS_OK) << script;
        return records.Printed();
    }
    std::string PrintedLine(const std::string& script) {
        const std::vector<std::string> lines = Printed(script);
        // Any other number of lines gives a text such as "(0 lines)", which fails the caller's
        // comparison and shows the count, without indexing an empty vector.
        return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " lines)";
    }
};

TEST_F(ScriptObjects, TheTestFeaturesHaveTheirTypes) {
    const std::pair<const char*, int32_t> features[] = {{kInteger, 2}, {kBoolean, 3}, {kFloat, 5},
                                                        {kString, 6},  {kEnumeration, 9}, {kCommand, 4}};
    for (const auto& [name, type] : features) {
        const NodeDescriptor* descriptor = nullptr;
        // ASSERT ends the test on failure, so the null descriptor is not dereferenced below.
        ASSERT_EQ(VN_GetGrabberParameterDescriptor(kGrabber, name, &descriptor), FGSTATUS_OK) << name;
        EXPECT_EQ(descriptor->interfaceType, type) << name;
    }
}

// A write that does not fit the feature's type is refused before any call:
// the feature keeps the value it had.
TEST_F(ScriptObjects, FeatureWritesConvertToTheFeaturesTypeOrAreRefused) {
    struct Case {
        const char* feature;
        const char* value;
        FGSTATUS status;
        const char* readBack;  // the feature's value afterwards, by the script
    };
    // Python's bool is an int, so True fits the integer feature as 1, yet the float feature
    // refuses it. 2.0 is refused for an integer although it is whole, and 2**63 is one more than
    // the largest signed 64-bit value. For the float feature 3 is converted but 2**60 is refused.
    // Commands have no value to read back, hence the nullptr.
    const Case cases[] = {
        {kInteger, "17", FGSTATUS_OK, "17"},
        {kInteger, "True", FGSTATUS_OK, "1"},
        {kInteger, "2.0", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "5"},
        {kInteger, "'17'", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "5"},
        {kInteger, "2**63", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "5"},
        {kInteger, "None", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "5"},
        {kBoolean, "True", FGSTATUS_OK, "True"},
        {kBoolean, "1", FGSTATUS_OK, "True"},
        {kBoolean, "2", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "False"},
        {kBoolean, "1.0", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "False"},
        {kFloat, "0.75", FGSTATUS_OK, "0.75"},
        {kFloat, "3", FGSTATUS_OK, "3.0"},
        {kFloat, "True", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "0.5"},
        {kFloat, "2**60", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "0.5"},
        {kFloat, "'0.75'", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "0.5"},
        {kString, "'cam \\u00e9'", FGSTATUS_OK, "cam é"},
        {kString, "'a\\0b'", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "before"},
        {kString, "5", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, "before"},
        {kCommand, "2", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, nullptr},
        {kCommand, "'go'", FGSTATUS_UNSUPPORTED_PARAMETER_TYPE, nullptr},
    };
    for (const Case& c : cases) {
        // Every case starts from 5, False, 0.5 and "before". The accepted values in the table all
        // differ from these, so a read-back tells a write that took place from one that was
        // refused.
        ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, kInteger, 5), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetGrabberValueBool(kGrabber, kBoolean, false), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetGrabberValueFloat(kGrabber, kFloat, 0.5), FGSTATUS_OK);
        ASSERT_EQ(VNFG_SetGrabberValueString(kGrabber, kString, "before"), FGSTATUS_OK);
        const std::string feature = std::string("'") + c.feature + "'";
        // Converting to std::string compares the characters rather than the two pointers. The
        // string feature needs its own path because reading it from a script gives status 0x3023
        // instead of the text.
        const bool text = c.feature == std::string(kString);
        // SetValue returns a tuple whose first element is the status, so a refused write does not
        // raise and the same script can go on to read the feature.
        std::string script = "print(hex(vndevice.SetValue(" + feature + ", " + c.value + ")[0]))\n";
        std::vector<std::string> expected{Hex(c.status)};
        // Scripts read numbers and booleans; the test reads the text back.
        if (c.readBack != nullptr && !text) {
            script += "print(vndevice[" + feature + "])\n";
            expected.push_back(c.readBack);
        }
        EXPECT_EQ(Printed(script), expected) << c.feature << " = " << c.value;
        if (text) {
            char value[64];
            uint32_t size = sizeof value;
            ASSERT_EQ(VNFG_GetGrabberValueStringCopy(kGrabber, kString, value, &size), FGSTATUS_OK);
            EXPECT_EQ(std::string(value), c.readBack) << c.value;
        }
    }
    // Puts back 16, the value that the tests in this file leave in this feature when they have
    // changed it.
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, kInteger, 16), FGSTATUS_OK);
}

TEST_F(ScriptObjects, AttributeAndSubscriptWritesConvertAsSetValueDoes) {
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, kInteger, 5), FGSTATUS_OK);
    // Each value is written in one form and read in the other, so both must reach the same
    // feature. Unlike SetValue, these forms have no status to return: writing 1.5 raises a
    // RuntimeError, and the final read shows that 10 was kept.
    EXPECT_EQ(Printed("vndevice.CameraDiscoveryDelay = 9\nprint(vndevice['CameraDiscoveryDelay'])\n"
                      "vndevice['CameraDiscoveryDelay'] = 10\nprint(vndevice.CameraDiscoveryDelay)\n"
                      "try:\n    vndevice.CameraDiscoveryDelay = 1.5\nexcept RuntimeError as e:\n    print(e)\n"
                      "print(vndevice.CameraDiscoveryDelay)\n"),
              (std::vector<std::string>{"9", "10", "VNPyException with FGSTATUS: 0x3023", "10"}));
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, kInteger, 16), FGSTATUS_OK);
}

TEST_F(ScriptObjects, AnEnumerationIsWrittenAndReadByItsNumericValue) {
    // The script writes back the value the feature already has, so the transfer mode does not
    // change. The enumeration takes the number only; a text such as 'Automatic' is refused with
    // 0x3023.
    const int64_t value = VNFG_GetGrabberValueEnum(kGrabber, kEnumeration);
    EXPECT_EQ(Printed("v = vndevice['TransferControlMode']\nprint(type(v).__name__, v)\n"
                      "print(hex(vndevice.SetValue('TransferControlMode', v)[0]))\n"
                      "print(hex(vndevice.SetValue('TransferControlMode', 'Automatic')[0]))\n"),
              (std::vector<std::string>{"int " + std::to_string(value), "0x3000", "0x3023"}));
}

TEST_F(ScriptObjects, FeatureReadsGiveTheFeaturesPythonType) {
    ASSERT_EQ(VNFG_SetGrabberValueInt(kGrabber, kInteger, 21), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueBool(kGrabber, kBoolean, true), FGSTATUS_OK);
    ASSERT_EQ(VNFG_SetGrabberValueFloat(kGrabber, kFloat, 0.25), FGSTATUS_OK);
    // GetValue pairs the value with its status in decimal, 12288 being 0x3000. The float is 0.25
    // because binary floating point holds it exactly, so its repr has no rounding digits.
    EXPECT_EQ(PrintedLine("print(repr(vndevice.CameraDiscoveryDelay), repr(vndevice['FakeTimestampUse']),"
                          " repr(vndevice.ColorTransformationRR), vndevice.GetValue('CameraDiscoveryDelay'))\n"),
              "21 True 0.25 (12288, 21)");
    ASSERT_EQ(VNFG_SetGrabberValueBool(kGrabber, kBoolean, false), FGSTATUS_OK);
    EXPECT_EQ(VNFG_SetGrabberValueInt(kGrabber, kInteger, 16), FGSTATUS_OK);
}

TEST_F(ScriptObjects, FeatureAccessFailuresRaiseOrReturnTheStatus) {
    // Subscript and attribute reads raise, while GetValue returns the status with None and
    // SetValue a tuple of the status alone. In decimal, 12298 is 0x300A and 12323 is 0x3023.
    EXPECT_EQ(Printed("try:\n    vndevice['NoSuchFeatureAnywhere']\nexcept RuntimeError as e:\n    print(e)\n"
                      "print(vndevice.GetValue('NoSuchFeatureAnywhere'))\n"
                      "try:\n    vndevice.DeviceUserID\nexcept RuntimeError as e:\n    print(e)\n"
                      "print(vndevice.GetValue('DeviceUserID'))\n"
                      "print(vndevice.SetValue('NoSuchFeatureAnywhere', 1))\n"),
              (std::vector<std::string>{"VNPyException with FGSTATUS: 0x300A", "(12298, None)",
                                        "VNPyException with FGSTATUS: 0x3023", "(12323, None)", "(12298,)"}));
    EXPECT_EQ(records.Count("__getitem__ throws VNPyException: VNPyException with FGSTATUS: 0x300A"), 1);
    // The read that raised this was the attribute vndevice.DeviceUserID, so attribute reads are
    // logged under __getitem__ too. The GetValue call with the same status adds no such record.
    EXPECT_EQ(records.Count("__getitem__ throws VNPyException: VNPyException with FGSTATUS: 0x3023"), 1);
}

// Names of the form __x__ never reach the library: copy, pickle and hasattr
// probe them.
TEST_F(ScriptObjects, DunderNamesAreAttributeErrorsWithoutALibraryCall) {
    // hasattr turns only an AttributeError into False; a RuntimeError would pass through it and
    // fail the script. The callable check shows that the object's real methods are still found.
    EXPECT_EQ(Printed("print(hasattr(vndevice, '__probe_len__'), callable(vndevice.GetValue))\n"
                      "try:\n    vndevice.__probe_len__ = 1\nexcept AttributeError:\n    print('no set')\n"
                      "cam = vndevice.GetCameraObject(0)\nprint(hasattr(cam, '__probe_len__'))\n"),
              (std::vector<std::string>{"False True", "no set", "False"}));
    EXPECT_EQ(records.Count("__probe_len__"), 0) << "nothing asked the library";
}

TEST_F(ScriptObjects, RegistersAreReadAndWrittenWithTheCallsStatus) {
    uint8_t probe[4];
    // This address is -4 as an unsigned 64-bit number. The direct call gives the status that the
    // script's RegisterRead(-4) must return, which holds only if the negative address is
    // sign-extended.
    const FGSTATUS farStatus = VNFG_DeviceDirectHardwareRead(kGrabber, 0xFFFFFFFFFFFFFFFCull, probe, 4);
    ASSERT_NE(farStatus, FGSTATUS_OK);
    // The address argument is a signed 32-bit number: 0x80000000 is one above its maximum and
    // raises OverflowError before there is any status. A failed read still returns a pair, with
    // 0xffffffff as the value.
    EXPECT_EQ(Printed("print(vndevice.RegisterWrite(0x200024, 0xFEEDF00D))\n"
                      "s, v = vndevice.RegisterRead(0x200024)\nprint(hex(s), hex(v))\n"
                      "s, v = vndevice.RegisterRead(-4)\nprint(hex(s), hex(v))\n"
                      "try:\n    vndevice.RegisterRead(0x80000000)\nexcept OverflowError:\n    print('overflow')\n"),
              (std::vector<std::string>{"(12288,)", "0x3000 0xfeedf00d", Hex(farStatus) + " 0xffffffff",
                                        "overflow"}));
}

// Each tuple carries what the library's call returned, whatever it was.
TEST_F(ScriptObjects, I2CAndSpiTuplesCarryTheCallsStatus) {
    const uint32_t controllers[] = {0, 99};
    for (uint32_t controller : controllers) {
        uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        // The direct calls supply the expected statuses, so the test does not depend on what is
        // connected to either controller. Their lengths of 1 and 2 bytes match I2CWrite8 and
        // I2CRead16.
        const FGSTATUS write = VNFG_I2CWrite(kGrabber, controller, 0x50, 3, bytes, 1);
        const FGSTATUS read = VNFG_I2CRead(kGrabber, controller, 0x50, 3, bytes, 2);
        const std::string c = std::to_string(controller);
        EXPECT_EQ(Printed("print(hex(vndevice.I2CWrite8(" + c + ", 0x50, 3, 0xFF)[0]))\n"
                          "print(hex(vndevice.I2CRead16(" + c + ", 0x50, 3)[0]))\n"),
                  (std::vector<std::string>{Hex(write), Hex(read)}))
            << controller;
    }
    uint8_t out[2] = {1, 2};
    std::vector<uint8_t> in(300);
    // The pattern wraps after 255, so byte 299 holds 43. The expected text is built after the
    // direct call: if that call leaves the buffer untouched, the script's bytearray must show this
    // same pattern.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i);
    const FGSTATUS spi = VNFG_SPICommand(kGrabber, 0, 1, 2, out, 300, in.data(), 0);
    std::string expectedBytes;
    for (uint8_t b : in) expectedBytes += std::to_string(b) + ",";
    // A str is not accepted as write data and gives a tuple of the status alone, 12323 or 0x3023,
    // with no data element. A read length of 0 still gives an empty bytearray.
    EXPECT_EQ(Printed("print(vndevice.SPICommand(0, 1, 'ab', 3, 0))\n"
                      "s, data = vndevice.SPICommand(0, 1, bytearray(b'\\x01\\x02'), 300, 0)\n"
                      "print(hex(s), type(data).__name__, ''.join(str(b) + ',' for b in data))\n"
                      "print(vndevice.SPICommand(0, 1, bytearray(), 0, 0)[1])\n"),
              (std::vector<std::string>{"(12323,)", Hex(spi) + " bytearray " + expectedBytes, "bytearray(b'')"}));
    EXPECT_EQ(records.Count("'write_data' is not a ByteArray"), 1);
    // A length past the library's bound is refused with the library's status
    // and no bytes, without the script's buffers being made first.
    const FGSTATUS tooLong = VNFG_SPICommand(kGrabber, 0, 1, 0, nullptr, 0xFFFFFFFFu, nullptr, 0);
    EXPECT_NE(tooLong, FGSTATUS_OK);
    EXPECT_EQ(Printed("s, data = vndevice.SPICommand(0, 1, bytearray(), 0xFFFFFFFF, 0)\n"
                      "print(hex(s), len(data))\n"),
              (std::vector<std::string>{Hex(tooLong) + " 0"}));
}

TEST_F(ScriptObjects, CameraObjectsStayWithinTheGrabbersCameraRecords) {
    const uint32_t cameras = FG_HANDLES[0].info.maxCameras;
    // With no cameras, the subtraction below would wrap to 4294967295.
    ASSERT_GT(cameras, 0u);
    const std::string last = std::to_string(cameras - 1);
    struct Case {
        std::string key;
        std::string outcome;  // printed, or the handle logged for the camera
    };
    char lastHandle[16];
    // A camera's handle holds its index plus one, shifted left by 8 bits, over 0x10000. Index 0
    // gives 0x00010100, and with four cameras the last index, 3, gives 0x00010400.
    std::snprintf(lastHandle, sizeof lastHandle, "0x%08X", 0x10000u | (cameras << 8));
    // True counts as index 1, so that row needs at least two camera records. Index 256 must be
    // refused because the handle formula would give 0x00010100 again, the handle of camera 0. An
    // unknown user ID or a float does not raise: the script gets a camera object whose handle is
    // 0xFFFFFFFF.
    const Case cases[] = {
        {"0", "0x00010100"},
        {"True", "0x00010200"},
        {last, lastHandle},
        {"-1", "VNPyException with FGSTATUS: 0x3001"},
        {std::to_string(cameras), "VNPyException with FGSTATUS: 0x3001"},
        {"256", "VNPyException with FGSTATUS: 0x3001"},
        {"2**70", "VNPyException with FGSTATUS: 0x3001"},
        {"'NoCameraHasThisUserID'", "0xFFFFFFFF"},
        {"1.5", "0xFFFFFFFF"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> printed =
            Printed("try:\n    cam = vndevice.GetCameraObject(" + c.key + ")\n    print(type(cam).__name__)\n"
                    "except RuntimeError as e:\n    print(e)\n");
        // rfind with position 0 tests whether the outcome starts with this prefix, which separates
        // the rows that raise from those that create a camera.
        if (c.outcome.rfind("VNPyException", 0) == 0) {
            EXPECT_EQ(printed, std::vector<std::string>{c.outcome}) << c.key;
        } else {
            EXPECT_EQ(printed, std::vector<std::string>{"VNPyCamera"}) << c.key;
            EXPECT_EQ(records.Count("-- created, 'm_handle' is " + c.outcome + " --"), 1) << c.key;
        }
    }
    // Printed clears the records for each case, so only those of the last one are left here; a row
    // added after the float would break this count.
    EXPECT_EQ(records.Count("only accepts integers and strings"), 1) << "the float, the last case";
    // A camera object without a valid handle can still be used: GetValue reports the failure in
    // its tuple instead of raising.
    EXPECT_EQ(PrintedLine("print(vndevice.GetCameraObject('NoCameraHasThisUserID').GetValue('Width')[0] != 0x3000)\n"),
              "True");
}

}  // namespace
}  // namespace ScriptObjects_test
