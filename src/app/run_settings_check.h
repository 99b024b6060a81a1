#pragma once

#include "app/settings_page.h"
#include "base/status.h"

namespace quillet::app {

// Whether the numbers of the settings page can make a package, checked when a run starts. With
// price adjustment on, the percentage must be a number above 0 and at most 10000 and the decimals empty or
// a whole number from 0 to 6; with the stock override on, the stock must be a whole number from
// 0 to 999999999, as typed. The failure's reason (GBK) names every box to correct, one a line.
base::Status checkRunSettings(const LiveSettings& live);

}  // namespace quillet::app
