// Arbitrary bytes as the seller's options.ini: the settings load, save and load again to the same
// page; then page texts cut from the same bytes are saved and read back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/file_bytes.h"
#include "app/settings.h"
#include "app/user_interface.h"

namespace {

using namespace quillet::app;

// Names the broken expectation's line before the fuzzer reports the input.
void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "expectation of line %d failed\n", line);
        std::abort();
    }
}

class SilentUi : public UserInterface {
public:
    void runOnUiThread(const std::function<void()>& task) override { task(); }
    MessageAnswer showMessage(std::string_view, std::string_view, MessageButtons, MessageIcon) override {
        return MessageAnswer::Ok;
    }
    MessageAnswer askChoice(std::string_view, std::string_view, const ChoiceButtons&) override {
        return MessageAnswer::Cancel;
    }
    std::optional<std::filesystem::path> chooseFile(const FileDialog&) override { return std::nullopt; }
};

// One file for the whole fuzzing process, on a memory file system when there is one.
const std::filesystem::path& settingsFile() {
    static const std::filesystem::path file = [] {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::filesystem::path folder = base / ("quillet-settings-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder / "options.ini";
    }();
    return file;
}

SettingsPageState loaded() {
    Settings settings(settingsFile());
    settings.loadSettings();
    return settings.page();
}

// A text a line edit can hold: no line breaks or NUL, at most the profile functions' value size.
std::string pageText(std::string_view bytes) {
    std::string text(bytes.substr(0, 4000));
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SilentUi ui;
    require(writeFileBytes(settingsFile(), bytes, false).ok(), __LINE__);
    const SettingsPageState first = loaded();
    {
        Settings settings(settingsFile());
        settings.loadSettings();
        settings.saveSettings(ui);
    }
    require(loaded() == first, __LINE__);

    // Page texts cut from the input at "|".
    std::vector<std::string> parts;
    for (std::size_t at = 0; parts.size() < 9;) {
        std::size_t cut = bytes.find('|', at);
        parts.push_back(pageText(bytes.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at)));
        if (cut == std::string_view::npos) {
            break;
        }
        at = cut + 1;
    }
    parts.resize(9);
    Settings settings(settingsFile());
    settings.loadSettings();
    settings.editPage([&](SettingsPageState& page) {
        page.failurePolicyEntry = size % 3;
        page.pricePercent = parts[0];
        page.priceDecimals = parts[1];
        page.stockValue = parts[2];
        for (std::size_t i = 0; i < 3; ++i) {
            page.replacements[i] = ReplacementPair{parts[3 + 2 * i], parts[4 + 2 * i]};
        }
    });
    settings.saveSettings(ui);
    require(loaded() == settings.page(), __LINE__);
    return 0;
}
