#pragma once

#include <QMainWindow>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "gui/theme.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace quillet::gui {

class AddressBox;
class AnimationBox;
class BannerStrip;
class NavigationBar;
class ProgramCore;
class SettingsPageView;
class SplitterMemory;
class WebPageBox;
class TrayIcon;

// The program's only working window: the navigation bar, the banner with its hint, and the pages
// "开始", "采集", "配置" and "帮助". It switches the capture mode, changes the save path and
// closes the program through the exit window. The list area and the operation log box are put
// into their slots from outside; the controls a run takes are switched by the capture page's
// `RunControls`.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    enum Page { StartPage = 0, CapturePage = 1, SettingsPage = 2, HelpPage = 3 };

    explicit MainWindow(ProgramCore& core, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Places for the widgets of the list area (`图片框1`) and of the operation log (the tab
    // "操作记录" of `选择夹1`); each has a vertical layout.
    QWidget* listAreaSlot() const { return listArea_; }
    QWidget* logSlot() const { return logSlot_; }
    QLineEdit* addressBox() const;
    QPushButton* addToListButton() const { return addToList_; }
    QPushButton* changePathButton() const { return changePath_; }
    NavigationBar* navigationBar() const { return navigation_; }
    BannerStrip* bannerStrip() const { return banner_; }
    AnimationBox* animationBox() const { return animation_; }
    SettingsPageView* settingsView() const { return settingsView_; }
    WebPageBox* startPageBox() const { return startPageBox_; }
    WebPageBox* helpPageBox() const { return helpPageBox_; }
    // The colours as the sliders `滑块条1` to `滑块条3` last set them.
    ColourAdjustment colourAdjustment() const { return colourAdjustment_; }
    // The save path of `编辑框3`; empty when none is set.
    std::filesystem::path packagePath() const;

    // Puts a path into the save-path box and derives the package location from it; false (the
    // user told, the box emptied) when the path gives no package name.
    bool setPackagePath(const std::filesystem::path& path);

    // The action of navigation button 1 to 7.
    void pressNavigation(int number);
    // "更改".
    void changePackagePath();
    // Opens the exit window; when confirmed, the core's threads end and the program quits with 0.
    void requestExit();

    // Start-up: the notification-area icon and the memory-trim timer.
    void installTrayIcon();
    TrayIcon* trayIcon() const { return tray_; }
    void startTrimTimer();
    bool trimTimerActive() const { return trimTimer_.isActive(); }

    // Seams: how the exit window is asked (true: "确 定") and whether a notification area exists.
    void setExitConfirmation(std::function<bool()> confirm) { confirmExit_ = std::move(confirm); }
    void setTrayAvailability(std::function<bool()> available) { trayAvailable_ = std::move(available); }

signals:
    // "确 定" was pressed and the core has shut down.
    void exitConfirmed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeStartPage();
    QWidget* makeCapturePage();
    QWidget* makeHelpPage();
    QWidget* makeSettingsPage();
    void makeColourSliders(QWidget* parent);
    // A slider released: all three values apply again.
    void applyColourSliders();
    void showBanner(const QString& picture, const QString& hint);
    bool askExitWindow();

    ProgramCore& core_;
    NavigationBar* navigation_ = nullptr;
    BannerStrip* banner_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    AddressBox* addressBox_ = nullptr;
    QPushButton* addToList_ = nullptr;
    QLineEdit* packagePathBox_ = nullptr;
    QPushButton* changePath_ = nullptr;
    QWidget* listArea_ = nullptr;
    QWidget* logSlot_ = nullptr;
    AnimationBox* animation_ = nullptr;
    WebPageBox* startPageBox_ = nullptr;
    WebPageBox* helpPageBox_ = nullptr;
    SettingsPageView* settingsView_ = nullptr;
    QSlider* sliders_[3] = {};
    ColourAdjustment colourAdjustment_;
    TrayIcon* tray_ = nullptr;
    // A member, so that it writes the sizes while the splitter still stands.
    std::unique_ptr<SplitterMemory> splitterMemory_;
    QTimer trimTimer_;
    std::function<bool()> confirmExit_;
    std::function<bool()> trayAvailable_;
};

}  // namespace quillet::gui
