// One project: a grabber with its cameras, a name, a description, an
// overriding camera XML file per camera slot and the feature values the user
// chose to keep. It attaches to a grabber model, follows the grabber's
// selected camera, and reads and writes the project file (JSON; the project
// window gives it the extension ".fgprj").
#ifndef ZANDREL_PROJECTMODEL_H
#define ZANDREL_PROJECTMODEL_H

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>

#include "GrabberListenners.h"
#include "ParameterHistoryRecord.h"

class GrabberModel;

class ProjectModel : public QObject, public GrabberParameterListenner {
    Q_OBJECT
public:
    explicit ProjectModel(const QString& filePath, QObject* parent = nullptr);
    ~ProjectModel() override;

    bool read();
    // Writes the project; an empty path saves to the project's own file. A
    // failed save leaves the file and the project as they were, writes the
    // error message and keeps its reason in saveError.
    bool save(const QString& filePath);

    GrabberModel* GetGrabberModel() const { return m_grabberModel; }
    bool SetGrabberModel(GrabberModel* grabberModel);
    bool CloseGrabber();

    void SetName(const QString& name);
    void SetDescription(const QString& description);
    void SetCameraXmlFile(int cameraIndex, const QString& path);
    int GetFilesNumber() const;
    void SetFilesNumber(int filesNumber);
    void SetSelectedCamera(int cameraIndex);

    void ParameterCallback(const NodeDescriptor* descriptor, int flag) override;

    static QString RelativeToProject(const QString& path, const QString& projectFile);
    static QString AbsoluteFromProject(const QString& path, const QString& projectFile);

    // The message box of a grabber that cannot be closed; tests replace it.
    static void (*cannotCloseBox)();

    QString filePath;
    QString name;
    QString description;
    QString cameraXmlFiles[kCameraSlots];
    int filesNumber = 0;
    bool grabberClosed = false;
    bool modified = false;
    int selectedCamera = -1;
    // Why the last save failed (the file and the system's reason); empty
    // after a successful one.
    QString saveError;

signals:
    void SelectedCameraChanged(int index);

private:
    bool ReadJson(const QJsonObject& root, const QString& projectFile);
    void WriteJson(QJsonObject& root, const QString& target);
    QJsonArray BuildParameterArray(unsigned kind, int cameraIndex);
    // The selection; writeSelector false when the grabber's selector
    // reported the index itself.
    void SelectCamera(int cameraIndex, bool writeSelector);
    void FollowReportedCamera();

    GrabberModel* m_grabberModel = nullptr;
    // The selector's last reported value, and whether a follow of it is
    // queued to the GUI thread (reports come on the library's threads).
    std::atomic<int> m_reportedCamera{-1};
    std::atomic<bool> m_followQueued{false};
};

#endif
