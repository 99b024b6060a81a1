#include "gui/desktop_program.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/file_bytes.h"
#include "app/run_directory.h"
#include "gui/capture_desk.h"
#include "gui/gbk_qstring.h"
#include "gui/home_claim.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_translations.h"
#include "gui/qt_user_interface.h"
#include "gui/startup_sequence.h"

namespace quillet::gui {

int runDesktopProgram(const QStringList& arguments, QtUserInterface& ui) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        installQtTranslations(*application);
    }
    std::filesystem::path home = app::programDirectory();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--home") && i + 1 < arguments.size()) {
            home = std::filesystem::path(QFile::encodeName(arguments[++i]).toStdString());
        } else {
            std::fprintf(stderr, "usage: pelorinquillet [--home DIR]\n");
            return 2;
        }
    }
    HomeClaim claim(home);
    if (!claim.claimed()) {
        const bool shown = claim.askFirstToShow();
        ui.showMessage(
            toGbk(QStringLiteral("提示")),
            toGbk(shown ? QStringLiteral("PelorinQuillet 已经在运行，已切换到它的窗口。")
                        : QStringLiteral("PelorinQuillet 已经在运行，请使用已打开的窗口。")) +
                toGbk(QStringLiteral("\r\n同一个运行目录只能打开一个程序：")) +
                app::pathText(home));
        return 0;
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
    claim.setWindow(window.get());
    const int code = QApplication::exec();
    // The threads go before the window whose controls they report to.
    core.shutDown();
    window.reset();
    return code;
}

}  // namespace quillet::gui
