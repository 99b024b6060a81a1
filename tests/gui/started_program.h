#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "gui/capture_desk.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/startup_sequence.h"
#include "itemlist/harvester.h"

namespace quillet::testing {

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
    }

    bool started() const { return window != nullptr && desk != nullptr; }

    // Types `address` into the address box of the mode of navigation button `button` and presses
    // "添加到列表"; the test waits for `harvestDone()`.
    void addAddress(int button, const std::string& address) const {
        window->pressNavigation(button);
        QLineEdit* box = window->addressBox();
        box->clear();
        QTest::keyClicks(box, QString::fromStdString(address));
        QTest::mouseClick(window->addToListButton(), Qt::LeftButton);
    }
    bool harvestDone() { return window->addToListButton()->isEnabled() && !core.harvester()->crawling(); }

    gui::QtUserInterface ui;
    gui::ProgramCore core;
    gui::StartupSequence startup{core};
    gui::CaptureDesk* desk = nullptr;
    std::unique_ptr<gui::MainWindow> window;
};

}  // namespace quillet::testing
