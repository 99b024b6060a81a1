#include "sim/sim_command_line.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include "text/gbk_codec.h"

namespace quillet::sim {
namespace {

// The whole text must be a number: "12x" fails because the end pointer stops at the x. The value
// is written even when the check fails, so the caller passes a local variable.
bool readWhole(const std::string& text, long long low, long long high, long long& value) {
    // For an empty text strtoll returns 0 and leaves the end pointer on the terminator, which the
    // test below would accept as a zero.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise make a
    // good number fail.
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Reads straight into the option's field, so a refused number such as 1.5 is still stored there.
// "nan" is refused because both comparisons are false for it.
bool readShare(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && value >= 0.0 && value <= 1.0;
}

}  // namespace

// Overwrites just these three fields and leaves the other faults as they are. The name is compared
// exactly, case included.
bool applySimProfile(const std::string& name, FaultOptions& faults) {
    if (name == "line") {
        faults.latencyMs = 90;
        faults.jitterMs = 30;
        faults.connectLatencyMs = 150;
        return true;
    }
    return false;
}

std::string simUsage() {
    return "usage: quillet-sim [--port N] [--home DIR] [--seed N] [--lifetime SECONDS] [options]\n"
           "  Serves a simulated marketplace on 127.0.0.1 and prints its port on one line.\n"
           "  --port N               port to listen on (0, the default: a free port)\n"
           "  --home DIR             write DIR/options/endpoints.ini pointing at the simulator\n"
           "  --seed N               catalogue and faults follow from this number (default 1)\n"
           "  --lifetime SECONDS     stop by itself after this long (default: on SIGINT/SIGTERM)\n"
           "  --shops N              number of shops (default: 4 to 6, by the seed)\n"
           "  --items-per-shop N     items in every shop (default: 24 to 90, by the seed)\n"
           "  --credentials N        credentials the configuration service hands out (default 4)\n"
           "  --identity TEXT        the user the configuration service knows\n"
           "  --gone-share F         share of listed items the item services no longer know\n"
           "  --hostile-share F      share of items whose answer texts hold raw quotes, commas,\n"
           "                         line breaks and \"|*|\"\n"
           "  --unicode-share F      share of items whose titles, property names and descriptions\n"
           "                         hold characters GBK lacks (default 0)\n"
           "  --threads N            connections served at once (default 64)\n"
           "  --profile NAME         a set of the options below; those given as well win:\n"
           "                         line (a seller's line: --latency 90 --jitter 30\n"
           "                         --connect-latency 150)\n"
           "  --latency MS           delay of every answer\n"
           "  --jitter MS            the delay varies by up to this much either way\n"
           "  --connect-latency MS   further delay of the first answer on each new connection\n"
           "  --error-share F        share of requests given an error answer\n"
           "  --reset-share F        share of connections reset without an answer\n"
           "  --stall-share F        share of requests never answered\n"
           "  --truncate-share F     share of answers cut off half-way\n"
           "  --empty-picture-share F   share of pictures answered with no bytes\n"
           "  --slow-picture-share F    share of pictures sent slowly\n"
           "  --picture-error-share F   share of pictures answered 404, on top of --error-share\n"
           "  --truncate-picture-share F  share of pictures cut off half-way\n"
           "  --swap-share F         share of item service answers that hold another item's record\n"
           "  --slow-picture-ms MS   how long a slow picture takes (default 2000)\n"
           "  --fault-roles LIST     roles the faults hit: item,shop,gateway,relay,relay1,relay2,\n"
           "                         config,picture,other (default: all but config)\n"
           "  --quiet                no summary on standard error\n"
           "  --help, --version      print this text or the version and end\n";
}

bool parseSimCommandLine(const std::vector<std::string>& arguments, SimCommandLine& commandLine, std::string& error) {
    SimulatorOptions& o = commandLine.options;
    FaultOptions& f = o.faults;
    auto whole = [](long long low, long long high, auto& field) {
        return [low, high, &field](const std::string& text) {
            long long value = 0;
            if (!readWhole(text, low, high, value)) {
                return false;
            }
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
            return true;
        };
    };
    auto share = [](double& field) { return [&field](const std::string& text) { return readShare(text, field); }; };
    const std::map<std::string, std::function<bool(const std::string&)>> valued{
        {"--port", whole(0, 65535, o.port)},
        {"--home", [&](const std::string& text) { commandLine.home = text; return !text.empty(); }},
        {"--seed", [&](const std::string& text) {
             char* end = nullptr;
             errno = 0;
             o.catalogue.seed = std::strtoull(text.c_str(), &end, 10);
             return !text.empty() && text[0] != '-' && errno == 0 && *end == '\0';
         }},
        {"--lifetime", whole(1, 7 * 24 * 3600, commandLine.lifetimeSeconds)},
        {"--shops", whole(1, 200, o.catalogue.shopCount)},
        {"--items-per-shop", whole(1, 100000, o.catalogue.itemsPerShop)},
        {"--credentials", whole(1, 1000, o.catalogue.credentialCount)},
        {"--identity", [&](const std::string& text) { o.catalogue.identity = text::utf8ToGbk(text); return !text.empty(); }},
        {"--gone-share", share(o.catalogue.goneShare)},
        {"--hostile-share", share(o.catalogue.hostileFieldShare)},
        {"--unicode-share", share(o.catalogue.unicodeShare)},
        {"--threads", whole(4, 4096, o.threads)},
        {"--latency", whole(0, 600000, f.latencyMs)},
        {"--jitter", whole(0, 600000, f.jitterMs)},
        {"--connect-latency", whole(0, 600000, f.connectLatencyMs)},
        {"--error-share", share(f.errorShare)},
        {"--reset-share", share(f.resetShare)},
        {"--stall-share", share(f.stallShare)},
        {"--truncate-share", share(f.truncateShare)},
        {"--empty-picture-share", share(f.emptyPictureShare)},
        {"--slow-picture-share", share(f.slowPictureShare)},
        {"--picture-error-share", share(f.pictureErrorShare)},
        {"--truncate-picture-share", share(f.truncatePictureShare)},
        {"--swap-share", share(f.swapShare)},
        {"--slow-picture-ms", whole(0, 600000, f.slowPictureMs)},
        {"--fault-roles", [&](const std::string& text) { return parseRoles(text, f.roles); }},
        // Applied before every other option, below.
        {"--profile", [&](const std::string& text) { FaultOptions ignored; return applySimProfile(text, ignored); }},
    };
    // A profile only sets defaults, so that an option given beside it wins wherever it stands.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--profile") {
            applySimProfile(arguments[i + 1], f);
        }
        if (valued.contains(arguments[i])) {
            ++i;
        }
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            commandLine.help = true;
            continue;
        }
        if (name == "--version") {
            commandLine.version = true;
            continue;
        }
        if (name == "--quiet") {
            commandLine.quiet = true;
            continue;
        }
        auto it = valued.find(name);
        if (it == valued.end()) {
            error = "unknown option " + name;
            return false;
        }
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        if (!it->second(arguments[++i])) {
            error = "bad value for " + name + ": " + arguments[i];
            return false;
        }
    }
    if (f.resetShare + f.stallShare + f.truncateShare + f.errorShare + f.swapShare > 1.0 ||
        f.emptyPictureShare + f.slowPictureShare + f.pictureErrorShare + f.truncatePictureShare > 1.0) {
        error = "the fault shares add up to more than 1";
        return false;
    }
    return true;
}

}  // namespace quillet::sim
