// How fast a whole data-package run goes: `quillet generate` on 200 simulator items with a set
// latency on every answer, against the bound that five workers doing each item's requests one
// after another allow (5 / (requests per item x latency)); the same again with a cost on every new
// connection, as handshakes bring on a real network, against the same bound; then the peak memory
// of a 1000-item run without latency. Ends with "reuse: R", the ratio with connection costs, and
// "run: E", the ratio without, alone on the last line.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_bytes.h"
#include "app/profile_file.h"
#include "itemlist/list_file.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLatencyMs = 20;
constexpr int kConnectLatencyMs = 60;
constexpr std::size_t kTimedItems = 200;
constexpr std::size_t kMemoryItems = 1000;

struct Outcome {
    bool ok = false;
    double seconds = 0;
    long peakKilobytes = 0;
    double cpuSeconds = 0;
};

// Runs quillet generate on the home's list; its output goes nowhere.
Outcome generate(const std::string& home, const std::string& list, const std::string& package) {
    std::fflush(stdout);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(QUILLET_PROGRAM, QUILLET_PROGRAM, "generate", "--list", list.c_str(), "--out", package.c_str(),
              "--home", home.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return outcome;
}

// A simulator with a fresh home and a list of its first `count` known items.
struct Setup {
    std::filesystem::path dir;
    std::string list;
    std::size_t items = 0;
};

bool prepare(quillet::sim::Simulator& simulator, const std::filesystem::path& dir, std::size_t count,
             Setup& setup) {
    if (!simulator.start()) {
        return false;
    }
    std::filesystem::create_directories(dir / "options");
    quillet::app::ProfileFile file;
    file.writeValue("NETWORK", "PageTimeoutSeconds", "30");
    file.writeValue("NETWORK", "ServiceTimeoutSeconds", "30");
    if (!file.save(quillet::app::endpointsFilePath(dir.string())) || !simulator.writeEndpoints(dir.string())) {
        return false;
    }
    std::vector<quillet::itemlist::ItemEntry> rows;
    for (const auto& item : simulator.catalogue().items()) {
        if (!item.gone && rows.size() < count) {
            rows.push_back({item.pageTitle, "", simulator.catalogue().itemAddress(item), item.id});
        }
    }
    setup.dir = dir;
    setup.list = (dir / "list.txt").string();
    setup.items = rows.size();
    return quillet::itemlist::writeListFile(setup.list, rows).ok() && rows.size() == count;
}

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
    double bound = 0;  // five workers without connection costs
};

// A timed run of kTimedItems with the given cost per new connection; prints what it saw.
Timed timedRun(const std::filesystem::path& dir, int connectLatencyMs) {
    quillet::sim::Simulator simulator(options(kLatencyMs, connectLatencyMs));
    Setup setup;
    Timed timed;
    if (!prepare(simulator, dir, kTimedItems, setup)) {
        std::fprintf(stderr, "cannot start the simulator or write the list\n");
        return timed;
    }
    std::uint64_t before = simulator.totalRequests();
    Outcome run = generate(setup.dir.string(), setup.list, (setup.dir / "pkg.csv").string());
    if (!run.ok) {
        std::fprintf(stderr, "quillet generate failed\n");
        return timed;
    }
    // The configuration service is asked once per command, not per item.
    double requestsPerItem =
        static_cast<double>(simulator.totalRequests() - before - 1) / static_cast<double>(setup.items);
    timed.ok = true;
    timed.itemsPerSecond = static_cast<double>(setup.items) / run.seconds;
    timed.bound = 5.0 / (requestsPerItem * kLatencyMs / 1000.0);
    std::printf("items: %zu, latency %d ms, %d ms per new connection, %.1f requests per item\n", setup.items,
                kLatencyMs, connectLatencyMs, requestsPerItem);
    std::printf("run time: %.2f s (%.2f s of processor time), %.2f items/s\n", run.seconds, run.cpuSeconds,
                timed.itemsPerSecond);
    std::printf("connections opened: %llu for %llu requests\n",
                static_cast<unsigned long long>(simulator.totalConnections()),
                static_cast<unsigned long long>(simulator.totalRequests() - before));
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

    const Timed plain = timedRun(root / "timed", 0);
    const Timed costly = timedRun(root / "connections", kConnectLatencyMs);
    if (!plain.ok || !costly.ok) {
        return 1;
    }
    {
        quillet::sim::Simulator simulator(options(0));
        Setup setup;
        if (!prepare(simulator, root / "memory", kMemoryItems, setup)) {
            std::fprintf(stderr, "cannot start the simulator or write the list\n");
            return 1;
        }
        Outcome run = generate(setup.dir.string(), setup.list, (setup.dir / "pkg.csv").string());
        if (!run.ok) {
            std::fprintf(stderr, "quillet generate of %zu items failed\n", setup.items);
            return 1;
        }
        std::printf("%zu items without latency: %.2f s, peak memory %.1f MiB\n", setup.items, run.seconds,
                    static_cast<double>(run.peakKilobytes) / 1024.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::printf("reuse: %.3f\n", costly.itemsPerSecond / plain.bound);
    std::printf("run: %.3f\n", plain.itemsPerSecond / plain.bound);
    return 0;
}
