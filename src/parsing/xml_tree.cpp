#include "parsing/xml_tree.h"

#include <algorithm>
#include <limits>
#include <random>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "parsing/text_scan.h"

namespace quillet::parsing {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
// Names gb2312, so output that is loaded again is taken as it is, even when the caller assumes
// UTF-8.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
// The marker's "@", its five letters and the "," before the section number.
constexpr std::size_t kMarkerNumberOffset = 7;

// A number written with decimal digits only; nullopt for anything else or beyond 32 bits.
std::optional<std::int32_t> readIndexNumber(std::string_view text) {
    // A bare "@" or "@#" in a path ends up here and so matches nothing.
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value stays far below its own limit however long
        // the text is.
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

// Calls `f` for each part of `text` between `separator` bytes that lie outside double quotes
// (when `quoted`), empty parts included; `f` returns false to stop.
template <typename F>
bool forEachPart(std::string_view text, char separator, bool quoted, F&& f) {
    // With " " as separator, `a="x y" b=1` gives `a="x y"` and `b=1`. After an unpaired quote the
    // rest is one part, and empty text still yields one empty part.
    bool inQuotes = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted && c == '"') {
            inQuotes = !inQuotes;
        } else if (c == separator && !inQuotes) {
            if (!f(text.substr(from, i - from))) {
                return false;
            }
            from = i + 1;
        }
    }
    return f(text.substr(from));
}

// The segments of a path: split at "/", empty parts kept except a trailing one.
template <typename F>
bool forEachSegment(std::string_view path, F&& f) {
    // "a//b" gives "a", "" and "b"; "a/" gives only "a"; an empty path calls `f` not at all and
    // returns true.
    std::size_t from = 0;
    while (from < path.size()) {
        std::size_t at = findWhole(path, "/", from);
        if (at == npos) {
            return f(path.substr(from));
        }
        if (!f(path.substr(from, at - from))) {
            return false;
        }
        from = at + 1;
    }
    return true;
}

// Deletes every run of `blank` bytes that stands directly before an "=".
std::string removeBlanksBeforeEquals(std::string_view text, char blank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != blank) {
            out.push_back(text[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] == blank) {
            ++end;
        }
        // A run at the end of the text or before another byte is copied unchanged: "a  b  =c"
        // keeps the blanks after "a" and loses those after "b".
        if (end == text.size() || text[end] != '=') {
            out.append(text.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

// Deletes every run of `blank` bytes that stands directly after an "=".
std::string removeBlanksAfterEquals(std::string_view text, char blank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i++];
        out.push_back(c);
        if (c == '=') {
            while (i < text.size() && text[i] == blank) {
                ++i;
            }
        }
    }
    return out;
}

// Whitespace next to "=" removed, before and after, one kind of blank at a time; the order
// matters ("a \t= b" keeps its space), and values in quotes are not spared.
std::string normaliseEquals(std::string_view tag) {
    // The passes before "=" must all run before those after it only in the sense that each pass
    // sees the result of the last: "a= \tb" loses the space first, which brings the tab next to
    // "=" for its own pass.
    std::string text(tag);
    for (char blank : {' ', '\t', '\r', '\n'}) {
        text = removeBlanksBeforeEquals(text, blank);
    }
    for (char blank : {' ', '\t', '\r', '\n'}) {
        text = removeBlanksAfterEquals(text, blank);
    }
    return text;
}

// Drops double quotes wherever they stand, not just the outer pair; single quotes stay part of the
// value.
std::string withoutQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '"') {
            out.push_back(c);
        }
    }
    return out;
}

// These bytes are dropped at any position of a closing token, which is how "/item >" comes down to
// "item".
bool isClosingNameByte(char c) { return isXmlSpace(c) || c == '/' || c == '>'; }

// closingTagName(token) == name, without building the name.
bool closingNameMatches(std::string_view token, std::string_view name) {
    // Counts the name bytes matched so far. A surplus token byte fails inside the loop, a token
    // that is too short fails at the final test. The token reaches up to the next "<", so
    // non-blank text after the closing tag takes part in the comparison and makes it fail.
    std::size_t k = 0;
    for (char c : token) {
        if (isClosingNameByte(c)) {
            continue;
        }
        if (k == name.size() || name[k] != c) {
            return false;
        }
        ++k;
    }
    return k == name.size();
}

// The encoding a declaration names: the text between "encoding" and the next "?>", without
// "=" and double quotes, trimmed and lower-cased. Single quotes stay, so 'utf-8' never matches.
std::string declaredEncoding(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    constexpr std::string_view kWord = "encoding";
    std::size_t at = findWholeIgnoreCase(text, kWord);
    if (at == npos) {
        return {};
    }
    // From `encoding = "UTF-8" ?>` the loop keeps the blanks and UTF-8, and trimming and
    // lower-casing leave "utf-8".
    std::size_t from = at + kWord.size();
    std::size_t end = findWhole(text, "?>", from);
    if (end == npos) {
        return {};
    }
    std::string value;
    for (char c : text.substr(from, end - from)) {
        if (c != '=' && c != '"') {
            value.push_back(c);
        }
    }
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && isXmlSpace(value[first])) {
        ++first;
    }
    while (last > first && isXmlSpace(value[last - 1])) {
        --last;
    }
    return text::lowerText(std::string_view(value).substr(first, last - first));
}

// A declared gb2312 outranks assumeUtf8 and a declared utf-8 converts regardless of it; for any
// other declaration, or none, assumeUtf8 decides.
bool needsConversion(std::string_view text, bool assumeUtf8) {
    std::string declared = declaredEncoding(text);
    if (declared == "gb2312") {
        return false;
    }
    return declared == "utf-8" || assumeUtf8;
}

// The UTF-8 text in the core's text. A leading byte-order mark is no content: it goes, as the
// "?" a GBK conversion made of it went with the token it stood in.
std::string convertedFromUtf8(std::string_view utf8) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        utf8.remove_prefix(kByteOrderMark.size());
    }
    return text::utf8ToGbk(utf8);
}

// One engine per thread, seeded on that thread's first call, so concurrent loads share no
// generator state.
char randomCapital() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<char>('A' + std::uniform_int_distribution<int>(0, 25)(engine));
}

}  // namespace

// The free list and the root index mean something only for the current table, so they go with it.
// A root index of 0 is never live, which is what makes lookups on an empty tree fail.
void XmlTree::clear() {
    nodes_.clear();
    cdataSections_.clear();
    cdataMarker_.clear();
    rootIndex_ = 0;
    freeIndices_.clear();
}

bool XmlTree::isFree(std::int32_t index) const {
    return std::find(freeIndices_.begin(), freeIndices_.end(), index) != freeIndices_.end();
}

// Released slots stay in nodes_, so being in range isn't enough and the free list is asked too.
// The pointer holds only until nodes_ grows or is cleared.
const XmlNode* XmlTree::live(std::int32_t index) const {
    if (index < 1 || static_cast<std::size_t>(index) > nodes_.size()) {
        return nullptr;
    }
    if (!freeIndices_.empty() && isFree(index)) {
        return nullptr;
    }
    return &nodes_[static_cast<std::size_t>(index) - 1];
}

// Casting const away is allowed here because this overload runs on a non-const tree.
XmlNode* XmlTree::live(std::int32_t index) {
    return const_cast<XmlNode*>(static_cast<const XmlTree*>(this)->live(index));
}

bool XmlTree::load(std::string_view text, bool assumeUtf8, bool respectQuotes) {
    clear();
    text = text.substr(0, text.find('\0'));
    std::string converted;
    if (needsConversion(text, assumeUtf8)) {
        converted = convertedFromUtf8(text);
        text = converted;
    }
    std::string extracted;
    if (extractCdataInto(text, extracted) > 0) {
        text = extracted;
    }
    return parse(text, respectQuotes);
}

bool XmlTree::convertEncoding(std::string& bytes, bool assumeUtf8) {
    if (!needsConversion(bytes, assumeUtf8)) {
        return false;
    }
    bytes = convertedFromUtf8(bytes);
    return true;
}

// Builds "@" plus letterCount random capitals and tries again while the candidate occurs in
// `bytes`. After 100 clashes the result is empty, which resolvedView treats as having no marker.
std::string XmlTree::makeMarker(std::string_view bytes, int letterCount) {
    std::string candidate;
    for (int attempt = 0; attempt < 100; ++attempt) {
        candidate.assign(1, '@');
        for (int k = 0; k < letterCount; ++k) {
            candidate.push_back(randomCapital());
        }
        // Absent at every byte offset, so any occurrence later can only be a placeholder.
        if (bytes.find(candidate) == npos) {
            return candidate;
        }
    }
    return {};
}

// Changes `bytes` only when at least one section was found. The sections stay in the tree, where
// resolveCdata looks them up by placeholder number.
int XmlTree::extractCdata(std::string& bytes) {
    std::string out;
    int count = extractCdataInto(bytes, out);
    if (count > 0) {
        bytes = std::move(out);
    }
    return count;
}

// With marker "@QWERT", the input "x<![CDATA[p<q]]>y" becomes "x@QWERT,1.y" and section 1 holds
// "p<q". `out` is filled only when the count is above 0, so callers must check the count before
// using it. It must not be the string behind `bytes`, which is still read while `out` grows.
int XmlTree::extractCdataInto(std::string_view bytes, std::string& out) {
    cdataSections_.clear();
    cdataMarker_ = makeMarker(bytes);
    int count = 0;
    std::size_t copied = 0;
    for (std::size_t at = findWhole(bytes, kCdataOpen); at != npos;
         at = findWhole(bytes, kCdataOpen, copied)) {
        std::size_t end = findWhole(bytes, kCdataClose, at + 1);
        if (end == npos) {
            // Unterminated: the rest stays as ordinary bytes.
            break;
        }
        if (count == 0) {
            // Deferred to the first section, so input without CDATA costs no second buffer.
            out.reserve(bytes.size());
        }
        ++count;
        // The opener contains no "]", so `end` can't lie before this point; for an empty section
        // the two are equal and an empty string is stored, which keeps the numbering in step.
        std::size_t content = at + kCdataOpen.size();
        cdataSections_.emplace_back(bytes.substr(content, end - content));
        out.append(bytes.substr(copied, at - copied));
        out.append(cdataMarker_);
        out.push_back(',');
        out.append(std::to_string(count));
        out.push_back('.');
        // Also where the loop looks for the next opener, so an opener inside a section's content
        // is not taken for a new section.
        copied = end + kCdataClose.size();
    }
    if (count > 0) {
        out.append(bytes.substr(copied));
    }
    return count;
}

// Returns either `bytes` itself or a view into cdataSections_, so neither may change while the
// result is in use. A valid placeholder makes the section stand for the whole of `bytes`, and only
// the first marker is looked at.
std::string_view XmlTree::resolvedView(std::string_view bytes) const {
    // Needed because searching for an empty string succeeds at offset 0. Trees built without
    // loading have no marker.
    if (cdataMarker_.empty()) {
        return bytes;
    }
    std::size_t at = bytes.find(cdataMarker_);
    if (at == npos) {
        return bytes;
    }
    // In "@QWERT,12." the digits start at 7 and the dot is at 9, so the loop below reads 1 and
    // then 12.
    std::size_t digits = at + kMarkerNumberOffset;
    std::size_t dot = bytes.find('.', at);
    std::int64_t number = 0;
    if (dot != npos && dot > digits) {
        for (std::size_t i = digits; i < dot && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
            number = number * 10 + (bytes[i] - '0');
            // Stopping here keeps a long digit run from overflowing; the range test that follows
            // then returns the bytes unchanged.
            if (number > static_cast<std::int64_t>(cdataSections_.size())) {
                break;
            }
        }
    }
    if (number < 1 || number > static_cast<std::int64_t>(cdataSections_.size())) {
        return bytes;
    }
    return cdataSections_[static_cast<std::size_t>(number) - 1];
}

std::string XmlTree::resolveCdata(std::string_view bytes) const {
    return std::string(resolvedView(bytes));
}

std::vector<std::string> XmlTree::splitOutsideQuotes(std::string_view bytes, char separator) {
    std::vector<std::string> parts;
    forEachPart(bytes, separator, true, [&](std::string_view part) {
        parts.emplace_back(part);
        return true;
    });
    return parts;
}

// Must drop the same bytes as closingNameMatches, which makes this comparison during parsing
// without allocating.
std::string XmlTree::closingTagName(std::string_view token) {
    std::string name;
    for (char c : token) {
        if (!isClosingNameByte(c)) {
            name.push_back(c);
        }
    }
    return name;
}

// lastClose is the 1-based position of the closing ">" within the first `length` bytes. For `a
// b="1">hi` with length 10 and lastClose 8, the tag is `a b="1"` and the text "hi". A negative
// length counts as 0, so the call returns false; `node` is reset in either case.
bool XmlTree::parseTag(std::string_view token, int length, int lastClose, XmlNode& node,
                       bool withText) const {
    node = XmlNode{};
    std::size_t size = std::min(token.size(), static_cast<std::size_t>(std::max(length, 0)));
    token = token.substr(0, size);
    if (lastClose < 1 || static_cast<std::size_t>(lastClose) > size) {
        return false;
    }
    std::size_t close = static_cast<std::size_t>(lastClose) - 1;
    return parseTagInto(token.substr(0, close), token.substr(close + 1), withText, node);
}

bool XmlTree::parseTagInto(std::string_view tag, std::string_view text, bool withText,
                           XmlNode& node) const {
    // Holds the bytes `tag` points at after normalising, so it must outlive the loop. `item id =
    // "a b"` becomes `item id="a b"`, which splits into the name and one attribute; without this
    // step "id" would be a chunk with no "=" and fail the tag.
    std::string normalised;
    if (tag.find('=') != npos) {
        normalised = normaliseEquals(tag);
        tag = normalised;
    }
    // A final "/" becomes a chunk of its own, which is dropped.
    if (!tag.empty() && tag.back() == '/') {
        // Otherwise the slash would join the last chunk: "item/" would become the name, and "b=1/"
        // would give the value "1/".
        tag.remove_suffix(1);
    }
    bool first = true;
    bool ok = forEachPart(tag, ' ', true, [&](std::string_view chunk) {
        if (first) {
            // A space directly after "<" makes this chunk empty, and the real name that follows is
            // then refused as an attribute without "=".
            node.name.assign(chunk);
            first = false;
            return true;
        }
        if (chunk == "/" || isAllXmlSpace(chunk)) {
            return true;
        }
        // Only the first "=" separates: `u="?a=1"` gives the name "u" and the value "?a=1".
        std::size_t equals = chunk.find('=');
        if (equals == npos) {
            return false;
        }
        node.attributes.push_back(
            XmlAttribute{std::string(chunk.substr(0, equals)), withoutQuotes(chunk.substr(equals + 1))});
        return true;
    });
    if (!ok) {
        return false;
    }
    if (withText) {
        // Copied, so the node depends neither on the token buffer nor on cdataSections_. A
        // placeholder is replaced here, once the tag has been cut, so a "<" in the section no
        // longer matters.
        node.text.assign(resolvedView(text));
    }
    return true;
}

// Handles the bytes between one "<" and the next. Elements are numbered when they end, and
// `counter` always equals nodes_.size(), so element n sits at nodes_[n - 1]. For a root r holding
// a and then b, a gets 1, b gets 2 and r gets 3. Returning false abandons the whole load.
bool XmlTree::handleToken(std::string_view token, std::vector<XmlNode>& open,
                          std::int32_t& counter) {
    // Prolog, comments and blank lead-in create no element, and text behind them up to the next
    // "<" is dropped as well.
    if (token.empty() || token[0] == '?' || token[0] == '!' || isAllXmlSpace(token)) {
        return true;
    }
    // Taking the last ">" keeps one inside an attribute value, as in `a t="x>y">hi`, within the
    // tag.
    std::size_t close = findLastWhole(token, '>');
    if (close == npos) {
        return false;
    }
    // The `close >= 1` test guards the token ">", where close is 0 and there is no byte before it.
    bool slashBeforeClose = close >= 1 && token[close - 1] == '/';
    if (token[0] == '/') {
        // A size of 1 means only the container is left, so there is nothing to close. Passing this
        // test also guarantees the entry at size - 2 used below.
        if (slashBeforeClose || open.size() == 1 || !closingNameMatches(token, open.back().name)) {
            return false;
        }
        ++counter;
        open[open.size() - 2].children.push_back(counter);
        XmlNode& element = open.back();
        element.index = counter;
        // The children ended earlier, when this element had no number yet, so their parent can
        // only be filled in now.
        for (std::int32_t child : element.children) {
            nodes_[static_cast<std::size_t>(child) - 1].parent = counter;
        }
        // Clears the indentation between a start tag and its first child.
        if (isAllXmlSpace(element.text)) {
            element.text.clear();
        }
        // `element` refers into the stack, so it has to be moved out before the pop.
        nodes_.push_back(std::move(element));
        open.pop_back();
        return true;
    }
    if (slashBeforeClose) {
        XmlNode element;
        if (!parseTagInto(token.substr(0, close), {}, false, element)) {
            return false;
        }
        // A self-closed element is numbered at once and never enters the stack; its parent stays 0
        // until the enclosing element ends. Text after "/>" is not kept.
        ++counter;
        open.back().children.push_back(counter);
        element.index = counter;
        nodes_.push_back(std::move(element));
        return true;
    }
    // Pushed before it is filled. If parsing the tag fails, the half-filled entry disappears with
    // the stack.
    open.emplace_back();
    return parseTagInto(token.substr(0, close), token.substr(close + 1), true, open.back());
}

bool XmlTree::parse(std::string_view bytes, bool respectQuotes) {
    // The CDATA marker and sections are left alone on purpose: load has just filled them, and
    // parseTagInto needs them for the texts.
    nodes_.clear();
    freeIndices_.clear();
    rootIndex_ = 0;
    // The bottom entry is a nameless container for the top-level elements.
    std::vector<XmlNode> open(1);
    std::int32_t counter = 0;
    bool ok = true;
    // Quotes matter for `a t="x<y">`: respecting them keeps it one token, while the plain scan
    // cuts it into `a t="x`, which has no ">" and fails the load.
    if (respectQuotes) {
        ok = forEachPart(bytes, '<', true, [&](std::string_view token) {
            return handleToken(token, open, counter);
        });
    } else {
        std::size_t from = 0;
        for (;;) {
            std::size_t at = bytes.find('<', from);
            std::size_t end = at == npos ? bytes.size() : at;
            if (!handleToken(bytes.substr(from, end - from), open, counter)) {
                ok = false;
                break;
            }
            if (at == npos) {
                break;
            }
            from = at + 1;
        }
    }
    if (!ok) {
        clear();
        return false;
    }
    // An enclosing element ends after its content, so the one numbered last is the root. Input
    // without any element leaves 0 and still returns true, with an empty tree.
    rootIndex_ = counter;
    return true;
}

// -1 for an index that isn't live, 0 for the root, 1 for another element. An index of 0 gives -1
// here, whereas getNode, nameOf and setNodeFields read it as the root.
int XmlTree::checkIndex(std::int32_t index) const {
    if (live(index) == nullptr) {
        return -1;
    }
    return index == rootIndex_ ? 0 : 1;
}

// Hands out a copy, so changes to `node` reach the tree only through setNodeFields. On false
// `node` keeps its old content.
bool XmlTree::getNode(std::int32_t index, XmlNode& node) const {
    const XmlNode* found = live(index == 0 ? rootIndex_ : index);
    if (found == nullptr) {
        return false;
    }
    node = *found;
    return true;
}

std::string XmlTree::nameOf(std::int32_t index) const {
    const XmlNode* found = live(index == 0 ? rootIndex_ : index);
    return found == nullptr ? std::string() : found->name;
}

// Returns -1 for an index that isn't live, otherwise the number of direct children. The root is
// refused with 0, the same value a removed element without children gives; checkIndex tells them
// apart beforehand.
std::int32_t XmlTree::removeNode(std::int32_t index) {
    const XmlNode* node = live(index);
    if (node == nullptr) {
        return -1;
    }
    if (index == rootIndex_) {
        return 0;
    }
    // A stored parent of 0 means directly under the root, because addNode keeps the 0 it was
    // given.
    std::int32_t parent = node->parent == 0 ? rootIndex_ : node->parent;
    if (parent >= 1 && static_cast<std::size_t>(parent) <= nodes_.size()) {
        // The parent has to let go of the index, because addNode may reuse the slot and the new
        // element would then also appear in this place.
        auto& siblings = nodes_[static_cast<std::size_t>(parent) - 1].children;
        auto it = std::find(siblings.begin(), siblings.end(), index);
        if (it != siblings.end()) {
            siblings.erase(it);
        }
    }
    return releaseSubtree(index);
}

// Only lists the slots as free. Erasing them from nodes_ would shift the later elements and break
// every index that refers to them.
std::int32_t XmlTree::releaseSubtree(std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > nodes_.size()) {
        return -1;
    }
    // An index already free is never listed twice: addNode would hand it out to two elements.
    std::vector<bool> released(nodes_.size() + 1, false);
    for (std::int32_t free : freeIndices_) {
        if (free >= 1 && static_cast<std::size_t>(free) <= nodes_.size()) {
            released[static_cast<std::size_t>(free)] = true;
        }
    }
    std::vector<std::int32_t> pending{index};
    while (!pending.empty()) {
        std::int32_t current = pending.back();
        pending.pop_back();
        if (current < 1 || static_cast<std::size_t>(current) > nodes_.size() ||
            released[static_cast<std::size_t>(current)]) {
            continue;
        }
        released[static_cast<std::size_t>(current)] = true;
        freeIndices_.push_back(current);
        const auto& children = nodes_[static_cast<std::size_t>(current) - 1].children;
        // Children go in reversed so that the first is popped first. If 5 holds 2 and 4, and 2
        // holds 1, the slots are freed as 5, 2, 1, 4, the order in which addNode takes them again.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    // Still readable, because a released slot keeps its fields until addNode reuses it. Deeper
    // descendants are not counted.
    return static_cast<std::int32_t>(nodes_[static_cast<std::size_t>(index) - 1].children.size());
}

// An absent optional leaves its field alone, while a present but empty one empties it. A move that
// leads outside the sibling list is ignored, and the result is still true.
bool XmlTree::setNodeFields(std::int32_t index, const std::optional<std::string>& name,
                            const std::optional<std::string>& text,
                            const std::optional<std::vector<XmlAttribute>>& attributes,
                            std::optional<int> moveBy) {
    if (index == 0) {
        index = rootIndex_;
    }
    XmlNode* node = live(index);
    if (node == nullptr) {
        return false;
    }
    if (name) {
        node->name = *name;
    }
    if (text) {
        node->text = *text;
    }
    if (attributes) {
        node->attributes = *attributes;
    }
    if (moveBy && *moveBy != 0) {
        std::int32_t parent = node->parent == 0 ? rootIndex_ : node->parent;
        // The root maps to itself here and therefore has no holder and no siblings to move among.
        XmlNode* holder = parent == index ? nullptr : live(parent);
        if (holder != nullptr) {
            auto& siblings = holder->children;
            auto it = std::find(siblings.begin(), siblings.end(), index);
            if (it != siblings.end()) {
                std::int64_t from = it - siblings.begin();
                std::int64_t to = from + *moveBy;
                if (to >= 0 && to < static_cast<std::int64_t>(siblings.size())) {
                    // Exchanges two places rather than shifting those between: with children 4, 7,
                    // 9, moving 9 by -2 gives 9, 7, 4.
                    std::swap(siblings[static_cast<std::size_t>(from)],
                              siblings[static_cast<std::size_t>(to)]);
                }
            }
        }
    }
    return true;
}

// Discards the whole tree and starts one with a nameless root at index 1, which serializes to
// nothing until it is given a name.
std::int32_t XmlTree::addNode() {
    clear();
    XmlNode root;
    root.index = 1;
    nodes_.push_back(std::move(root));
    rootIndex_ = 1;
    return 1;
}

std::int32_t XmlTree::addNode(std::int32_t parent) {
    std::int32_t holder = parent == 0 ? rootIndex_ : parent;
    if (live(holder) == nullptr) {
        return -1;
    }
    std::int32_t index = 0;
    if (!freeIndices_.empty()) {
        index = freeIndices_.front();
        freeIndices_.erase(freeIndices_.begin());
        // Wipes the removed element's fields; its old child list would otherwise come back with
        // the slot.
        nodes_[static_cast<std::size_t>(index) - 1] = XmlNode{};
    } else {
        // May relocate the table, which is why the holder is addressed by index below and not
        // through the pointer live returned.
        nodes_.emplace_back();
        index = static_cast<std::int32_t>(nodes_.size());
    }
    XmlNode& node = nodes_[static_cast<std::size_t>(index) - 1];
    node.parent = parent;
    node.index = index;
    nodes_[static_cast<std::size_t>(holder) - 1].children.push_back(index);
    return index;
}

// A negative position means no segment has been resolved yet, and 0 means the root. Returns -1
// when nothing matches and 0 for the root given as "@#0".
std::int32_t XmlTree::resolveSegment(std::int32_t position, std::string_view segment) const {
    const XmlNode* current = nullptr;
    if (position >= 0) {
        current = live(position == 0 ? rootIndex_ : position);
        if (current == nullptr) {
            return -1;
        }
    }
    // Must be tested before "@", which these segments also start with. The number addresses the
    // table directly, so the element need not lie below the current one.
    if (segment.starts_with("@#")) {
        std::optional<std::int32_t> number = readIndexNumber(segment.substr(2));
        if (!number) {
            return -1;
        }
        if (*number == 0) {
            return live(rootIndex_) != nullptr ? 0 : -1;
        }
        return live(*number) != nullptr ? *number : -1;
    }
    if (segment.starts_with("@")) {
        std::optional<std::int32_t> number = readIndexNumber(segment.substr(1));
        if (!number) {
            return -1;
        }
        // With nothing above it, only the single root can be counted, so "@1" is the one position
        // that matches.
        if (current == nullptr) {
            return *number == 1 && live(rootIndex_) != nullptr ? rootIndex_ : -1;
        }
        if (*number < 1 || static_cast<std::size_t>(*number) > current->children.size()) {
            return -1;
        }
        return current->children[static_cast<std::size_t>(*number) - 1];
    }
    if (current == nullptr) {
        const XmlNode* root = live(rootIndex_);
        return root != nullptr && root->name == segment ? rootIndex_ : -1;
    }
    // The first child with the name wins; later ones of the same name are reached as "@n" or
    // "@#n".
    for (std::int32_t child : current->children) {
        if (child >= 1 && static_cast<std::size_t>(child) <= nodes_.size() &&
            nodes_[static_cast<std::size_t>(child) - 1].name == segment) {
            return child;
        }
    }
    return -1;
}

// With r = 3 holding a = 1 and b = 2, "r/b" goes from -1 to 3 and then to 2. An empty path has no
// segments, so the position stays -1 and nothing is found.
const XmlNode* XmlTree::resolve(std::string_view path) const {
    std::int32_t position = -1;
    bool found = forEachSegment(path, [&](std::string_view segment) {
        position = resolveSegment(position, segment);
        // Turns the 0 of "@#0" into the real index; as the last segment it would otherwise fail
        // the `position < 1` test.
        if (position == 0) {
            position = rootIndex_;
        }
        return position != -1;
    });
    if (!found || position < 1) {
        return nullptr;
    }
    return live(position);
}

// Attributes and children are emptied even when the path fails, while the name and text then keep
// their old values.
bool XmlTree::findNode(std::string_view path, XmlNode& node) const {
    node.attributes.clear();
    node.children.clear();
    const XmlNode* found = resolve(path);
    if (found == nullptr) {
        return false;
    }
    node = *found;
    return true;
}

std::int32_t XmlTree::findIndex(std::string_view path) const {
    const XmlNode* found = resolve(path);
    // Derived from the place in the table, so it doesn't depend on the index stored in the node.
    return found == nullptr ? -1 : static_cast<std::int32_t>(found - nodes_.data()) + 1;
}

// Yields a purely positional path that findIndex can resolve again: the second child of the root
// gives "@1/@2". It holds until a sibling is added, removed or moved. Empty when the index isn't
// live or a parent doesn't list the child.
std::string XmlTree::pathOf(std::int32_t index) const {
    if (live(index) == nullptr) {
        return {};
    }
    std::vector<std::size_t> positions;
    std::int32_t current = index;
    while (current != rootIndex_) {
        // A chain longer than the table can only be a broken one.
        if (positions.size() > nodes_.size()) {
            return {};
        }
        std::int32_t parentField = nodes_[static_cast<std::size_t>(current) - 1].parent;
        std::int32_t parent = parentField == 0 ? rootIndex_ : parentField;
        const XmlNode* holder = parent == current ? nullptr : live(parent);
        if (holder == nullptr) {
            return {};
        }
        auto it = std::find(holder->children.begin(), holder->children.end(), current);
        if (it == holder->children.end()) {
            return {};
        }
        positions.push_back(static_cast<std::size_t>(it - holder->children.begin()) + 1);
        current = parent;
    }
    std::string path = "@1";
    // Positions were gathered from the element upwards, so they are written in reverse.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        path += "/@" + std::to_string(*it);
    }
    return path;
}

// '>' writes the attributes into `text`; the other operations read `text` and change the
// attributes. With a=1 b=2 and the text "b=3 c=4", '+' gives a=1 b=2 b=3 c=4, '-' gives a=1, '%'
// gives a=1 b=3, and '<' gives b=3 c=4. An unknown operation changes nothing.
void XmlTree::editAttributeText(std::vector<XmlAttribute>& attributes, char op,
                                std::string& text) {
    if (op == '>') {
        text.clear();
        for (const XmlAttribute& attribute : attributes) {
            text += ' ' + attribute.name + "=\"" + attribute.value + '"';
        }
        return;
    }
    std::vector<XmlAttribute> pairs;
    forEachPart(normaliseEquals(text), ' ', true, [&](std::string_view chunk) {
        std::size_t equals = chunk.find('=');
        // Chunks without "=" are skipped here, whereas parseTagInto fails on them.
        if (!isAllXmlSpace(chunk) && equals != npos) {
            pairs.push_back(XmlAttribute{std::string(chunk.substr(0, equals)),
                                         std::string(chunk.substr(equals + 1))});
        }
        return true;
    });
    auto pairNamed = [&](const std::string& name) {
        return std::find_if(pairs.begin(), pairs.end(),
                            [&](const XmlAttribute& pair) { return pair.name == name; });
    };
    switch (op) {
        case '+':
            attributes.insert(attributes.end(), pairs.begin(), pairs.end());
            break;
        case '-':
            std::erase_if(attributes, [&](const XmlAttribute& attribute) {
                return pairNamed(attribute.name) != pairs.end();
            });
            break;
        case '%':
            for (XmlAttribute& attribute : attributes) {
                auto pair = pairNamed(attribute.name);
                if (pair != pairs.end()) {
                    attribute.value = pair->value;
                }
            }
            break;
        case '<':
            attributes = std::move(pairs);
            break;
        default:
            break;
    }
}

std::string XmlTree::serialize() const {
    std::string text;
    serializeNode(0, text);
    return text;
}

// Index 0 replaces `text` with the declaration and the whole tree; another index appends just that
// subtree, without a declaration. With no root, or a nameless one, `text` stays as it was.
void XmlTree::serializeNode(std::int32_t index, std::string& text) const {
    if (index == 0) {
        const XmlNode* root = live(rootIndex_);
        if (root == nullptr || root->name.empty()) {
            return;
        }
        text.assign(kDeclaration);
        writeElement(rootIndex_, text);
        return;
    }
    if (live(index) != nullptr) {
        writeElement(index, text);
    }
}

// The index must be live, as serializeNode checks beforehand, because the start node is used
// without a test.
void XmlTree::writeElement(std::int32_t index, std::string& text) const {
    auto openTag = [&](const XmlNode& node) {
        text += '<';
        text += node.name;
        for (const XmlAttribute& attribute : node.attributes) {
            text += ' ';
            text += attribute.name;
            text += "=\"";
            text += attribute.value;
            text += '"';
        }
        text += '>';
        // A bare "<" would start a tag when the output is read again. Entities were never decoded,
        // so text such as "&lt;" contains no "<" and goes out as it is.
        if (findWhole(node.text, "<") != npos) {
            text += kCdataOpen;
            text += node.text;
            text += kCdataClose;
        } else {
            text += node.text;
        }
    };
    // Iterative, so that a deeply nested document cannot exhaust the stack.
    struct Frame {
        const XmlNode* node;
        // Position in the child list of the next child to write.
        std::size_t next;
    };
    std::vector<Frame> frames;
    const XmlNode* start = live(index);
    openTag(*start);
    frames.push_back({start, 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.next < frame.node->children.size()) {
            // `next` is advanced before the push below, which may relocate the frames and leave
            // `frame` dangling. Children that aren't live are passed over.
            const XmlNode* child = live(frame.node->children[frame.next++]);
            if (child != nullptr) {
                openTag(*child);
                frames.push_back({child, 0});
            }
            continue;
        }
        // Reached once all children are written. An element without content also gets a separate
        // closing tag, never the "/>" form.
        text += "</";
        text += frame.node->name;
        text += '>';
        frames.pop_back();
    }
}

}  // namespace quillet::parsing
