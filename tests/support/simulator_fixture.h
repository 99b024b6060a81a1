#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/simulator.h"
#include "support/simulator_home.h"

namespace quillet::testing {

// A fixture that gives every test a simulator of its own; override simulatorOptions() for
// another seed, size or faults.
class SimulatorTest : public ::testing::Test {
protected:
    virtual sim::SimulatorOptions simulatorOptions() const { return {}; }

    void SetUp() override {
        home_ = std::make_unique<SimulatorHome>(simulatorOptions());
        ASSERT_TRUE(home_->status()) << home_->status().reason();
    }
    void TearDown() override { home_.reset(); }

    sim::Simulator& simulator() { return home_->simulator(); }
    const sim::Catalogue& catalogue() const { return home_->catalogue(); }
    const app::Endpoints& endpoints() const { return home_->endpoints(); }
    std::string home() const { return home_->home(); }

private:
    std::unique_ptr<SimulatorHome> home_;
};

// One simulator for a whole test program, for end-to-end suites whose tests share it:
//   ::testing::AddGlobalTestEnvironment(new quillet::testing::SimulatorEnvironment(options));
// and then SimulatorEnvironment::instance()->... in the tests.
class SimulatorEnvironment : public ::testing::Environment {
public:
    explicit SimulatorEnvironment(sim::SimulatorOptions options = {}) : options_(std::move(options)) {
        current() = this;
    }
    ~SimulatorEnvironment() override { current() = nullptr; }

    static SimulatorEnvironment* instance() { return current(); }

    void SetUp() override {
        home_ = std::make_unique<SimulatorHome>(options_);
        ASSERT_TRUE(home_->status()) << home_->status().reason();
    }
    void TearDown() override { home_.reset(); }

    SimulatorHome& home() { return *home_; }

private:
    static SimulatorEnvironment*& current() {
        static SimulatorEnvironment* environment = nullptr;
        return environment;
    }

    sim::SimulatorOptions options_;
    std::unique_ptr<SimulatorHome> home_;
};

}  // namespace quillet::testing
