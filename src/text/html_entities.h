#pragma once

#include <string>
#include <string_view>

namespace quillet::text {

// A GBK text of a web page with its character references decoded once: the named ones a shop
// page uses ("&amp;", "&lt;", "&nbsp;", "&ldquo;", ...) and the numeric ones ("&#38;", "&#x4E2D;").
// A reference must end with ";"; an unknown name stays as written. A no-break space becomes a
// plain blank; a character GBK cannot hold, a reference to 0, a surrogate or a number beyond
// Unicode becomes "?". Decoded control characters stay control characters: the caller cleans
// the text for where it goes.
std::string decodeHtmlEntities(std::string_view gbkText);

}  // namespace quillet::text
