#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace quillet::gui {

// The notification-area icon of the main window: its caption as the tip, a double click shows
// the window again, the menu "系统菜单" offers "退出程序".
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QWidget& window);
    ~TrayIcon() override;

    QMenu* menu() const { return menu_; }

    // The tip: the figures of the work in progress in one line, or the window's caption when
    // `line` is empty.
    void showProgress(const QString& line);
    QSystemTrayIcon* icon() const { return icon_; }

signals:
    void exitRequested();

private:
    QWidget& window_;
    QMenu* menu_;
    QSystemTrayIcon* icon_;
};

}  // namespace quillet::gui
