#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quillet::gui {

// What the window shows for one capture mode: the address label, the prompt of the address box,
// the hint of the banner strip and its picture.
struct CaptureModeTexts {
    std::string mode;  // RunState's capture mode, GBK
    QString addressLabel;
    QString prompt;
    QString hint;
    QString banner;
};

// The texts of "单品", "列表" or "店铺"; nullptr for any other mode, the empty one included.
const CaptureModeTexts* captureModeTexts(std::string_view mode);

// Whether `text` is the prompt of any capture mode.
bool isAddressPrompt(const QString& text);

}  // namespace quillet::gui
