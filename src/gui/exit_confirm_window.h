#pragma once

#include <QDialog>

namespace quillet::gui {

// "退出程序？": asks before the program ends. Accepted by "确 定", rejected by "取 消".
class ExitConfirmWindow : public QDialog {
    Q_OBJECT

public:
    explicit ExitConfirmWindow(QWidget* parent = nullptr);
};

}  // namespace quillet::gui
