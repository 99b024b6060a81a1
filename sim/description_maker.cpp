/*
 * Composes a random description and wireless description for an item, each in two forms at once:
 * the escaped text of the answer and the cleaned text expected from it. Each piece goes through a
 * TwinText, which appends to both forms in the same call, so the two cannot drift apart. The
 * pictures put into the markup are collected on the way and stored in the item at the end. All
 * choices come from one random source, so adding, dropping or reordering a draw changes what
 * follows it.
 */
#include "sim/description_maker.h"

#include <string_view>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::sim {
namespace {

// Converted to GBK once, on the first call, and shared by reference afterwards. The sentences hold
// no ASCII comma, markup character or line break, which is what plain() requires of its text.
const std::vector<std::string>& sentences() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> gbkList;
        for (const char* s : {"本店所有宝贝均为实物拍摄", "面料柔软舒适", "做工精细", "支持七天无理由退换",
                              "颜色以实物为准", "发货前逐件检查", "请放心选购", "量大从优", "欢迎咨询客服",
                              "当天下午四点前付款当天发货", "包装结实不怕压", "质量保证"}) {
            gbkList.push_back(text::gbk(s));
        }
        return gbkList;
    }();
    return list;
}

// The answer text and the cleaned text of one description, written side by side.
class TwinText {
public:
    explicit TwinText(bool wireless) : wireless_(wireless) {}

    // Text without markup characters, commas or line breaks.
    void plain(std::string_view text) {
        raw_ += text;
        clean_ += text;
    }

    // The one place where an ASCII comma turns into the full-width GBK one. A comma passed to
    // plain() or markup() would stay ASCII in the cleaned text.
    void comma() {
        raw_ += ",";
        clean_ += text::gbk("，");
    }

    // An HTML tag or any markup: "<", ">" and quotes travel as entities in the answer; the
    // cleaned text has them back, every quote doubled.
    void markup(std::string_view html) {
        // Going byte by byte is sound for GBK too: the second byte of a two-byte character is 0x40
        // or higher, above all four characters tested here.
        for (char c : html) {
            switch (c) {
                case '<':
                    raw_ += "&lt;";
                    clean_ += '<';
                    break;
                case '>':
                    raw_ += "&gt;";
                    clean_ += '>';
                    break;
                case '"':
                    raw_ += "&quot;";
                    clean_ += "\"\"";
                    break;
                // Unlike the other three, an ampersand stays escaped in the cleaned text: "a&b"
                // becomes "a&amp;b" in both forms. matchedAddress() relies on this.
                case '&':
                    raw_ += "&amp;";
                    clean_ += "&amp;";
                    break;
                default:
                    raw_ += c;
                    clean_ += c;
            }
        }
    }

    // An HTML character entity such as "nbsp": "&amp;nbsp;" in the answer.
    void entity(std::string_view name, std::string_view cleaned) {
        raw_ += "&amp;";
        raw_ += name;
        raw_ += ";";
        clean_ += cleaned;
    }

    // The two line ends are cleaned in opposite ways. For "a\r\nb\nc" the plain description keeps
    // the carriage return and gives "a\rbc", while the wireless one keeps only the lone line feed
    // and gives "ab\nc".
    void lineFeed() {
        raw_ += "\n";
        clean_ += wireless_ ? "\n" : "";
    }

    void lineBreak() {
        raw_ += "\r\n";
        clean_ += wireless_ ? "" : "\r";
    }

    const std::string& raw() const { return raw_; }
    const std::string& clean() const { return clean_; }

private:
    bool wireless_;
    std::string raw_;
    std::string clean_;
};

void sentence(TwinText& text, SimRandom& random) {
    text.plain(random.pick(sentences()));
    // Cases 0 to 3 add an entity, and case 1 wraps a further sentence in a pair of them; other
    // draws add nothing.
    switch (random.range(0, 5)) {
        case 0: text.entity("nbsp", " "); break;
        case 1:
            text.entity("ldquo", text::gbk("“"));
            text.plain(random.pick(sentences()));
            text.entity("rdquo", text::gbk("”"));
            break;
        case 2: text.entity("hellip", text::gbk("…")); break;
        case 3: text.entity("mdash", text::gbk("—")); break;
        default: break;
    }
    text.comma();
    text.plain(random.pick(sentences()));
    text.plain(text::gbk("。"));
}

void lineEnd(TwinText& text, SimRandom& random) {
    if (random.chance(0.5)) {
        text.lineBreak();
    } else {
        text.lineFeed();
    }
}

std::string matchedAddress(const PictureFacts& picture) {
    return text::replaceAll(picture.url.substr(7), "&", "&amp;");
}

}  // namespace

void makeDescriptions(ItemFacts& item, SimRandom& random, const PictureSource& newPicture) {
    auto picture = [&](DescPictureForm form) {
        PictureFacts facts = newPicture(!random.chance(0.25));
        // Must be worked out before the return, whose braces are evaluated left to right and move
        // the facts away first.
        std::string matched = matchedAddress(facts);
        return DescPictureFacts{std::move(facts), form, std::move(matched)};
    };

    TwinText desc(false);
    std::vector<DescPictureFacts> tagged;
    std::vector<DescPictureFacts> backgrounds;
    desc.markup("<p style=\"text-align:center\">");
    sentence(desc, random);
    desc.markup("</p>");
    lineEnd(desc, random);
    int blocks = random.range(2, 8);
    for (int b = 0; b < blocks; ++b) {
        // Below 5 is a new image tag, 5 repeats an earlier picture, 6 and 7 make a table
        // background, and the rest a plain paragraph. A 5 drawn before any image tag exists falls
        // through to the background branch.
        int kind = random.range(0, 9);
        if (kind < 5) {
            DescPictureFacts facts = picture(DescPictureForm::ImgTag);
            std::string address = facts.picture.url;
            switch (random.range(0, 2)) {
                case 0: desc.markup("<p><img align=\"absmiddle\" src=\"" + address + "\" /></p>"); break;
                case 1: desc.markup("<IMG SRC=\"" + address + "\">"); break;
                default: desc.markup("<img src=\"" + address + "\" style=\"max-width:750px\">"); break;
            }
            tagged.push_back(std::move(facts));
        } else if (kind < 6 && !tagged.empty()) {
            // The same picture once more, later in the text.
            DescPictureFacts again = tagged[static_cast<std::size_t>(random.range(0, static_cast<int>(tagged.size()) - 1))];
            desc.markup("<img src=\"" + again.picture.url + "\">");
            // The repeat is listed as an entry of its own, so a picture used twice appears twice
            // in the item's list.
            tagged.push_back(std::move(again));
        } else if (kind < 8) {
            DescPictureFacts facts = picture(DescPictureForm::Background);
            desc.markup("<table background=\"" + facts.picture.url + "\" width=\"750\"><tr><td>");
            sentence(desc, random);
            desc.markup("</td></tr></table>");
            backgrounds.push_back(std::move(facts));
        } else {
            desc.markup("<p>");
            sentence(desc, random);
            desc.markup("</p>");
        }
        lineEnd(desc, random);
    }

    TwinText wireless(true);
    std::vector<DescPictureFacts> wirelessPictures;
    wireless.markup("<wapDesc><shortDesc>");
    wireless.plain(random.pick(sentences()));
    wireless.markup("</shortDesc>");
    lineEnd(wireless, random);
    int wirelessCount = random.range(0, 4);
    for (int i = 0; i < wirelessCount; ++i) {
        DescPictureFacts facts;
        if (!tagged.empty() && random.chance(0.3)) {
            facts = tagged[static_cast<std::size_t>(random.range(0, static_cast<int>(tagged.size()) - 1))];
            // Only the copy changes its form; the entry in the tagged list stays an image tag, and
            // the matched address is kept as it was.
            facts.form = DescPictureForm::Wireless;
        } else {
            facts = picture(DescPictureForm::Wireless);
        }
        wireless.markup("<img>" + facts.picture.url + "</img>");
        lineEnd(wireless, random);
        wirelessPictures.push_back(std::move(facts));
    }
    wireless.markup("<txt>");
    sentence(wireless, random);
    wireless.markup("</txt></wapDesc>");

    item.desc = desc.raw();
    item.cleanDesc = desc.clean();
    item.wirelessDesc = wireless.raw();
    item.cleanWirelessDesc = wireless.clean();
    // The list is ordered by form, not by place in the text: image tags, then wireless pictures,
    // then backgrounds. The tagged list may be moved from only here, since the wireless loop above
    // still picks from it.
    item.descPictures = std::move(tagged);
    item.descPictures.insert(item.descPictures.end(), wirelessPictures.begin(), wirelessPictures.end());
    item.descPictures.insert(item.descPictures.end(), backgrounds.begin(), backgrounds.end());
}

}  // namespace quillet::sim
