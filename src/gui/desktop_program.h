#pragma once

#include <QStringList>

namespace quillet::gui {

class QtUserInterface;

// The desktop program from its command line (`[--home DIR]`, the program's name first) to its
// exit code: the start-up, the event loop until the exit window is confirmed, the orderly end.
// Needs a QApplication; boxes and dialogs go through `ui`.
int runDesktopProgram(const QStringList& arguments, QtUserInterface& ui);

}  // namespace quillet::gui
