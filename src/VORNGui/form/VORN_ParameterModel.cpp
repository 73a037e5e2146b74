/*
 * Keeps the set of registered listeners and tells whoever is left when the model is destroyed. The
 * set holds bare pointers and owns none of them, so a listener must unregister before it dies.
 */
#include "VORN_ParameterModel.h"

#include "VNLogger.h"

namespace {
// The model logs as part of the library's globals.
VNPocoLogger* parameterModelLogger() {
    static VNPocoLogger* logger = InitLogger(nullptr, "vorngui_global", VNLOG_LEVEL_INHERIT);
    return logger;
}
}  // namespace

void VORN_ParameterModel::RegisterParameterListenner(VORN_ParameterListenner* listenner) {
    m_listenners.erase(listenner);
    m_listenners.insert(listenner);
}

void VORN_ParameterModel::UnregisterParameterListenner(VORN_ParameterListenner* listenner) {
    m_listenners.erase(listenner);
}

VORN_ParameterModel::~VORN_ParameterModel() {
    VNPocoLogger* logger = parameterModelLogger();
    VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(logger, __FUNCTION__, "[22]: this: %p, %d listenners",
                                            static_cast<void*>(this), static_cast<int>(m_listenners.size()));
    // Taking begin() afresh each round lets a listener unregister itself in Destroying(); the
    // erase below then finds nothing. The derived model is already gone here, so Destroying() must
    // not call the model's pure virtual methods.
    while (!m_listenners.empty()) {
        VORN_ParameterListenner* listenner = *m_listenners.begin();
        VNLOG_TO_PTR<Poco::Message::PRIO_DEBUG>(logger, __FUNCTION__, "[26]: destroying listenner %p",
                                                static_cast<void*>(listenner));
        listenner->Destroying();
        m_listenners.erase(listenner);
    }
}
