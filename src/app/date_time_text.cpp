#include "app/date_time_text.h"

#include "net/gbk_codec.h"

namespace quillet::app {

std::string dateTimeText(const net::LocalDateTime& t) {
    static const std::string year = net::gbk("年");
    static const std::string month = net::gbk("月");
    static const std::string day = net::gbk("日");
    static const std::string hour = net::gbk("时");
    static const std::string minute = net::gbk("分");
    static const std::string second = net::gbk("秒");
    std::string text = std::to_string(t.year) + year + std::to_string(t.month) + month +
                       std::to_string(t.day) + day;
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
