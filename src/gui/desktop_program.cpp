#include "gui/desktop_program.h"

#include <QApplication>
#include <QCommandLineParser>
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
namespace {

const QString kHomeOption = QStringLiteral("home");

struct DesktopOptions {
    QCommandLineParser parser;
    QCommandLineOption help;
    QCommandLineOption version;

    DesktopOptions() : help(parser.addHelpOption()), version(parser.addVersionOption()) {
        parser.setApplicationDescription(QStringLiteral(
            "PelorinQuillet: harvest item addresses into a list and write a CSV data package of\n"
            "their records and pictures.\n"
            "Without --home the run directory is the program's folder when it can be written and\n"
            "is no installed copy, otherwise $XDG_DATA_HOME/PelorinQuillet\n"
            "(~/.local/share/PelorinQuillet), made on first start."));
        parser.addOption(QCommandLineOption(
            kHomeOption, QStringLiteral("Keep settings, lists and packages in DIR."), QStringLiteral("DIR")));
    }
};

}  // namespace

DesktopCommandLine readDesktopCommandLine(const QStringList& arguments) {
    DesktopOptions options;
    DesktopCommandLine line;
    if (!options.parser.parse(arguments)) {
        line.ask = DesktopCommandLine::Ask::Wrong;
        line.error = options.parser.errorText();
    } else if (options.parser.isSet(options.help)) {
        line.ask = DesktopCommandLine::Ask::Help;
    } else if (options.parser.isSet(QStringLiteral("help-all"))) {
        line.ask = DesktopCommandLine::Ask::HelpAll;
    } else if (options.parser.isSet(options.version)) {
        line.ask = DesktopCommandLine::Ask::Version;
    } else if (!options.parser.positionalArguments().isEmpty()) {
        line.ask = DesktopCommandLine::Ask::Wrong;
        line.error = QStringLiteral("unexpected argument: ") + options.parser.positionalArguments().front();
    } else if (options.parser.isSet(kHomeOption)) {
        line.home = std::filesystem::path(QFile::encodeName(options.parser.value(kHomeOption)).toStdString());
    }
    return line;
}

int answerDesktopCommandLine(const DesktopCommandLine& line) {
    DesktopOptions options;
    switch (line.ask) {
    case DesktopCommandLine::Ask::Help:
        std::fputs(options.parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case DesktopCommandLine::Ask::HelpAll:
        // Only the parser knows Qt's own options; it prints them and ends the process.
        options.parser.process(QCoreApplication::arguments());
        return 0;
    case DesktopCommandLine::Ask::Version:
        std::printf("%s %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                    QCoreApplication::applicationVersion().toLocal8Bit().constData());
        return 0;
    case DesktopCommandLine::Ask::Wrong:
        std::fprintf(stderr, "%s: %s\n%s", QCoreApplication::applicationName().toLocal8Bit().constData(),
                     line.error.toLocal8Bit().constData(), options.parser.helpText().toLocal8Bit().constData());
        return 2;
    case DesktopCommandLine::Ask::Run:
        break;
    }
    return 0;
}

int runDesktopProgram(const QStringList& arguments, QtUserInterface& ui) {
    const DesktopCommandLine line = readDesktopCommandLine(arguments);
    if (line.ask != DesktopCommandLine::Ask::Run) {
        return answerDesktopCommandLine(line);
    }
    if (QCoreApplication* application = QCoreApplication::instance()) {
        installQtTranslations(*application);
    }
    const app::PreparedRunDirectory prepared = app::prepareRunDirectory(app::runDirectoryFacts(line.home));
    if (!prepared.status.ok()) {
        ui.showMessage(toGbk(QStringLiteral("提示")), prepared.status.reason());
        return 1;
    }
    const std::filesystem::path& home = prepared.path;
    ui.setDialogDirectory(home);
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
