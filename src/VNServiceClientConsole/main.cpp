// VNServiceClientConsole: one text request to a service endpoint, or the
// registration of the installation date.

#include <Poco/Exception.h>

#include "VNServiceClientPocoApp.h"

int main(int argc, char** argv) {
    VNServiceClientPocoApp app;
    try {
        app.init(argc, argv);
    } catch (const Poco::Exception& error) {
        app.logger().log(error);
        return Poco::Util::Application::EXIT_CONFIG;
    }
    return app.run();
}
