#include <QApplication>

#include "gui/desktop_program.h"
#include "gui/qt_user_interface.h"
#include "quillet_version.h"

int main(int argc, char* argv[]) {
    QCoreApplication::setApplicationName(QStringLiteral("pelorinquillet"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(quillet::kVersion));
    QStringList given;
    for (int i = 0; i < argc; ++i) {
        given << QString::fromLocal8Bit(argv[i]);
    }
    // --help and --version are answered without a display. A line this reading finds wrong may
    // still hold Qt's own options (-platform ...), which QApplication takes out first.
    if (const auto line = quillet::gui::readDesktopCommandLine(given);
        line.ask == quillet::gui::DesktopCommandLine::Ask::Help ||
        line.ask == quillet::gui::DesktopCommandLine::Ask::HelpAll ||
        line.ask == quillet::gui::DesktopCommandLine::Ask::Version) {
        QCoreApplication plain(argc, argv);
        return quillet::gui::answerDesktopCommandLine(line);
    }
    QApplication application(argc, argv);
    // Ties the windows to the menu entry and its icon, where the desktop matches them by name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(quillet::kApplicationId));
    quillet::gui::QtUserInterface ui;
    return quillet::gui::runDesktopProgram(QApplication::arguments(), ui);
}
