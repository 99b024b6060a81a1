#pragma once

#include <QLineEdit>

namespace quillet::app {
class RunState;
}

namespace quillet::gui {

// The address box `编辑框1`: a click clears any capture mode's prompt, and leaving it empty
// brings back the prompt of the current mode.
class AddressBox : public QLineEdit {
    Q_OBJECT

public:
    explicit AddressBox(const app::RunState& runState, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const app::RunState& runState_;
};

}  // namespace quillet::gui
