/*
 * Builds the Qt application, then the dialog service, and returns the program's exit code.
 */
#include <QApplication>

#include "gui/desktop_program.h"
#include "gui/qt_user_interface.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quillet::gui::QtUserInterface ui;
    return quillet::gui::runDesktopProgram(QApplication::arguments(), ui);
}
