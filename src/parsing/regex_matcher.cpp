/*
 * Compiles a pattern, runs it over texts and hands out the pieces found. create() widens the GBK
 * pattern, translates it and stores the compiled result in an Engine; execute() runs that over a
 * wide copy of the text and records positions in a Matches, from which the query methods cut their
 * answers. replace() uses the Engine alone and leaves the recorded matches as they are. create()
 * has to come first: before it, execute() finds nothing and replace() returns its text unchanged.
 */
#include "parsing/regex_matcher.h"

#include <boost/regex.hpp>

#include <optional>
#include <utility>
#include <vector>

#include "parsing/regex_dialect.h"
#include "parsing/wide_text.h"

namespace quillet::parsing {

// Holds the pattern as the caller wrote it, before translation, so that pattern() can return that
// spelling. `global` is kept beside the regex because it steers the match loop, not the
// compilation.
struct RegexMatcher::Engine {
    std::wstring pattern;
    bool global = true;
    // Empty when the pattern does not compile.
    std::optional<boost::wregex> regex;
};

// Owns the text its spans point into, so results stay readable after the caller's text is gone.
// Offsets are used because Boost's match objects hold iterators into the searched string.
struct RegexMatcher::Matches {
    // Start and length of each group of a match, group 0 the whole match; start -1 for a
    // group that did not take part.
    using Span = std::pair<std::ptrdiff_t, std::ptrdiff_t>;

    std::wstring text;
    std::vector<std::vector<Span>> spans;
    std::int32_t groupCount = 0;

    std::string piece(const Span& span) const {
        // A group that took no part and one that matched nothing both give "".
        if (span.first < 0) {
            return {};
        }
        return wideToGbk(std::wstring_view(text).substr(static_cast<std::size_t>(span.first),
                                                        static_cast<std::size_t>(span.second)));
    }
};

namespace {

// The defaults suffice because the translation has already spelled out the dot and the anchors.
constexpr auto kMatchFlags = boost::match_default;

// Calls `f` for each match from left to right, only the first unless `global`. When the engine
// gives up (a pattern too complex for the rest of the text), the matches found before stand.
template <typename F>
void forEachMatch(const boost::wregex& regex, const std::wstring& text, bool global, F&& f) {
    // Boost throws from the first search or from a later step of the iterator, so both lie inside
    // the try. The iterator moves on by itself after an empty match, so a pattern such as `a*`
    // still comes to an end.
    try {
        boost::wsregex_iterator it(text.begin(), text.end(), regex, kMatchFlags);
        for (boost::wsregex_iterator end; it != end; ++it) {
            f(*it);
            if (!global) {
                break;
            }
        }
    } catch (const std::exception&) {
    }
}

void appendGroup(std::wstring& out, const boost::wsmatch& match, std::size_t group) {
    if (match[static_cast<int>(group)].matched) {
        out += match[static_cast<int>(group)].str();
    }
}

// $n and $nn take the longest group number that exists; anything else after "$" is literal.
void appendReplacement(std::wstring& out, std::wstring_view replacement,
                       const boost::wsmatch& match, const std::wstring& text) {
    // size() counts the whole match as well, hence the 1 less.
    std::size_t groups = match.size() - 1;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        wchar_t c = replacement[i];
        // A "$" in last place is literal; this test also makes the read of `i + 1` below valid.
        if (c != L'$' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        wchar_t next = replacement[i + 1];
        if (next == L'$') {
            out += L'$';
            ++i;
        } else if (next == L'&') {
            out += match[0].str();
            ++i;
        } else if (next == L'`') {
            // Runs from the start of the whole text, not from the end of the previous match.
            out.append(text.begin(), match[0].first);
            ++i;
        } else if (next == L'\'') {
            out.append(match[0].second, text.end());
            ++i;
        } else if (next >= L'0' && next <= L'9') {
            // Two digits are tried first. With three groups, "$12" fails as 12, so group 1 is
            // inserted and the "2" follows as plain text; with twelve groups it is group 12. "$01"
            // is group 1, while "$0" stays as written.
            std::size_t one = static_cast<std::size_t>(next - L'0');
            std::size_t two = 0;
            bool hasTwo = i + 2 < replacement.size() && replacement[i + 2] >= L'0' &&
                          replacement[i + 2] <= L'9';
            if (hasTwo) {
                two = one * 10 + static_cast<std::size_t>(replacement[i + 2] - L'0');
            }
            if (hasTwo && two >= 1 && two <= groups) {
                appendGroup(out, match, two);
                i += 2;
            } else if (one >= 1 && one <= groups) {
                appendGroup(out, match, one);
                ++i;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
}

}  // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher&) = default;
RegexMatcher& RegexMatcher::operator=(const RegexMatcher&) = default;

bool RegexMatcher::create(std::string_view pattern, bool ignoreCase, bool multiline,
                          bool global) {
    // Old results go first, so that they cannot be read as matches of the new pattern.
    matches_.reset();
    engine_.reset();
    matchCount_ = 0;
    // Filled apart and put in place at the end, because copies of this matcher may still share the
    // current one.
    auto engine = std::make_shared<Engine>();
    engine->pattern = gbkToWide(pattern);
    engine->global = global;
    boost::regex_constants::syntax_option_type flags = boost::regex_constants::perl;
    if (ignoreCase) {
        flags |= boost::regex_constants::icase;
    }
    try {
        engine->regex.emplace(toBoostPattern(engine->pattern, multiline), flags);
    } catch (const std::exception&) {
        engine->regex.reset();
    }
    engine_ = std::move(engine);
    // Also the result for a pattern that did not compile; that shows later as zero matches and
    // unreplaced text.
    return true;
}

std::string RegexMatcher::pattern() const {
    return engine_ ? wideToGbk(engine_->pattern) : std::string();
}

std::int32_t RegexMatcher::execute(std::string_view text) {
    if (!engine_) {
        return 0;
    }
    // Stored even when the regex is empty, so that the previous results do not linger.
    auto matches = std::make_shared<Matches>();
    matches->text = gbkToWide(text);
    if (engine_->regex) {
        matches->groupCount = static_cast<std::int32_t>(engine_->regex->mark_count());
        forEachMatch(*engine_->regex, matches->text, engine_->global, [&](const boost::wsmatch& match) {
            std::vector<Matches::Span> spans;
            for (std::size_t g = 0; g < match.size(); ++g) {
                const auto& group = match[static_cast<int>(g)];
                // Positions count wide characters from the start of the text, for later matches
                // too. Absent groups get an entry as well, which keeps the index equal to the
                // group number.
                spans.emplace_back(group.matched ? match.position(g) : -1,
                                   group.matched ? match.length(g) : 0);
            }
            matches->spans.push_back(std::move(spans));
        });
    }
    matchCount_ = static_cast<std::int32_t>(matches->spans.size());
    matches_ = std::move(matches);
    return matchCount_;
}

std::string RegexMatcher::groupText(std::int32_t match, std::int32_t group) const {
    // The lower bound is tested before the cast, which would turn a negative number into a huge
    // one.
    if (!matches_ || match < 1 || static_cast<std::size_t>(match) > matches_->spans.size()) {
        return {};
    }
    const auto& spans = matches_->spans[static_cast<std::size_t>(match) - 1];
    if (group < 0 || static_cast<std::size_t>(group) >= spans.size()) {
        return {};
    }
    return matches_->piece(spans[static_cast<std::size_t>(group)]);
}

std::string RegexMatcher::matchValue(std::int32_t match) const { return groupText(match, 0); }

std::string RegexMatcher::subMatch(std::int32_t match, std::int32_t group) const {
    // Group 0 is refused here; the whole match is read through matchValue().
    return group < 1 ? std::string() : groupText(match, group);
}

std::int32_t RegexMatcher::subMatchCount() const {
    return matchCount_ != 0 && matches_ ? matches_->groupCount : 0;
}

std::string RegexMatcher::replace(std::string_view text, std::string_view replacement) const {
    // The bytes go back untouched on this path, whereas the conversions below turn bytes that are
    // not GBK into "?".
    if (!engine_ || !engine_->regex) {
        return std::string(text);
    }
    std::wstring wide = gbkToWide(text);
    std::wstring with = gbkToWide(replacement);
    std::wstring out;
    // End of the last match copied. Each match first appends the gap before it, and the tail
    // follows the loop: with `\d` and "#", "a1b2c" is built as "a", "#", "b", "#", "c". If the
    // engine gives up midway, the rest is that tail, unchanged.
    auto copied = wide.cbegin();
    forEachMatch(*engine_->regex, wide, engine_->global, [&](const boost::wsmatch& match) {
        out.append(copied, match[0].first);
        appendReplacement(out, with, match, wide);
        copied = match[0].second;
    });
    out.append(copied, wide.cend());
    return wideToGbk(out);
}

}  // namespace quillet::parsing
