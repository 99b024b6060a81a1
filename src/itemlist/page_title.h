#pragma once

#include <string>
#include <string_view>

namespace quillet::itemlist {

// An item title as a page writes it (GBK, in HTML) made into the text a list row holds: character
// references decoded once ("&amp;" is "&", "&#26580;" the character it names), then tabs and line
// breaks become a blank and other control characters go. What a row must not hold beyond that
// ("||") the list itself takes care of.
std::string titleFromPage(std::string_view html);

}  // namespace quillet::itemlist
