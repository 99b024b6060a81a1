#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/simulator.h"

// What the benches that time whole `quillet generate` runs share: a home with a list of the
// simulator's items, the command run as a process of its own, and what the items need.
namespace quillet::bench {

struct RunOutcome {
    bool ok = false;
    double seconds = 0;
    long peakKilobytes = 0;
    double cpuSeconds = 0;
};

// Runs `program generate` on the home's list into `package`; its output goes nowhere.
RunOutcome runGenerate(const std::string& program, const std::string& home, const std::string& list,
                       const std::string& package);

// A fresh home beside a started simulator, with a list of its first `items` known items.
struct BenchHome {
    std::filesystem::path dir;
    std::string list;
    std::size_t items = 0;
};

// Starts the simulator and writes DIR/options/endpoints.ini (long time-outs plus `network`,
// more [NETWORK] keys) and DIR/list.txt; false when any of it fails.
bool prepareHome(sim::Simulator& simulator, const std::filesystem::path& dir, std::size_t items,
                 const std::map<std::string, std::string>& network, BenchHome& home);

// The distinct pictures an item needs: each main and property picture, and each description
// picture once.
std::size_t distinctPictures(const sim::ItemFacts& item);

// Items per second that five workers can reach at most when each of the first `items` known
// items costs its record and then its distinct pictures `atOnce` at a time, each answer taking
// `latency` seconds: 5 / mean over the items of latency x (1 + ceil(pictures / atOnce)).
double fiveWorkerBound(const sim::Simulator& simulator, std::size_t items, double latency, int atOnce);

// The requests the first `items` known items need: the record and their distinct pictures.
std::uint64_t requestsNeeded(const sim::Simulator& simulator, std::size_t items);

// Keeps this process and every process and thread it starts afterwards on two processors, the size
// of the machines the program is built for, whatever this machine has; the two are the last this
// process may use. Returns their numbers, or an empty list when it could not.
std::vector<int> keepToTwoProcessors();

// Processes that keep a core busy each until ended (at most ten minutes), as other programs on a
// seller's machine would.
std::vector<pid_t> startBusyProcesses(int count);
void endBusyProcesses(const std::vector<pid_t>& pids);

}  // namespace quillet::bench
