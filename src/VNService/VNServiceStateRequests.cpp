// The state document and the power-over-CoaXPress readouts.

#include <json/json.h>

#include <cstdint>

#include "DeviceDescriptor.h"
#include "VNHWAdcReadoutMemory.h"
#include "VNHWControllerAccess.h"
#include "VNLoggerChannel.h"
#include "VNServiceLogger.h"
#include "VNServicePimpl.h"
#include "VNServiceReplies.h"

VNSERVICE_BIND_UNIT_LOGGER("VNService");

using VNServiceReply::Ack;
using VNServiceReply::Nack;

namespace {

// The readout memory: per channel a voltage and a current word, written by
// the service's power monitor while the requests read it.
constexpr unsigned kAdcChannels = 8;

// Relaxed loads keep each 16-bit word whole while the monitor writes it, but they order nothing
// between words, so a voltage and its current may stem from different updates.
uint16_t LoadWord(const uint16_t* words, unsigned index) { return __atomic_load_n(&words[index], __ATOMIC_RELAXED); }

}  // namespace

// Returns false and leaves the text untouched when the board has no readout memory. Words 2n and
// 2n+1 belong to channel n, so channel 3 reads words 6 and 7, and the memory must span at least 16
// words.
bool VNServicePimpl::AdcReadoutText(const HWDeviceModel& model, std::string& text) const {
    const VNHWAdcReadoutMemory* memory = VNHW_AdcReadoutMemory(model.Handle());
    if (memory == nullptr || memory->get() == nullptr) return false;
    const auto* words = static_cast<const uint16_t*>(memory->get());
    text.clear();
    for (unsigned channel = 0; channel < kAdcChannels; ++channel) {
        // The words go out raw, without scaling: 500 and 12 in channel 0 give " Ch0: {V:500,
        // A:12}", leading space included.
        text += " Ch" + std::to_string(channel) + ": {V:" + std::to_string(LoadWord(words, 2 * channel)) +
                ", A:" + std::to_string(LoadWord(words, 2 * channel + 1)) + "}";
    }
    return true;
}

std::string VNServicePimpl::OnRequestState(const std::string&, const std::string&) {
    Json::Value state(Json::objectValue);
    Json::Value initialization(Json::objectValue);
    VNHWLib_GetInitParameters(&initialization);
    // JsonCpp keeps an object's members sorted by name, so the number prefixes fix the order in
    // the written document.
    state["00. Initialization"] = initialization;
    state["01. current log channel"] = static_cast<int>(VNCurrentLoggerChannel());
    state["02. number of devices"] = static_cast<int>(m_models.size());
    Json::Value devices(Json::arrayValue);
    for (const auto& model : m_models) {
        Json::Value device(Json::objectValue);
        device["01. Description"] = model->Description();
        device["02. AutoPoCXP monitoring"] = model->IsPoCXPMonitored();
        std::string readouts;
        // A monitored board whose memory is absent is still listed, just without this member.
        if (model->IsPoCXPMonitored() && AdcReadoutText(*model, readouts)) device["03. AdcReadouts"] = readouts;
        devices.append(device);
    }
    state["03. Devices"] = devices;
    return SERVICE_TXT_REPLY_JSON + Json::StyledWriter().write(state);
}

// The first monitored board alone decides the answer: its readouts, or Nack when its memory is
// absent. Later boards are not asked.
std::string VNServicePimpl::OnPoCxpGetAdcReadouts(const std::string&, const std::string&) {
    for (const auto& model : m_models) {
        if (!model->IsPoCXPMonitored()) continue;
        std::string readouts;
        return AdcReadoutText(*model, readouts) ? Ack(readouts) : Nack();
    }
    return Nack();
}
