// How long the desktop program's window stops answering while a seller works a large list. The
// whole program runs offscreen against the simulator (every answer 20 ms late): a list of 20,000
// rows is imported and then all of it deleted, a run of 1000 items goes from start to summary,
// and a shop of 3000 items is crawled. A zero-interval timer on the user-interface thread fires
// whenever the event loop is free; its largest gap in each step is what a seller would feel as a
// frozen window. The idle window is measured the same way first. Ends with "ui: MS", the largest
// gap of the four steps in milliseconds, alone on the last line.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/startup_sequence.h"
#include "itemlist/harvester.h"
#include "itemlist/list_file.h"
#include "package/run_controller.h"
#include "package_bench_run.h"
#include "sim/simulator.h"

namespace {

using namespace quillet;
namespace names = quillet::gui::names;
using Clock = std::chrono::steady_clock;

constexpr int kListRows = 20000;
constexpr int kRunItems = 1000;
constexpr int kCrawlItems = 3000;
constexpr int kLatencyMs = 20;

// The largest gap between two firings of a zero-interval timer since the last reset.
class StallMeter {
public:
    StallMeter() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            if (std::getenv("QUILLET_UI_BENCH_GAPS") != nullptr && now - last_ > std::chrono::milliseconds(15)) {
                std::printf("  gap %.1f ms ending at %.3f s\n", std::chrono::duration<double, std::milli>(now - last_).count(),
                            std::chrono::duration<double>(now - start_).count());
            }
            if (now - last_ > largest_) {
                largest_ = now - last_;
                largestEnded_ = now;
            }
            last_ = now;
        });
        reset();
        timer_.start();
    }
    void reset() {
        last_ = Clock::now();
        resetAt_ = last_;
        largestEnded_ = last_;
        largest_ = {};
    }
    double largestMs() const { return std::chrono::duration<double, std::milli>(largest_).count(); }
    // When the largest gap began, in seconds since the reset.
    double largestBeganS() const { return std::chrono::duration<double>(largestEnded_ - largest_ - resetAt_).count(); }

private:
    QTimer timer_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_;
    Clock::time_point resetAt_;
    Clock::time_point largestEnded_;
    Clock::duration largest_{};
};

// Runs the event loop until `done` holds (checked every few milliseconds) or `seconds` pass.
bool waitUntil(const std::function<bool()>& done, int seconds) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    check.start();
    if (!done()) {
        loop.exec();
    }
    return done();
}

// Runs `step` from inside the event loop, as a click is handled, so that its own time counts.
void fromTheLoop(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

template <typename T>
T* named(QWidget* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (found == nullptr) {
        std::fprintf(stderr, "ui bench: no control %s\n", name.toUtf8().constData());
        std::exit(1);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    sim::SimulatorOptions options;
    options.catalogue.seed = 3;
    options.catalogue.shopCount = 1;
    options.catalogue.itemsPerShop = kCrawlItems;
    options.faults.latencyMs = kLatencyMs;
    options.recordRequests = false;
    sim::Simulator simulator(options);
    char pattern[] = "/tmp/quillet-ui-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "ui bench: no temporary folder\n");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    bench::BenchHome home;
    if (!bench::prepareHome(simulator, dir, kRunItems, {}, home)) {
        std::fprintf(stderr, "ui bench: the simulator or the home could not be prepared\n");
        return 1;
    }
    const sim::Catalogue& catalogue = simulator.catalogue();
    std::vector<itemlist::ItemEntry> big;
    for (int i = 0; i < kListRows; ++i) {
        const sim::ItemFacts& item = catalogue.items()[static_cast<std::size_t>(i) % catalogue.items().size()];
        big.push_back({item.pageTitle, item.price, catalogue.itemAddress(item), std::to_string(700000000000LL + i)});
    }
    const std::filesystem::path bigList = dir / "big.txt";
    if (!itemlist::writeListFile(bigList, big).ok()) {
        std::fprintf(stderr, "ui bench: the list file could not be written\n");
        return 1;
    }

    double worst = 0;
    int failures = 0;
    {
        gui::QtUserInterface ui;
        ui.setAnswerFromQueueOnly(true);
        gui::ProgramCore core(dir, ui);
        gui::StartupSequence startup(core);
        gui::CaptureDesk* desk = nullptr;
        std::unique_ptr<gui::MainWindow> window =
            startup.run([&](gui::MainWindow& shown) { desk = new gui::CaptureDesk(core, shown); });
        if (!window || desk == nullptr || core.runController() == nullptr || core.harvester() == nullptr) {
            std::fprintf(stderr, "ui bench: the program did not start\n");
            return 1;
        }
        window->show();
        window->pressNavigation(2);
        auto* view = named<QTreeView>(window.get(), names::kItemList);
        auto* count = named<QLabel>(window.get(), names::kItemCount);
        auto* generate = named<QPushButton>(window.get(), names::kStartRun);
        StallMeter meter;

        auto step = [&](const char* name, const std::function<void()>& action, const std::function<bool()>& done,
                        int seconds, bool counts) {
            waitUntil([] { return false; }, 0);
            meter.reset();
            QElapsedTimer took;
            took.start();
            fromTheLoop(action);
            const bool ended = waitUntil(done, seconds);
            // What the step's end brings (a summary, the last rows) comes within a moment.
            waitUntil([] { return false; }, 1);
            const double stall = meter.largestMs();
            std::printf("%-34s %8.1f ms longest stall (from %.2f s), %7.1f s%s\n", name, stall,
                        meter.largestBeganS(), took.elapsed() / 1000.0, ended || !counts ? "" : "  (did not finish)");
            std::fflush(stdout);
            if (counts) {
                worst = std::max(worst, stall);
                failures += ended ? 0 : 1;
            }
        };

        step("idle window", [] {}, [] { return false; }, 1, false);
        step("import of a 20000-row list",
             [&] {
                 ui.queueFile(bigList);
                 named<QPushButton>(window.get(), names::kImportList)->click();
             },
             [&] { return count->text() == QString::number(kListRows); }, 60, true);
        step("delete of all 20000 rows",
             [&] {
                 view->selectAll();
                 named<QPushButton>(window.get(), names::kDeleteRows)->click();
             },
             [&] { return core.list().itemCount() == 0 && count->text() == QStringLiteral("0"); }, 60, true);

        std::vector<itemlist::ItemEntry> runRows = itemlist::readListFile(home.list).rows;
        core.list().replaceRows(runRows);
        if (!window->setPackagePath(dir / "package.csv")) {
            std::fprintf(stderr, "ui bench: the package path was refused\n");
            return 1;
        }
        step("run of 1000 items, 20 ms answers", [&] { generate->click(); },
             [&] {
                 return !core.runController()->running() && core.runController()->lastSummary().total == kRunItems &&
                        generate->isEnabled();
             },
             600, true);
        std::printf("  the run copied %d of %d items\n", core.runController()->lastSummary().success, kRunItems);

        step("crawl of a shop of 3000 items",
             [&] {
                 window->pressNavigation(4);
                 window->addressBox()->setText(QString::fromStdString(catalogue.shopAddress(catalogue.shops().front())));
                 window->addToListButton()->click();
             },
             [&] {
                 return window->addToListButton()->isEnabled() && !core.harvester()->crawling() &&
                        core.list().itemCount() >= kCrawlItems;
             },
             300, true);
        std::printf("  the list holds %d rows after the crawl\n", core.list().itemCount());
        core.shutDown();
        window.reset();
    }
    std::error_code error;
    std::filesystem::remove_all(dir, error);
    if (failures > 0) {
        std::fprintf(stderr, "ui bench: %d step(s) did not finish\n", failures);
        return 1;
    }
    std::printf("ui: %.0f\n", worst);
    return 0;
}
