// The grabber model on the simulated demo grabber (two built-in cameras, no
// service): open and close with the status texts, the camera scan and slots,
// feature writes by value type with the parameter histories, the device
// events with the heartbeat hand-over, and the built-in cameras' frames at
// 25 per second.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraModel.h"
#include "GrabberModel.h"
#include "CameraModelTestSupport.h"
#include "GuiTestSupport.h"
#include "VNFGLib.h"
#include "VNHWFrame.h"
#include "WD_Library.h"

namespace GrabberModel_test {
namespace {

using GuiTest::SystemMessages;
using GuiTest::FrameCounter;
using GuiTest::kDemoXml;
using GuiTest::WaitFor;

class DemoGrabber : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTest::SetDebug("VNFGLib.ServiceLessRun", 1);
        GuiTest::SetConfText("CameraXMLPath", "");
        unsigned count = 0;
        ASSERT_EQ(VN_DeviceScan(&count), FGSTATUS_OK);
        ASSERT_GE(count, 1u);
        m_model = std::make_unique<GrabberModel>(0xFACE0200u, 0, false);
    }
    void TearDown() override { m_model.reset(); }

    void OpenAndScan() {
        ASSERT_TRUE(m_model->Open(QString()));
        bool retain = false;
        ASSERT_EQ(m_model->CamerasScan(retain, false), 2);
    }
    // Camera 0 open after the scan, into *camera.
    void OpenCameraZero(CameraModel** camera) {
        ASSERT_NO_FATAL_FAILURE(OpenAndScan());
        ASSERT_TRUE(m_model->OpenCamera(0, kDemoXml, QString()));
        *camera = m_model->GetCamera(0);
        ASSERT_NE(*camera, nullptr);
    }
    // A device event record of 20 bytes (enough for every id but 4).
    static _VNDEVICE_EVENT Event(uint32_t id, uint32_t word, uint64_t time = 0) {
        _VNDEVICE_EVENT event{};
        char* bytes = reinterpret_cast<char*>(&event);
        std::memcpy(bytes, &id, 4);
        std::memcpy(bytes + 4, &word, 4);
        std::memcpy(bytes + 12, &time, 8);
        return event;
    }
    // Raises the device event on a thread of its own, as the library does.
    void RaiseFromLibraryThread(_VNDEVICE_EVENT event) {
        std::thread library([&] { GrabberModel::DeviceEventEntry(m_model.get(), &event); });
        library.join();
    }

    std::unique_ptr<GrabberModel> m_model;
};

TEST_F(DemoGrabber, OpensWithItsTextsAndClosesOnceForGood) {
    SystemMessages messages;
    EXPECT_EQ(m_model->GetStateString(), QStringLiteral("Device is not open"));
    ASSERT_TRUE(m_model->Open(QString()));
    const FGHANDLE handle = m_model->GetHandle();
    EXPECT_TRUE(m_model->Open(QString()));  // open already: no second library open
    EXPECT_EQ(m_model->GetHandle(), handle);
    EXPECT_TRUE(m_model->GetStateString().startsWith(QStringLiteral("open")));
    EXPECT_TRUE(m_model->GetDescriptionString().startsWith(m_model->GetPciAddressString()));
    EXPECT_TRUE(m_model->IsVirtualDevice());
    EXPECT_TRUE(m_model->IsGrabber());
    EXPECT_TRUE(messages.text().contains(m_model->GetDescriptionString() + " open"));
    EXPECT_TRUE(m_model->Close());
    EXPECT_TRUE(m_model->Close());
    EXPECT_EQ(m_model->GetHandle(), INVALID_FGHANDLE);
}

// The simulated board's configuration space with the link capabilities (the
// link the board is built for) of the test's choice; the link status, the
// upper half of its double word, stays the simulated slot's link.
uint16_t boardBuiltFor = 0;
uint32_t (*simulatorConfigDump)(WDC_DEVICE_HANDLE, WD_PCI_CONFIG_DUMP*) = nullptr;
uint32_t ConfigDumpOfABoardBuiltForAnotherLink(WDC_DEVICE_HANDLE device, WD_PCI_CONFIG_DUMP* dump) {
    const uint32_t status = simulatorConfigDump(device, dump);
    if (status == WD_STATUS_SUCCESS && dump->dwOffset != WD_PCI_CAPABILITIES_POINTER && dump->dwOffset % 4 == 0)
        *static_cast<uint16_t*>(dump->pBuffer) = boardBuiltFor;
    return status;
}
class BoardBuiltForAnotherLink : public WD_Library_SoftwareSimulator {
public:
    bool LoadWdLibrary(const char* name) override {
        const bool loaded = WD_Library_SoftwareSimulator::LoadWdLibrary(name);
        if (WD_PciConfigDumpImp != &ConfigDumpOfABoardBuiltForAnotherLink) {
            simulatorConfigDump = WD_PciConfigDumpImp;
            WD_PciConfigDumpImp = &ConfigDumpOfABoardBuiltForAnotherLink;
        }
        return loaded;
    }
};

// A board in a slot that gives it the link it is built for is not reported;
// any other slot is, whether it gives less or more than the board needs.
TEST_F(DemoGrabber, OpeningReportsASlotThatDiffersFromTheLinkTheBoardIsBuiltFor) {
    DEVICE_INFO_DATA* entry = nullptr;
    for (DEVICE_INFO_DATA& candidate : VNHW_DEVICES_INFO)
        if (candidate.DevicePid == 0xFACE0200u && entry == nullptr) entry = &candidate;
    ASSERT_NE(entry, nullptr);
    // Whatever happens, the next open gets the simulator's own table again.
    struct FreshTable {
        DEVICE_INFO_DATA* entry;
        ~FreshTable() {
            delete entry->driverTable;
            entry->driverTable = nullptr;
        }
    } fresh{entry};
    // The simulated slot: a 4-lane link of the second generation.
    const struct {
        uint16_t builtFor;  // 0: the simulated board as it is
        bool reported;
    } table[] = {{0, false}, {(4 << 4) | 2, false}, {(4 << 4) | 3, true}, {(8 << 4) | 2, true},
                 {(4 << 4) | 1, true}, {(2 << 4) | 2, true}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.builtFor);
        delete entry->driverTable;
        entry->driverTable = row.builtFor != 0 ? new BoardBuiltForAnotherLink : nullptr;
        boardBuiltFor = row.builtFor;
        GrabberModel model(0xFACE0200u, 0, false);
        QSignalSpy incompatible(&model, &GrabberModel::deviceIncompatiblePCI);
        ASSERT_TRUE(model.Open(QString()));
        EXPECT_EQ(incompatible.count(), row.reported ? 1 : 0);
        EXPECT_EQ(model.GetParameter(QStringLiteral("DevicePciGeneration")).toLongLong(), 2);
        EXPECT_EQ(model.GetParameter(QStringLiteral("DevicePciLanes")).toLongLong(), 4);
        const qint64 generationMin = model.GetParameter(QStringLiteral("DevicePciGenerationMin")).toLongLong();
        const qint64 lanesMin = model.GetParameter(QStringLiteral("DevicePciLanesMin")).toLongLong();
        EXPECT_EQ(generationMin, row.builtFor != 0 ? row.builtFor & 0xF : 2);
        EXPECT_EQ(lanesMin, row.builtFor != 0 ? row.builtFor >> 4 : 4);
        EXPECT_TRUE(model.Close());
    }
}

TEST_F(DemoGrabber, EveryDeviceOperationOfAClosedModelReportsAndFails) {
    SystemMessages messages;
    bool retain = false;
    EXPECT_EQ(m_model->CamerasScan(retain, false), 0);
    EXPECT_FALSE(m_model->OpenCamera(0, QString(), QString()));
    EXPECT_FALSE(m_model->SetParameter(kGrabberParameter, "CameraSelector", QVariant(0), true, -1));
    EXPECT_FALSE(m_model->GetParameter("CameraSelector", kGrabberParameter, -1).isValid());
    EXPECT_FALSE(m_model->Start(0, nullptr));
    EXPECT_EQ(m_model->GetCameraHandle(0), 0xFFFFFFFFu);
    EXPECT_EQ(m_model->ReadI2C(0, 0x50, 0, 4), QByteArray(4, '\0'));
    EXPECT_EQ(messages.count(m_model->GetDescriptionString() + " - Device is not open"), 7);
}

TEST_F(DemoGrabber, ScanFillsTwoSlotsAndARetainingScanKeepsTheOpenModels) {
    OpenAndScan();
    CameraModel* first = m_model->GetCamera(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(m_model->GetCamera(1), nullptr);
    EXPECT_EQ(m_model->GetCamera(2), nullptr);
    EXPECT_EQ(m_model->GetCamera(first->GetCameraHandle()), first);
    EXPECT_EQ(first->infoStatus, FGSTATUS_OK);

    QSignalSpy opened(m_model.get(), &GrabberModel::newCameraOpen);
    ASSERT_TRUE(m_model->OpenCamera(0, kDemoXml, QString()));
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(m_model->OpenCamera(0, kDemoXml, QString()));  // selects only
    EXPECT_EQ(opened.count(), 1);
    EXPECT_FALSE(m_model->OpenCamera(2, kDemoXml, QString()));
    EXPECT_EQ(m_model->OpenCamerasCount(), 1);
    EXPECT_EQ(m_model->GetLastOpenCameraHandle(), first->GetCameraHandle());

    bool retain = true;
    EXPECT_EQ(m_model->CamerasScan(retain, false), 2);
    EXPECT_EQ(m_model->GetCamera(0), first);
    EXPECT_TRUE(first->IsOpen());

    QSignalSpy closed(m_model.get(), &GrabberModel::cameraClosed);
    retain = false;
    QSignalSpy newSet(m_model.get(), &GrabberModel::newCameraSet);
    EXPECT_EQ(m_model->CamerasScan(retain, true), 2);
    EXPECT_EQ(closed.count(), 2);
    EXPECT_EQ(newSet.count(), 1);
    EXPECT_EQ(m_model->GetSelectedCamera(), -1);
    EXPECT_TRUE(m_model->Stop(nullptr));  // nothing open: nothing to stop
}

TEST_F(DemoGrabber, WritesKeepTheirValueTypeAndLandInTheCamerasOwnHistory) {
    OpenAndScan();
    ASSERT_TRUE(m_model->OpenCamera(0, kDemoXml, QString()));
    ASSERT_TRUE(m_model->OpenCamera(1, kDemoXml, QString()));
    ASSERT_TRUE(m_model->OpenCamera(0, kDemoXml, QString()));  // camera 0 selected

    struct Case {
        const char* feature;
        QVariant value;
        QVariant readBack;
    };
    const Case cases[] = {
        {"Width", QVariant(int(320)), QVariant(qlonglong(320))},
        {"Width", QVariant(uint(336)), QVariant(qlonglong(336))},
        {"Width", QVariant(qlonglong(352)), QVariant(qlonglong(352))},
        {"Width", QVariant(qulonglong(368)), QVariant(qlonglong(368))},
        // A double stays a double: a float would make 100000000 of it.
        {"AcquisitionFrameRate", QVariant(100000001.0), QVariant(100000001.0)},
        {"AcquisitionFrameRate", QVariant(0.1), QVariant(0.1)},
        {"DeviceUserID", QVariant(QStringLiteral("left")), QVariant(QStringLiteral("left"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " " + c.value.typeName());
        ASSERT_TRUE(m_model->SetParameter(kCameraParameter, c.feature, c.value, true, 1));
        const QVariant read = m_model->GetParameter(c.feature, kCameraParameter, 1);
        EXPECT_EQ(read.type(), c.readBack.type());
        EXPECT_EQ(read, c.readBack);
    }
    const ParameterHistory& camera1 = m_model->GetParameterHistory(kCameraParameter, 1);
    ASSERT_EQ(camera1.size(), 3u);  // each feature once, in the order of its last change
    EXPECT_EQ(camera1[0].name, "Width");
    EXPECT_EQ(camera1[0].value, QVariant(qulonglong(368)));
    EXPECT_EQ(camera1[1].name, "AcquisitionFrameRate");
    EXPECT_EQ(camera1[2].name, "DeviceUserID");
    EXPECT_TRUE(m_model->GetParameterHistory(kCameraParameter, 0).empty());

    // A feature kept but never written is recorded with the value of its own
    // camera, not of the selected one.
    ASSERT_TRUE(m_model->SetParameter(kCameraParameter, "Width", QVariant(640), false, 0));
    m_model->SetParameterHistory(kCameraParameter, 1, QSet<QString>{"Height", "Width"});
    const QVariant height1 = m_model->GetParameter("Height", kCameraParameter, 1);
    const ParameterHistory& completed = m_model->GetParameterHistory(kCameraParameter, 1);
    ASSERT_EQ(completed.size(), 4u);
    EXPECT_EQ(completed[3].name, "Height");
    EXPECT_EQ(completed[3].value, height1);
    EXPECT_EQ(m_model->GetParameter("Width", kCameraParameter, 1), QVariant(qlonglong(368)));

    // A list reaches the library as no value at all: nothing is written.
    m_model->SetParameter(kCameraParameter, "Width", QVariant(QStringList{"1"}), false, 1);
    EXPECT_EQ(m_model->GetParameter("Width", kCameraParameter, 1), QVariant(qlonglong(368)));
}

TEST_F(DemoGrabber, HeartbeatsReachTheirCameraOnTheGuiThreadAndUnknownHandlesAreReportedOnce) {
    OpenAndScan();
    ASSERT_TRUE(m_model->HasHeartbeatPath());
    CameraModel* camera = m_model->GetCamera(0);
    QSignalSpy beats(camera, &CameraModel::heartBeat);
    QThread* beatThread = nullptr;
    QObject::connect(camera, &CameraModel::heartBeat, camera, [&] { beatThread = QThread::currentThread(); },
                     Qt::DirectConnection);
    RaiseFromLibraryThread(Event(3, camera->GetCameraHandle(), 0x123456789ull));
    ASSERT_TRUE(WaitFor([&] { return beats.count() == 1; }));
    EXPECT_EQ(beats.at(0).at(0).toLongLong(), 0x123456789ll);
    EXPECT_EQ(beatThread, QThread::currentThread());

    SystemMessages messages;
    RaiseFromLibraryThread(Event(3, 0xABCD));
    RaiseFromLibraryThread(Event(3, 0xABCD));
    ASSERT_TRUE(WaitFor([&] { return messages.count("Invalid CAMHANDLE 0000abcd") == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(messages.count("Invalid CAMHANDLE 0000abcd"), 1);
    m_model->CloseAllCameras();
    RaiseFromLibraryThread(Event(3, 0xABCD));
    EXPECT_TRUE(WaitFor([&] { return messages.count("Invalid CAMHANDLE 0000abcd") == 2; }));
}

TEST_F(DemoGrabber, AFloodOfHeartbeatsNeverBlocksTheLibraryAndTheSurplusIsCounted) {
    OpenAndScan();
    const uint32_t handle = m_model->GetCamera(0)->GetCameraHandle();
    std::atomic<bool> done{false};
    std::thread library([&] {
        _VNDEVICE_EVENT event = Event(3, handle);
        for (int i = 0; i < 20000; ++i) GrabberModel::DeviceEventEntry(m_model.get(), &event);
        done = true;
    });
    library.join();  // the GUI thread runs no events meanwhile
    EXPECT_TRUE(done);
    EXPECT_GT(m_model->DroppedHeartbeats(), 0u);
    QSignalSpy beats(m_model->GetCamera(0), &CameraModel::heartBeat);
    EXPECT_TRUE(WaitFor([&] { return beats.count() > 0; }));
}

// Records the device events the model hands on.
struct EventListener final : GrabberDeviceEventListenner {
    virtual ~EventListener() = default;
    void DeviceEventCallback(const _VNDEVICE_EVENT* event) override { ids.push_back(event->eventId); }
    std::vector<uint32_t> ids;
};

TEST_F(DemoGrabber, DeviceEventsAreHandledOnTheGuiThreadInOrderAndReachTheListeners) {
    OpenAndScan();
    ASSERT_TRUE(m_model->OpenCamera(0, kDemoXml, QString()));
    CameraModel* camera = m_model->GetCamera(0);
    EventListener listener;
    m_model->deviceEventListenners.insert(&listener);
    SystemMessages messages;
    QSignalSpy requests(m_model.get(), &GrabberModel::cameraStartRequest);
    QSignalSpy closed(m_model.get(), &GrabberModel::cameraClosed);
    QThread* closeThread = nullptr;
    QObject::connect(m_model.get(), &GrabberModel::cameraClosed, m_model.get(),
                     [&] { closeThread = QThread::currentThread(); }, Qt::DirectConnection);

    RaiseFromLibraryThread(Event(0, camera->GetCameraHandle()));
    RaiseFromLibraryThread(Event(2, 3));  // an unknown temperature state: no message
    RaiseFromLibraryThread(Event(2, 1));
    RaiseFromLibraryThread(Event(1, camera->GetCameraHandle()));
    RaiseFromLibraryThread(Event(7, 0));  // listeners only
    EXPECT_EQ(listener.ids, (std::vector<uint32_t>{0, 2, 2, 1, 7}));
    ASSERT_TRUE(WaitFor([&] { return closed.count() == 1; }));
    EXPECT_EQ(requests.count(), 1);
    EXPECT_EQ(closeThread, QThread::currentThread());
    EXPECT_FALSE(camera->IsOpen());
    EXPECT_EQ(m_model->GetCamera(0), camera);  // the lost camera stays in its slot
    const QString text = messages.text();
    EXPECT_EQ(text.count(" reached high temperature. Current temperature: "), 1);
    EXPECT_EQ(text.count("temperature is normal"), 0);
    EXPECT_LT(text.indexOf("reached high temperature"), text.indexOf("lost connection and will now be closed."));
    m_model->deviceEventListenners.erase(&listener);
}

// Raises value reports of an error counter as the library does.
struct CounterReport {
    NodeDescriptor descriptor{};
    CounterReport(const char* name, const char* selector, int64_t selectorValue) {
        descriptor.reason = NewParameterValue;
        descriptor.name = name;
        descriptor.displayName = name;
        descriptor.selectorName = selector;
        descriptor.selectorValue = selectorValue;
    }
    void Raise(GrabberModel& model, int64_t value) {
        descriptor.intValue = value;
        GrabberModel::ParameterCallbackEntry(&model, &descriptor, 0);
    }
};

TEST_F(DemoGrabber, AnErrorCounterIsReportedOnceWhenItRisesAndOnceWhenItClears) {
    SystemMessages messages;
    CounterReport frames("DropFrameCounter", "StreamSelector", 2);
    frames.Raise(*m_model, 5);
    frames.Raise(*m_model, 7);
    EXPECT_EQ(messages.count("DropFrameCounter[StreamSelector: 2] detected: 5"), 1);
    EXPECT_EQ(messages.count("detected"), 1);
    frames.Raise(*m_model, 0);
    frames.Raise(*m_model, 0);
    EXPECT_EQ(messages.count("DropFrameCounter[StreamSelector: 2] cleared"), 1);
    CounterReport crc("CRCErrorCounter", nullptr, 0);
    crc.Raise(*m_model, 3);
    EXPECT_EQ(messages.count("CRCErrorCounter detected: 3"), 1);
    // Dropped packets are reported only when asked for.
    CounterReport packets("DropPacketCounter", nullptr, 0);
    packets.Raise(*m_model, 9);
    EXPECT_EQ(messages.count("DropPacketCounter"), 0);
    // A selector value beyond the sixteen watched ones is not watched.
    CounterReport far("DropFrameCounter", "StreamSelector", 16);
    far.Raise(*m_model, 1);
    EXPECT_EQ(messages.count("StreamSelector: 16"), 0);
}

struct ParameterRecorder final : GrabberParameterListenner {
    void ParameterCallback(const NodeDescriptor* descriptor, int) override {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        names.push_back(descriptor && descriptor->name ? descriptor->name : "(refresh)");
        if (descriptor) values.push_back(descriptor->intValue);
    }
    bool onGuiThread = true;
    std::vector<std::string> names;
    std::vector<int64_t> values;
};

TEST_F(DemoGrabber, ParameterReportsFromALibraryThreadReachTheListenersOnTheGuiThreadInOrder) {
    // The monitor thread reports values while the report's texts live only as
    // long as the call: the model copies the report and hands it over.
    ParameterRecorder recorder;
    m_model->RegisterParameterListenner(&recorder);
    std::thread library([this] {
        for (int64_t value : {1, 2, 3}) {
            std::string name = "DropFrameCounter";
            CounterReport report(name.c_str(), nullptr, 0);
            report.Raise(*m_model, value);
            name.assign(name.size(), 'X');  // the library's text is gone after the call
        }
        GrabberModel::ParameterCallbackEntry(m_model.get(), nullptr, 0);
    });
    library.join();
    EXPECT_TRUE(recorder.names.empty()) << "nothing is reported on the library's thread";
    QTRY_COMPARE_WITH_TIMEOUT(recorder.names.size(), size_t(4), 5000);
    EXPECT_TRUE(recorder.onGuiThread);
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"DropFrameCounter", "DropFrameCounter", "DropFrameCounter",
                                                        "(refresh)"}));
    EXPECT_EQ(recorder.values, (std::vector<int64_t>{1, 2, 3}));
    m_model->UnregisterParameterListenner(&recorder);
}

TEST_F(DemoGrabber, CameraZeroDeliversFiveFramesWithinTwoSecondsWithOneStateChange) {
    CameraModel* camera = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCameraZero(&camera));
    FrameCounter counter;
    camera->RegisterListenner(&counter);
    QSignalSpy states(m_model.get(), &GrabberModel::cameraStateChanged);
    ASSERT_TRUE(m_model->Start(0, camera));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(WaitFor([&] { return counter.frames.load() >= 5; }, 2000)) << counter.frames.load();
    EXPECT_LE(timer.elapsed(), 2000);
    ASSERT_TRUE(WaitFor([&] { return states.count() >= 1; }));
    EXPECT_EQ(camera->GetState(), 2);
    EXPECT_EQ(states.count(), 1) << "one change to 2 (receiving frames)";
    EXPECT_GE(camera->GetFrameCounter(), 5u);
    EXPECT_TRUE(m_model->Stop(camera));
    EXPECT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
    camera->UnregisterListenner(&counter);
    // A second start streams again.
    const int before = counter.frames.load();
    camera->RegisterListenner(&counter);
    ASSERT_TRUE(m_model->Start(0, camera));
    EXPECT_TRUE(WaitFor([&] { return counter.frames.load() >= before + 5; }, 2000));
    EXPECT_TRUE(m_model->Stop(camera));
    camera->UnregisterListenner(&counter);
}

// A camera closed after it streamed and stopped announces the close once it
// no longer counts as open: the main window's answer to the announcement (its
// picture window stops the camera) then leaves the closed camera alone.
TEST_F(DemoGrabber, ACameraClosedAfterAStopIsNoLongerOpenWhenItAnnouncesTheClose) {
    CameraModel* camera = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCameraZero(&camera));
    FrameCounter counter;
    camera->RegisterListenner(&counter);
    ASSERT_TRUE(m_model->Start(0, camera));
    ASSERT_TRUE(WaitFor([&] { return counter.frames.load() >= 2; }, 2000)) << counter.frames.load();
    ASSERT_TRUE(m_model->Stop(camera));
    ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
    camera->UnregisterListenner(&counter);

    std::vector<bool> openAtClose;
    QObject context;
    QObject::connect(m_model.get(), &GrabberModel::cameraStateChanged, &context, [&](CameraModel* changed) {
        if (changed != camera || changed->GetState() != 5) return;
        openAtClose.push_back(changed->IsOpen());
    });
    m_model->CloseCamera(camera);
    EXPECT_EQ(openAtClose, std::vector<bool>{false}) << "one announcement, of a closed camera";
    EXPECT_FALSE(camera->IsOpen());
}

TEST_F(DemoGrabber, BothCamerasStreamAtOnceAtTwentyFiveFramesEachWithoutADrop) {
    OpenAndScan();
    FrameCounter counters[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(m_model->OpenCamera(i, kDemoXml, QString()));
        m_model->GetCamera(i)->RegisterListenner(&counters[i]);
    }
    ASSERT_TRUE(m_model->Start(0, nullptr));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(WaitFor([&] { return counters[0].frames.load() >= 50 && counters[1].frames.load() >= 50; }, 4000))
        << counters[0].frames.load() << " " << counters[1].frames.load();
    const qint64 elapsed = timer.elapsed();
    EXPECT_TRUE(m_model->Stop(nullptr));
    for (int i = 0; i < 2; ++i) {
        CameraModel* camera = m_model->GetCamera(i);
        ASSERT_TRUE(WaitFor([&] { return camera->GetState() == 0; }));
        camera->UnregisterListenner(&counters[i]);
        // Every frame the camera received reached the listener.
        EXPECT_EQ(camera->GetFrameCounter(), static_cast<uint64_t>(counters[i].frames.load())) << i;
    }
    // 50 frames each at 25 per second: two seconds, whatever the other does.
    EXPECT_LE(elapsed, 2600);
}

}  // namespace
}  // namespace GrabberModel_test
