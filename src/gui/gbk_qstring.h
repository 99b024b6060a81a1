#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quillet::gui {

// The core's texts are GBK; widgets show QString. These two are the only crossings.
QString fromGbk(std::string_view gbkText);
std::string toGbk(const QString& text);

}  // namespace quillet::gui
