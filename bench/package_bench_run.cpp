#include "package_bench_run.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/endpoints.h"
#include "app/profile_file.h"
#include "itemlist/list_file.h"

namespace quillet::bench {

RunOutcome runGenerate(const std::string& program, const std::string& home, const std::string& list,
                       const std::string& package) {
    // Output still buffered here would be copied into the child by fork and written a second time
    // when freopen flushes the child's stream.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(program.c_str(), program.c_str(), "generate", "--list", list.c_str(), "--out", package.c_str(),
              "--home", home.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl failed; _exit leaves out the exit handlers and buffers inherited
        // from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so earlier runs of the same bench do not add to
    // its processor time or peak memory.
    wait4(pid, &status, 0, &usage);
    RunOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.peakKilobytes = usage.ru_maxrss;
    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return outcome;
}

bool prepareHome(sim::Simulator& simulator, const std::filesystem::path& dir, std::size_t items,
                 const std::map<std::string, std::string>& network, BenchHome& home) {
    if (!simulator.start()) {
        return false;
    }
    std::filesystem::create_directories(dir / "options");
    app::ProfileFile file;
    file.writeValue("NETWORK", "PageTimeoutSeconds", "30");
    file.writeValue("NETWORK", "ServiceTimeoutSeconds", "30");
    for (const auto& [key, value] : network) {
        file.writeValue("NETWORK", key, value);
    }
    if (!file.save(app::endpointsFilePath(dir.string())) || !simulator.writeEndpoints(dir.string())) {
        return false;
    }
    std::vector<itemlist::ItemEntry> rows;
    for (const auto& item : simulator.catalogue().items()) {
        if (!item.gone && rows.size() < items) {
            rows.push_back({item.pageTitle, "", simulator.catalogue().itemAddress(item), item.id});
        }
    }
    home.dir = dir;
    home.list = (dir / "list.txt").string();
    home.items = rows.size();
    // A catalogue with fewer known items than asked for also counts as a failure, though the
    // shorter list is written.
    return itemlist::writeListFile(home.list, rows).ok() && rows.size() == items;
}

std::size_t distinctPictures(const sim::ItemFacts& item) {
    std::set<std::string> described;
    for (const auto& picture : item.descPictures) {
        described.insert(picture.picture.hostPath);
    }
    return item.mainPictures.size() + item.propertyPictures.size() + described.size();
}

double fiveWorkerBound(const sim::Simulator& simulator, std::size_t items, double latency, int atOnce) {
    double costs = 0;
    std::size_t taken = 0;
    for (const auto& item : simulator.catalogue().items()) {
        if (!item.gone && taken < items) {
            ++taken;
            const auto pictures = static_cast<double>(distinctPictures(item));
            // Nine pictures four at a time take ceil(9 / 4) = 3 turns, 4 with the record; at 0.02
            // s that is 0.08 s per item, or 62.5 items per second for five workers.
            costs += latency * (1 + std::ceil(pictures / atOnce));
        }
    }
    return taken == 0 ? 0 : 5.0 / (costs / static_cast<double>(taken));
}

std::uint64_t requestsNeeded(const sim::Simulator& simulator, std::size_t items) {
    std::uint64_t needed = 0;
    std::size_t taken = 0;
    for (const auto& item : simulator.catalogue().items()) {
        if (!item.gone && taken < items) {
            ++taken;
            needed += 1 + distinctPictures(item);
        }
    }
    return needed;
}

std::vector<int> keepToTwoProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return {};
    }
    std::vector<int> chosen;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && chosen.size() < 2; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            chosen.insert(chosen.begin(), cpu);
        }
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu : chosen) {
        CPU_SET(cpu, &two);
    }
    if (chosen.size() != 2 || sched_setaffinity(0, sizeof two, &two) != 0) {
        return {};
    }
    return chosen;
}

std::vector<pid_t> startBusyProcesses(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // The default action of SIGALRM ends the child even when the parent dies before it
            // can.
            alarm(600);
            volatile unsigned long spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        if (pid > 0) {
            pids.push_back(pid);
        }
    }
    return pids;
}

void endBusyProcesses(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) {
        kill(pid, SIGKILL);
        // Collects the killed child so that it does not stay behind as a zombie.
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace quillet::bench
