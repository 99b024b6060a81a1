#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/file_bytes.h"
#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/harvest_action.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/startup_sequence.h"
#include "itemlist/harvester.h"
#include "net/page_request.h"
#include "support/csv_reader.h"
#include "support/simulator_home.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace quillet::testing {

// The control named `name` under `root`; a test that asks for a control the window lacks stops
// at once, saying which.
template <typename T = QWidget>
T* findNamed(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (found == nullptr) {
        qFatal("no control named %s", qPrintable(name));
    }
    return found;
}

// The desktop's seam, counting the threads other than the user-interface thread that wait in
// it, so that a test can see workers held by a window that is busy elsewhere.
class CountingUserInterface : public gui::QtUserInterface {
public:
    void runOnUiThread(const std::function<void()>& task) override {
        Waiting counted(*this);
        QtUserInterface::runOnUiThread(task);
    }
    app::MessageAnswer showMessage(std::string_view title, std::string_view text, app::MessageButtons buttons,
                                   app::MessageIcon icon) override {
        Waiting counted(*this);
        return QtUserInterface::showMessage(title, text, buttons, icon);
    }
    app::MessageAnswer askChoice(std::string_view title, std::string_view text,
                                 const app::ChoiceButtons& buttons) override {
        Waiting counted(*this);
        return QtUserInterface::askChoice(title, text, buttons);
    }
    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override {
        Waiting counted(*this);
        return QtUserInterface::chooseFile(dialog);
    }

    int waiting() const { return waiting_.load(); }

private:
    struct Waiting {
        explicit Waiting(CountingUserInterface& ui) : ui_(ui), counted_(QThread::currentThread() != qApp->thread()) {
            ui_.waiting_ += counted_ ? 1 : 0;
        }
        ~Waiting() { ui_.waiting_ -= counted_ ? 1 : 0; }
        CountingUserInterface& ui_;
        bool counted_;
    };

    std::atomic<int> waiting_{0};
};

// A main window over a core whose home is a fresh directory, without the start-up: no
// controllers, no capture page. Boxes and file dialogs are answered through the seam only.
struct ShellHarness {
    explicit ShellHarness(const std::filesystem::path& homeDir = {})
        : core(homeDir.empty() ? home.path() : homeDir, ui) {
        ui.setAnswerFromQueueOnly(true);
        window = std::make_unique<gui::MainWindow>(core);
    }
    ~ShellHarness() {
        core.shutDown();
        window.reset();
    }

    template <typename T>
    T* find(const QString& name) const {
        return findNamed<T>(window.get(), name);
    }
    void pressNavigation(int number) const {
        QTest::mouseClick(find<QToolButton>(gui::names::numbered(gui::names::kNavigationButton, number)),
                          Qt::LeftButton);
    }

    TempDir home;
    gui::QtUserInterface ui;
    gui::ProgramCore core;
    std::unique_ptr<gui::MainWindow> window;
};

// Presses the named button of the next modal dialog once it is up.
inline void answerNextDialog(const QString& buttonName) {
    QTimer::singleShot(0, [buttonName] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            answerNextDialog(buttonName);
            return;
        }
        QTest::mouseClick(findNamed<QPushButton>(dialog, buttonName), Qt::LeftButton);
    });
}

// The desktop program as its start-up leaves it, over a home whose endpoints point at a
// simulator: the seam answering boxes from its queue only, the core, the main window and the
// capture page put together. `started()` tells whether the start-up got that far.
struct StartedProgram {
    // `answers` answer the boxes of the start-up itself.
    explicit StartedProgram(const std::string& home, const std::vector<app::MessageAnswer>& answers = {})
        : core(home, ui) {
        ui.setAnswerFromQueueOnly(true);
        for (app::MessageAnswer answer : answers) {
            ui.queueAnswer(answer);
        }
        window = startup.run([this](gui::MainWindow& shown) { desk = new gui::CaptureDesk(core, shown); });
    }
    ~StartedProgram() {
        if (!core.isShutDown()) {
            core.shutDown();
        }
        window.reset();
        // Exchanges the stopped workers gave up on end by themselves; let them go first.
        net::waitForPageExchanges(std::chrono::seconds(10));
    }

    bool started() const { return window != nullptr && desk != nullptr; }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return findNamed<T>(window.get(), name);
    }
    void click(const QString& name) const { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }

    // Types `address` into the address box of the mode of navigation button `button` and presses
    // "添加到列表"; the test waits for `harvestDone()`.
    void addAddress(int button, const std::string& address) const {
        window->pressNavigation(button);
        QLineEdit* box = window->addressBox();
        box->clear();
        QTest::keyClicks(box, QString::fromStdString(address));
        QTest::mouseClick(window->addToListButton(), Qt::LeftButton);
    }
    // The work of "添加到列表" waits for the crawls it started.
    bool harvestDone() { return !desk->harvestAction()->busy() && !core.harvester()->crawling(); }

    bool logHas(const char* utf8) { return core.log().text().find(text::gbk(utf8)) != std::string::npos; }

    CountingUserInterface ui;
    gui::ProgramCore core;
    gui::StartupSequence startup{core};
    gui::CaptureDesk* desk = nullptr;
    std::unique_ptr<gui::MainWindow> window;
};

// A simulator of the test's own and the program started over its home, the save path in a
// folder of its own.
struct SimulatedProgram {
    explicit SimulatedProgram(sim::SimulatorOptions options = {}) : home(std::move(options)), program(home.home()) {
        if (program.started()) {
            program.window->setPackagePath(packagePath());
        }
    }

    bool ready() const { return home.status().ok() && program.started(); }

    // Lists `count` items the simulator knows, in catalogue order.
    void listKnownItems(int count) {
        for (const auto& item : home.catalogue().items()) {
            if (count == 0) {
                break;
            }
            if (!item.gone) {
                program.core.list().appendItem(item.pageTitle, "", home.catalogue().itemAddress(item), item.id);
                --count;
            }
        }
    }

    std::filesystem::path packagePath() const { return output.path() / "package.csv"; }
    // The records of the written package (format 5: three header lines), -1 when it is unreadable.
    int packageRecords() const {
        app::FileRead read = app::readFileBytes(packagePath());
        if (!read.status.ok()) {
            return -1;
        }
        CsvText csv = readCsv(read.bytes);
        return csv.ok() && csv.records.size() >= 3 ? static_cast<int>(csv.records.size()) - 3 : -1;
    }

    TempDir output;
    SimulatorHome home;
    StartedProgram program;
};

}  // namespace quillet::testing
