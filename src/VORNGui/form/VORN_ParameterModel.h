// How the widget library sees a grabber's or a camera's features: the GUI
// program implements VORN_ParameterModel over the grabber library, and
// widgets that show features implement VORN_ParameterListenner and register
// with the model. A model reports every descriptor to each registered
// listener, in ascending address order, on the calling thread:
//     for (VORN_ParameterListenner* l : m_listenners) l->ParameterCallback(this, descriptor, depth);
// Descriptor reasons: 1 a feature met by a walk (a category before its
// features), 2 an enumeration entry right after its enumeration, 3 a value;
// a null descriptor asks for a refresh of every value. A descriptor and its
// texts live as long as the device's node map.
#ifndef VORNGUI_FORM_VORN_PARAMETERMODEL_H
#define VORNGUI_FORM_VORN_PARAMETERMODEL_H

#include <QString>
#include <QVariant>

#include <set>

#include "NodeDescriptor.h"
#include "NodesHistory.h"
#include "VideoPixelIF.h"

class VORN_ParameterModel;

class VORN_ParameterListenner {
public:
    // One reported descriptor, or null: refresh every value. The model walks
    // its listener set meanwhile: no registration changes from in here.
    virtual void ParameterCallback(const VORN_ParameterModel* model, const NodeDescriptor* descriptor, int depth) = 0;
    // The model is going away: forget it (it removes the listener anyway).
    virtual void Destroying() = 0;
    virtual ~VORN_ParameterListenner() = default;
};

class VORN_ParameterModel {
public:
    // Walks the whole feature tree, reporting to every listener; returns the
    // grabber library's status.
    virtual int GetParameterDefinitions() = 0;
    // Writes a feature (an enumeration takes its entry's integer value);
    // true when written.
    virtual bool SetParameter(const QString& name, const QVariant& value) = 0;
    // The current value (an enumeration's: its entry's integer value).
    virtual QVariant GetParameter(const QString& name) = 0;
    // Records the value in the history of changed features.
    virtual bool SaveParameterInHistory(const QString& name, const QVariant& value) = 0;
    // The device's current pixel format; false when it cannot say.
    virtual bool GetPixelFormat(_VIDEO_PIXELIF* pixelInterface, int* numeric) = 0;
    // Makes the device re-read every value.
    virtual int InvalidateParameters() = 0;
    // The features applied, in order, when the configuration was last loaded.
    virtual int GetLoadedConfigurationParameters(VORN::NodesHistory& history) = 0;

    // A listener registered twice is held once.
    void RegisterParameterListenner(VORN_ParameterListenner* listenner);
    void UnregisterParameterListenner(VORN_ParameterListenner* listenner);

    // Every listener still registered hears Destroying() once.
    virtual ~VORN_ParameterModel();

protected:
    VORN_ParameterModel() = default;

    std::set<VORN_ParameterListenner*> m_listenners;
};

#endif
