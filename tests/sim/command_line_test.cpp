#include "sim/sim_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/endpoints.h"
#include "itemapi/credential_pool.h"
#include "support/temp_dir.h"

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so that the
// child gets the same environment as the test.
extern char** environ;

namespace quillet::sim {
namespace {

TEST(SimCommandLine, ReadsEveryOption) {
    SimCommandLine c;
    std::string error;
    // The seed is 2^64 - 1, the largest 64-bit value, which a parser going through a signed type
    // would lose. The shares add up to 0.38, well under the limit of 1 that the refusal tests
    // probe.
    ASSERT_TRUE(parseSimCommandLine({"--port", "0", "--home", "/tmp/h", "--seed", "18446744073709551615", "--lifetime",
                                     "30", "--shops", "5", "--items-per-shop", "40", "--credentials", "3", "--identity",
                                     "卖家", "--gone-share", "0.05", "--threads", "16", "--latency", "20", "--jitter",
                                     "5", "--connect-latency", "60", "--error-share", "0.1", "--reset-share", "0.05", "--stall-share", "0.01",
                                     "--truncate-share", "0.02", "--empty-picture-share", "0.1", "--slow-picture-share",
                                     "0.1", "--slow-picture-ms", "500", "--fault-roles", "gateway,picture", "--quiet"},
                                    c, error))
        << error;
    EXPECT_EQ(c.home, "/tmp/h");
    EXPECT_EQ(c.lifetimeSeconds, 30);
    EXPECT_TRUE(c.quiet);
    EXPECT_EQ(c.options.catalogue.seed, 18446744073709551615ull);
    EXPECT_EQ(c.options.catalogue.shopCount, 5);
    EXPECT_EQ(c.options.catalogue.itemsPerShop, 40);
    EXPECT_EQ(c.options.catalogue.credentialCount, 3);
    // The argument arrives as UTF-8 and is stored as GBK, two bytes for each of the two
    // characters.
    EXPECT_EQ(c.options.catalogue.identity, "\xC2\xF4\xBC\xD2");
    EXPECT_DOUBLE_EQ(c.options.catalogue.goneShare, 0.05);
    EXPECT_EQ(c.options.threads, 16);
    EXPECT_EQ(c.options.faults.latencyMs, 20);
    EXPECT_EQ(c.options.faults.jitterMs, 5);
    EXPECT_EQ(c.options.faults.connectLatencyMs, 60);
    EXPECT_DOUBLE_EQ(c.options.faults.errorShare, 0.1);
    EXPECT_DOUBLE_EQ(c.options.faults.resetShare, 0.05);
    EXPECT_DOUBLE_EQ(c.options.faults.stallShare, 0.01);
    EXPECT_DOUBLE_EQ(c.options.faults.truncateShare, 0.02);
    EXPECT_DOUBLE_EQ(c.options.faults.emptyPictureShare, 0.1);
    EXPECT_DOUBLE_EQ(c.options.faults.slowPictureShare, 0.1);
    EXPECT_EQ(c.options.faults.slowPictureMs, 500);
    EXPECT_EQ(c.options.faults.roles, (std::set<Role>{Role::Gateway, Role::Picture}));
}

TEST(SimCommandLine, ReadsThePictureOnlyFaults) {
    SimCommandLine c;
    std::string error;
    ASSERT_TRUE(parseSimCommandLine({"--picture-error-share", "0.1", "--truncate-picture-share", "0.05"}, c, error))
        << error;
    EXPECT_DOUBLE_EQ(c.options.faults.pictureErrorShare, 0.1);
    EXPECT_DOUBLE_EQ(c.options.faults.truncatePictureShare, 0.05);
    EXPECT_TRUE(c.options.faults.any());
    // Each share is valid alone, but 0.6 + 0.5 = 1.1 is more than all picture requests.
    EXPECT_FALSE(parseSimCommandLine({"--empty-picture-share", "0.6", "--picture-error-share", "0.5"}, c, error));
}

TEST(SimCommandLine, ReadsTheSwapShareOffByDefault) {
    SimCommandLine plain;
    std::string error;
    // An empty command line is valid and leaves every fault off.
    ASSERT_TRUE(parseSimCommandLine({}, plain, error)) << error;
    EXPECT_DOUBLE_EQ(plain.options.faults.swapShare, 0.0);
    EXPECT_FALSE(plain.options.faults.any());
    SimCommandLine c;
    ASSERT_TRUE(parseSimCommandLine({"--swap-share", "0.3"}, c, error)) << error;
    EXPECT_DOUBLE_EQ(c.options.faults.swapShare, 0.3);
    EXPECT_TRUE(c.options.faults.any());
    EXPECT_FALSE(parseSimCommandLine({"--swap-share", "0.6", "--error-share", "0.5"}, c, error));
}

TEST(SimCommandLine, ReadsTheShareOfHostileItems) {
    SimCommandLine c;
    std::string error;
    ASSERT_TRUE(parseSimCommandLine({"--hostile-share", "0.25"}, c, error)) << error;
    EXPECT_DOUBLE_EQ(c.options.catalogue.hostileFieldShare, 0.25);
    EXPECT_FALSE(parseSimCommandLine({"--hostile-share", "2"}, c, error));
}

TEST(SimCommandLine, ReadsTheShareOfItemsWithCharactersGbkLacks) {
    SimCommandLine c;
    std::string error;
    ASSERT_TRUE(parseSimCommandLine({}, c, error)) << error;
    EXPECT_DOUBLE_EQ(c.options.catalogue.unicodeShare, 0.0);
    ASSERT_TRUE(parseSimCommandLine({"--unicode-share", "0.3"}, c, error)) << error;
    EXPECT_DOUBLE_EQ(c.options.catalogue.unicodeShare, 0.3);
    EXPECT_FALSE(parseSimCommandLine({"--unicode-share", "-1"}, c, error));
    EXPECT_NE(simUsage().find("--unicode-share F"), std::string::npos);
}

TEST(SimCommandLine, TheLineProfileSetsALinesDelaysAndAnyGivenOneWins) {
    SimCommandLine line;
    std::string error;
    ASSERT_TRUE(parseSimCommandLine({"--profile", "line"}, line, error)) << error;
    EXPECT_EQ(line.options.faults.latencyMs, 90);
    EXPECT_EQ(line.options.faults.jitterMs, 30);
    EXPECT_EQ(line.options.faults.connectLatencyMs, 150);
    EXPECT_DOUBLE_EQ(line.options.faults.errorShare, 0.0);
    // Both orders must give the same result, so the profile may not simply overwrite what came
    // before it: the given latency of 40 stays, and the profile fills in the other two delays.
    for (const auto& arguments : {std::vector<std::string>{"--latency", "40", "--profile", "line"},
                                  std::vector<std::string>{"--profile", "line", "--latency", "40"}}) {
        SimCommandLine c;
        ASSERT_TRUE(parseSimCommandLine(arguments, c, error)) << error;
        EXPECT_EQ(c.options.faults.latencyMs, 40);
        EXPECT_EQ(c.options.faults.jitterMs, 30);
        EXPECT_EQ(c.options.faults.connectLatencyMs, 150);
    }
}

// Each parameter is one whole command line.
class BadCommandLines : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(BadCommandLines, AreRefusedWithAReason) {
    SimCommandLine c;
    std::string error;
    EXPECT_FALSE(parseSimCommandLine(GetParam(), c, error));
    EXPECT_FALSE(error.empty());
}

// Among the reasons for refusal: 70000 is above the highest port, 65535; "12ab" starts with a
// number but does not end with it; and 0.6 + 0.6 = 1.2 exceeds 1 although each share is allowed
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCommandLines,
    ::testing::Values(std::vector<std::string>{"--colour"}, std::vector<std::string>{"--port"},
                      std::vector<std::string>{"--port", "70000"}, std::vector<std::string>{"--port", "12ab"},
                      std::vector<std::string>{"--seed", "-1"}, std::vector<std::string>{"--lifetime", "0"},
                      std::vector<std::string>{"--error-share", "1.5"}, std::vector<std::string>{"--error-share", "x"},
                      std::vector<std::string>{"--error-share", "0.6", "--reset-share", "0.6"},
                      std::vector<std::string>{"--fault-roles", "gateway,nothing"},
                      std::vector<std::string>{"--home", ""}, std::vector<std::string>{"--profile", "lan"},
                      std::vector<std::string>{"--profile"}));

// quillet-sim run as a program, its standard output read through a pipe.
class SimProgram {
public:
    // The arguments are taken by value because argv needs writable character pointers. The
    // program's path is inserted before any pointer is taken, as a later insertion could move the
    // strings and leave argv dangling.
    explicit SimProgram(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), QUILLET_SIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        int fds[2];
        // When the pipe fails, pid_ stays -1 and started() reports false.
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output becomes the write end of the pipe, and the read end, which
        // only the parent uses, is closed.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // posix_spawn returns the error number instead of setting errno, and pid_ is unspecified
        // after a failure, hence the reset to -1.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Only the read end is kept. If the parent still held the write end, firstLine would wait
        // forever on a child that ends without printing.
        output_ = fds[0];
    }
    ~SimProgram() {
        // Once waitForExit has collected the child, its process ID may belong to another process,
        // so it must not be signalled again. Otherwise the child is killed and then waited for,
        // which leaves no zombie.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }

    // The first line of standard output, without its line end.
    std::string firstLine() {
        std::string line;
        char c;
        // Reading one byte at a time leaves everything after the line in the pipe. The call blocks
        // until a line end, the end of output or an error; the last two return what was read so
        // far, possibly nothing.
        while (::read(output_, &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        return line;
    }

    // Call this only once started() has held: kill() takes a process ID of -1 to mean every
    // process that the caller may signal.
    void signal(int number) { ::kill(pid_, number); }

    // The exit status, or -1 when the program has not ended within `limit`.
    int waitForExit(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child still runs, so the loop polls every
            // 20 ms until the limit.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal is reported as 128 plus its number, for example 143 for
                // SIGTERM (15), and so cannot pass for a clean exit.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // exited_ is still false here, so the destructor kills the child.
        return -1;
    }

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    // Set once the child has been waited for; the destructor relies on it.
    bool exited_ = false;
};

class SimProgramSignals : public ::testing::TestWithParam<int> {};

TEST_P(SimProgramSignals, PrintsItsPortWritesTheEndpointsAndStopsCleanly) {
    // The directory is declared before the program, so it is destroyed after it, when the child is
    // no longer running.
    quillet::testing::TempDir home;
    SimProgram program({"--port", "0", "--home", home.path().string(), "--seed", "3", "--quiet"});
    ASSERT_TRUE(program.started());
    // The system picks the port for "0", so the printed line is the only way to learn it. The line
    // also marks the point from which the endpoints in the home directory can be read.
    const std::string port = program.firstLine();
    ASSERT_FALSE(port.empty());
    EXPECT_EQ(port.find_first_not_of("0123456789"), std::string::npos) << port;

    app::Endpoints endpoints = app::loadEndpoints(home.path().string());
    EXPECT_EQ(endpoints.itemPageHost, "item.localhost:" + port);
    EXPECT_EQ(endpoints.relayOneUrl, "http://relay1.localhost:" + port + "/item_get");
    endpoints.serviceTimeoutSeconds = 5;
    itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool(endpoints.identity, endpoints);
    EXPECT_EQ(load.pool.size(), 4u);

    program.signal(GetParam());
    // A process that leaves these signals to their default action dies from them and would give
    // 130 or 143 here; 0 shows that the program caught the signal and ended by itself.
    EXPECT_EQ(program.waitForExit(std::chrono::seconds(20)), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramSignals, ::testing::Values(SIGINT, SIGTERM));

TEST(SimProgram, EndsByItselfAfterItsLifetime) {
    SimProgram program({"--lifetime", "1", "--quiet"});
    ASSERT_TRUE(program.started());
    // Waiting for the line first makes sure that the program really came up before its one second
    // ran out.
    EXPECT_FALSE(program.firstLine().empty());
    EXPECT_EQ(program.waitForExit(std::chrono::seconds(20)), 0);
}

TEST(SimProgram, RefusesABadOption) {
    SimProgram program({"--error-share", "2"});
    ASSERT_TRUE(program.started());
    // Nothing may appear on standard output, so the read ends at the closed pipe with an empty
    // line, and status 2 sets the refusal apart from a normal end.
    EXPECT_EQ(program.firstLine(), "");
    EXPECT_EQ(program.waitForExit(std::chrono::seconds(20)), 2);
}

}  // namespace
}  // namespace quillet::sim
