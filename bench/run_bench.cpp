// How fast a whole data-package run goes: `quillet generate` on 200 simulator items with a set
// latency on every answer, against the bound five workers allow when each item costs its record
// and then its distinct pictures K at a time, at the mean delay the simulator really served. The
// same again with a cost on every new connection, as handshakes bring on a real network, against
// the bound of the run without; the same again beside two processes that each keep a processor
// busy. All of it runs on two processors, whatever the machine has. First with one picture of an
// item at a time (the tight bound of one answer after another), then with four, a seller's run.
// Then the peak memory of a 1000-item run without latency. Also prints the processor time per item
// and "requests: Q", the requests the items need over those made. Ends with the ratios at four at
// a time: "reuse: R", "load: R" and "run: E", the ratio without connection costs, alone on the
// last line.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "package_bench_run.h"
#include "sim/simulator.h"

namespace {

using namespace quillet::bench;

constexpr int kLatencyMs = 20;
constexpr int kConnectLatencyMs = 60;
constexpr std::size_t kTimedItems = 200;
constexpr std::size_t kMemoryItems = 1000;

quillet::sim::SimulatorOptions options(int latencyMs, int connectLatencyMs = 0) {
    quillet::sim::SimulatorOptions o;
    o.catalogue.seed = 3;
    o.catalogue.shopCount = 12;
    o.catalogue.itemsPerShop = 90;
    o.faults.latencyMs = latencyMs;
    o.faults.connectLatencyMs = connectLatencyMs;
    o.recordRequests = false;
    return o;
}

struct Timed {
    bool ok = false;
    double itemsPerSecond = 0;
    double bound = 0;  // five workers, from the delays served in this run
};

// A timed run of kTimedItems with the given cost per new connection and the given number of
// competing busy processes; prints what it saw.
Timed timedRun(const std::filesystem::path& dir, int connectLatencyMs, int competitors, int atOnce) {
    quillet::sim::Simulator simulator(options(kLatencyMs, connectLatencyMs));
    BenchHome setup;
    Timed timed;
    if (!prepareHome(simulator, dir, kTimedItems, {{"PicturesPerItem", std::to_string(atOnce)}}, setup)) {
        std::fprintf(stderr, "cannot start the simulator or write the list\n");
        return timed;
    }
    const std::uint64_t before = simulator.totalRequests();
    const std::uint64_t configBefore = simulator.requestCount(quillet::sim::Role::Config);
    const std::vector<pid_t> busy = startBusyProcesses(competitors);
    RunOutcome run = runGenerate(QUILLET_PROGRAM, setup.dir.string(), setup.list, (setup.dir / "pkg.csv").string());
    endBusyProcesses(busy);
    if (!run.ok) {
        std::fprintf(stderr, "quillet generate failed\n");
        return timed;
    }
    // The configuration service answers without delay, once per command, not per item.
    const std::uint64_t made = simulator.totalRequests() - before -
                               (simulator.requestCount(quillet::sim::Role::Config) - configBefore);
    const double items = static_cast<double>(setup.items);
    const double served = simulator.servedDelaySeconds();
    timed.ok = true;
    timed.itemsPerSecond = items / run.seconds;
    // The items' pictures go PicturesPerItem (4 by default) at a time.
    timed.bound = fiveWorkerBound(simulator, setup.items,
                                  served / static_cast<double>(simulator.delayedAnswers()), atOnce);
    std::printf("items: %zu, latency %d ms (served %.3f ms on average), %d ms per new connection, %d busy "
                "processes beside\n",
                setup.items, kLatencyMs, served * 1000.0 / static_cast<double>(simulator.delayedAnswers()),
                connectLatencyMs, competitors);
    const std::uint64_t needed = requestsNeeded(simulator, setup.items);
    std::printf("%.2f requests per item; requests: %.3f (needed %llu, made %llu)\n", static_cast<double>(made) / items,
                static_cast<double>(needed) / static_cast<double>(made), static_cast<unsigned long long>(needed),
                static_cast<unsigned long long>(made));
    std::printf("run time: %.2f s (%.2f s of processor time, %.2f ms per item), %.2f items/s\n", run.seconds,
                run.cpuSeconds, run.cpuSeconds * 1000.0 / items, timed.itemsPerSecond);
    std::printf("connections opened: %llu\n", static_cast<unsigned long long>(simulator.totalConnections()));
    std::printf("five-worker bound: %.2f items/s\n", timed.bound);
    std::printf("ratio: %.3f\n", timed.itemsPerSecond / timed.bound);
    return timed;
}

}  // namespace

int main() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillet-run-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        return 1;
    }
    std::filesystem::path root = tmpl;
    const std::vector<int> processors = keepToTwoProcessors();
    if (processors.empty()) {
        std::fprintf(stderr, "cannot keep the run to two processors\n");
        return 1;
    }
    std::printf("on processors %d and %d\n", processors[0], processors[1]);

    // One picture at a time holds the transfer loop to the tight bound of one answer after another;
    // four at a time is what a seller's run does.
    struct Ratios {
        double run = 0;
        double reuse = 0;
        double load = 0;
    };
    Ratios ratios[2];
    const int atOnce[2] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        const std::string name = "k" + std::to_string(atOnce[i]);
        std::printf("-- %d picture(s) of an item at a time\n", atOnce[i]);
        const Timed plain = timedRun(root / (name + "-timed"), 0, 0, atOnce[i]);
        const Timed costly = timedRun(root / (name + "-connections"), kConnectLatencyMs, 0, atOnce[i]);
        const Timed loaded = timedRun(root / (name + "-loaded"), 0, 2, atOnce[i]);
        if (!plain.ok || !costly.ok || !loaded.ok) {
            return 1;
        }
        ratios[i] = {plain.itemsPerSecond / plain.bound, costly.itemsPerSecond / plain.bound,
                     loaded.itemsPerSecond / loaded.bound};
    }
    {
        quillet::sim::Simulator simulator(options(0));
        BenchHome setup;
        if (!prepareHome(simulator, root / "memory", kMemoryItems, {}, setup)) {
            std::fprintf(stderr, "cannot start the simulator or write the list\n");
            return 1;
        }
        RunOutcome run =
            runGenerate(QUILLET_PROGRAM, setup.dir.string(), setup.list, (setup.dir / "pkg.csv").string());
        if (!run.ok) {
            std::fprintf(stderr, "quillet generate of %zu items failed\n", setup.items);
            return 1;
        }
        std::printf("%zu items without latency: %.2f s, peak memory %.1f MiB\n", setup.items, run.seconds,
                    static_cast<double>(run.peakKilobytes) / 1024.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::printf("one at a time: run %.3f, reuse %.3f, load %.3f\n", ratios[0].run, ratios[0].reuse,
                ratios[0].load);
    std::printf("reuse: %.3f\n", ratios[1].reuse);
    std::printf("load: %.3f\n", ratios[1].load);
    std::printf("run: %.3f\n", ratios[1].run);
    return 0;
}
