#include "app/settings.h"

#include "app/output_format.h"
#include "app/profile_file.h"
#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

// Held as GBK because values read from the file are compared with it byte by byte; other text, "1"
// included, counts as unchecked.
const std::string& yes() {
    static const std::string text = text::gbk("真");
    return text;
}

const std::string& no() {
    static const std::string text = text::gbk("假");
    return text;
}

const std::string& checkText(bool checked) { return checked ? yes() : no(); }

// The replacement texts of the second and third pair are kept under "to3" and "to2".
constexpr std::array<const char*, 3> kFindKeys = {"1", "2", "3"};
// Loading and saving both index these tables, so the pair at index 1 keeps its find text under "2"
// and its replacement under "to3" both ways. Reordering them would mix up the texts in existing
// files.
constexpr std::array<const char*, 3> kReplaceKeys = {"to1", "to3", "to2"};

// The page's three format buttons for a layout; anything unknown shows as the 5.x layout.
void showFormat(SettingsPageState& page, int format) {
    page.format4Selected = format == kFormat4;
    page.format5UnicodeSelected = format == kFormat5Unicode;
    page.format5Selected = !page.format4Selected && !page.format5UnicodeSelected;
}

}  // namespace

Settings::Settings(std::filesystem::path settingsFilePath) : path_(std::move(settingsFilePath)) {}

std::filesystem::path Settings::settingsFilePath(const std::filesystem::path& runDirectory) {
    return runDirectory / "options" / "options.ini";
}

SettingsPageState Settings::page() const {
    std::lock_guard lock(mutex_);
    return page_;
}

void Settings::setPage(const SettingsPageState& page) {
    std::lock_guard lock(mutex_);
    page_ = page;
}

void Settings::editPage(const std::function<void(SettingsPageState&)>& edit) {
    SettingsPageState page = this->page();
    // Works on a copy with the mutex free, so `edit` may call page() or live() itself.
    edit(page);
    setPage(page);
}

LiveSettings Settings::live() const {
    std::lock_guard lock(mutex_);
    // Filled by position, so the order must stay that of the fields; two swapped strings would
    // still compile.
    return LiveSettings{page_.priceAdjustEnabled, page_.pricePercent,   page_.priceDecimals,
                        page_.stockOverrideEnabled, page_.stockValue,   page_.format4Selected,
                        page_.replacements};
}

void Settings::loadSettings() {
    ProfileFile file = ProfileFile::load(path_);
    SettingsPageState page = this->page();

    page.downloadDescPictures = file.readValue("DL_PIC", "download", yes()) == yes();
    int mode = page.downloadDescPictures ? 1 : 0;
    page.taobaoOnly = file.readValue("DL_PIC", "taobao_only") == yes();
    if (page.taobaoOnly && page.downloadDescPictures) {
        mode = 2;
    }
    page.priceAdjustEnabled = file.readValue("PR_INFO", "p_type") == yes();
    page.stockOverrideEnabled = file.readValue("PR_INFO", "n_type") == yes();
    page.taobaoOnlyEnabled = page.downloadDescPictures;

    std::string fall = file.readValue("DL_PIC", "fall");
    if (fall.empty() || fall == "3") {
        page.failurePolicyEntry = 2;
        pictureFailurePolicy_ = 3;
    } else if (fall == "1" || fall == "2") {
        page.failurePolicyEntry = fall[0] - '1';
        pictureFailurePolicy_ = fall[0] - '0';
    }

    page.pricePercent = file.readValue("PR_INFO", "price");
    page.priceDecimals = file.readValue("PR_INFO", "price_num");
    page.stockValue = file.readValue("PR_INFO", "num");
    for (std::size_t i = 0; i < page.replacements.size(); ++i) {
        page.replacements[i].findText = file.readValue("REPLACE", kFindKeys[i]);
    }
    for (std::size_t i = 0; i < page.replacements.size(); ++i) {
        page.replacements[i].replaceText = file.readValue("REPLACE", kReplaceKeys[i]);
    }

    // Anything but the names of the other two is the 5.x layout in GBK, as older programs read it.
    const int format = formatNamed(file.readValue("SAVE", "type")).value_or(kFormat5);
    showFormat(page, format);
    outputFormat_ = format;
    descPictureMode_ = mode;
    setPage(page);
}

bool Settings::saveSettings(UserInterface& ui) {
    const SettingsPageState page = this->page();
    base::Status unreadable = base::Status::success();
    ProfileFile file = ProfileFile::load(path_, &unreadable);
    if (!unreadable.ok()) {
        // Saving would replace the seller's file with what little the page holds.
        ui.showMessage(text::gbk("提示"), text::gbk("配置保存失败！\r\n") + unreadable.reason());
        return false;
    }
    auto store = [&]() -> bool {
        base::Status saved = file.save(path_);
        if (!saved.ok()) {
            ui.showMessage(text::gbk("提示"), text::gbk("配置保存失败！\r\n") + saved.reason());
        }
        return saved.ok();
    };

    file.writeValue("DL_PIC", "download", checkText(page.downloadDescPictures));
    file.writeValue("DL_PIC", "taobao_only", checkText(page.taobaoOnly));
    descPictureMode_ = !page.downloadDescPictures ? 0 : page.taobaoOnly ? 2 : 1;
    file.writeValue("PR_INFO", "p_type", checkText(page.priceAdjustEnabled));
    file.writeValue("PR_INFO", "n_type", checkText(page.stockOverrideEnabled));

    if (page.failurePolicyEntry < 0 ||
        page.failurePolicyEntry >= static_cast<int>(kFailurePolicyEntries.size())) {
        if (store()) {
            ui.showMessage(text::gbk("信息："), text::gbk("请设置图片下载失败处理方式"));
        }
        return false;
    }
    int policy = page.failurePolicyEntry + 1;
    file.writeValue("DL_PIC", "fall", std::to_string(policy));
    pictureFailurePolicy_ = policy;

    file.writeValue("PR_INFO", "price", page.pricePercent);
    file.writeValue("PR_INFO", "price_num", page.priceDecimals);
    file.writeValue("PR_INFO", "num", page.stockValue);
    for (std::size_t i = 0; i < page.replacements.size(); ++i) {
        file.writeValue("REPLACE", kFindKeys[i], page.replacements[i].findText);
    }
    for (std::size_t i = 0; i < page.replacements.size(); ++i) {
        file.writeValue("REPLACE", kReplaceKeys[i], page.replacements[i].replaceText);
    }
    const int format = page.format4Selected          ? kFormat4
                       : page.format5UnicodeSelected ? kFormat5Unicode
                                                     : kFormat5;
    file.writeValue("SAVE", "type", std::string(formatName(format)));
    outputFormat_ = format;

    if (!store()) {
        return false;
    }
    ui.showMessage(text::gbk("提示"), text::gbk("已经保存！"));
    ObserverList<RunSettings> observers;
    {
        std::lock_guard lock(mutex_);
        observers = savedObservers_;
    }
    observers.notify(runSettings());
    return true;
}

int Settings::addSavedObserver(std::function<void(const RunSettings&)> observer) {
    std::lock_guard lock(mutex_);
    return savedObservers_.add(std::move(observer));
}

void Settings::removeSavedObserver(int id) {
    std::lock_guard lock(mutex_);
    savedObservers_.remove(id);
}

RunSettings Settings::runSettings() const {
    RunSettings settings;
    settings.outputFormat = outputFormat_.load();
    settings.descPictureMode = descPictureMode_.load();
    settings.pictureFailurePolicy = pictureFailurePolicy_.load();
    settings.live = live();
    return settings;
}

void Settings::restore(const RunSettings& settings) {
    editPage([&settings](SettingsPageState& page) {
        const LiveSettings& live = settings.live;
        page.downloadDescPictures = settings.descPictureMode != 0;
        page.taobaoOnly = settings.descPictureMode == 2;
        if (settings.pictureFailurePolicy >= 1 && settings.pictureFailurePolicy <= 3) {
            page.failurePolicyEntry = settings.pictureFailurePolicy - 1;
        }
        page.priceAdjustEnabled = live.priceAdjustEnabled;
        page.pricePercent = live.pricePercent;
        page.priceDecimals = live.priceDecimals;
        page.stockOverrideEnabled = live.stockOverrideEnabled;
        page.stockValue = live.stockValue;
        page.replacements = live.replacements;
        showFormat(page, settings.outputFormat);
    });
    descPictureMode_ = settings.descPictureMode;
    pictureFailurePolicy_ = settings.pictureFailurePolicy;
    outputFormat_ = settings.outputFormat;
}

}  // namespace quillet::app
