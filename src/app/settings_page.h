#pragma once

#include <array>
#include <string>

namespace quillet::app {

// The entries of the selector 组合框1, in order (UTF-8 source text; the policy number is the
// entry's position + 1).
inline constexpr std::array<const char*, 3> kFailurePolicyEntries = {
    "保持不变", "删除图片", "重新下载 仍失败删除"};

struct ReplacementPair {
    std::string findText;
    std::string replaceText;

    bool operator==(const ReplacementPair&) const = default;
};

// The state of every control of the settings page "宝贝采集设置". Texts are GBK.
struct SettingsPageState {
    bool downloadDescPictures = false;  // 选择框6 "下载描述图片"
    bool taobaoOnly = false;            // 选择框7 "只下载淘宝空间图片"
    bool taobaoOnlyEnabled = true;      // whether 选择框7 can be changed
    int failurePolicyEntry = -1;        // 组合框1: 0..2, or -1 when it shows no text
    bool priceAdjustEnabled = false;    // 选择框1 "价格调整"
    std::string pricePercent = "100";   // 编辑框4
    std::string priceDecimals = "0";    // 编辑框6 "％ 保留小数位"
    bool stockOverrideEnabled = false;  // 选择框2 "库存统一为"
    std::string stockValue = "100";     // 编辑框5
    // 价格1/价格11, 价格2/价格22, 价格3/价格33
    std::array<ReplacementPair, 3> replacements;
    bool format4Selected = false;  // 单选框1 "生成淘宝助理4.X数据"
    bool format5Selected = false;  // 单选框2 "生成淘宝助理5.X数据"
    bool format5UnicodeSelected = false;  // 单选框3 "生成淘宝助理5.X数据（Unicode）"

    bool operator==(const SettingsPageState&) const = default;
};

// What the workers read of the page at the moment of use, saved or not.
struct LiveSettings {
    bool priceAdjustEnabled = false;
    std::string pricePercent;
    std::string priceDecimals;
    bool stockOverrideEnabled = false;
    std::string stockValue;
    bool format4Selected = false;
    std::array<ReplacementPair, 3> replacements;

    bool operator==(const LiveSettings&) const = default;
};

// Everything a run's records are made with: the committed values and the page's numbers and
// texts, taken together when a run starts and when the seller saves during it.
struct RunSettings {
    int outputFormat = 0;  // app/output_format.h
    int descPictureMode = 0;
    int pictureFailurePolicy = 0;
    LiveSettings live;

    bool operator==(const RunSettings&) const = default;
};

}  // namespace quillet::app
