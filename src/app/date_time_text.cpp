/*
 * Joins plain decimal numbers to unit characters that are converted to GBK once and kept in
 * statics, so no number is padded with zeros.
 */
#include "app/date_time_text.h"

#include "text/gbk_codec.h"

namespace quillet::app {

std::string dateTimeText(const text::LocalDateTime& t) {
    static const std::string year = text::gbk("年");
    static const std::string month = text::gbk("月");
    static const std::string day = text::gbk("日");
    static const std::string hour = text::gbk("时");
    static const std::string minute = text::gbk("分");
    static const std::string second = text::gbk("秒");
    std::string text = std::to_string(t.year) + year + std::to_string(t.month) + month +
                       std::to_string(t.day) + day;
    // The smallest field that is not zero decides the length, and zeros above it stay: 10:00:03
    // gives 10时0分3秒, midnight the date alone.
    if (t.second != 0) {
        text += std::to_string(t.hour) + hour + std::to_string(t.minute) + minute +
                std::to_string(t.second) + second;
    } else if (t.minute != 0) {
        text += std::to_string(t.hour) + hour + std::to_string(t.minute) + minute;
    } else if (t.hour != 0) {
        text += std::to_string(t.hour) + hour;
    }
    return text;
}

}  // namespace quillet::app
