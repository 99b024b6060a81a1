#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SettingsPageView;
}

namespace quillet::app {
class Settings;
class UserInterface;
}  // namespace quillet::app

namespace quillet::gui {

// The settings page "宝贝采集设置" over the core's settings: every edit goes into the core's page
// at once, so a running run reads the values as they are shown, saved or not; "保存配置" saves
// through the core, which tells the seller how it went.
class SettingsPageView : public QWidget {
    Q_OBJECT

public:
    SettingsPageView(app::Settings& settings, app::UserInterface& ui, QWidget* parent = nullptr);
    ~SettingsPageView() override;

    // Shows the core's page as it stands (after the settings are loaded).
    void showPage();

private:
    void connectEdits();
    void save();

    app::Settings& settings_;
    app::UserInterface& ui_;
    std::unique_ptr<Ui::SettingsPageView> form_;
};

}  // namespace quillet::gui
