#include "gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/package_paths.h"
#include "gui/address_box.h"
#include "gui/animation_box.h"
#include "gui/banner_strip.h"
#include "gui/bundled_assets.h"
#include "gui/capture_mode_texts.h"
#include "gui/control_names.h"
#include "gui/exit_confirm_window.h"
#include "gui/gbk_qstring.h"
#include "gui/navigation_bar.h"
#include "gui/process_tuning.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/settings_page_view.h"
#include "gui/splitter_memory.h"
#include "gui/theme.h"
#include "gui/tray_icon.h"
#include "gui/web_page_box.h"
#include "itemlist/crawl_job.h"

namespace quillet::gui {
namespace {

constexpr int kTrimIntervalMs = 3000;
// A colour slider's position minus its offset is its value.
constexpr int kHueOffset = 181;
// Position 101 therefore means no change of saturation or brightness, and position 111 means +10.
constexpr int kShadeOffset = 101;

const QString kStartText = QStringLiteral(
    "1、PelorinQuillet能批量复制淘宝上任何宝贝，让广大店主快速开店，每秒钟复制1-5个宝贝，快速稳定，"
    "让您把更多的时间放在如何发展店铺上。\n\n"
    "2、淘宝宝贝复制，完全傻瓜操作，使用极其简便：地址栏中输入被下载宝贝或店铺或分类的地址，点击“添加到列表”，"
    "再点击“生成数据包”便可下载完整宝贝信息。具体使用帮助请点软件右边链接或点软件上方菜单中的帮助。\n\n"
    "3、使用协议：一旦使用本软件产品，即表示同意接受协议，包括：复制下来的宝贝仅能用于研究学习之用，"
    "不得存在侵权行为，需遵守淘宝网相关规定等，具体使用协议见使用帮助。");

// A caption row of the capture page: a framed label of fixed width.
QFrame* captionFrame(const QString& frameName, QLabel* label, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(frameName);
    // Both captions of the capture page get this width, so the boxes beside them start at the same
    // place.
    frame->setFixedWidth(116);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(4, 0, 4, 0);
    // Adding the label to the frame's layout also makes the frame its parent, whatever parent it
    // was created with.
    layout->addWidget(label);
    return frame;
}

// Where the list and the log go: an empty widget with a vertical layout. The list area put into
// its slot carries the list area's name itself.
QWidget* slotWidget(const QString& name, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    return slot;
}

}  // namespace

MainWindow::MainWindow(ProgramCore& core, QWidget* parent) : QMainWindow(parent), core_(core) {
    registerBundledAssets();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("PelorinQuillet V3.22"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/shop.svg")));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    navigation_ = new NavigationBar(central);
    connect(navigation_, &NavigationBar::buttonPressed, this, &MainWindow::pressNavigation);
    layout->addWidget(navigation_);

    auto* rule = new QFrame(central);
    rule->setObjectName(names::kTopRule);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);

    banner_ = new BannerStrip(central);
    banner_->setPicture(QStringLiteral(":/banners/start.svg"));
    layout->addWidget(banner_);

    pages_ = new QStackedWidget(central);
    pages_->setObjectName(names::kPages);
    pages_->addWidget(makeStartPage());
    pages_->addWidget(makeCapturePage());
    pages_->addWidget(makeSettingsPage());
    pages_->addWidget(makeHelpPage());
    pages_->setCurrentIndex(StartPage);
    layout->addWidget(pages_, 1);

    makeColourSliders(central);

    setCentralWidget(central);
    statusBar()->setObjectName(names::kStatusBar);
    statusBar()->setSizeGripEnabled(false);

    core_.ui().setDialogParent(this);
    confirmExit_ = [this] { return askExitWindow(); };
    trayAvailable_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    trimTimer_.setInterval(kTrimIntervalMs);
    connect(&trimTimer_, &QTimer::timeout, this, [] { trimMemory(); });
    resize(703, 625);
}

// The user interface object is held by reference and can live on after the window, so it must not
// keep a pointer to it as the parent of later dialogs.
MainWindow::~MainWindow() { core_.ui().setDialogParent(nullptr); }

QWidget* MainWindow::makeStartPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(names::kStartPage);
    auto* text = new QPlainTextEdit(page);
    text->setObjectName(names::kStartText);
    text->setReadOnly(true);
    text->setPlainText(kStartText);
    startPageBox_ = new WebPageBox(names::kStartPageBox, QUrl(QStringLiteral("qrc:/pages/start.html")), page);
    startPageBox_->showConfigured(core_.endpoints().startPage, core_.endpoints().serviceTimeoutSeconds);
    auto* rule = new QFrame(page);
    rule->setObjectName(names::kStartRule);
    rule->setFrameShape(QFrame::HLine);
    auto* contact = new QLineEdit(page);
    contact->setObjectName(names::kContactLine);
    contact->setReadOnly(true);
    contact->setText(fromGbk(core_.endpoints().contactLine));
    animation_ = new AnimationBox(page);
    animation_->setLink(QUrl(fromGbk(core_.endpoints().animationLink)));

    auto* layout = new QGridLayout(page);
    layout->addWidget(text, 0, 0);
    layout->addWidget(startPageBox_, 0, 1);
    layout->setColumnStretch(0, 3);
    layout->setColumnStretch(1, 4);
    layout->setRowStretch(0, 1);
    layout->addWidget(rule, 1, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(contact, 1);
    bottom->addWidget(animation_);
    layout->addLayout(bottom, 2, 0, 1, 2);
    return page;
}

QWidget* MainWindow::makeCapturePage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(names::kCapturePage);

    addressLabel_ = new QLabel(QStringLiteral("商品地址："), page);
    addressLabel_->setObjectName(names::kAddressLabel);
    addressBox_ = new AddressBox(core_.runState(), page);
    addressBox_->setText(QStringLiteral("请输入宝贝地址"));
    addToList_ = new QPushButton(QStringLiteral("添加到列表"), page);
    addToList_->setObjectName(names::kAddToList);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(captionFrame(names::kAddressFrame, addressLabel_, page));
    addressRow->addWidget(addressBox_, 1);
    addressRow->addWidget(addToList_);

    auto* pathLabel = new QLabel(QStringLiteral("保存路径："), page);
    pathLabel->setObjectName(names::kPackagePathLabel);
    packagePathBox_ = new QLineEdit(page);
    packagePathBox_->setObjectName(names::kPackagePathBox);
    packagePathBox_->setReadOnly(true);
    changePath_ = new QPushButton(QStringLiteral("更改"), page);
    changePath_->setObjectName(names::kChangePath);
    connect(changePath_, &QPushButton::clicked, this, &MainWindow::changePackagePath);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(captionFrame(names::kPackagePathFrame, pathLabel, page));
    pathRow->addWidget(packagePathBox_, 1);
    pathRow->addWidget(changePath_);

    listArea_ = slotWidget(QString(), page);
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName(names::kLogTabs);
    logSlot_ = slotWidget(names::kLogTab, tabs);
    tabs->addTab(logSlot_, QStringLiteral("操作记录"));

    // The seller may give the log most of the page; where the bar was is kept for the next start.
    auto* splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(names::kListLogSplitter);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(listArea_);
    splitter->addWidget(tabs);
    splitter->setStretchFactor(0, 248);
    splitter->setStretchFactor(1, 136);
    splitterMemory_ = std::make_unique<SplitterMemory>(*splitter, core_.runDirectory(), QStringLiteral("ListLogSplit"));

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(addressRow);
    layout->addLayout(pathRow);
    layout->addWidget(splitter, 1);
    return page;
}

QWidget* MainWindow::makeHelpPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(names::kHelpPage);
    auto* toolbar = new QToolBar(page);
    toolbar->setObjectName(names::kHelpToolbar);
    helpPageBox_ = new WebPageBox(names::kHelpPageBox, QUrl(QStringLiteral("qrc:/pages/help.html")), page);
    helpPageBox_->showConfigured(core_.endpoints().helpPage, core_.endpoints().serviceTimeoutSeconds);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(helpPageBox_, 1);
    return page;
}

QWidget* MainWindow::makeSettingsPage() {
    auto* page = new QWidget(pages_);
    page->setObjectName(names::kSettingsPage);
    settingsView_ = new SettingsPageView(core_.settings(), core_.ui(), page);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(settingsView_);
    return page;
}

void MainWindow::makeColourSliders(QWidget* parent) {
    // Position - offset is the value; the start positions give the start adjustment.
    const ColourAdjustment start = Theme::kStartAdjustment;
    const int starts[3] = {start.hue + kHueOffset, start.saturation + kShadeOffset, start.brightness + kShadeOffset};
    const int maxima[3] = {kHueOffset + 180, kShadeOffset + 100, kShadeOffset + 100};
    for (int i = 0; i < 3; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setObjectName(names::numbered(names::kColourSlider, i + 1));
        slider->setRange(0, maxima[i]);
        slider->setValue(starts[i]);
        // The sliders are kept out of the seller's sight, as if beyond the window's edge.
        slider->hide();
        connect(slider, &QSlider::sliderReleased, this, &MainWindow::applyColourSliders);
        sliders_[i] = slider;
    }
    colourAdjustment_ = start;
}

// Reads all three sliders whichever was released, because the adjustment is applied as a whole.
// Positions 191, 101 and 91 give hue 10, saturation 0 and brightness -10.
void MainWindow::applyColourSliders() {
    colourAdjustment_ = ColourAdjustment{sliders_[0]->sliderPosition() - kHueOffset,
                                         sliders_[1]->sliderPosition() - kShadeOffset,
                                         sliders_[2]->sliderPosition() - kShadeOffset};
    Theme::apply(colourAdjustment_);
}

QLineEdit* MainWindow::addressBox() const { return addressBox_; }

// Encodes the text with the coding that setPackagePath() decodes with, so a path comes back from
// the box as it went in. An empty box gives an empty path.
std::filesystem::path MainWindow::packagePath() const {
    return std::filesystem::path(QFile::encodeName(packagePathBox_->text()).toStdString());
}

void MainWindow::showBanner(const QString& picture, const QString& hint) {
    banner_->setPicture(picture);
    banner_->setHint(hint);
}

// Numbers outside 1 to 7 do nothing. Buttons 1, 5 and 6 leave the capture mode alone, so going
// from 2 to 5 and back to 2 finds the mode unchanged and keeps the typed address.
void MainWindow::pressNavigation(int number) {
    // The order follows buttons 2, 3 and 4, indexed by number - 2: button 3 picks entry 1, the
    // category mode. The array is static and holds addresses, so the strings behind them must live
    // as long as the program.
    static const std::string* const kModes[] = {&itemlist::singleItemMode(), &itemlist::categoryMode(),
                                                &itemlist::shopMode()};
    switch (number) {
    case 1:
        showBanner(QStringLiteral(":/banners/start.svg"), {});
        pages_->setCurrentIndex(StartPage);
        break;
    case 2:
    case 3:
    case 4: {
        // Every mode in kModes needs an entry in captureModeTexts(), as the result is dereferenced
        // at once.
        const CaptureModeTexts& mode = *captureModeTexts(*kModes[number - 2]);
        showBanner(mode.banner, mode.hint);
        addressLabel_->setText(mode.addressLabel);
        pages_->setCurrentIndex(CapturePage);
        // Pressing the current mode's button again keeps what was typed.
        if (core_.runState().captureMode() != mode.mode) {
            addressBox_->setText(mode.prompt);
        }
        // Must follow the comparison above: set earlier, the modes would be equal and the prompt
        // would never replace the old address.
        core_.runState().setCaptureMode(mode.mode);
        break;
    }
    case 5:
        showBanner(QStringLiteral(":/banners/settings.svg"), QStringLiteral("可以对采集的一些信息进行设置"));
        pages_->setCurrentIndex(SettingsPage);
        break;
    case 6:
        showBanner(QStringLiteral(":/banners/help.svg"), {});
        pages_->setCurrentIndex(HelpPage);
        break;
    case 7:
        requestExit();
        break;
    default:
        break;
    }
}

bool MainWindow::setPackagePath(const std::filesystem::path& path) {
    packagePathBox_->setText(QFile::decodeName(QByteArray::fromStdString(path.native())));
    const app::PackagePaths derived = app::derivePackagePaths(path);
    // Stored before the name is checked, so after a failure the run state holds the empty package
    // name and not that of the previous path.
    core_.runState().setPackagePaths(derived.packageDir, derived.packageBaseName);
    if (derived.packageBaseName.empty()) {
        // The call returns once the message is answered, so the rejected path stays visible while
        // the user reads it and is cleared afterwards.
        core_.ui().showMessage(toGbk(QStringLiteral("提示")), toGbk(QStringLiteral("请检查文件名是否正确！")));
        packagePathBox_->clear();
        return false;
    }
    return true;
}

void MainWindow::changePackagePath() {
    app::FileDialog dialog;
    dialog.save = true;
    dialog.filter = toGbk(QStringLiteral("逗号分隔符文件(*.csv)|*.csv"));
    dialog.defaultExtension = ".csv";
    std::optional<std::filesystem::path> chosen = core_.ui().chooseFile(dialog);
    if (!chosen) {
        return;
    }
    setPackagePath(app::withPackageExtension(*chosen));
}

// Runs the window modally and blocks until it closes; any end other than acceptance counts as a
// refusal.
bool MainWindow::askExitWindow() {
    ExitConfirmWindow window(this);
    return window.exec() == QDialog::Accepted;
}

void MainWindow::requestExit() {
    // The shut-down test comes first, so a repeated request after a confirmed exit does not open
    // the question again.
    if (core_.isShutDown() || !confirmExit_()) {
        return;
    }
    // Blocks until the crawlers and workers are joined. Leaving the event loop only after this
    // keeps them from running on while the window is torn down.
    core_.shutDown();
    emit exitConfirmed();
    QCoreApplication::exit(0);
}

void MainWindow::installTrayIcon() {
    // A repeated call keeps the existing icon; a second one would also connect requestExit() a
    // second time.
    if (tray_ != nullptr) {
        return;
    }
    tray_ = new TrayIcon(*this);
    connect(tray_, &TrayIcon::exitRequested, this, &MainWindow::requestExit);
}

void MainWindow::startTrimTimer() { trimTimer_.start(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignored in both cases, since an accepted close would take the window away before the exit
    // question is answered. A confirmed exit ends the event loop instead.
    event->ignore();
    // Hiding the only window is safe only where the notification icon can bring it back.
    if (trayAvailable_()) {
        hide();
    } else {
        requestExit();
    }
}

void MainWindow::changeEvent(QEvent* event) {
    // Sent both when the window becomes active and when it stops being so; the bar is repainted
    // each time.
    if (event->type() == QEvent::ActivationChange) {
        navigation_->update();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace quillet::gui
