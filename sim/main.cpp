#include <signal.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "text/gbk_codec.h"
#include "sim/sim_command_line.h"
#include "sim/simulator.h"
#include "quillet_version.h"

using quillet::sim::SimCommandLine;

int main(int argc, char** argv) {
    SimCommandLine commandLine;
    std::string error;
    if (!quillet::sim::parseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc), commandLine, error)) {
        std::cerr << "quillet-sim: " << error << "\n" << quillet::sim::simUsage();
        return 2;
    }
    if (commandLine.help) {
        std::cout << quillet::sim::simUsage();
        return 0;
    }
    if (commandLine.version) {
        std::cout << "quillet-sim " << quillet::kVersion << "\n";
        return 0;
    }

    // The serving threads inherit this mask, so the signals wait for the main thread alone.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A shell starts background jobs with SIGINT ignored, and an ignored signal never arrives.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);

    quillet::sim::Simulator simulator(commandLine.options);
    if (quillet::base::Status started = simulator.start(); !started) {
        std::cerr << "quillet-sim: " << started.reason() << "\n";
        return 1;
    }
    if (!commandLine.home.empty()) {
        if (quillet::base::Status written = simulator.writeEndpoints(commandLine.home);
            !written) {
            std::cerr << "quillet-sim: " << quillet::text::gbkToUtf8(written.reason()) << "\n";
            return 1;
        }
    }
    std::cout << simulator.port() << std::endl;
    if (!commandLine.quiet) {
        const auto& catalogue = simulator.catalogue();
        std::cerr << "quillet-sim: " << catalogue.shops().size() << " shops, " << catalogue.items().size()
                  << " items, " << catalogue.pictures().size() << " pictures, " << catalogue.credentials().size()
                  << " credentials for " << quillet::text::gbkToUtf8(catalogue.identity()) << " on 127.0.0.1:"
                  << simulator.port() << "\n";
        // Addresses to type, one of each kind: what a demonstration or a person trying it needs.
        for (const auto& shop : catalogue.shops()) {
            std::cerr << "quillet-sim: shop " << catalogue.shopAddress(shop) << "\n";
            if (!shop.categories.empty()) {
                std::cerr << "quillet-sim: category "
                          << catalogue.categoryAddress(shop, shop.categories.front(), quillet::sim::CategoryForm::Scid)
                          << "\n";
            }
            for (const auto& item : catalogue.items()) {
                if (item.shop == shop.number && !item.gone) {
                    std::cerr << "quillet-sim: item " << catalogue.itemAddress(item) << "\n";
                    break;
                }
            }
        }
    }

    // Wait for a stop signal, or for the end of the lifetime.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(commandLine.lifetimeSeconds);
    for (;;) {
        timespec slice{1, 0};
        if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) {
            break;
        }
        if (commandLine.lifetimeSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    simulator.stop();
    if (!commandLine.quiet) {
        // How many connections the clients opened: what connection reuse saves shows here.
        std::cerr << "quillet-sim: connections:";
        for (int r = 0; r <= static_cast<int>(quillet::sim::Role::Other); ++r) {
            const auto role = static_cast<quillet::sim::Role>(r);
            std::cerr << " " << quillet::sim::roleName(role) << " " << simulator.connectionCount(role)
                      << (role == quillet::sim::Role::Other ? "" : ",");
        }
        std::cerr << " (" << simulator.totalConnections() << " in all)\n";
    }
    return 0;
}
