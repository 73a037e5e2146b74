#include "ProjectPoCXPSwitchOff.h"

#include <QFile>

#include <exception>

#include "VNFGLibValuesFile.h"

namespace {

// The management's feature and its register, as the library finds them: by
// name, or qualified by a name space.
const char kPoCXPManagementFeature[] = "PoCXPAutoActive";
const char kPoCXPManagementRegister[] = "PoCXPAutoActiveReg";
// The register's bit that is set while the management is on (bit 0 tells
// only whether the service can manage).
constexpr Json::Int64 kPoCXPManagementOnBit = 4;

std::string unqualifiedFeature(const std::string& name) {
    for (const char* space : {"Std::", "Cust::"}) {
        const std::string prefix(space);
        if (name.compare(0, prefix.size(), prefix) == 0) return name.substr(prefix.size());
    }
    return name;
}

enum class ManagementWrite { None, KeepsOn, SwitchesOff, WrongType };

// What writing `value` to `feature` does to the management; the value taken
// as the library takes it: a boolean feature's as a boolean or an integer,
// its register's as an integer.
ManagementWrite managementWrite(const std::string& feature, const Json::Value& value) {
    const std::string name = unqualifiedFeature(feature);
    const bool management = name == kPoCXPManagementFeature;
    if (!management && name != kPoCXPManagementRegister) return ManagementWrite::None;
    bool on = false;
    if (management && value.isBool())
        on = value.asBool();
    else if (value.isInt64())
        on = management ? value.asInt64() != 0 : (value.asInt64() & kPoCXPManagementOnBit) != 0;
    else if (feature == kPoCXPManagementFeature)
        return ManagementWrite::WrongType;  // the library refuses the file for it
    else
        return ManagementWrite::None;  // nothing the library can write
    return on ? ManagementWrite::KeepsOn : ManagementWrite::SwitchesOff;
}

// The writes of one grabber record, in the library's order: its selector
// (written only with a text name and an integer value), then its value.
// True when one switches the management off; the first write of a type the
// management cannot take sets *refusal (when still empty).
bool recordSwitchesOff(const std::string& path, const std::string& text, const std::string& name,
                       const Json::Value& record, QString* refusal) {
    bool off = false;
    const auto look = [&](const std::string& feature, const Json::Value& value) {
        switch (managementWrite(feature, value)) {
        case ManagementWrite::SwitchesOff: off = true; break;
        case ManagementWrite::WrongType:
            if (refusal->isEmpty())
                *refusal = QString::fromStdString(
                    ValuesFilePlace(path, text, value, "the value of \"" + feature + "\" is of a JSON type it cannot take"));
            break;
        default: break;
        }
    };
    const Json::Value& selector = record.isObject() ? record["Selector"] : Json::Value::nullSingleton();
    if (selector.isObject() && selector["name"].isString() && selector["value"].isInt64())
        look(selector["name"].asString(), selector["value"]);
    look(name, record.isObject() ? record["value"] : record);
    return off;
}

}  // namespace

ProjectPoCXPSwitchOff::ProjectPoCXPSwitchOff(const QString& projectFile)
    : m_path(QFile::encodeName(projectFile).toStdString()) {
    try {
        std::string error;
        if (!ReadValuesFile(m_path, &m_root, &m_text, &error)) {
            m_refusal = QString::fromStdString(error);
            return;
        }
        // What the library refuses the whole file for when it opens the
        // grabber.
        const std::string lacks = ValuesFileSectionsRefusal(m_root, nullptr);
        if (!lacks.empty()) {
            m_refusal = QString::fromStdString(m_path + ": " + lacks);
            return;
        }
        // Every record of the grabber's section, an array of one-member
        // objects or one object.
        const Json::Value& root = m_root;
        const Json::Value& grabber = root["Parameters"]["Grabber"];
        const auto lookAt = [this](const Json::Value& set) {
            if (!set.isObject()) return;
            for (const std::string& name : set.getMemberNames())
                if (recordSwitchesOff(m_path, m_text, name, set[name], &m_refusal)) m_switchesOff = true;
        };
        if (grabber.isArray())
            for (const Json::Value& element : grabber) lookAt(element);
        else
            lookAt(grabber);
    } catch (const std::exception& e) {
        // Whatever the reader gives up on is a refusal, never the program's
        // end.
        m_refusal = QString::fromStdString(m_path + ": " + e.what());
    }
    if (!m_refusal.isEmpty()) {
        m_switchesOff = false;
        m_root = Json::Value();
        m_text.clear();
    }
}

std::string ProjectPoCXPSwitchOff::text(bool keepManagement) const {
    if (!m_refusal.isEmpty()) return std::string();
    if (!keepManagement || !m_switchesOff) return m_text;
    // The document without the records that switch the management off (an
    // element of an array goes whole: the library applies its first member).
    Json::Value root = m_root;
    Json::Value& grabber = root["Parameters"]["Grabber"];
    QString ignored;
    const auto switchesOff = [&](const Json::Value& set) {
        if (!set.isObject()) return false;
        for (const std::string& name : set.getMemberNames())
            if (recordSwitchesOff(m_path, m_text, name, set[name], &ignored)) return true;
        return false;
    };
    if (grabber.isArray()) {
        Json::Value kept(Json::arrayValue);
        for (const Json::Value& element : grabber)
            if (!switchesOff(element)) kept.append(element);
        grabber.swap(kept);
    } else if (grabber.isObject()) {
        for (const std::string& name : grabber.getMemberNames())
            if (recordSwitchesOff(m_path, m_text, name, grabber[name], &ignored)) grabber.removeMember(name);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "    ";
    return Json::writeString(writer, root);
}
