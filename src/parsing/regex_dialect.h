#pragma once

#include <string>
#include <string_view>

namespace quillet::parsing {

// Rewrites a pattern of the scripting dialect the item descriptions are matched with into the
// Perl syntax of Boost.Regex, so that it means the same there:
// - "." matches any character but a line feed (a carriage return too);
// - a backslash before a character that is not a letter or digit makes it literal ("\<" is a
//   plain "<", not a word start); an unknown letter escape stands for the letter itself;
// - \d \w \s and their capitals are the ASCII classes of the dialect, \f \n \r \t \v control
//   characters, \xhh and \uhhhh character codes, \cX a control letter;
// - "^" and "$" are the text's ends, or with `multiline` also the ends of its lines;
// - "[]" matches nothing and "[^]" any character.
// Everything else is passed on unchanged.
std::wstring toBoostPattern(std::wstring_view pattern, bool multiline);

}  // namespace quillet::parsing
