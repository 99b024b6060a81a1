#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillet::app {

// Where the outside services are and who the user is: options/endpoints.ini under the run
// directory. A missing file, a missing key or an empty value takes the default.
struct Endpoints {
    std::string itemPageHost = "item.taobao.com";
    std::string mallItemPageHost = "detail.tmall.com";
    std::string openPlatformGateway = "gw.api.taobao.com";
    std::string relayOneUrl;
    std::string relayTwoUrl;
    std::string serviceBaseUrl;
    std::string identity;  // the login name of the OS user unless configured
    int pageTimeoutSeconds = 90;
    int serviceTimeoutSeconds = 15;
    // Picture requests of one item under way at once, 1 to 16; 1 fetches them one after another.
    int picturesPerItem = 4;
    std::string startPage;
    std::string helpPage;
    std::string animationLink;
    std::string failureHelp;
    std::string contactLine;
};

// The path of the endpoints file under a run directory.
std::filesystem::path endpointsFilePath(const std::filesystem::path& runDirectory);

Endpoints loadEndpoints(const std::filesystem::path& runDirectory);

// The login name of the user running the program, as GBK text.
std::string osLoginName();

}  // namespace quillet::app
