/*
 * Forwards each public call unchanged to the VNServicePimpl the object owns, so that the header
 * gets by with a forward declaration; the destructor is defaulted here because unique_ptr can
 * delete the implementation only where its type is complete.
 */
#include "VNService.h"

#include "VNServicePimpl.h"

VNService::VNService(bool daemon) : m_pimpl(std::make_unique<VNServicePimpl>(daemon)) {}
VNService::~VNService() = default;

bool VNService::Initialize() { return m_pimpl->Initialize(); }
std::string VNService::StartFailure() const { return m_pimpl->StartFailure(); }
bool VNService::Iterate() { return m_pimpl->Iterate(); }
bool VNService::Suspend() { return m_pimpl->Suspend(); }
bool VNService::ResumeSuspend(int resumeType) { return m_pimpl->ResumeSuspend(resumeType); }
void VNService::Shutdown() { m_pimpl->Shutdown(); }
void VNService::StartThread() { m_pimpl->StartThread(); }
void VNService::StopThread() { m_pimpl->StopThread(); }
bool VNService::IsThreadRunning() const { return m_pimpl->IsThreadRunning(); }
