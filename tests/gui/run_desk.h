#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "app/user_interface.h"
#include "gui/control_names.h"
#include "gui/log_view.h"
#include "gui/qt_user_interface.h"
#include "gui/run_buttons.h"
#include "gui/run_controls.h"
#include "gui/run_presenter.h"
#include "itemapi/credential_pool.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "net/page_request.h"
#include "package/run_controller.h"
#include "support/csv_reader.h"
#include "support/simulator_fixture.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace quillet::testing {

// The seam as the workers see it: the desktop's QtUserInterface, counting the threads that wait
// in it for the user-interface thread.
class WaitCountingUi : public app::UserInterface {
public:
    explicit WaitCountingUi(gui::QtUserInterface& ui) : ui_(ui) {}

    void runOnUiThread(const std::function<void()>& task) override {
        Waiting counted(*this);
        ui_.runOnUiThread(task);
    }
    app::MessageAnswer showMessage(std::string_view title, std::string_view text,
                                   app::MessageButtons buttons, app::MessageIcon icon) override {
        Waiting counted(*this);
        return ui_.showMessage(title, text, buttons, icon);
    }
    app::MessageAnswer askChoice(std::string_view title, std::string_view text,
                                 const app::ChoiceButtons& buttons) override {
        Waiting counted(*this);
        return ui_.askChoice(title, text, buttons);
    }
    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override {
        Waiting counted(*this);
        return ui_.chooseFile(dialog);
    }

    // Threads other than the user-interface thread inside one of the calls above.
    int waiting() const { return waiting_.load(); }

private:
    struct Waiting {
        explicit Waiting(WaitCountingUi& ui)
            : ui_(ui), counted_(QThread::currentThread() != qApp->thread()) {
            ui_.waiting_ += counted_ ? 1 : 0;
        }
        ~Waiting() { ui_.waiting_ -= counted_ ? 1 : 0; }
        WaitCountingUi& ui_;
        bool counted_;
    };

    gui::QtUserInterface& ui_;
    std::atomic<int> waiting_{0};
};

// The program's run on screen over a simulator: the list, the log, the seam, a window holding
// the run buttons, the list's controls by name and the record box, the presenter, the run
// controller and the harvester. Dialogs are answered from the seam's queue only.
class RunDesk {
public:
    explicit RunDesk(sim::FaultOptions faults = {}) : home_(options(faults)), counting_(ui_) {
        ui_.setAnswerFromQueueOnly(true);
        settings_.loadSettings();
        credentials_ = itemapi::loadCredentialPool(home_.endpoints().identity, home_.endpoints());

        auto* layout = new QVBoxLayout(&window_);
        buttons_ = new gui::RunButtons(&window_);
        layout->addWidget(buttons_);
        auto* listButtons = new QHBoxLayout;
        const auto listButton = [&](const QString& name, const QString& caption) {
            auto* button = new QPushButton(caption, &window_);
            button->setObjectName(name);
            listButtons->addWidget(button);
            return button;
        };
        gui::RunControlWidgets widgets;
        widgets.start = buttons_->startButton();
        widgets.pause = buttons_->pauseButton();
        widgets.stop = buttons_->stopButton();
        widgets.addToList = listButton(gui::names::kAddToList, QStringLiteral("添加到列表"));
        widgets.importList = listButton(gui::names::kImportList, QStringLiteral("导入列表"));
        widgets.changePath = listButton(gui::names::kChangePath, QStringLiteral("更改"));
        widgets.deleteRows = listButton(gui::names::kDeleteRows, QStringLiteral("删除"));
        widgets.clearList = listButton(gui::names::kClearList, QStringLiteral("清空"));
        listButton(gui::names::kExportList, QStringLiteral("导出列表"));
        layout->addLayout(listButtons);
        auto* listView = new QTableWidget(&window_);
        listView->setObjectName(gui::names::kItemList);
        widgets.listView = listView;
        layout->addWidget(listView);
        logView_ = new gui::LogView(log_, &window_);
        layout->addWidget(logView_);

        presenter_ = std::make_unique<gui::RunPresenter>(&window_);
        controls_ = std::make_unique<gui::RunControls>(widgets, *presenter_);
        controller_ = std::make_unique<package::RunController>(
            package::RunServices{runState_, list_, log_, settings_, credentials_.pool,
                                 home_.endpoints(), counting_},
            *controls_);
        buttons_->attach(*controller_, [this] { return packagePath(); });
        harvester_ = std::make_unique<itemlist::Harvester>(
            itemlist::HarvestServices{list_, log_, runState_, home_.endpoints()});
        window_.show();
    }

    ~RunDesk() {
        closeProgram();
        // Exchanges the stopped workers gave up on end by themselves; let them go first.
        net::waitForPageExchanges(std::chrono::seconds(10));
    }

    // What "确 定" of the exit window does to the work in progress: nothing waits for the window
    // any more, then the run's workers and the crawlers are stopped and joined.
    void closeProgram() {
        ui_.shutDown();
        controller_.reset();
        harvester_.reset();
    }

    bool ready() const { return home_.status().ok() && credentials_.status.ok(); }

    // Lists `count` items the simulator knows, in catalogue order.
    void listKnownItems(int count) {
        for (const auto& item : home_.catalogue().items()) {
            if (count == 0) {
                break;
            }
            if (!item.gone) {
                list_.appendItem(item.pageTitle, "", home_.catalogue().itemAddress(item), item.id);
                --count;
            }
        }
    }

    std::filesystem::path packagePath() const { return output_.path() / "package.csv"; }

    // The records of the written package (format 5: three header lines), -1 when it is unreadable.
    int packageRecords() const {
        app::FileRead read = app::readFileBytes(packagePath());
        if (!read.status.ok()) {
            return -1;
        }
        CsvText csv = readCsv(read.bytes);
        return csv.ok() && csv.records.size() >= 3 ? static_cast<int>(csv.records.size()) - 3 : -1;
    }

    template <typename T = QWidget>
    T* named(const QString& name) {
        return window_.findChild<T*>(name);
    }
    void click(const QString& name) { QTest::mouseClick(named<QAbstractButton>(name), Qt::LeftButton); }

    bool logHas(const char* utf8) const { return log_.text().find(text::gbk(utf8)) != std::string::npos; }

    SimulatorHome& home() { return home_; }
    gui::QtUserInterface& ui() { return ui_; }
    WaitCountingUi& workerUi() { return counting_; }
    QWidget& window() { return window_; }
    gui::LogView& logView() { return *logView_; }
    gui::RunPresenter& presenter() { return *presenter_; }
    package::RunController& controller() { return *controller_; }
    itemlist::Harvester& harvester() { return *harvester_; }
    itemlist::ItemList& list() { return list_; }
    app::OperationLog& log() { return log_; }
    app::RunState& runState() { return runState_; }

private:
    static sim::SimulatorOptions options(const sim::FaultOptions& faults) {
        sim::SimulatorOptions options;
        options.catalogue.seed = 12;
        options.faults = faults;
        return options;
    }

    SimulatorHome home_;
    TempDir output_;
    app::RunState runState_;
    itemlist::ItemList list_;
    app::OperationLog log_;
    app::Settings settings_{app::Settings::settingsFilePath(home_.home())};
    itemapi::CredentialPoolLoad credentials_;
    gui::QtUserInterface ui_;
    WaitCountingUi counting_;
    QWidget window_;
    gui::RunButtons* buttons_ = nullptr;
    gui::LogView* logView_ = nullptr;
    std::unique_ptr<gui::RunPresenter> presenter_;
    std::unique_ptr<gui::RunControls> controls_;
    std::unique_ptr<package::RunController> controller_;
    std::unique_ptr<itemlist::Harvester> harvester_;
};

}  // namespace quillet::testing
