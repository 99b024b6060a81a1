/*
 * Lays the values of an ini file over the defaults that a fresh Endpoints carries. The helpers
 * write a field only when the file gives a usable value, so otherwise the default stands. The
 * identity is settled after its key is read, because its fallback comes from the operating system.
 */
#include "app/endpoints.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "app/profile_file.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::app {
namespace {

void readText(const ProfileFile& file, std::string_view section, std::string_view key,
              std::string& field) {
    std::string value = file.readValue(section, key);
    if (!value.empty()) {
        field = std::move(value);
    }
}

// A value outside 1 to 86400 is ignored here, not moved to the nearest end as in readCount.
// Fractions are cut: 2.9 gives 2.
void readSeconds(const ProfileFile& file, std::string_view key, int& field) {
    double value = text::readNumber(file.readValue("NETWORK", key));
    if (value >= 1 && value <= 86400) {
        field = static_cast<int>(value);
    }
}

// A number outside the range is taken as its nearest end; a text that is no number leaves the
// default.
void readCount(const ProfileFile& file, std::string_view key, int low, int high, int& field) {
    const std::string text = text::trimBlanks(file.readValue("NETWORK", key));
    // The first character after any signs must be a digit: "-5" goes on to the clamp, while "abc",
    // ".5" and an empty value keep the default.
    const std::size_t digit = text.find_first_not_of("+-");
    if (digit == std::string::npos || text[digit] < '0' || text[digit] > '9') {
        return;
    }
    const double value = text::readNumber(text);
    // The range is checked while the value is still a double, since converting one too large for
    // an int is undefined. With 1 and 16 as ends, 40 gives 16 and 4.7 gives 4.
    field = value < low ? low : value > high ? high : static_cast<int>(value);
}

}  // namespace

std::filesystem::path endpointsFilePath(const std::filesystem::path& runDirectory) {
    return runDirectory / "options" / "endpoints.ini";
}

std::string osLoginName() {
    // The account database is asked first, by effective user id; USER counts only when that gives
    // no name.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return text::utf8ToGbk(entry->pw_name);
    }
    if (const char* user = std::getenv("USER"); user != nullptr) {
        return text::utf8ToGbk(user);
    }
    return "user";
}

Endpoints loadEndpoints(const std::filesystem::path& runDirectory) {
    ProfileFile file = ProfileFile::load(endpointsFilePath(runDirectory));
    Endpoints e;
    readText(file, "ENDPOINTS", "ItemPageHost", e.itemPageHost);
    readText(file, "ENDPOINTS", "MallItemPageHost", e.mallItemPageHost);
    readText(file, "ENDPOINTS", "OpenPlatformGateway", e.openPlatformGateway);
    readText(file, "ENDPOINTS", "RelayOneUrl", e.relayOneUrl);
    readText(file, "ENDPOINTS", "RelayTwoUrl", e.relayTwoUrl);
    readText(file, "ENDPOINTS", "ServiceBaseUrl", e.serviceBaseUrl);
    readText(file, "USER", "Identity", e.identity);
    if (e.identity.empty()) {
        e.identity = osLoginName();
    }
    readSeconds(file, "PageTimeoutSeconds", e.pageTimeoutSeconds);
    readSeconds(file, "ServiceTimeoutSeconds", e.serviceTimeoutSeconds);
    readCount(file, "PicturesPerItem", 1, 16, e.picturesPerItem);
    readText(file, "PAGES", "StartPage", e.startPage);
    readText(file, "PAGES", "HelpPage", e.helpPage);
    readText(file, "PAGES", "AnimationLink", e.animationLink);
    readText(file, "PAGES", "FailureHelp", e.failureHelp);
    readText(file, "PAGES", "ContactLine", e.contactLine);
    return e;
}

}  // namespace quillet::app
