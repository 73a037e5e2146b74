/*
 * Loads a project's JSON file into plain fields and writes it back together with the kept feature
 * values, which it draws from the attached grabber model at save time. The constructor reads the
 * file, SetGrabberModel attaches a grabber and adopts its selected camera, and CloseGrabber closes
 * and detaches it. While attached, selector reports pass from ParameterCallback through two
 * atomics to FollowReportedCamera, which runs later from the event loop. The modified flag marks
 * unsaved work: edits that change something set it, and a successful save clears it.
 */
#include "ProjectModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>

#include <cerrno>
#include <cstring>
#include <string>

#include "GrabberModel.h"
#include "GuiSettings.h"
#include "SystemMessage.h"
#include "VNFGLibValuesFile.h"
#include "UserFiles.h"
#include "VNRegularFile.h"
#include "VNLogger.h"

static VNPocoLogger* projectModelLogger = InitLogger(nullptr, "ProjectModel", VNLOG_LEVEL_INHERIT);

namespace {

void projectCannotCloseBox() {
    QMessageBox::information(nullptr, QStringLiteral("VORN Zandrel"), QStringLiteral("Cannot close active grabber"),
                             QMessageBox::Ok);
}

// The label follows the QVariant's type, not the feature's, so an enumeration read as qlonglong is
// labelled int. Types without a branch, such as uint, become "unsupported".
QString projectTypeName(const QVariant& value) {
    const QString type = QString::fromLatin1(value.typeName());
    if (type == QLatin1String("int") || type == QLatin1String("qlonglong")) return QStringLiteral("int");
    if (type == QLatin1String("enum")) return QStringLiteral("enum");
    if (type == QLatin1String("double")) return QStringLiteral("double");
    if (type == QLatin1String("bool")) return QStringLiteral("bool");
    if (type == QLatin1String("QString")) return QStringLiteral("string");
    return QStringLiteral("unsupported");
}

}  // namespace

void (*ProjectModel::cannotCloseBox)() = &projectCannotCloseBox;

ProjectModel::ProjectModel(const QString& path, QObject* parent) : QObject(parent), filePath(path) {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectModelLogger, "ProjectModel", "[73]: this: %p",
                                            static_cast<void*>(this));
    // An empty path makes a new project with default fields. A failed read also leaves the
    // defaults, with the reason in the log.
    if (!filePath.isEmpty()) read();
    modified = false;
}

ProjectModel::~ProjectModel() {
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(projectModelLogger, "~ProjectModel", "[86]: this: %p",
                                            static_cast<void*>(this));
    // A project deleted without closing its grabber leaves no listener behind
    // for the grabber's next parameter callback.
    if (m_grabberModel) m_grabberModel->UnregisterParameterListenner(static_cast<GrabberParameterListenner*>(this));
}

// The file is read once, and both the strict check and the Qt parser work on that same text.
// Either failure returns before ReadJson, so the fields keep their earlier values.
bool ProjectModel::read() {
    // A FIFO or device in the project's place is refused, never waited on.
    const std::string path = QFile::encodeName(filePath).toStdString();
    std::string text;
    if (!VORN::ReadRegularFile(path, &text)) {
        SystemMessageInstance(projectModelLogger, "read", Poco::Message::PRIO_ERROR).stream
            << "Couldn't open file" << filePath << (errno == EINVAL ? ": not a regular file" : "");
        return false;
    }
    // The library's strict reading decides, as when it applies the file: a
    // file it refuses is not read at all.
    std::string refusal;
    if (!ReadValuesFileText(text, path, nullptr, &refusal)) {
        SystemMessageInstance(projectModelLogger, "read", Poco::Message::PRIO_ERROR).stream
            << "Project file refused: " << QString::fromStdString(refusal);
        return false;
    }
    // A root that is not a JSON object turns into an empty object here, which ReadJson takes as
    // missing keys.
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    return ReadJson(root, filePath);
}

// Missing keys give empty strings and 0 rather than an error. Kept feature values are not taken
// from the file here; of the Parameters section just the camera XML paths are used.
bool ProjectModel::ReadJson(const QJsonObject& root, const QString& projectFile) {
    const int version = root.value(QStringLiteral("Schema version")).toInt();
    name = root.value(QStringLiteral("Name")).toString();
    description = root.value(QStringLiteral("Description")).toString();
    // Version 1 has a single XML path, which goes to slot 0, while version 2 has an array per
    // camera. With another version number the XML paths stay as they were, but name, description
    // and files number are still taken.
    if (version == 1) {
        cameraXmlFiles[0] = AbsoluteFromProject(root.value(QStringLiteral("Camera XML file")).toString(), projectFile);
    } else if (version == 2) {
        const QJsonObject cameras =
            root.value(QStringLiteral("Parameters")).toObject().value(QStringLiteral("Cameras")).toObject();
        for (int i = 0; i < kCameraSlots; ++i) {
            const QJsonArray elements = cameras.value(QString::number(i)).toArray();
            for (const QJsonValue& element : elements) {
                const QJsonObject object = element.toObject();
                // The array mixes feature elements with the one holding the XML path, so the key
                // is tested first. If several elements carry it, the last one wins.
                if (object.contains(QStringLiteral("Camera XML file")))
                    cameraXmlFiles[i] =
                        AbsoluteFromProject(object.value(QStringLiteral("Camera XML file")).toString(), projectFile);
            }
        }
    }
    filesNumber = root.value(QStringLiteral("Files number")).toInt();
    return true;
}

bool ProjectModel::save(const QString& path) {
    const QString target = path.isEmpty() ? filePath : path;
    // The whole document goes to a new file that replaces the project only
    // once it is complete; a name that is no regular file (a symlink, FIFO
    // or folder) is refused and left as it is.
    QJsonObject root;
    // Built against the target rather than filePath, because the XML paths are stored relative to
    // the folder the file is about to be saved in.
    WriteJson(root, target);
    const QString reason = SaveUserFile(target, QJsonDocument(root).toJson(QJsonDocument::Indented));
    // An empty reason means success.
    if (!reason.isEmpty()) {
        saveError = QStringLiteral("Couldn't open project file '%1' for writing: %2").arg(target, reason);
        // The log gets an HTML-escaped copy, since a path may contain characters such as < or &;
        // saveError itself stays plain text.
        SystemMessageInstance(projectModelLogger, "save", Poco::Message::PRIO_ERROR).stream << saveError.toHtmlEscaped();
        return false;
    }
    SystemMessageInstance(projectModelLogger, "save", Poco::Message::PRIO_DEBUG).stream
        << "Wrote project file '" << target << "'";
    saveError.clear();
    // The new path is adopted after the write has succeeded, so a failed save under another name
    // keeps the project tied to its old file.
    if (!path.isEmpty()) filePath = path;
    modified = false;
    return true;
}

// The schema written is 2 whatever was read, so a version 1 project changes format on its first
// save.
void ProjectModel::WriteJson(QJsonObject& root, const QString& target) {
    root.insert(QStringLiteral("Schema version"), 2);
    root.insert(QStringLiteral("Name"), name);
    root.insert(QStringLiteral("Description"), description);
    root.insert(QStringLiteral("Files number"), filesNumber);
    QJsonObject parameters;
    parameters.insert(QStringLiteral("Grabber"), BuildParameterArray(kGrabberParameter, 0));
    QJsonObject cameras;
    cameras.insert(QStringLiteral("CameraKeyType"), 0);
    // Without a grabber there are no cameras and no kept features.
    const int detected = m_grabberModel ? std::min(m_grabberModel->GetDetectedCameras(), kCameraSlots) : 0;
    // Keys are slot numbers as text: two detected cameras give "0" and "1". The cap at
    // kCameraSlots keeps the index inside cameraXmlFiles.
    for (int i = 0; i < detected; ++i) {
        QJsonArray array = BuildParameterArray(kCameraParameter, i);
        QJsonObject xml;
        xml.insert(QStringLiteral("Camera XML file"), RelativeToProject(cameraXmlFiles[i], target));
        // The XML element is added even when its path is empty; ReadJson turns that back into an
        // empty path.
        array.append(xml);
        cameras.insert(QString::number(i), array);
    }
    parameters.insert(QStringLiteral("Cameras"), cameras);
    root.insert(QStringLiteral("Parameters"), parameters);
}

// Returns an empty array without a grabber, for a camera index out of range or when nothing is
// kept.
QJsonArray ProjectModel::BuildParameterArray(unsigned kind, int cameraIndex) {
    QJsonArray array;
    if (!m_grabberModel) return array;
    // This call can read features from the device and extend the history, so saving needs the
    // library. The reference stays usable because nothing is recorded during the loop below.
    const ParameterHistory& list = m_grabberModel->GetParameterHistory(kind, cameraIndex);
    const QSet<QString>* kept = m_grabberModel->GetParameterHistorySet(kind, cameraIndex);
    if (!kept || kept->isEmpty()) return array;
    const bool enumsByName = InitSetting<bool>(SettingDebug, QStringLiteral("SaveEnumsByName"), true);
    for (const ParameterHistoryRecord& record : list) {
        const QString feature = QString::fromStdString(record.name);
        // The history also holds features that were written but are not kept.
        if (!kept->contains(feature)) continue;
        QJsonObject value;
        value.insert(QStringLiteral("type"), projectTypeName(record.value));
        // With the setting on, a record with value 2 and entry name "Two" is written as "Two";
        // with it off, or without an entry name, as the number 2.
        if (!record.enumEntry.empty() && enumsByName)
            value.insert(QStringLiteral("value"), QString::fromStdString(record.enumEntry));
        else
            value.insert(QStringLiteral("value"), QJsonValue::fromVariant(record.value));
        if (!record.selectorName.empty()) {
            QJsonObject selector;
            selector.insert(QStringLiteral("name"), QString::fromStdString(record.selectorName));
            selector.insert(QStringLiteral("value"), static_cast<qint64>(record.selectorValue));
            value.insert(QStringLiteral("Selector"), selector);
        }
        QJsonObject element;
        // One object per record, gathered in an array, lets the same feature appear under several
        // selector values and preserves the history's order; keys of a single object could do
        // neither.
        element.insert(feature, value);
        array.append(element);
    }
    return array;
}

// For a project /data/p/a.fgprj, the path /data/xml/c.xml becomes ../xml/c.xml. Empty input is
// returned unchanged.
QString ProjectModel::RelativeToProject(const QString& path, const QString& projectFile) {
    if (path.isEmpty() || projectFile.isEmpty()) return path;
    return QFileInfo(projectFile).dir().relativeFilePath(path);
}

QString ProjectModel::AbsoluteFromProject(const QString& path, const QString& projectFile) {
    if (path.isEmpty() || projectFile.isEmpty()) return path;
    return QDir::cleanPath(QFileInfo(projectFile).dir().absoluteFilePath(path));
}

void ProjectModel::SetSelectedCamera(int cameraIndex) { SelectCamera(cameraIndex, true); }

void ProjectModel::SelectCamera(int cameraIndex, bool writeSelector) {
    if (cameraIndex == selectedCamera) return;
    // Set before the selector is written: the report which that write causes then finds the index
    // already current, and the check above ends the round trip.
    selectedCamera = cameraIndex;
    // A negative index means no camera and is not sent to the grabber.
    if (writeSelector && cameraIndex >= 0 && m_grabberModel)
        static_cast<VORN_ParameterModel*>(m_grabberModel)
            ->SetParameter(QStringLiteral("CameraSelector"), QVariant(cameraIndex));
    emit SelectedCameraChanged(cameraIndex);
}

// Detaches from the previous model first, so passing null is the way to detach.
bool ProjectModel::SetGrabberModel(GrabberModel* grabberModel) {
    if (m_grabberModel) {
        m_grabberModel->UnregisterParameterListenner(static_cast<GrabberParameterListenner*>(this));
        // Without this, writes on the former grabber would still mark the project as modified, and
        // attaching the same model again would double the connection.
        disconnect(m_grabberModel, &GrabberModel::keptParametersChanged, this, nullptr);
    }
    m_grabberModel = grabberModel;
    if (!m_grabberModel) return true;
    // A feature the user wrote is kept by the project file: unsaved work.
    connect(m_grabberModel, &GrabberModel::keptParametersChanged, this, [this] { modified = true; });
    // The selection is adopted before this project registers as a listener, so the selector write
    // made here does not come back to it as a report.
    SetSelectedCamera(
        static_cast<VORN_ParameterModel*>(m_grabberModel)->GetParameter(QStringLiteral("CameraSelector")).toInt());
    m_grabberModel->RegisterParameterListenner(static_cast<GrabberParameterListenner*>(this));
    // The project's number overrides the one the model had; from then on GetFilesNumber asks the
    // model.
    m_grabberModel->SetFilesNumber(filesNumber);
    return true;
}

// Can be called repeatedly, and succeeds when no grabber is attached. If the grabber refuses to
// close, the project stays attached and not closed, so the call can be repeated.
bool ProjectModel::CloseGrabber() {
    if (grabberClosed) return true;
    if (m_grabberModel && !m_grabberModel->Close()) {
        cannotCloseBox();
        return false;
    }
    SetGrabberModel(nullptr);
    grabberClosed = true;
    return true;
}

void ProjectModel::SetName(const QString& text) {
    // Setting the same text again is not an edit and leaves modified alone; the other setters
    // follow the same rule.
    if (text == name) return;
    name = text;
    modified = true;
}

void ProjectModel::SetDescription(const QString& text) {
    if (text == description) return;
    description = text;
    modified = true;
}

void ProjectModel::SetCameraXmlFile(int cameraIndex, const QString& path) {
    // The range test must come first, as the comparison after it indexes the array.
    if (cameraIndex < 0 || cameraIndex >= kCameraSlots || cameraXmlFiles[cameraIndex] == path) return;
    cameraXmlFiles[cameraIndex] = path;
    modified = true;
}

int ProjectModel::GetFilesNumber() const { return m_grabberModel ? m_grabberModel->GetFilesNumber() : filesNumber; }

void ProjectModel::SetFilesNumber(int number) {
    if (number == filesNumber) return;
    filesNumber = number;
    if (m_grabberModel) m_grabberModel->SetFilesNumber(number);
    modified = true;
}

void ProjectModel::ParameterCallback(const NodeDescriptor* descriptor, int flag) {
    Q_UNUSED(flag);
    if (!descriptor || descriptor->reason != NewParameterValue || !descriptor->name ||
        std::strcmp(descriptor->name, "CameraSelector") != 0)
        return;
    // Only a chosen camera is followed: the library moves the selector to reach
    // one camera's copy of a per-camera feature, which chooses nothing.
    if (!m_grabberModel || !m_grabberModel->ReportsCameraChoice()) return;
    // Followed on the GUI thread (the selection must not re-enter the
    // library from its own callback), and only the last report of a burst.
    // The selector already holds the value: it is not written back.
    m_reportedCamera.store(static_cast<int>(descriptor->intValue));
    if (!m_followQueued.exchange(true))
        QMetaObject::invokeMethod(this, &ProjectModel::FollowReportedCamera, Qt::QueuedConnection);
}

void ProjectModel::FollowReportedCamera() {
    // Cleared before the value is loaded: a report arriving in between is either picked up by the
    // load or queues another follow. In the reverse order its value could be lost.
    m_followQueued.store(false);
    SelectCamera(m_reportedCamera.load(), false);
}
