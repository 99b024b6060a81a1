#include "gui/bundled_assets.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAssetsResource() { Q_INIT_RESOURCE(assets); }

namespace quillet::gui {

void registerBundledAssets() {
    static const bool registered = (registerAssetsResource(), true);
    (void)registered;
}

}  // namespace quillet::gui
