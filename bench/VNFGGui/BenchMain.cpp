// The main of this folder's benchmarks: Qt's offscreen platform, the
// program's application object with its style sheet and the GUI settings
// stores published on it as the program publishes them (normal mode), and the
// holder of the demo device released before the application object goes.
#include <benchmark/benchmark.h>

#include <QSettings>

#include <functional>
#include <utility>

#include "BenchSupport.h"
#include "GuiSettings.h"
#include "Startup.h"
#include "ZandrelApplication.h"

namespace {

std::function<void()>& benchMainDeviceRelease() {
    static std::function<void()> release;
    return release;
}

}  // namespace

void VNFGGuiBench::ReleaseDemoDevice() {
    std::function<void()> release = std::move(benchMainDeviceRelease());
    benchMainDeviceRelease() = nullptr;
    if (release) release();
}

void VNFGGuiBench::TakeDemoDevice(std::function<void()> release) {
    ReleaseDemoDevice();
    benchMainDeviceRelease() = std::move(release);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ZandrelApplication app(argc, argv);
    app.setStyleSheet(ApplicationStyleSheet());
    const QString organisation = SettingsOrganisation(false);
    QSettings internalStore(organisation, QStringLiteral("internal/Zandrel"));
    QSettings userStore(organisation, QStringLiteral("public/Zandrel"));
    NonDefaultSettingsMap nonDefault;
    app.setProperty("pVORNSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(&internalStore)));
    app.setProperty("pUserSettings", static_cast<qlonglong>(reinterpret_cast<quintptr>(&userStore)));
    app.setProperty("pNonDefaultSettingsMap", static_cast<qlonglong>(reinterpret_cast<quintptr>(&nonDefault)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    VNFGGuiBench::ReleaseDemoDevice();
    return 0;
}
