#include "gui/startup_sequence.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "app/package_paths.h"
#include "gui/gbk_qstring.h"
#include "gui/main_window.h"
#include "gui/process_tuning.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/settings_page_view.h"
#include "gui/splash_window.h"
#include "gui/theme.h"
#include "itemapi/credential_pool.h"
#include "package/unfinished_run.h"

namespace quillet::gui {
namespace {

constexpr int kSplashLingerMs = 300;
// The pool size for which the start page carries news.
constexpr std::size_t kNoticePoolSize = 3;

// A local event loop keeps the splash window painting during the wait, which a sleeping thread
// would not. Other queued events are handled meanwhile as well.
void pause(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

StartupSequence::StartupSequence(ProgramCore& core) : core_(core) {}

StartupSequence::~StartupSequence() = default;

std::unique_ptr<MainWindow> StartupSequence::run(const FitOut& fitOut) {
    Theme::apply(Theme::kStartAdjustment);
    splash_ = std::make_unique<SplashWindow>();
    splash_->show();
    splash_->setStatus(QStringLiteral("正在连接服务器--"));
    QCoreApplication::processEvents();
    splash_->setStatus(QStringLiteral("正在加载预定信息--"));
    splash_->setProgress(65);
    QCoreApplication::processEvents();

    itemapi::CredentialPoolLoad load =
        itemapi::loadCredentialPool(core_.runState().userIdentity(), core_.endpoints());
    if (load.pool.empty()) {
        const QString failed = QStringLiteral("预定信息 加载失败，请重新启动--");
        splash_->setStatus(failed);
        core_.ui().showMessage(toGbk(QStringLiteral("提示")), toGbk(failed));
        splash_.reset();
        return nullptr;
    }
    core_.credentialPool() = std::move(load.pool);

    auto window = std::make_unique<MainWindow>(core_);
    // A package, picture folder or journal left from earlier keeps its name; this run gets another.
    window->setPackagePath(app::freshPackagePath(app::defaultPackagePath(core_.runDirectory())));
    splash_->setProgress(85);
    core_.settings().loadSettings();
    window->settingsView()->showPage();
    core_.startControllers();
    if (fitOut) {
        fitOut(*window);
    }
    window->installTrayIcon();
    window->pressNavigation(1);
    splash_->setProgress(100);
    pause(kSplashLingerMs);
    splash_.reset();

    window->show();
    window->startTrimTimer();
    pinToFirstProcessor();
    if (core_.credentialPool().size() == kNoticePoolSize) {
        core_.ui().showMessage(toGbk(QStringLiteral("提示")),
                               toGbk(QStringLiteral("工具开始页右侧有新信息！请注意查看！")));
    }
    offerUnfinishedRun(*window);
    return window;
}

void StartupSequence::offerUnfinishedRun(MainWindow& window) {
    if (core_.runController() == nullptr) {
        return;
    }
    std::optional<std::filesystem::path> package = package::UnfinishedRun::offer(
        core_.runDirectory(), core_.list(), core_.settings(), *core_.runController(), core_.ui());
    if (!package) {
        return;
    }
    // Ready to run: the list, the path and the settings of that run, on the page that starts it.
    window.setPackagePath(*package);
    // The page was last shown before the offer was handed the settings, so it is shown again.
    window.settingsView()->showPage();
    window.pressNavigation(4);
}

}  // namespace quillet::gui
