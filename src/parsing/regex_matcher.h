#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillet::parsing {

// Regular-expression matching in the scripting dialect the item descriptions are searched
// with (see regex_dialect.h): case-insensitive, multi-line and global unless told otherwise.
// Texts are GBK; matching runs on wide text. Match and group numbers count from 1, and a
// number out of range gives "" or 0. Copies share the compiled pattern and the last matches;
// create and execute replace them, never change them.
class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&);
    RegexMatcher& operator=(const RegexMatcher&);

    // Drops the old pattern and matches. A pattern the engine cannot compile is kept (pattern()
    // gives it back) but matches nothing.
    bool create(std::string_view pattern, bool ignoreCase = true, bool multiline = true,
                bool global = true);
    std::string pattern() const;
    // Replaces every match (only the first without `global`). In the replacement, $1..$99 are
    // groups, $& the match, $` and $' the text before and after it, $$ a "$".
    std::string replace(std::string_view text, std::string_view replacement) const;
    // Matches the text and keeps the matches; returns their number.
    std::int32_t execute(std::string_view text);
    std::int32_t matchCount() const { return matchCount_; }
    std::string matchValue(std::int32_t match) const;
    // "" also for a group that took part in no match.
    std::string subMatch(std::int32_t match, std::int32_t group) const;
    // Capture groups of the first match; 0 when the last execute found nothing.
    std::int32_t subMatchCount() const;

private:
    struct Engine;
    struct Matches;

    // Group 0 is the whole match.
    std::string groupText(std::int32_t match, std::int32_t group) const;

    std::shared_ptr<const Engine> engine_;
    std::shared_ptr<const Matches> matches_;
    std::int32_t matchCount_ = 0;
};

}  // namespace quillet::parsing
