/*
 * Assembles the HTML sample from a table of call names and the current state of one property. The
 * property's type picks the suffix of the call names, and it also decides whether code for sizing
 * and allocating a buffer goes in front of the call. The text is built in order: the description,
 * the getter part, then the setter part. Nothing is kept between calls but the two constant name
 * tables, so a sample shows the value of the moment and has to be built again after a change.
 */
#include "ParameterCodeSample.h"

#include <QVariant>

#include <vector>

#include "QtVariantPropertyManager.h"
#include "VORNParametersBaseForm.h"

namespace {

const QString kCodeSampleBreak = QStringLiteral("<br>");

// Features the parameter form shows as text although they are integers.
bool IsTimestampFeature(const QString& name) {
    // The match is exact and case-sensitive.
    return name == QLatin1String("Timestamp") || name == QLatin1String("TimestampLatchValue");
}

// Serves getter and setter prefixes alike: "VNFG_GetGrabberValue" with a Double property becomes
// "VNFG_GetGrabberValueFloat". Both integer widths share "Int".
QString AppendValueTypeSuffix(const ParameterCodeSampleNames& names, const QString& name,
                              const QtVariantProperty* property) {
    const int type = property->propertyType();
    switch (type) {
        case QVariant::Int:
        case QVariant::LongLong:
            return name + QLatin1String("Int");
        case QVariant::Double:
            return name + QLatin1String("Float");
        case QVariant::Bool:
            return name + QLatin1String("Bool");
        case QVariant::String:
            return name + QLatin1String("String");
        case QVariant::ByteArray:
            return name + QLatin1String("Register");
        default:
            break;
    }
    // The enumeration and command ids come from calls to the property manager, so they are
    // compared here, apart from the QVariant constants of the switch.
    if (type == QtVariantPropertyManager::enumTypeId()) return name + QLatin1String("Enum");
    // The command call replaces the name altogether, so a getter and a setter prefix give the same
    // result here.
    if (type == QtVariantPropertyManager::commandTypeId()) return QString::fromLatin1(names.commandCall);
    return name;
}

// The value a setter call is given: an enumeration's entry value when the
// form knows it, the property's value otherwise.
QString SetterValueText(QtVariantProperty* property, VORNParametersBaseForm* form) {
    // An enumeration property holds the index of its entry. With the entry values 1, 8 and 16,
    // index 1 gives "8". Without a form, without a value list, or with an index that is no number
    // or outside the list, the property's own value is shown as text.
    const QVariant value = property->value();
    if (form != nullptr && property->propertyType() == QtVariantPropertyManager::enumTypeId()) {
        if (const std::vector<long>* values = form->FindEnum2ValuesVectorOfProperty(property)) {
            bool isNumber = false;
            const qlonglong index = value.toLongLong(&isNumber);
            if (isNumber && index >= 0 && static_cast<unsigned long long>(index) < values->size())
                return QString::number((*values)[static_cast<size_t>(index)]);
        }
    }
    return value.toString();
}

}  // namespace

const ParameterCodeSampleNames& GrabberCodeSampleNames() {
    // The order follows the struct's members. The two size calls carry their opening parenthesis
    // because the arguments are appended to them directly, while the other names get theirs when
    // the call is put together.
    static const ParameterCodeSampleNames names{"grabberHandle",
                                                "VNFG_GetGrabberValue",
                                                "VNFG_SetGrabberValue",
                                                "VNFG_GrabberExecuteCommand",
                                                "VNFG_GetGrabberValueStringCopy(",
                                                "VNFG_GetGrabberValueRegister("};
    return names;
}

const ParameterCodeSampleNames& CameraCodeSampleNames() {
    static const ParameterCodeSampleNames names{"cameraHandle",
                                                "VNFG_GetCameraValue",
                                                "VNFG_SetCameraValue",
                                                "VNFG_CameraExecuteCommand",
                                                "VNFG_GetCameraValueStringCopy(",
                                                "VNFG_GetCameraValueRegister("};
    return names;
}

QString AppendGrabberValueTypeSuffix(const QString& name, const QtVariantProperty* property) {
    return AppendValueTypeSuffix(GrabberCodeSampleNames(), name, property);
}

QString AppendCameraValueTypeSuffix(const QString& name, const QtVariantProperty* property) {
    return AppendValueTypeSuffix(CameraCodeSampleNames(), name, property);
}

// The property must not be null, as it is read at once. Example: an enabled Int property "Width"
// with the value 1024 and the grabber names gives VNFG_GetGrabberValueInt(grabberHandle, "Width");
// and VNFG_SetGrabberValueInt(grabberHandle, "Width", 1024);
QString ConstructParameterCodeSample(const ParameterCodeSampleNames& names, QtVariantProperty* property,
                                     VORNParametersBaseForm* form) {
    const int type = property->propertyType();
    const QString name = property->propertyName();
    const QString handle = QString::fromLatin1(names.handle);
    const bool isCommand = type == QtVariantPropertyManager::commandTypeId();
    const bool isTimestamp = IsTimestampFeature(name);
    // A timestamp turns off all three flags, so it gets no buffer code whatever type the form gave
    // its property.
    const bool isString = !isTimestamp && type == QVariant::String;
    const bool isRegister = !isTimestamp && type == QVariant::ByteArray;
    const bool isBool = !isTimestamp && type == QVariant::Bool;
    const QString nameArgument = handle + QLatin1String(", \"") + name + QLatin1String("\"");

    QString text = QLatin1String("<font color=\"Blue\">") + QLatin1String("/* ") + property->description() +
                   QLatin1String(" */") + kCodeSampleBreak + kCodeSampleBreak + QLatin1String("</font>");

    QString getter = AppendValueTypeSuffix(names, QString::fromLatin1(names.getterPrefix), property);
    // The order matters: the suffix gives "...ValueString", this makes it "...ValueStringCopy",
    // and the timestamp line then rebuilds the name from the bare prefix, dropping any suffix
    // chosen by type.
    if (isString) getter += QLatin1String("Copy");
    if (isTimestamp) getter = QString::fromLatin1(names.getterPrefix) + QLatin1String("Int");

    text += QLatin1String("<font color=\"Blue\">// Getting value of '") + name + QLatin1String("'</font>") + kCodeSampleBreak;

    // Stays empty unless the value needs a buffer. When filled, it begins by closing the samp
    // element that the caller has just opened and ends by opening a new one, so the call that
    // follows is again inside samp. Text added at either end must keep this pairing.
    QString preamble;
    if (isString)
        preamble = QLatin1String("</samp><font color=\"Blue\">// 1. get required string size:</font><samp>") + kCodeSampleBreak +
                   QLatin1String("uint32_t stringSize = 0;") + kCodeSampleBreak + QString::fromLatin1(names.stringSizeCall) +
                   nameArgument + QLatin1String(", nullptr, &stringSize);") + kCodeSampleBreak +
                   QLatin1String("</samp><font color=\"Blue\">// 2. allocate memory for string:</font><samp>") +
                   kCodeSampleBreak +
                   QLatin1String("char* pvalue_str = (char*)malloc(stringSize); // allocate memory for string") +
                   kCodeSampleBreak +
                   QLatin1String("</samp><font color=\"Blue\">// 3. retrieve copy of string:</font><samp>") + kCodeSampleBreak;
    else if (isRegister)
        preamble = QLatin1String("</samp><font color=\"Blue\">// 1. get required register size:</font><samp>") +
                   kCodeSampleBreak + QLatin1String("uint32_t reg_size = 0;") + kCodeSampleBreak +
                   QString::fromLatin1(names.registerSizeCall) + nameArgument +
                   QLatin1String(", nullptr, &reg_size);") + kCodeSampleBreak +
                   QLatin1String("</samp><font color=\"Blue\">// 2. allocate memory for register:</font><samp>") +
                   kCodeSampleBreak +
                   QLatin1String(
                       "uint8_t* pvalue_reg = (uint8_t*)malloc(reg_size); // allocate memory for register") +
                   kCodeSampleBreak +
                   QLatin1String("</samp><font color=\"Blue\">// 3. retrieve value of register:</font><samp>") + kCodeSampleBreak;

    // A command has no value to read, so a grey remark takes the place of the call.
    if (!isCommand) {
        text += QLatin1String("<samp>") + preamble + getter + QLatin1String("(") + nameArgument;
        if (isString)
            text += QLatin1String(", pvalue_str, &stringSize");
        else if (isRegister)
            text += QLatin1String(", pvalue_reg, &reg_size");
        text += QLatin1String(");</samp>");
    } else {
        text += QLatin1String("<font color=\"Gray\">// not applicable for parameter of type 'Command'</font>");
    }
    text += kCodeSampleBreak + kCodeSampleBreak;

    const QString setter = AppendValueTypeSuffix(names, QString::fromLatin1(names.setterPrefix), property);
    text += QLatin1String("<font color=\"Blue\">// Setting value of '") + name + QLatin1String("'") + kCodeSampleBreak +
            QLatin1String("</font>");
    // The property's enabled state stands for writability: a disabled one gets a remark instead of
    // a setter call.
    if (property->isEnabled()) {
        text += QLatin1String("<samp>") + preamble + setter + QLatin1String("(") + nameArgument;
        // A command's call ends after the feature name, since `setter` already holds the execute
        // call. Other types get one more argument: the buffer allocated in the preamble, VNTRUE or
        // VNFALSE, or the value as text.
        if (!isCommand) {
            text += QLatin1String(", ");
            if (isString)
                text += QLatin1String("pvalue_str");
            else if (isRegister)
                text += QLatin1String("pvalue_reg");
            else if (isBool)
                text += property->value().toBool() ? QLatin1String("VNTRUE") : QLatin1String("VNFALSE");
            else
                text += SetterValueText(property, form);
        }
        text += QLatin1String(");</samp>");
    } else {
        text += QLatin1String("<font color=\"Gray\">// not possible for read-only parameter</font>");
    }
    return text;
}
