#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/observer_list.h"
#include "app/settings_page.h"
#include "app/user_interface.h"

namespace quillet::app {

// The seller's settings: the page as it stands, the values committed by the last load or save,
// and the settings file options/options.ini that keeps them.
//
// The page and the committed values change on the user-interface thread only. Workers read the
// committed values and a snapshot of the live page values from any thread; every edit of the
// page refreshes that snapshot under a lock, so a reader always sees one whole state.
class Settings {
public:
    explicit Settings(std::filesystem::path settingsFilePath);

    static std::filesystem::path settingsFilePath(const std::filesystem::path& runDirectory);

    // Fills the page and the committed values from the file.
    void loadSettings();
    // The click of "保存配置": writes the page to the file, commits it and tells the user. True
    // when every value was written and committed; the saved observers are told then.
    bool saveSettings(UserInterface& ui);

    // Told on the user-interface thread after every complete save, with what was saved.
    int addSavedObserver(std::function<void(const RunSettings&)> observer);
    void removeSavedObserver(int id);

    // The committed values with the page's numbers and texts as they stand.
    RunSettings runSettings() const;
    // Puts the settings of an earlier run back on the page and commits them, without writing the
    // file: the seller saves them when they are to stay.
    void restore(const RunSettings& settings);

    SettingsPageState page() const;
    void editPage(const std::function<void(SettingsPageState&)>& edit);

    // 0 none, 1 all description pictures, 2 only those on the marketplace's picture space.
    int descPictureMode() const { return descPictureMode_.load(); }
    // 1 keep, 2 remove, 3 retry then remove; 0 until loaded or saved (acts as 1).
    int pictureFailurePolicy() const { return pictureFailurePolicy_.load(); }
    // 4, 5 or kFormat5Unicode (app/output_format.h); 0 until loaded or saved.
    int outputFormat() const { return outputFormat_.load(); }

    LiveSettings live() const;

    // Commits an output format chosen outside the page (the command line's --format).
    void commitOutputFormat(int format) { outputFormat_ = format; }

private:
    void setPage(const SettingsPageState& page);

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    SettingsPageState page_;
    std::atomic<int> descPictureMode_{0};
    std::atomic<int> pictureFailurePolicy_{0};
    std::atomic<int> outputFormat_{0};
    ObserverList<RunSettings> savedObservers_;
};

}  // namespace quillet::app
