/*
 * Converts between GBK bytes and QString, with UTF-8 as the step between the codec and Qt.
 */
#include "gui/gbk_qstring.h"

#include "text/gbk_codec.h"

namespace quillet::gui {

QString fromGbk(std::string_view gbkText) {
    const std::string utf8 = text::gbkToUtf8(gbkText);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toGbk(const QString& text) { return text::utf8ToGbk(text.toStdString()); }

}  // namespace quillet::gui
