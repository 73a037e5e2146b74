#pragma once

// The service console client: sends one text request to a messaging
// endpoint (the hardware service's "VNDaemon", the tray's "VNTray", ...),
// logs the reply and waits a given time before it ends; or registers the
// installation date.

#include <Poco/Util/Application.h>
#include <Poco/Util/OptionSet.h>

#include <string>
#include <vector>

class VNServiceClientPocoApp : public Poco::Util::Application {
public:
    VNServiceClientPocoApp();

    void handleHelp(const std::string& name, const std::string& value);
    void handleInstallDate(const std::string& name, const std::string& value);

protected:
    void initialize(Poco::Util::Application& self) override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const std::vector<std::string>& args) override;

private:
    // False when no reply came.
    bool PerformRequest(const std::string& address, const std::string& body, int delayMs);

    bool m_helpHandled = false;
    bool m_installDateHandled = false;
};
