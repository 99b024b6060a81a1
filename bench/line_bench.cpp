// How fast a run goes on a line like a seller's (the simulator's line profile: 90 ms latency with
// 30 ms jitter, 150 ms more for each new connection): `quillet generate` on 100 items with one
// picture of an item under way at a time, then up to four. Each is held against the bound five
// workers allow when an item costs its record and its distinct pictures four at a time:
// 5 / mean over the items of L x (1 + ceil(u / 4)), with L the mean delay the simulator served
// and u the item's distinct pictures. Prints "speedup: X" (four over one) and ends with
// "line: R", items per second with four over that bound, alone on the last line.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "package_bench_run.h"
#include "sim/sim_command_line.h"
#include "sim/simulator.h"

namespace {

using namespace quillet;
using namespace quillet::bench;

constexpr std::size_t kItems = 100;

struct LineRun {
    bool ok = false;
    double itemsPerSecond = 0;
    double bound = 0;
};

LineRun timedRun(const std::filesystem::path& dir, int picturesPerItem) {
    sim::SimulatorOptions options;
    options.catalogue.seed = 3;
    options.catalogue.shopCount = 12;
    options.catalogue.itemsPerShop = 90;
    sim::applySimProfile("line", options.faults);
    options.recordRequests = false;
    sim::Simulator simulator(options);
    BenchHome home;
    LineRun line;
    if (!prepareHome(simulator, dir, kItems, {{"PicturesPerItem", std::to_string(picturesPerItem)}}, home)) {
        std::fprintf(stderr, "cannot start the simulator or write the list\n");
        return line;
    }
    const std::uint64_t before = simulator.totalRequests() - simulator.requestCount(sim::Role::Config);
    RunOutcome run = runGenerate(QUILLET_PROGRAM, home.dir.string(), home.list, (home.dir / "pkg.csv").string());
    if (!run.ok) {
        std::fprintf(stderr, "quillet generate failed\n");
        return line;
    }
    const double latency = simulator.servedDelaySeconds() / static_cast<double>(simulator.delayedAnswers());
    const double items = static_cast<double>(home.items);
    const double pictures = static_cast<double>(requestsNeeded(simulator, home.items)) - items;
    const std::uint64_t made = simulator.totalRequests() - simulator.requestCount(sim::Role::Config) - before;
    line.ok = true;
    line.itemsPerSecond = items / run.seconds;
    // The headline holds both runs to the bound of four at a time.
    line.bound = fiveWorkerBound(simulator, home.items, latency, 4);
    std::printf("pictures per item at once: %d\n", picturesPerItem);
    std::printf("  %.2f requests per item (%.2f distinct pictures), served latency %.1f ms, %llu connections\n",
                static_cast<double>(made) / items, pictures / items, latency * 1000,
                static_cast<unsigned long long>(simulator.totalConnections()));
    std::printf("  %.2f s, %.2f items/s, %.1f ms of processor time per item, bound %.2f items/s, ratio %.3f\n",
                run.seconds, line.itemsPerSecond, run.cpuSeconds * 1000 / items, line.bound,
                line.itemsPerSecond / line.bound);
    return line;
}

}  // namespace

int main() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-line-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        return 1;
    }
    const std::filesystem::path root = tmpl;
    const std::vector<int> processors = keepToTwoProcessors();
    if (processors.empty()) {
        std::fprintf(stderr, "cannot keep the run to two processors\n");
        return 1;
    }
    std::printf("on processors %d and %d\n", processors[0], processors[1]);
    const LineRun one = timedRun(root / "one", 1);
    const LineRun four = timedRun(root / "four", 4);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!one.ok || !four.ok) {
        return 1;
    }
    std::printf("speedup: %.2f\n", four.itemsPerSecond / one.itemsPerSecond);
    std::printf("line: %.3f\n", four.itemsPerSecond / four.bound);
    return 0;
}
