/*
 * Holds one table of the texts for each capture mode and searches it in two ways, by mode name and
 * by prompt.
 */
#include "gui/capture_mode_texts.h"

#include <array>

#include "itemlist/crawl_job.h"

namespace quillet::gui {
namespace {

const std::array<CaptureModeTexts, 3>& allModes() {
    // Built on first use and kept until the program ends, so the pointers captureModeTexts returns
    // stay valid and are not the caller's to free.
    static const std::array<CaptureModeTexts, 3> modes{{
        {itemlist::singleItemMode(), QStringLiteral("宝贝地址："), QStringLiteral("请输入宝贝地址"),
         QStringLiteral("【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个"),
         QStringLiteral(":/banners/single.svg")},
        {itemlist::categoryMode(), QStringLiteral("列表地址："), QStringLiteral("请输入列表地址"),
         QStringLiteral("【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集"),
         QStringLiteral(":/banners/list.svg")},
        {itemlist::shopMode(), QStringLiteral("店铺地址："), QStringLiteral("请输入店铺地址"),
         QStringLiteral("【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集"),
         QStringLiteral(":/banners/shop.svg")},
    }};
    return modes;
}

}  // namespace

const CaptureModeTexts* captureModeTexts(std::string_view mode) {
    for (const CaptureModeTexts& texts : allModes()) {
        // Compares bytes, so `mode` has to be GBK as well; the same name in UTF-8 finds nothing.
        if (texts.mode == mode) {
            return &texts;
        }
    }
    return nullptr;
}

bool isAddressPrompt(const QString& text) {
    for (const CaptureModeTexts& texts : allModes()) {
        // The whole text must match: a prompt with one character added counts as typed.
        if (texts.prompt == text) {
            return true;
        }
    }
    return false;
}

}  // namespace quillet::gui
