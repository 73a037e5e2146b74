// The code sample a parameter page shows for the selected feature: a short
// piece of C, as HTML, that reads and writes the feature through the grabber
// library's function interface, with the feature's name, current value and
// description filled in. The grabber page and the camera pages share the
// text and differ only in the handle and call names they pass.
#ifndef VNFGGUI_VIEWS_PARAMETERCODESAMPLE_H
#define VNFGGUI_VIEWS_PARAMETERCODESAMPLE_H

#include <QString>

class QtVariantProperty;
class VORNParametersBaseForm;

// The names that make a sample a grabber's or a camera's.
struct ParameterCodeSampleNames {
    const char* handle;
    const char* getterPrefix;
    const char* setterPrefix;
    const char* commandCall;
    const char* stringSizeCall;    // up to and with its opening parenthesis
    const char* registerSizeCall;  // up to and with its opening parenthesis
};

const ParameterCodeSampleNames& GrabberCodeSampleNames();
const ParameterCodeSampleNames& CameraCodeSampleNames();

// The call name for the property's type: the name with "Int", "Float",
// "Bool", "String", "Enum" or "Register" appended, the command call for a
// command, the name unchanged for any other type.
QString AppendGrabberValueTypeSuffix(const QString& name, const QtVariantProperty* property);
QString AppendCameraValueTypeSuffix(const QString& name, const QtVariantProperty* property);

// The HTML sample of `property`; `form` (may be null) gives an enumeration's
// entry values, so that the setter shows the entry's value, not its index.
QString ConstructParameterCodeSample(const ParameterCodeSampleNames& names, QtVariantProperty* property,
                                     VORNParametersBaseForm* form);

#endif
