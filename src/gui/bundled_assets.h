#pragma once

namespace quillet::gui {

// Registers the pictures and pages compiled into the program (assets/assets.qrc). The library is
// static, so its resources are registered by hand; calling this more than once is harmless.
void registerBundledAssets();

}  // namespace quillet::gui
