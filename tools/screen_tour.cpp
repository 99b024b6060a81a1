// Walks the desktop program through its screens against a running simulator and saves a
// picture of the whole display at each stop:
//   quillet-screen-tour --home DIR --out DIR --item ADDRESS --shop ADDRESS
// DIR/options/endpoints.ini must point at the simulator. Boxes are real; the tour answers them
// after taking their picture.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/file_bytes.h"
#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/desktop_program.h"
#include "gui/harvest_action.h"
#include "gui/home_claim.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_translations.h"
#include "gui/qt_user_interface.h"
#include "gui/run_presenter.h"
#include "gui/splash_window.h"
#include "gui/startup_sequence.h"
#include "gui/summary_window.h"
#include "gui/tray_icon.h"
#include "itemlist/harvester.h"
#include "package/run_controller.h"

namespace names = quillet::gui::names;

using namespace quillet;

namespace {

// Set once from --out before the first picture and read by each call of shoot.
QString outDir;
// Counts problems that do not stop the tour. The remaining pictures are still taken, and a count
// above zero turns the final exit code into 1.
int failures = 0;

// Waits at least this long while still handling events. A plain sleep would freeze painting and
// timers, so the next picture would show a stale screen. The short sleep in each round keeps the
// loop from spinning when no events are pending.
void settle(int milliseconds = 400) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The condition is tested before the clock, so one that already holds returns true without
// handling any event, and one that comes true in the last round still counts as success. False
// means time ran out; callers note it and go on.
bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// Takes the name without its extension. The path of a saved picture goes to stdout and a failed
// save to stderr, where it also counts as a failure.
void shoot(const QString& name) {
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!picture.save(path)) {
        std::fprintf(stderr, "screen tour: cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void note(const char* what) {
    std::fprintf(stderr, "screen tour: %s\n", what);
    ++failures;
}

// Once the next modal box is up and drawn: its picture, then the button with the caption.
void shootNextDialog(const QString& name, const QString& button) {
    // This only arms a timer, so it must be called before the action that opens the box. A box
    // that blocks its caller runs its own event loop, and the timer fires inside that. It waits
    // without limit and takes whichever modal box is active first, so arm it once per box.
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, name, button] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before settle, which handles events itself: a timer still running would enter
        // this function again for the same box. Deletion is deferred because the code is running
        // from the timer's own signal.
        timer->stop();
        timer->deleteLater();
        settle();
        shoot(name);
        for (QAbstractButton* candidate : dialog->findChildren<QAbstractButton*>()) {
            // The whole caption has to match, inner spaces included, as in the 取 消 of the exit
            // window.
            if (candidate->text() == button) {
                candidate->click();
                // The click may close and destroy the box, so neither it nor its buttons are
                // touched afterwards.
                return;
            }
        }
        note("a box without the expected button");
        // Closing the box lets a caller blocked on it carry on, so the tour does not hang here.
        dialog->close();
    });
    timer->start();
}

// Looks a control up by its object name, not its caption, at any depth below root. A missing one,
// or one of another type, ends the process at once with code 1, so callers need no null check.
template <typename T = QWidget>
T* named(QWidget* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (found == nullptr) {
        std::fprintf(stderr, "screen tour: no control %s\n", qPrintable(name));
        std::exit(1);
    }
    return found;
}

// Sends real key events instead of calling setText, so the box also emits the signals that belong
// to a user's typing.
void typeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, text);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    gui::installQtTranslations(application);
    QApplication::setQuitOnLastWindowClosed(false);
    QString home;
    QString item;
    QString shop;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--home")) {
            home = arguments[i + 1];
        } else if (arguments[i] == QLatin1String("--out")) {
            outDir = arguments[i + 1];
        } else if (arguments[i] == QLatin1String("--item")) {
            item = arguments[i + 1];
        } else if (arguments[i] == QLatin1String("--shop")) {
            shop = arguments[i + 1];
        }
    }
    if (home.isEmpty() || outDir.isEmpty() || item.isEmpty() || shop.isEmpty()) {
        std::fprintf(stderr, "usage: quillet-screen-tour --home DIR --out DIR --item ADDRESS --shop ADDRESS\n");
        return 2;
    }
    QDir().mkpath(outDir);

    gui::HomeClaim claim(std::filesystem::path(QFile::encodeName(home).toStdString()));
    gui::QtUserInterface ui;
    gui::ProgramCore core(std::filesystem::path(QFile::encodeName(home).toStdString()), ui);

    // The splash lives only during the start-up; its picture is taken as it nears the end.
    bool splashShot = false;
    QTimer splashWatch;
    splashWatch.setInterval(20);
    QObject::connect(&splashWatch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* splash = qobject_cast<gui::SplashWindow*>(top);
            if (!splashShot && splash != nullptr && splash->isVisible() && splash->progress() == 100) {
                splashShot = true;
                // The splash lingers a little longer than this: time for a scaled screen to draw it.
                QTimer::singleShot(120, [] { shoot(QStringLiteral("01-splash")); });
            }
        }
    });
    splashWatch.start();

    gui::StartupSequence startup(core);
    gui::CaptureDesk* desk = nullptr;
    std::unique_ptr<gui::MainWindow> window =
        startup.run([&](gui::MainWindow& shown) { desk = new gui::CaptureDesk(core, shown); });
    splashWatch.stop();
    if (!window || desk == nullptr) {
        note("the program did not start");
        return 1;
    }
    window->move(0, 0);
    settle(800);
    shoot(QStringLiteral("02-start-page"));

    window->pressNavigation(2);
    typeInto(window->addressBox(), item);
    settle();
    shoot(QStringLiteral("03-single-item-mode"));

    window->pressNavigation(3);
    settle();
    shoot(QStringLiteral("04-category-mode"));

    window->pressNavigation(4);
    typeInto(window->addressBox(), shop);
    QTest::mouseClick(window->addToListButton(), Qt::LeftButton);
    if (!waitFor([&] { return !desk->harvestAction()->busy(); }, 60000)) {
        note("the shop was not listed in time");
    }
    settle();
    shoot(QStringLiteral("05-shop-listed"));

    window->pressNavigation(5);
    settle();
    shoot(QStringLiteral("06-settings-page"));
    shootNextDialog(QStringLiteral("07-settings-saved"), QStringLiteral("确定"));
    QTest::mouseClick(named<QPushButton>(window.get(), names::kSaveSettings), Qt::LeftButton);
    auto* policy = named<QComboBox>(window.get(), names::kFailurePolicy);
    const int chosen = policy->currentIndex();
    policy->setCurrentIndex(-1);
    shootNextDialog(QStringLiteral("08-settings-no-failure-policy"), QStringLiteral("确定"));
    QTest::mouseClick(named<QPushButton>(window.get(), names::kSaveSettings), Qt::LeftButton);
    policy->setCurrentIndex(chosen);

    auto* priceOn = named<QCheckBox>(window.get(), names::kPriceAdjust);
    auto* percent = named<QLineEdit>(window.get(), names::kPricePercent);
    const QString keptPercent = percent->text();
    priceOn->setChecked(true);
    percent->setText(QStringLiteral("一百"));
    window->pressNavigation(4);
    window->setPackagePath(std::filesystem::path(QFile::encodeName(home).toStdString()) / "package.csv");
    shootNextDialog(QStringLiteral("09-run-refused-by-a-setting"), QStringLiteral("确定"));
    QTest::mouseClick(named<QPushButton>(window.get(), names::kStartRun), Qt::LeftButton);
    percent->setText(keptPercent.isEmpty() ? QStringLiteral("100") : keptPercent);
    priceOn->setChecked(false);

    window->pressNavigation(6);
    settle();
    shoot(QStringLiteral("10-help-page"));

    window->pressNavigation(4);
    // A package of that name is there already: the run asks, and goes on under a new name.
    const std::filesystem::path homePath(QFile::encodeName(home).toStdString());
    if (!app::writeFileBytes(homePath / "package.csv", "an earlier package\r\n").ok()) {
        note("could not leave a package to replace");
    }
    shootNextDialog(QStringLiteral("11-package-exists"), QStringLiteral("另存为新文件"));
    QTest::mouseClick(named<QPushButton>(window.get(), names::kStartRun), Qt::LeftButton);
    package::RunController* run = core.runController();
    // A third of the list: far enough to show a run under way with its figures.
    if (!waitFor([&] {
            const package::RunProgressFigures figures = run->progress();
            return figures.done * 3 >= figures.total || !run->running();
        }, 60000) ||
        !run->running()) {
        note("no run in progress to show");
    }
    // One refresh of the progress strip.
    settle(300);
    shoot(QStringLiteral("12-run-in-progress"));
    if (!waitFor([&] { return desk->presenter()->summaryWindow() != nullptr; }, 300000)) {
        note("the run did not end in time");
    } else {
        settle(600);
        shoot(QStringLiteral("13-summary-window"));
        desk->presenter()->summaryWindow()->close();
    }

    shootNextDialog(QStringLiteral("14-exit-window"), names::kExitCancel);
    window->pressNavigation(7);

    if (window->trayIcon() != nullptr) {
        QMenu* menu = window->trayIcon()->menu();
        menu->popup(window->geometry().center());
        settle();
        shoot(QStringLiteral("15-tray-menu"));
        menu->hide();
    }

    // A second program on the same home says so and ends.
    {
        gui::QtUserInterface secondUi;
        shootNextDialog(QStringLiteral("16-second-program"), QStringLiteral("确定"));
        const QStringList second{QStringLiteral("pelorinquillet"), QStringLiteral("--home"), home};
        if (gui::runDesktopProgram(second, secondUi) != 0) {
            note("the second program did not end with 0");
        }
    }

    core.shutDown();
    window.reset();
    return failures == 0 ? 0 : 1;
}
