#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include "app/file_bytes.h"
#include "app/settings.h"
#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "itemlist/list_file.h"
#include "package/run_controller.h"
#include "package/run_journal.h"
#include "support/csv_reader.h"
#include "support/fake_user_interface.h"
#include "support/quillet_process.h"
#include "support/simulator_home.h"
#include "desktop_fixture.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

namespace {

using quillet::app::MessageAnswer;
using quillet::text::gbk;

// Starts from the stored settings, changes the price fields and writes the file back. The first
// test calls it with 120 before the killed run and 150 after it, so the two can be told apart by
// price.
void savePercent(const std::string& home, const std::string& percent) {
    quillet::app::Settings settings(quillet::app::Settings::settingsFilePath(home));
    settings.loadSettings();
    settings.editPage([&percent](quillet::app::SettingsPageState& page) {
        page.priceAdjustEnabled = true;
        page.pricePercent = percent;
        page.priceDecimals = "2";
    });
    quillet::testing::FakeUserInterface ui;
    QVERIFY(settings.saveSettings(ui));
}

// Sums the counters of three simulator roles, so it does not matter which of them served an item.
// The sum also holds the killed run's requests, so the test compares two readings.
std::uint64_t recordRequests(quillet::sim::Simulator& simulator) {
    return simulator.requestCount(quillet::sim::Role::Gateway) + simulator.requestCount(quillet::sim::Role::RelayOne) +
           simulator.requestCount(quillet::sim::Role::RelayTwo);
}

}  // namespace

class ResumeAtStartTest : public QObject {
    Q_OBJECT

private slots:
    // `quillet generate` killed mid-run, the settings changed since: the next start of the desktop
    // program offers the run, puts back its list, path and settings, and one click finishes it.
    void aKilledRunIsOfferedAtStartAndFinishedInOneClick() {
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 5;
        options.catalogue.shopCount = 1;
        options.catalogue.itemsPerShop = 16;
        options.catalogue.goneShare = 0;
        options.faults.latencyMs = 60;
        quillet::testing::SimulatorHome home(options);
        QVERIFY2(home.status().ok(), home.status().reason().c_str());
        const std::filesystem::path homeDir(home.home());
        std::vector<quillet::itemlist::ItemEntry> rows;
        for (const auto& item : home.catalogue().items()) {
            rows.push_back({item.pageTitle, item.price, home.catalogue().itemAddress(item), item.id});
        }
        QVERIFY(rows.size() >= 12);
        const std::filesystem::path list = homeDir / "list.txt";
        QVERIFY(quillet::itemlist::writeListFile(list, rows).ok());
        savePercent(home.home(), "120");

        const std::filesystem::path package = homeDir / "pkg.csv";
        const std::filesystem::path journal = quillet::package::RunJournal::pathFor(package);
        {
            quillet::testing::QuilletProcess generate(
                {"generate", "--home", home.home(), "--list", list.string(), "--out", package.string()});
            QTRY_VERIFY_WITH_TIMEOUT(quillet::package::RunJournal::inspect(journal).entries.size() >= 4, 60000);
            generate.killNow();
            generate.finish();
        }
        QVERIFY(!std::filesystem::exists(package));
        const std::size_t journalled = quillet::package::RunJournal::inspect(journal).entries.size();
        savePercent(home.home(), "150");

        quillet::testing::StartedProgram program(home.home(), {MessageAnswer::Yes, MessageAnswer::Yes});
        QVERIFY(program.started());
        quillet::gui::ProgramCore& core = program.core;
        const auto messages = program.ui.shownMessages();
        QVERIFY(std::any_of(messages.begin(), messages.end(), [](const auto& message) {
            return quillet::gui::fromGbk(message.text).startsWith(QStringLiteral("发现上次未完成的数据包，是否继续？"));
        }));
        QCOMPARE(core.list().rows(), rows);
        QCOMPARE(program.window->packagePath(), package);
        QCOMPARE(core.settings().live().pricePercent, std::string("120"));

        const std::size_t asked = program.ui.shownMessages().size();
        const std::uint64_t requestsBefore = recordRequests(home.simulator());
        QTest::mouseClick(program.window->findChild<QPushButton*>(names::kStartRun), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!core.runController()->running(), 120000);
        // Nothing more was asked: the run took the journal up as the start-up agreed.
        for (std::size_t i = asked; i < program.ui.shownMessages().size(); ++i) {
            QVERIFY(!quillet::gui::fromGbk(program.ui.shownMessages()[i].text).contains(QStringLiteral("未完成")));
        }
        const quillet::package::RunSummary summary = core.runController()->lastSummary();
        QCOMPARE(summary.resumed, static_cast<std::int32_t>(journalled));
        QCOMPARE(summary.success, static_cast<std::int32_t>(rows.size()));
        QCOMPARE(recordRequests(home.simulator()) - requestsBefore, rows.size() - journalled);
        QCOMPARE(core.list().itemCount(), 0);
        QVERIFY(!std::filesystem::exists(journal));

        // The package is the one an uninterrupted run makes: every item once, priced at 120 %.
        const quillet::app::FileRead bytes = quillet::app::readFileBytes(package);
        QVERIFY(bytes.status.ok());
        const quillet::testing::CsvText read = quillet::testing::readCsv(bytes.bytes);
        QVERIFY2(read.ok(), read.error.c_str());
        QCOMPARE(read.records.size(), rows.size() + 3);
        std::set<std::string> ids;
        for (std::size_t r = 3; r < read.records.size(); ++r) {
            const std::vector<std::string>& fields = read.records[r];
            ids.insert(fields.at(36));
            const double listed = std::stod(home.catalogue().findItem(fields.at(36))->price);
            QVERIFY2(std::fabs(std::stod(fields.at(7)) - listed * 1.2) < 0.006, fields.at(36).c_str());
        }
        QCOMPARE(ids.size(), rows.size());
        core.shutDown();
    }

    // "否" leaves everything as it was: an empty list, a fresh path, and the journal for later.
    void declinedTheOfferChangesNothing() {
        quillet::testing::SimulatorHome home;
        QVERIFY2(home.status().ok(), home.status().reason().c_str());
        const std::filesystem::path package = std::filesystem::path(home.home()) / "pkg.csv";
        const std::filesystem::path journal = quillet::package::RunJournal::pathFor(package);
        quillet::app::Settings settings(quillet::app::Settings::settingsFilePath(home.home()));
        settings.loadSettings();
        QVERIFY(quillet::package::RunJournal::create(
                    journal, {std::filesystem::path(home.home()) / "pkg", {{"a", "1", "", "101"}}, settings.runSettings()},
                    {})
                    .status.ok());
        // Keeps the journal's bytes, so that declining is shown to leave the content unchanged and
        // not merely the file in place.
        const std::string before = quillet::app::readFileBytes(journal).bytes;

        quillet::testing::StartedProgram program(home.home(), {MessageAnswer::No});
        QVERIFY(program.started());
        QCOMPARE(program.core.list().itemCount(), 0);
        QVERIFY(program.window->packagePath() != package);
        QCOMPARE(quillet::app::readFileBytes(journal).bytes, before);
        program.core.shutDown();
    }
};

QTEST_MAIN(ResumeAtStartTest)
#include "resume_at_start_test.moc"
