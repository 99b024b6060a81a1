#pragma once

#include <string>

#include "app/endpoints.h"
#include "app/profile_file.h"
#include "net/page_request.h"
#include "net/service_request.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"

namespace quillet::testing {

// One exchange through the page request engine with a short time-out: pages, main pictures, the
// item services.
inline std::string fetchPage(const std::string& address, const std::string& method = {}, const std::string& body = {}) {
    net::PageRequest request;
    request.address = address;
    request.method = method;
    request.body = body;
    request.timeoutSeconds = 5;
    return net::requestPage(request);
}

// One GET through the service request engine with a short time-out: description pictures.
inline std::string fetchService(const std::string& address) {
    net::ServiceRequest request;
    request.address = address;
    request.timeoutSeconds = 5;
    return net::requestService(request);
}

// A simulator on a free port of 127.0.0.1 and a fresh home directory whose
// options/endpoints.ini points every service at it, with short network time-outs.
class SimulatorHome {
public:
    explicit SimulatorHome(sim::SimulatorOptions options = {}, int timeoutSeconds = 5)
        : simulator_(std::move(options)) {
        status_ = simulator_.start();
        if (!status_) {
            return;
        }
        app::ProfileFile file;
        file.writeValue("NETWORK", "PageTimeoutSeconds", std::to_string(timeoutSeconds));
        file.writeValue("NETWORK", "ServiceTimeoutSeconds", std::to_string(timeoutSeconds));
        status_ = file.save(app::endpointsFilePath(home()));
        if (status_) {
            status_ = simulator_.writeEndpoints(home());
        }
        endpoints_ = app::loadEndpoints(home());
    }

    // Whether the simulator runs and the endpoints file was written.
    const base::Status& status() const { return status_; }
    sim::Simulator& simulator() { return simulator_; }
    const sim::Catalogue& catalogue() const { return simulator_.catalogue(); }
    // The endpoints as the tool reads them back from the home directory.
    const app::Endpoints& endpoints() const { return endpoints_; }
    std::string home() const { return homeDir_.path().string(); }

private:
    TempDir homeDir_;
    sim::Simulator simulator_;
    base::Status status_ = base::Status::success();
    app::Endpoints endpoints_;
};

}  // namespace quillet::testing
