#include "text/address_codec.h"

#include "text/gbk_text.h"

namespace quillet::text {

namespace {

// 0-based offset where the host begins: after the first "http://", or at the start.
std::size_t hostStart(std::string_view address) {
    constexpr std::string_view scheme = "http://";
    int schemeAt = findText(address, scheme);
    return schemeAt == -1 ? 0 : static_cast<std::size_t>(schemeAt - 1) + scheme.size();
}

}  // namespace

std::string addressHost(std::string_view address, bool keepPort) {
    std::string_view rest = address.substr(hostStart(address));
    int slash = findText(rest, "/");
    std::string_view host = slash == -1 ? rest : rest.substr(0, static_cast<std::size_t>(slash - 1));
    if (!keepPort) {
        int colon = findText(host, ":");
        if (colon != -1) {
            host = host.substr(0, static_cast<std::size_t>(colon - 1));
        }
    }
    return lowerText(host);
}

std::string addressPath(std::string_view address) {
    // The path starts at the first "/" after the host. Looking for the host only from where it
    // begins keeps a host such as "tp" from being found inside "http://".
    int slash = findText(address, "/", static_cast<int>(hostStart(address)) + 1);
    if (slash == -1) {
        return "/";
    }
    return std::string(address.substr(static_cast<std::size_t>(slash - 1)));
}

std::int32_t addressPort(std::string_view address) {
    std::string host = addressHost(address, true);
    int colon = findText(host, ":");
    if (colon == -1) {
        return 80;
    }
    double port = readNumber(std::string_view(host).substr(static_cast<std::size_t>(colon)));
    // Converting a number outside the int32 range would be undefined; no such port exists anyway.
    if (!(port >= 0 && port <= 65535)) {
        return kInvalidPort;
    }
    return static_cast<std::int32_t>(port);
}

std::string_view addressWithoutFragment(std::string_view address) {
    int hash = findText(address, "#");
    return hash == -1 ? address : address.substr(0, static_cast<std::size_t>(hash - 1));
}

}  // namespace quillet::text
