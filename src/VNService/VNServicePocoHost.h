#pragma once

// The service program: options, version banner, and the task that runs the
// service until a termination request.

#include <Poco/Util/OptionSet.h>
#include <Poco/Util/ServerApplication.h>

#include <string>
#include <vector>

class VNServicePocoHost : public Poco::Util::ServerApplication {
protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    // Help prints the usage text and ends the options (main normally answers
    // it before the program is built).
    void handleOption(const std::string& name, const std::string& value) override;
    // 0 after a normal end or help, EXIT_UNAVAILABLE (69) when the service
    // could not be initialised (another instance runs, or its lock, endpoint
    // or role could not be had).
    int main(const std::vector<std::string>& args) override;

private:
    bool m_helpRequested = false;
};
