// A parameter model for widget tests: it records every write as
// "Name=value" (a byte array as "Name=<n bytes>", its bytes kept) and reports
// the descriptors a test hands it to its listeners, as a device model does.
#ifndef VORNGUI_TESTS_RECORDINGMODEL_H
#define VORNGUI_TESTS_RECORDINGMODEL_H

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <cstring>
#include <string>
#include <vector>

#include "VORN_ParameterModel.h"

class RecordingModel : public VORN_ParameterModel {
public:
    int GetParameterDefinitions() override { return 0; }
    bool SetParameter(const QString& name, const QVariant& value) override {
        if (value.type() == QVariant::ByteArray) {
            bytes.push_back(value.toByteArray());
            log << QStringLiteral("%1=<%2 bytes>").arg(name).arg(value.toByteArray().size());
        } else {
            log << name + QLatin1Char('=') + value.toString();
        }
        return true;
    }
    QVariant GetParameter(const QString&) override { return QVariant(); }
    bool SaveParameterInHistory(const QString&, const QVariant&) override { return true; }
    bool GetPixelFormat(_VIDEO_PIXELIF* pixel, int* numeric) override {
        if (!pixelFormatKnown) return false;
        pixel->data_width = width & 0xF;
        pixel->data_subtype = 0;
        pixel->data_type = dataType;
        if (numeric) *numeric = dataType << 8 | width;
        return true;
    }
    int InvalidateParameters() override {
        ++invalidations;
        return 0;
    }
    int GetLoadedConfigurationParameters(VORN::NodesHistory&) override { return 0; }

    // Reports a descriptor to every listener (reason 1 a feature, 3 a value).
    void report(int reason, const char* name, bool writable = true, double floatValue = 0, int64_t selector = -1) {
        NodeDescriptor d;
        std::memset(&d, 0, sizeof d);
        d.reason = reason;
        d.name = name;
        d.isWritable = writable;
        d.isAvailable = true;
        d.isReadable = true;
        d.floatValue = floatValue;
        d.selectorValue = selector;
        const std::set<VORN_ParameterListenner*> listenners = m_listenners;
        for (VORN_ParameterListenner* l : listenners) l->ParameterCallback(this, &d, 0);
    }
    // Reports a pixel format of the given data width and type.
    void reportPixelFormat(int dataWidth, int type) {
        pixelFormatKnown = true;
        width = dataWidth;
        dataType = type;
        report(NewParameterValue, "PixelFormat");
    }
    size_t listenerCount() const { return m_listenners.size(); }

    QStringList log;
    std::vector<QByteArray> bytes;
    int invalidations = 0;
    bool pixelFormatKnown = false;
    int width = 1;
    int dataType = 4;
};

#endif
