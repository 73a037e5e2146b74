// The code sample of a feature, by property type, for the grabber and the
// camera names: call names, arguments, the value shown, the string and
// register preambles, commands and read-only features.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

#include "ParameterCodeSample.h"
#include "QtVariantPropertyManager.h"
#include "VORNParametersBaseForm.h"

namespace ParameterCodeSample_test {
namespace {

// Placeholders are filled by the string and register test: %1 is the call name with its opening
// parenthesis, %2 the handle variable, %3 the feature name. For the camera row the size query
// becomes VNFG_GetCameraValueStringCopy(cameraHandle, "DeviceUserID", nullptr, &stringSize). The
// text starts by closing a samp element and ends by opening one, so it fits only between an
// opening samp tag and the call that follows it.
const QString kStringPreamble = QStringLiteral(
    "</samp><font color=\"Blue\">// 1. get required string size:</font><samp><br>uint32_t stringSize = 0;<br>"
    "%1%2, \"%3\", nullptr, &stringSize);<br>"
    "</samp><font color=\"Blue\">// 2. allocate memory for string:</font><samp><br>"
    "char* pvalue_str = (char*)malloc(stringSize); // allocate memory for string<br>"
    "</samp><font color=\"Blue\">// 3. retrieve copy of string:</font><samp><br>");
// Takes the same three placeholders and the same samp nesting as the string preamble, but the
// buffer is a uint8_t pointer and the size variable is reg_size. The getter and setter rows must
// use these variable names.
const QString kRegisterPreamble = QStringLiteral(
    "</samp><font color=\"Blue\">// 1. get required register size:</font><samp><br>uint32_t reg_size = 0;<br>"
    "%1%2, \"%3\", nullptr, &reg_size);<br>"
    "</samp><font color=\"Blue\">// 2. allocate memory for register:</font><samp><br>"
    "uint8_t* pvalue_reg = (uint8_t*)malloc(reg_size); // allocate memory for register<br>"
    "</samp><font color=\"Blue\">// 3. retrieve value of register:</font><samp><br>");

// A new fixture is built for each test, so properties and the entry values registered in the form
// never carry over from one test to the next.
class CodeSample : public testing::Test {
protected:
    // The manager owns the returned property, so callers don't delete it and must not use it
    // beyond the fixture's life.
    QtVariantProperty* Make(int type, const QString& name, const QVariant& value, bool enabled = true) {
        QtVariantProperty* property = manager.addProperty(type, name);
        // The names go in before the value because the enum manager accepts only an index within
        // its names. Three names admit 0 to 2, which covers the indexes 1 and 2 used below.
        if (type == QtVariantPropertyManager::enumTypeId())
            property->setAttribute(QStringLiteral("enumNames"),
                                   QStringList{QStringLiteral("Off"), QStringLiteral("Once"),
                                               QStringLiteral("Continuous")});
        // An invalid QVariant leaves the property at its type's default; the command and group
        // rows rely on this.
        if (value.isValid()) property->setValue(value);
        // This sentence comes back as the leading comment of the sample, so it has to agree with
        // the wording in Expected.
        property->setDescription(QStringLiteral("What ") + name + QStringLiteral(" does."));
        // A disabled property is how the tests present a read-only feature.
        property->setEnabled(enabled);
        return property;
    }

    // The whole expected text from its getter and setter parts.
    static QString Expected(const QString& name, const QString& getterPart, const QString& setterPart) {
        // The comparison is exact, tags included. Note that the line break after the getter
        // heading stands outside its font element, while the one after the setter heading stands
        // inside.
        return QStringLiteral("<font color=\"Blue\">/* What ") + name +
               QStringLiteral(" does. */<br><br></font><font color=\"Blue\">// Getting value of '") + name +
               QStringLiteral("'</font><br>") + getterPart +
               QStringLiteral("<br><br><font color=\"Blue\">// Setting value of '") + name +
               QStringLiteral("'<br></font>") + setterPart;
    }

    // Declared before the form, so it is destroyed after it: the properties still exist while the
    // form is torn down.
    QtVariantPropertyManager manager;
    // Holds the entry values of enumerations per property; the sample looks them up there to turn
    // an index into a value.
    VORNParametersBaseForm form;
};

// Each row builds one property and compares the complete text, so a change in a call name, handle,
// argument or heading shows up here.
TEST_F(CodeSample, EveryPropertyTypeGetsItsCallsArgumentsAndValue) {
    const int enumType = QtVariantPropertyManager::enumTypeId();
    const int commandType = QtVariantPropertyManager::commandTypeId();
    // Stands for a type without a suffix of its own: the row "Odd" expects the bare
    // VNFG_GetGrabberValue and nothing in the value position.
    const int groupType = QtVariantPropertyManager::groupTypeId();
    const struct {
        bool camera;
        int type;
        const char* name;
        // The setter text is derived from this: 1024 appears as it is, a bool as VNTRUE or
        // VNFALSE, and an enumeration as the entry value found at this index.
        QVariant value;
        const char* getter;  // the getter part
        const char* setter;  // the setter part
    } table[] = {
        {true, QVariant::LongLong, "Width", QVariant(1024LL),
         "<samp>VNFG_GetCameraValueInt(cameraHandle, \"Width\");</samp>",
         "<samp>VNFG_SetCameraValueInt(cameraHandle, \"Width\", 1024);</samp>"},
        {false, QVariant::Int, "CameraDiscoveryDelay", QVariant(400000),
         "<samp>VNFG_GetGrabberValueInt(grabberHandle, \"CameraDiscoveryDelay\");</samp>",
         "<samp>VNFG_SetGrabberValueInt(grabberHandle, \"CameraDiscoveryDelay\", 400000);</samp>"},
        {true, QVariant::Double, "ExposureTime", QVariant(2500.5),
         "<samp>VNFG_GetCameraValueFloat(cameraHandle, \"ExposureTime\");</samp>",
         "<samp>VNFG_SetCameraValueFloat(cameraHandle, \"ExposureTime\", 2500.5);</samp>"},
        {false, QVariant::Bool, "LedOn", QVariant(true),
         "<samp>VNFG_GetGrabberValueBool(grabberHandle, \"LedOn\");</samp>",
         "<samp>VNFG_SetGrabberValueBool(grabberHandle, \"LedOn\", VNTRUE);</samp>"},
        {true, QVariant::Bool, "ReverseX", QVariant(false),
         "<samp>VNFG_GetCameraValueBool(cameraHandle, \"ReverseX\");</samp>",
         "<samp>VNFG_SetCameraValueBool(cameraHandle, \"ReverseX\", VNFALSE);</samp>"},
        {true, enumType, "GainAuto", QVariant(2),
         "<samp>VNFG_GetCameraValueEnum(cameraHandle, \"GainAuto\");</samp>",
         "<samp>VNFG_SetCameraValueEnum(cameraHandle, \"GainAuto\", 7);</samp>"},
        {true, commandType, "AcquisitionStart", QVariant(),
         "<font color=\"Gray\">// not applicable for parameter of type 'Command'</font>",
         "<samp>VNFG_CameraExecuteCommand(cameraHandle, \"AcquisitionStart\");</samp>"},
        {false, commandType, "ResetCounters", QVariant(),
         "<font color=\"Gray\">// not applicable for parameter of type 'Command'</font>",
         "<samp>VNFG_GrabberExecuteCommand(grabberHandle, \"ResetCounters\");</samp>"},
        {false, groupType, "Odd", QVariant(),
         "<samp>VNFG_GetGrabberValue(grabberHandle, \"Odd\");</samp>",
         "<samp>VNFG_SetGrabberValue(grabberHandle, \"Odd\", );</samp>"},
        // Shown as text, read as an integer; its setter keeps the text type.
        {true, QVariant::String, "Timestamp", QVariant(QStringLiteral("123456")),
         "<samp>VNFG_GetCameraValueInt(cameraHandle, \"Timestamp\");</samp>",
         "<samp>VNFG_SetCameraValueString(cameraHandle, \"Timestamp\", 123456);</samp>"},
        {false, QVariant::String, "TimestampLatchValue", QVariant(QStringLiteral("77")),
         "<samp>VNFG_GetGrabberValueInt(grabberHandle, \"TimestampLatchValue\");</samp>",
         "<samp>VNFG_SetGrabberValueString(grabberHandle, \"TimestampLatchValue\", 77);</samp>"},
    };
    for (const auto& row : table) {
        const QString name = QString::fromLatin1(row.name);
        QtVariantProperty* property = Make(row.type, name, row.value);
        // Must run before the sample is built. The value of the enum row is index 2, and {3, 5,
        // 7}[2] gives the 7 expected in its setter.
        if (row.type == enumType) *form.InitEnum2ValuesVectorOfProperty(property) = {3, 5, 7};
        const auto& names = row.camera ? CameraCodeSampleNames() : GrabberCodeSampleNames();
        EXPECT_EQ(ConstructParameterCodeSample(names, property, &form).toStdString(),
                  Expected(name, QString::fromLatin1(row.getter), QString::fromLatin1(row.setter)).toStdString())
            << row.name;
    }
}

// A string or register sample passes a buffer instead of the property's value, so the same
// preamble is expected in the getter part and again in the setter part.
TEST_F(CodeSample, StringAndRegisterFeaturesAllocateBeforeBothCalls) {
    const struct {
        bool camera;
        int type;
        const char* name;
        // Refers to one of the two constants above, which outlive the table.
        const QString& preamble;
        // Ends with the opening parenthesis because the template puts the handle directly after
        // it.
        const char* sizeCall;
        const char* getter;
        const char* setter;
    } table[] = {
        {true, QVariant::String, "DeviceUserID", kStringPreamble, "VNFG_GetCameraValueStringCopy(",
         "VNFG_GetCameraValueStringCopy(cameraHandle, \"DeviceUserID\", pvalue_str, &stringSize);",
         "VNFG_SetCameraValueString(cameraHandle, \"DeviceUserID\", pvalue_str);"},
        {false, QVariant::String, "DeviceUserID", kStringPreamble, "VNFG_GetGrabberValueStringCopy(",
         "VNFG_GetGrabberValueStringCopy(grabberHandle, \"DeviceUserID\", pvalue_str, &stringSize);",
         "VNFG_SetGrabberValueString(grabberHandle, \"DeviceUserID\", pvalue_str);"},
        {true, QVariant::ByteArray, "LUTValueAll", kRegisterPreamble, "VNFG_GetCameraValueRegister(",
         "VNFG_GetCameraValueRegister(cameraHandle, \"LUTValueAll\", pvalue_reg, &reg_size);",
         "VNFG_SetCameraValueRegister(cameraHandle, \"LUTValueAll\", pvalue_reg);"},
        {false, QVariant::ByteArray, "LUTValueAll", kRegisterPreamble, "VNFG_GetGrabberValueRegister(",
         "VNFG_GetGrabberValueRegister(grabberHandle, \"LUTValueAll\", pvalue_reg, &reg_size);",
         "VNFG_SetGrabberValueRegister(grabberHandle, \"LUTValueAll\", pvalue_reg);"},
    };
    for (const auto& row : table) {
        const QString name = QString::fromLatin1(row.name);
        // The value "cam1" appears nowhere in the expected text, which shows that the setter names
        // pvalue_str and not the current content.
        QtVariantProperty* property =
            Make(row.type, name, row.type == QVariant::String ? QVariant(QStringLiteral("cam1")) : QVariant());
        // The three-argument form of arg replaces all placeholders in one pass, so inserted text
        // is not searched for further placeholders.
        const QString preamble =
            row.preamble.arg(QString::fromLatin1(row.sizeCall), row.camera ? "cameraHandle" : "grabberHandle", name);
        const auto& names = row.camera ? CameraCodeSampleNames() : GrabberCodeSampleNames();
        // One samp pair is enough around preamble and call, since the preamble closes and reopens
        // the element itself.
        EXPECT_EQ(ConstructParameterCodeSample(names, property, &form).toStdString(),
                  Expected(name, "<samp>" + preamble + row.getter + "</samp>",
                           "<samp>" + preamble + row.setter + "</samp>")
                      .toStdString())
            << row.name;
    }
}

// Only the setter part is checked; the getter part may differ by type.
TEST_F(CodeSample, ReadOnlyFeaturesShowNoSetterCall) {
    const QString readOnly = QStringLiteral("<font color=\"Gray\">// not possible for read-only parameter</font>");
    // Covers the three setter shapes: a plain value, a buffer with preamble, and a command. The
    // int casts give the braced list a single element type, without which the loop would not
    // compile.
    for (int type : {int(QVariant::LongLong), int(QVariant::String), QtVariantPropertyManager::commandTypeId()}) {
        QtVariantProperty* property = Make(type, QStringLiteral("DeviceTemperature"), QVariant(), false);
        const QString text = ConstructParameterCodeSample(CameraCodeSampleNames(), property, &form);
        EXPECT_TRUE(text.endsWith(readOnly)) << text.toStdString();
        // The prefix catches every typed camera setter, such as the Int and String ones; the
        // command call is named differently and needs its own check.
        EXPECT_FALSE(text.contains(QLatin1String("VNFG_SetCamera"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("VNFG_CameraExecuteCommand"))) << text.toStdString();
    }
}

// Three ways to have no entry value: none registered, a list that is too short, and no form at
// all. In each the index itself is printed.
TEST_F(CodeSample, AnEnumerationShowsItsIndexWhenTheFormKnowsNoEntryValueForIt) {
    QtVariantProperty* unknown = Make(QtVariantPropertyManager::enumTypeId(), QStringLiteral("PixelFormat"), 1);
    EXPECT_TRUE(ConstructParameterCodeSample(CameraCodeSampleNames(), unknown, &form)
                    .endsWith(QLatin1String("VNFG_SetCameraValueEnum(cameraHandle, \"PixelFormat\", 1);</samp>")));
    // An index past the known entries also stays an index.
    QtVariantProperty* shortList = Make(QtVariantPropertyManager::enumTypeId(), QStringLiteral("TestPattern"), 2);
    *form.InitEnum2ValuesVectorOfProperty(shortList) = {10, 11};
    // Two entries cover indexes 0 and 1, so index 2 has no value and is printed as 2, not as 10 or
    // 11.
    EXPECT_TRUE(ConstructParameterCodeSample(CameraCodeSampleNames(), shortList, &form)
                    .endsWith(QLatin1String("VNFG_SetCameraValueEnum(cameraHandle, \"TestPattern\", 2);</samp>")));
    // A null form is accepted: the entries registered for this property are out of reach, and the
    // index is shown again.
    EXPECT_TRUE(ConstructParameterCodeSample(GrabberCodeSampleNames(), shortList, nullptr)
                    .endsWith(QLatin1String("VNFG_SetGrabberValueEnum(grabberHandle, \"TestPattern\", 2);</samp>")));
}

// Calls the suffix functions directly with a dummy prefix, which shows whether the prefix is kept,
// extended or dropped.
TEST_F(CodeSample, TypeSuffixesFollowThePropertyType) {
    QtVariantProperty* address = Make(QtVariantPropertyManager::ipAddressTypeId(), QStringLiteral("Ip"), QVariant());
    QtVariantProperty* command = Make(QtVariantPropertyManager::commandTypeId(), QStringLiteral("Go"), QVariant());
    QtVariantProperty* real = Make(QVariant::Double, QStringLiteral("Gain"), 1.0);
    // An IP address has no suffix, so the prefix comes back unchanged.
    EXPECT_EQ(AppendGrabberValueTypeSuffix(QStringLiteral("X"), address), QStringLiteral("X"));
    // A command replaces the whole prefix instead of extending it: no "X" is left in the result.
    EXPECT_EQ(AppendGrabberValueTypeSuffix(QStringLiteral("X"), command), QStringLiteral("VNFG_GrabberExecuteCommand"));
    EXPECT_EQ(AppendCameraValueTypeSuffix(QStringLiteral("X"), command), QStringLiteral("VNFG_CameraExecuteCommand"));
    // The suffix names the library's type and not Qt's: a Double property yields Float.
    EXPECT_EQ(AppendCameraValueTypeSuffix(QStringLiteral("X"), real), QStringLiteral("XFloat"));
}

}  // namespace
}  // namespace ParameterCodeSample_test
