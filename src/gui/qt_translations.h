#pragma once

class QCoreApplication;

namespace quillet::gui {

// Loads Qt's own Chinese texts ("qtbase_zh_CN" from Qt's translations folder) into the
// application, so that standard dialogs and buttons ("取消", "另存为", the question before a file
// is replaced) speak the program's language whatever the system's is. False when the file is
// missing: Qt's texts then stay English and nothing else changes.
bool installQtTranslations(QCoreApplication& application);

}  // namespace quillet::gui
