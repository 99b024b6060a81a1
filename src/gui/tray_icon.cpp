#include "gui/tray_icon.h"

#include "gui/control_names.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace quillet::gui {

TrayIcon::TrayIcon(QWidget& window)
    : QObject(&window), window_(window), menu_(new QMenu), icon_(new QSystemTrayIcon(this)) {
    menu_->setObjectName(names::kTrayMenu);
    menu_->setTitle(QStringLiteral("系统菜单"));
    QAction* exit = menu_->addAction(QStringLiteral("退出程序"));
    exit->setObjectName(names::kTrayExit);
    connect(exit, &QAction::triggered, this, &TrayIcon::exitRequested);
    icon_->setIcon(window_.windowIcon());
    icon_->setToolTip(window_.windowTitle());
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            window_.showNormal();
            window_.activateWindow();
        }
    });
    // Without a notification area the icon simply does not appear.
    icon_->show();
}

// setContextMenu takes no ownership and the menu has no parent, so it is deleted here; icon_ is a
// child object and goes with the QObject base.
TrayIcon::~TrayIcon() { delete menu_; }

void TrayIcon::showProgress(const QString& line) {
    icon_->setToolTip(line.isEmpty() ? window_.windowTitle() : line);
}

}  // namespace quillet::gui
