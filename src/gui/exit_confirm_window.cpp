#include "gui/exit_confirm_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/control_names.h"

namespace quillet::gui {

ExitConfirmWindow::ExitConfirmWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ExitConfirmWindow"));
    setWindowTitle(QStringLiteral("退出程序？"));
    setModal(true);
    auto* picture = new QToolButton(this);
    picture->setObjectName(names::kExitIcon);
    picture->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    picture->setIconSize(QSize(32, 32));
    picture->setAutoRaise(true);
    picture->setFixedSize(40, 40);
    auto* label = new QLabel(QStringLiteral("你是否确定退出程序！"), this);
    auto* ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(names::kExitConfirm);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
    cancel->setObjectName(names::kExitCancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addWidget(label, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    resize(273, 163);
}

}  // namespace quillet::gui
