#include "gui/desktop_program.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/run_directory.h"
#include "gui/capture_desk.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/startup_sequence.h"

namespace quillet::gui {

int runDesktopProgram(const QStringList& arguments, QtUserInterface& ui) {
    std::filesystem::path home = app::programDirectory();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--home") && i + 1 < arguments.size()) {
            home = std::filesystem::path(QFile::encodeName(arguments[++i]).toStdString());
        } else {
            std::fprintf(stderr, "usage: pelorinquillet [--home DIR]\n");
            return 2;
        }
    }
    // The window hides into the notification area; only the exit window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    ProgramCore core(home, ui);
    StartupSequence startup(core);
    std::unique_ptr<MainWindow> window =
        startup.run([&core](MainWindow& shown) { new CaptureDesk(core, shown); });
    if (!window) {
        return 0;
    }
    const int code = QApplication::exec();
    // The threads go before the window whose controls they report to.
    core.shutDown();
    window.reset();
    return code;
}

}  // namespace quillet::gui
