#pragma once

#include <QWidget>

class QToolButton;

namespace quillet::gui {

// The row of seven picture buttons across the top of the main window, `透明标签3`. The buttons
// are named "导航按钮1" to "导航按钮7"; pressing one tells its number.
class NavigationBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtons = 7;

    explicit NavigationBar(QWidget* parent = nullptr);

    // Button 1 to 7.
    QToolButton* button(int number) const;

signals:
    void buttonPressed(int number);

private:
    QToolButton* buttons_[kButtons] = {};
};

}  // namespace quillet::gui
