#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "gui/control_names.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "support/temp_dir.h"

namespace quillet::testing {

// A main window over a core whose home is a fresh directory; boxes and file dialogs are answered
// through the seam only.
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
        T* found = window->findChild<T*>(name);
        if (found == nullptr) {
            qFatal("no control named %s", qPrintable(name));
        }
        return found;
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
        QPushButton* button = dialog->findChild<QPushButton*>(buttonName);
        if (button == nullptr) {
            qFatal("the dialog has no button %s", qPrintable(buttonName));
        }
        QTest::mouseClick(button, Qt::LeftButton);
    });
}

}  // namespace quillet::testing
