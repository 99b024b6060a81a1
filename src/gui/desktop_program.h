#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>

namespace quillet::gui {

class QtUserInterface;

// What the desktop program's command line asks for: `[--home DIR]`, `--help` or `--version`.
struct DesktopCommandLine {
    enum class Ask { Run, Help, HelpAll, Version, Wrong };
    Ask ask = Ask::Run;
    std::optional<std::filesystem::path> home;
    QString error;  // why a wrong command line is wrong
};

// Reads the arguments, the program's name first. Needs no application object.
DesktopCommandLine readDesktopCommandLine(const QStringList& arguments);

// Prints the help or the version (standard output) or the error and the help (standard error)
// and gives the exit code. Needs a QCoreApplication, for the program's name.
int answerDesktopCommandLine(const DesktopCommandLine& line);

// The desktop program from its command line to its exit code: the start-up, the event loop
// until the exit window is confirmed, the orderly end. Needs a QApplication; boxes and dialogs
// go through `ui`.
int runDesktopProgram(const QStringList& arguments, QtUserInterface& ui);

}  // namespace quillet::gui
