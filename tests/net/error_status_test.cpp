/*
 * Sends page and service requests to a loopback server that answers with a chosen status, and
 * checks how failOnErrorStatus changes what comes back. Each table row gives a path, the body its
 * final answer carries and whether that answer counts as success. The fixture starts a server of
 * its own for each row, and the test runs four exchanges against it: both engines with the flag
 * on, then both with it off.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/page_request.h"
#include "net/service_request.h"
#include "support/loopback_http_server.h"

namespace quillet::net {
namespace {

using quillet::testing::LoopbackHttpServer;

// A server whose path names the status it answers with: /status/404 answers 404 with a body.
class StatusServer {
public:
    StatusServer() {
        // The captured digits set the status and also go into the body, so the text a request
        // returns shows which answer it came from.
        server_.http().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("body of " + std::string(request.matches[1]), "text/html");
        });
        server_.http().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/status/200");
        });
        // Leads to an error page, so the result must depend on the status after the redirect is
        // followed, 404, and not on the redirect's own.
        server_.http().Get("/moved-away", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/status/404");
        });
        server_.start();
    }
    std::string url(const std::string& path) const { return server_.url(path); }

private:
    LoopbackHttpServer server_;
};

std::string viaPage(const std::string& address, bool failOnErrorStatus) {
    PageRequest request;
    request.address = address;
    request.timeoutSeconds = 5;
    request.failOnErrorStatus = failOnErrorStatus;
    return requestPage(request);
}

std::string viaService(const std::string& address, bool failOnErrorStatus) {
    ServiceRequest request;
    request.address = address;
    request.timeoutSeconds = 5;
    request.failOnErrorStatus = failOnErrorStatus;
    return requestService(request);
}

struct StatusCase {
    const char* path;
    const char* body;  // what the answer carries
    bool success;      // whether its final status is 2xx
};

class ErrorStatus : public ::testing::TestWithParam<StatusCase> {
protected:
    StatusServer server_;
};

// Asked to, both engines take only a 2xx answer; otherwise they keep returning error pages.
TEST_P(ErrorStatus, FailsTheExchangeOnlyWhenAsked) {
    const StatusCase& c = GetParam();
    const std::string address = server_.url(c.path);
    // No body in the table is empty, so "" can only mean a failed exchange: /moved-away expects ""
    // with the flag on and "body of 404" with it off.
    const std::string kept = c.success ? c.body : "";
    EXPECT_EQ(viaPage(address, true), kept);
    EXPECT_EQ(viaService(address, true), kept);
    EXPECT_EQ(viaPage(address, false), c.body);
    EXPECT_EQ(viaService(address, false), c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ErrorStatus,
    ::testing::Values(StatusCase{"/status/200", "body of 200", true},
                      StatusCase{"/status/203", "body of 203", true},
                      StatusCase{"/status/404", "body of 404", false},
                      StatusCase{"/status/403", "body of 403", false},
                      StatusCase{"/status/500", "body of 500", false},
                      StatusCase{"/status/302", "body of 302", false},  // a redirect that leads nowhere
                      StatusCase{"/moved", "body of 200", true},
                      StatusCase{"/moved-away", "body of 404", false}));

}  // namespace
}  // namespace quillet::net
