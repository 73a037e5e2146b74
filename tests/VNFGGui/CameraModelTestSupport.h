#pragma once
// Shared by the model tests: the demo camera's description file and a listener
// that counts the frames a camera model hands it.

#include <QString>

#include <atomic>

#include "CameraModel.h"

namespace GuiTest {

inline const QString kDemoXml = QStringLiteral(VNFGGUI_TEST_BIN_DIR "/GrabberDemoCxpCamera.xml");

// Counts the frames handed to a direct listener.
struct FrameCounter final : CameraModel::Listenner {
    virtual ~FrameCounter() = default;
    void newPictureFrame(const void*) override {}
    void acceptNewFrame(const void* frame) override {
        if (frame != nullptr) ++frames;
    }
    std::atomic<int> frames{0};
};

}  // namespace GuiTest
