#pragma once

#include <string>
#include <vector>

#include "sim/simulator.h"

namespace quillet::sim {

// What the quillet-sim command was asked to do.
struct SimCommandLine {
    SimulatorOptions options;
    std::string home;         // where options/endpoints.ini goes; empty: nowhere
    int lifetimeSeconds = 0;  // 0: until SIGINT or SIGTERM
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name; false with `error` set on a bad one.
bool parseSimCommandLine(const std::vector<std::string>& arguments, SimCommandLine& commandLine, std::string& error);

std::string simUsage();

// Sets the faults a named profile stands for ("line": latency 90, jitter 30, connect latency
// 150 ms); false, and nothing set, for an unknown name.
bool applySimProfile(const std::string& name, FaultOptions& faults);

}  // namespace quillet::sim
