#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <string>

#include "app/file_bytes.h"
#include "app/package_paths.h"
#include "app/path_lock.h"
#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/main_window.h"
#include "gui/qt_user_interface.h"
#include "gui/run_starter.h"
#include "package/run_controller.h"
#include "package/run_journal.h"
#include "desktop_fixture.h"
#include "support/csv_reader.h"
#include "support/quillet_process.h"
#include "support/simulator_home.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::app::MessageAnswer;
namespace fs = std::filesystem;

namespace {

// Two lines are fewer than the three header lines of a package, so records() gives -1 for this
// text. A count of 0 or more therefore proves that the file was replaced.
const std::string kOldPackage = "an earlier package\r\nwith its own bytes\r\n";

// The desktop program over a simulator whose item services answer after `latencyMs`, with
// `items` known items in its list.
struct PackageDesk {
    // Leaves early when the program did not start, so a test must check ready() before it touches
    // the window or the controller.
    explicit PackageDesk(int items, int latencyMs = 0)
        : home(options(latencyMs)), program(home.home()) {
        if (!program.started()) {
            return;
        }
        // Counts `items` down over the catalogue and skips the gone ones: with 3 asked for and the
        // second gone, the first, third and fourth are listed. A catalogue with too few usable
        // items gives a shorter list without an error.
        for (const auto& item : home.catalogue().items()) {
            if (items == 0) {
                break;
            }
            if (!item.gone) {
                program.core.list().appendItem(item.pageTitle, "",
                                               home.catalogue().itemAddress(item), item.id);
                --items;
            }
        }
        program.window->pressNavigation(2);
    }

    // Static because it runs in the initializer of `home`, before the members exist. The fixed
    // seed keeps the catalogue the same from run to run.
    static quillet::sim::SimulatorOptions options(int latencyMs) {
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 12;
        options.faults.latencyMs = latencyMs;
        return options;
    }

    bool ready() const { return home.status().ok() && program.started(); }
    fs::path dir() const { return fs::path(home.home()); }
    quillet::gui::MainWindow& window() { return *program.window; }
    quillet::package::RunController& controller() { return *program.core.runController(); }
    quillet::gui::QtUserInterface& ui() { return program.ui; }

    QString pathBox() {
        return program.window->findChild<QLineEdit*>(names::kPackagePathBox)->text();
    }
    void generate() {
        QTest::mouseClick(program.window->findChild<QPushButton*>(names::kStartRun),
                          Qt::LeftButton);
    }
    bool closed() {
        return !controller().running() &&
               program.window->findChild<QPushButton*>(names::kStartRun)->isEnabled();
    }
    // Whether a box whose text starts with `start` was shown since `from` boxes had been.
    bool shown(const char* start, std::size_t from = 0) {
        const auto messages = ui().shownMessages();
        for (std::size_t i = from; i < messages.size(); ++i) {
            if (messages[i].text.rfind(quillet::text::gbk(start), 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Must stay above `program`: members are built in this order and destroyed in reverse, so the
    // home exists before the program opens it and outlives it.
    quillet::testing::SimulatorHome home;
    quillet::testing::StartedProgram program;
};

QString shownPath(const fs::path& path) {
    return QString::fromStdString(path.native());
}

std::string bytesOf(const fs::path& path) {
    return quillet::app::readFileBytes(path).bytes;
}

// The records of a package (format 5: three header lines); -1 when it is no package.
int records(const fs::path& path) {
    quillet::app::FileRead read = quillet::app::readFileBytes(path);
    if (!read.status.ok()) {
        return -1;
    }
    quillet::testing::CsvText csv = quillet::testing::readCsv(read.bytes);
    // Six CSV records give 3, and a package with bare headers gives 0, which stays distinct from
    // the -1 of an unreadable or shorter file.
    return csv.ok() && csv.records.size() >= 3 ? static_cast<int>(csv.records.size()) - 3 : -1;
}

void writeOld(const fs::path& path) {
    QVERIFY(quillet::app::writeFileBytes(path, kOldPackage).ok());
}

}  // namespace

// "生成数据包" on a path that holds a package already: the question and each of its answers, the
// fresh name the save path proposes after a run, and the package lock the run holds.
class PackageOverwriteTest : public QObject {
    Q_OBJECT

  private slots:
    void replaceWritesOverTheOldPackage() {
        PackageDesk desk(3);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "shop.csv";
        writeOld(package);
        QVERIFY(desk.window().setPackagePath(package));
        // Queued before the click because the question is asked and answered inside generate();
        // the checks below follow without waiting.
        desk.ui().queueAnswer(MessageAnswer::Yes);
        desk.generate();
        QVERIFY(desk.shown("数据包已存在："));
        QCOMPARE(desk.ui().shownMessages().back().buttons,
                 quillet::app::MessageButtons::YesNoCancel);
        QVERIFY(desk.controller().running());
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QCOMPARE(records(package), 3);
        // The next run on the rest would not replace this one's package.
        QCOMPARE(desk.pathBox(), shownPath(desk.dir() / "shop-2.csv"));
    }

    void aNewNameKeepsTheOldPackageAndWritesAnother() {
        // The delay keeps the run going while its locks are probed below.
        PackageDesk desk(3, 100);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "shop.csv";
        writeOld(package);
        QVERIFY(desk.window().setPackagePath(package));
        desk.ui().queueAnswer(MessageAnswer::No);
        desk.generate();
        QVERIFY(desk.shown("数据包已存在："));
        // The question names the new name before it is taken.
        QVERIFY(desk.ui().shownMessages().back().text.find("shop-2.csv") != std::string::npos);
        QVERIFY(desk.controller().running());
        QCOMPARE(desk.pathBox(), shownPath(desk.dir() / "shop-2.csv"));
        // The run holds the lock of its own package, and only of that one.
        QVERIFY(quillet::app::PathLock::take(desk.dir() / "shop-2.csv").busy());
        // The lock taken here is a temporary that ends with the statement, so the probe does not
        // keep the old package locked.
        QVERIFY(quillet::app::PathLock::take(package).held());
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QCOMPARE(bytesOf(package), kOldPackage);
        QVERIFY(!fs::exists(desk.dir() / "shop"));
        QCOMPARE(records(desk.dir() / "shop-2.csv"), 3);
        // Both shop.csv and shop-2.csv exist by now, so the next free number is 3.
        QCOMPARE(desk.pathBox(), shownPath(desk.dir() / "shop-3.csv"));
        QVERIFY(quillet::app::PathLock::take(desk.dir() / "shop-2.csv").held());
    }

    void cancelStartsNoRunAndChangesNothing() {
        PackageDesk desk(3);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "shop.csv";
        writeOld(package);
        QVERIFY(desk.window().setPackagePath(package));
        // A default-constructed iterator is the end marker for both counts.
        const fs::directory_iterator none;
        // Counted after the old package is written, so a file or folder left in the home by the
        // cancelled click would make the second count differ. Subfolders are not entered.
        int before = 0;
        for (fs::directory_iterator entry(desk.dir()); entry != none; ++entry) {
            ++before;
        }
        desk.ui().queueAnswer(MessageAnswer::Cancel);
        desk.generate();
        QVERIFY(desk.shown("数据包已存在："));
        QVERIFY(!desk.controller().running());
        QCOMPARE(bytesOf(package), kOldPackage);
        QCOMPARE(desk.program.core.list().itemCount(), 3);
        QCOMPARE(desk.pathBox(), shownPath(package));
        int after = 0;
        for (fs::directory_iterator entry(desk.dir()); entry != none; ++entry) {
            ++after;
        }
        QCOMPARE(after, before);
        QVERIFY(quillet::app::PathLock::take(package).held());
    }

    void aNewPackageIsWrittenWithoutAQuestion() {
        PackageDesk desk(2);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "fresh.csv";
        QVERIFY(desk.window().setPackagePath(package));
        const std::size_t before = desk.ui().shownMessages().size();
        desk.generate();
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QVERIFY(!desk.shown("数据包已存在", before));
        QCOMPARE(records(package), 2);
        QCOMPARE(desk.pathBox(), shownPath(desk.dir() / "fresh-2.csv"));
    }

    // "停止" answered 是 part-way, then "生成数据包" again for the rest: two packages, every item
    // in one of them, the first one untouched by the second run.
    void aStoppedRunAndTheRestLandInTwoPackages() {
        PackageDesk desk(8, 250);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "part.csv";
        QVERIFY(desk.window().setPackagePath(package));
        desk.generate();
        QVERIFY(desk.controller().running());
        QTRY_VERIFY_WITH_TIMEOUT(desk.controller().progress().done >= 1, 60000);
        desk.ui().queueAnswer(MessageAnswer::Yes);
        QTest::mouseClick(desk.window().findChild<QPushButton*>(names::kStopRun),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        const std::string first = bytesOf(package);
        const int stopped = records(package);
        QVERIFY(stopped >= 1);
        const int rest = desk.program.core.list().itemCount();
        QVERIFY(rest >= 1);
        QCOMPARE(stopped + rest, 8);
        QCOMPARE(desk.pathBox(), shownPath(desk.dir() / "part-2.csv"));

        const std::size_t before = desk.ui().shownMessages().size();
        desk.generate();
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QVERIFY(!desk.shown("数据包已存在", before));
        QCOMPARE(bytesOf(package), first);
        QCOMPARE(records(desk.dir() / "part-2.csv"), rest);
        QCOMPARE(desk.program.core.list().itemCount(), 0);
    }

    // A journal of an unfinished run on the package brings its own question, not this one.
    void aWaitingJournalAsksItsOwnQuestion() {
        PackageDesk desk(4, 250);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "again.csv";
        writeOld(package);
        QVERIFY(desk.window().setPackagePath(package));
        desk.ui().queueAnswer(MessageAnswer::Yes);
        desk.generate();
        QVERIFY(desk.controller().running());
        // Stopped without a package: the journal stays for the next run.
        desk.ui().queueAnswer(MessageAnswer::No);
        QTest::mouseClick(desk.window().findChild<QPushButton*>(names::kStopRun),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QVERIFY(fs::exists(quillet::package::RunJournal::pathFor(package)));
        QCOMPARE(bytesOf(package), kOldPackage);
        // The journal takes the name: the save path moves on.
        QCOMPARE(desk.pathBox(), shownPath(desk.dir() / "again-2.csv"));

        QVERIFY(desk.window().setPackagePath(package));
        const std::size_t before = desk.ui().shownMessages().size();
        desk.ui().queueAnswer(MessageAnswer::Yes);
        desk.generate();
        QVERIFY(desk.shown("发现上次未完成的数据包", before));
        QVERIFY(!desk.shown("数据包已存在", before));
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QCOMPARE(records(package), 4);
    }

    void aHeldPackageLockRefusesTheRunBeforeAnyQuestion() {
        PackageDesk desk(2);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "busy.csv";
        writeOld(package);
        QVERIFY(desk.window().setPackagePath(package));
        {
            // Held until the end of this block, which stands in for another program using the
            // package.
            quillet::app::PathLock other = quillet::app::PathLock::take(package);
            QVERIFY(other.held());
            const std::size_t before = desk.ui().shownMessages().size();
            desk.generate();
            QVERIFY(!desk.controller().running());
            const auto messages = desk.ui().shownMessages();
            // Exactly one box, the refusal: no overwrite question came before or after it.
            QCOMPARE(messages.size(), before + 1);
            QCOMPARE(messages.back().text, quillet::app::packageBusyMessage(package));
            QCOMPARE(bytesOf(package), kOldPackage);
            QVERIFY(!fs::exists(desk.dir() / "busy"));
            QVERIFY(!fs::exists(quillet::package::RunJournal::pathFor(package)));
            QCOMPARE(desk.program.core.list().itemCount(), 2);
        }
        // Once the other holder is gone, the same click runs.
        desk.ui().queueAnswer(MessageAnswer::Yes);
        desk.generate();
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        QCOMPARE(records(package), 2);
    }

    // `quillet generate` on the package of a desktop run refuses with the desktop's own message.
    void theCommandLineRefusesThePackageOfADesktopRun() {
        // Four delayed items keep the desktop run, and so its lock, alive while the other process
        // starts and is refused.
        PackageDesk desk(4, 300);
        QVERIFY(desk.ready());
        const fs::path package = desk.dir() / "shared.csv";
        const fs::path list = desk.dir() / "list.txt";
        QVERIFY(quillet::app::writeFileBytes(list, "").ok());
        QVERIFY(desk.window().setPackagePath(package));
        desk.generate();
        QVERIFY(desk.controller().running());
        quillet::testing::QuilletProcess generate({"generate", "--list", list.string(), "--out",
                                                   package.string(), "--home", desk.home.home()});
        const quillet::testing::Outcome outcome = generate.finish();
        QCOMPARE(outcome.status, 1);
        // An exit status of 1 alone would not tell why the command failed, so the text is compared
        // too. The message is built in GBK and converted to match the UTF-8 error output.
        QVERIFY2(outcome.err.find(quillet::text::gbkToUtf8(
                     quillet::app::packageBusyMessage(package))) != std::string::npos,
                 outcome.err.c_str());
        QTRY_VERIFY_WITH_TIMEOUT(desk.closed(), 60000);
        // The refused command left the desktop run undisturbed: all four items are in the package.
        QCOMPARE(records(package), 4);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The .moc include after
// it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PackageOverwriteTest)
#include "package_overwrite_test.moc"
