#include "gui/address_box.h"

#include "app/run_state.h"
#include "gui/capture_mode_texts.h"
#include "gui/control_names.h"

namespace quillet::gui {

AddressBox::AddressBox(const app::RunState& runState, QWidget* parent)
    : QLineEdit(parent), runState_(runState) {
    setObjectName(names::kAddressBox);
}

void AddressBox::mousePressEvent(QMouseEvent* event) {
    if (isAddressPrompt(text())) {
        clear();
    }
    QLineEdit::mousePressEvent(event);
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
    // Blanks count as typed text and are kept.
    if (text().isEmpty()) {
        // A mode without texts, such as the empty one, leaves the box empty.
        if (const CaptureModeTexts* mode = captureModeTexts(runState_.captureMode())) {
            setText(mode->prompt);
        }
    }
    QLineEdit::focusOutEvent(event);
}

}  // namespace quillet::gui
