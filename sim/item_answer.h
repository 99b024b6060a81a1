#pragma once

#include <string>
#include <string_view>

#include "sim/catalogue_types.h"

namespace quillet::sim {

// The open platform's answer to taobao.item.get for the item, in UTF-8 XML as the gateway writes
// it: one line, elements in name order, texts escaped, an empty text left out.
std::string itemAnswer(const ItemFacts& item);

// The open platform's error answer, UTF-8 XML; `message` is what the tool reads as "@1/msg".
std::string errorAnswer(int code, std::string_view message, std::string_view subCode = {},
                        std::string_view subMessage = {});

}  // namespace quillet::sim
