// A picture source for the widget tests: a pixel-format code and a table of
// grabber (source 1) and camera (source 0) features, frames handed in by the
// test, stream buffers the test fills (replay and calibration read them) and
// a log of the features written.
#ifndef VORNGUI_TESTS_FAKEPICTUREMODEL_H
#define VORNGUI_TESTS_FAKEPICTUREMODEL_H

#include <atomic>
#include <map>
#include <utility>
#include <vector>

#include "PictureWindowModel.h"

class FakePictureModel : public PictureWindowModel {
public:
    bool GetSourceFlag() override { return false; }
    bool IsVideoSource() override { return false; }
    uint32_t GetFrameIndex() override { return frameIndex; }
    double GetActualFrameRate() override { return 25.0; }
    bool SetParameter(int source, const QString& name, const QVariant& value) override {
        written.emplace_back(name, value);
        (source == 1 ? grabber : camera)[name] = value;
        return true;
    }
    QVariant GetParameter(int source, const QString& name) override {
        const auto& table = source == 1 ? grabber : camera;
        auto it = table.find(name);
        return it == table.end() ? QVariant() : it->second;
    }
    using PictureWindowModel::GetParameter;
    bool GetPixelFormat(int, _VIDEO_PIXELIF*, int* out) override {
        if (pixelCode < 0) return false;
        if (out) *out = pixelCode;
        return true;
    }
    bool StopAcquisition() override {
        ++stops;
        return true;
    }
    const void* GetFramePointer(int index) override {
        return index >= 0 && size_t(index) < buffers.size() ? buffers[size_t(index)].data() : nullptr;
    }
    uint64_t GetFramesInStream() override { return buffers.size(); }
    QString GetSourceName() override { return QStringLiteral("fake"); }
    QString GetDisplayName() override { return QStringLiteral("Fake camera"); }
    void SetState(int s) override { state = s; }

    // Pixel-format code: data type << 8 | subtype << 4 | data width.
    static int code(int type, int subtype, int width) { return type << 8 | subtype << 4 | width; }

    int pixelCode = code(1, 0, 1);
    std::map<QString, QVariant> grabber;
    std::map<QString, QVariant> camera;
    std::atomic<int> stops{0};
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<std::pair<QString, QVariant>> written;
};

#endif
