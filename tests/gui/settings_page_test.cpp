#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "app/file_bytes.h"
#include "app/output_format.h"
#include "app/profile_file.h"
#include "app/settings.h"
#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/settings_page_view.h"
#include "gui/startup_sequence.h"
#include "itemlist/harvester.h"
#include "package/run_controller.h"
#include "desktop_fixture.h"
#include "support/csv_reader.h"
#include "support/simulator_home.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::gui::fromGbk;
using quillet::testing::ShellHarness;

namespace {

// The shell as the start-up leaves it: the settings loaded from the home and shown.
std::unique_ptr<ShellHarness> startShell(const std::filesystem::path& home) {
    // The harness only builds the core and the window, so the file has to be loaded here.
    // showPage() comes after the load so that the controls show what was loaded.
    auto shell = std::make_unique<ShellHarness>(home);
    shell->core.settings().loadSettings();
    shell->window->settingsView()->showPage();
    return shell;
}

void pressSave(const ShellHarness& shell) {
    QTest::mouseClick(shell.find<QPushButton>(names::kSaveSettings), Qt::LeftButton);
}

// Clears the box with the keyboard, then enters the text as typing or pasting would.
void retype(QLineEdit* box, const QString& text) {
    // Clearing and inserting are two separate edits, so whatever listens to the box also meets the
    // empty text in between. The new text then arrives in one piece, without half-typed numbers.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    box->insert(text);
}

std::string lastMessage(const ShellHarness& shell) {
    // Gives an empty string when no box has come yet, which fails the comparison instead of
    // reading the end of an empty list. Title and text are GBK bytes, so expected values have to
    // pass through gbk().
    const auto shown = shell.ui.shownMessages();
    return shown.empty() ? std::string() : shown.back().title + "|" + shown.back().text;
}

std::string gbk(const char* utf8) { return quillet::text::gbk(utf8); }

}  // namespace

class SettingsPageTest : public QObject {
    Q_OBJECT

private slots:
    void thePageHasItsControlsAndTexts() {
        quillet::testing::TempDir home;
        auto shell = startShell(home.path());
        QCOMPARE(shell->find<QTabWidget>(names::kSettingsTabs)->tabText(0), QStringLiteral("宝贝采集设置"));
        const std::map<QString, QString> texts = {
            {names::kDescPictures, QStringLiteral("下载描述图片")},
            {names::kOwnSpacePictures, QStringLiteral("只下载淘宝空间图片")},
            {names::kPriceAdjust, QStringLiteral("价格调整")},
            {names::kStockOverride, QStringLiteral("库存统一为")},
            {names::kFormat4, QStringLiteral("生成淘宝助理4.X数据")},
            {names::kFormat5, QStringLiteral("生成淘宝助理5.X数据")},
            {names::kFormat5Unicode, QStringLiteral("生成淘宝助理5.X数据（Unicode）")},
            {names::kSaveSettings, QStringLiteral("保存配置")},
        };
        for (const auto& [name, text] : texts) {
            QCOMPARE(shell->find<QAbstractButton>(name)->text(), text);
        }
        auto* policy = shell->find<QComboBox>(names::kFailurePolicy);
        QCOMPARE(policy->count(), 3);
        QCOMPARE(policy->itemText(2), QStringLiteral("重新下载 仍失败删除"));
        QVERIFY(!policy->isEditable());
        QVERIFY(shell->find<QLabel>(names::kReplacementNote)->text().contains(QStringLiteral("宝贝标题跟宝贝描述信息")));
    }

    // Every control set with the mouse and keyboard, saved, and shown again by a program started
    // afresh on the same home.
    void savedSettingsComeBackAtTheNextStart() {
        quillet::testing::TempDir home;
        std::filesystem::create_directories(home.path() / "options");
        {
            auto shell = startShell(home.path());
            QTest::mouseClick(shell->find<QCheckBox>(names::kOwnSpacePictures), Qt::LeftButton);
            shell->find<QComboBox>(names::kFailurePolicy)->setCurrentIndex(1);
            QTest::mouseClick(shell->find<QCheckBox>(names::kPriceAdjust), Qt::LeftButton);
            retype(shell->find<QLineEdit>(names::kPricePercent), QStringLiteral("85.5"));
            retype(shell->find<QLineEdit>(names::kPriceDecimals), QStringLiteral("2"));
            QTest::mouseClick(shell->find<QCheckBox>(names::kStockOverride), Qt::LeftButton);
            retype(shell->find<QLineEdit>(names::kStockValue), QStringLiteral("7"));
            const QString boxes[] = {names::kReplaceFrom1, names::kReplaceTo1, names::kReplaceFrom2,
                                     names::kReplaceTo2,   names::kReplaceFrom3, names::kReplaceTo3};
            for (const QString& box : boxes) {
                retype(shell->find<QLineEdit>(box), QStringLiteral("文字") + box);
            }
            QTest::mouseClick(shell->find<QRadioButton>(names::kFormat4), Qt::LeftButton);
            pressSave(*shell);
            QCOMPARE(lastMessage(*shell), gbk("提示|已经保存！"));
            QCOMPARE(shell->core.settings().outputFormat(), 4);
            QCOMPARE(shell->core.settings().descPictureMode(), 2);
            QCOMPARE(shell->core.settings().pictureFailurePolicy(), 2);
        }
        // The second pair's replacement is kept under to3, the third's under to2.
        const quillet::app::ProfileFile file =
            quillet::app::ProfileFile::load(home.path() / "options" / "options.ini");
        QCOMPARE(file.readValue("REPLACE", "to3"), gbk("文字价格22"));
        QCOMPARE(file.readValue("REPLACE", "to2"), gbk("文字价格33"));

        auto shell = startShell(home.path());
        QVERIFY(shell->find<QCheckBox>(names::kDescPictures)->isChecked());
        QVERIFY(shell->find<QCheckBox>(names::kOwnSpacePictures)->isChecked());
        QCOMPARE(shell->find<QComboBox>(names::kFailurePolicy)->currentText(), QStringLiteral("删除图片"));
        QVERIFY(shell->find<QCheckBox>(names::kPriceAdjust)->isChecked());
        QCOMPARE(shell->find<QLineEdit>(names::kPricePercent)->text(), QStringLiteral("85.5"));
        QCOMPARE(shell->find<QLineEdit>(names::kPriceDecimals)->text(), QStringLiteral("2"));
        QVERIFY(shell->find<QCheckBox>(names::kStockOverride)->isChecked());
        QCOMPARE(shell->find<QLineEdit>(names::kStockValue)->text(), QStringLiteral("7"));
        for (const QString& box : {names::kReplaceFrom1, names::kReplaceTo1, names::kReplaceFrom2,
                                   names::kReplaceTo2, names::kReplaceFrom3, names::kReplaceTo3}) {
            QCOMPARE(shell->find<QLineEdit>(box)->text(), QStringLiteral("文字") + box);
        }
        QVERIFY(shell->find<QRadioButton>(names::kFormat4)->isChecked());
        QVERIFY(!shell->find<QRadioButton>(names::kFormat5)->isChecked());
        QCOMPARE(shell->core.settings().outputFormat(), 4);
    }

    // The third format and texts GBK lacks: saved, and shown as they were by a program started
    // afresh on the same home.
    void theUnicodeLayoutAndEveryCharacterComeBack() {
        quillet::testing::TempDir home;
        const QString typed = QStringLiteral("™ ½ 한 𠮷 👨‍👩‍👧");
        {
            auto shell = startShell(home.path());
            QTest::mouseClick(shell->find<QRadioButton>(names::kFormat5Unicode), Qt::LeftButton);
            QVERIFY(!shell->find<QRadioButton>(names::kFormat5)->isChecked());
            retype(shell->find<QLineEdit>(names::kReplaceFrom1), typed);
            pressSave(*shell);
            QCOMPARE(lastMessage(*shell), gbk("提示|已经保存！"));
            QCOMPARE(shell->core.settings().outputFormat(), quillet::app::kFormat5Unicode);
        }
        const quillet::app::ProfileFile file =
            quillet::app::ProfileFile::load(home.path() / "options" / "options.ini");
        QCOMPARE(file.readValue("SAVE", "type"), std::string("5u"));
        QCOMPARE(file.readValue("REPLACE", "1"), quillet::text::utf8ToGbk(typed.toStdString()));

        auto shell = startShell(home.path());
        QVERIFY(shell->find<QRadioButton>(names::kFormat5Unicode)->isChecked());
        QVERIFY(!shell->find<QRadioButton>(names::kFormat4)->isChecked());
        QVERIFY(!shell->find<QRadioButton>(names::kFormat5)->isChecked());
        QCOMPARE(shell->find<QLineEdit>(names::kReplaceFrom1)->text(), typed);
        QCOMPARE(shell->core.settings().outputFormat(), quillet::app::kFormat5Unicode);
        QTest::mouseClick(shell->find<QRadioButton>(names::kFormat5), Qt::LeftButton);
        QVERIFY(!shell->find<QRadioButton>(names::kFormat5Unicode)->isChecked());
        QVERIFY(!shell->core.settings().page().format5UnicodeSelected);
    }

    // The box of 选择框7 follows 选择框6 only when the file is loaded.
    void theTaobaoOnlyBoxIsEnabledByTheLoadedDownloadChoice() {
        quillet::testing::TempDir home;
        quillet::app::ProfileFile file;
        file.writeValue("DL_PIC", "download", gbk("假"));
        file.writeValue("DL_PIC", "taobao_only", gbk("真"));
        std::filesystem::create_directories(home.path() / "options");
        QVERIFY(file.save(home.path() / "options" / "options.ini").ok());
        auto shell = startShell(home.path());
        auto* download = shell->find<QCheckBox>(names::kDescPictures);
        auto* taobaoOnly = shell->find<QCheckBox>(names::kOwnSpacePictures);
        QVERIFY(!download->isChecked());
        QVERIFY(taobaoOnly->isChecked());
        QVERIFY(!taobaoOnly->isEnabled());
        QCOMPARE(shell->core.settings().descPictureMode(), 0);
        QTest::mouseClick(download, Qt::LeftButton);
        QVERIFY(download->isChecked());
        QVERIFY(!taobaoOnly->isEnabled());
    }

    // A stored policy the selector does not know leaves it empty; saving then stores the check
    // boxes only and asks for a policy.
    void savingWithoutAFailurePolicyStopsAfterTheCheckBoxes() {
        quillet::testing::TempDir home;
        quillet::app::ProfileFile file;
        file.writeValue("DL_PIC", "fall", "7");
        file.writeValue("PR_INFO", "price", "90");
        std::filesystem::create_directories(home.path() / "options");
        const std::filesystem::path settingsFile = home.path() / "options" / "options.ini";
        QVERIFY(file.save(settingsFile).ok());
        auto shell = startShell(home.path());
        QCOMPARE(shell->find<QComboBox>(names::kFailurePolicy)->currentText(), QString());
        QTest::mouseClick(shell->find<QCheckBox>(names::kStockOverride), Qt::LeftButton);
        retype(shell->find<QLineEdit>(names::kPricePercent), QStringLiteral("120"));
        pressSave(*shell);
        QCOMPARE(lastMessage(*shell), gbk("信息：|请设置图片下载失败处理方式"));
        const quillet::app::ProfileFile saved = quillet::app::ProfileFile::load(settingsFile);
        QCOMPARE(saved.readValue("PR_INFO", "n_type"), gbk("真"));
        QCOMPARE(saved.readValue("PR_INFO", "price"), std::string("90"));
        QCOMPARE(saved.readValue("DL_PIC", "fall"), std::string("7"));
        QCOMPARE(shell->core.settings().pictureFailurePolicy(), 0);
    }

    // A settings file that cannot be read is never replaced by the page, and one that cannot be
    // written is not reported as saved.
    void aFileThatCannotBeReadOrWrittenIsReported_data() {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("a folder where the file should be") << true;
        QTest::newRow("a file where the options folder should be") << false;
    }
    void aFileThatCannotBeReadOrWrittenIsReported() {
        QFETCH(bool, unreadable);
        quillet::testing::TempDir home;
        const std::filesystem::path settingsFile = home.path() / "options" / "options.ini";
        if (unreadable) {
            // The last part of the path becomes a folder too, so something exists under the file's
            // name that cannot be read as a file.
            std::filesystem::create_directories(settingsFile);
        } else {
            // A regular file takes the name of the folder, so options.ini cannot be created
            // beneath it.
            QVERIFY(quillet::app::writeFileBytes(home.path() / "options", "not a folder").ok());
        }
        auto shell = startShell(home.path());
        pressSave(*shell);
        // Only the fixed beginning is compared; the rest of the message is left open.
        QVERIFY(lastMessage(*shell).starts_with(gbk("提示|配置保存失败！")));
        // The failed save must leave the disk as it was. In the second row the path leads through
        // a regular file, which std::filesystem treats as not found, so is_directory() gives false
        // there and does not throw.
        QCOMPARE(std::filesystem::is_directory(settingsFile), unreadable);
        QVERIFY(unreadable || std::filesystem::is_regular_file(home.path() / "options"));
    }

    // What the workers read follows the page at once, saved or not; the committed format does not.
    void editsReachTheLiveValuesAtOnce() {
        quillet::testing::TempDir home;
        auto shell = startShell(home.path());
        QTest::mouseClick(shell->find<QCheckBox>(names::kPriceAdjust), Qt::LeftButton);
        retype(shell->find<QLineEdit>(names::kPricePercent), QStringLiteral("150"));
        retype(shell->find<QLineEdit>(names::kReplaceTo2), QStringLiteral("到"));
        QTest::mouseClick(shell->find<QRadioButton>(names::kFormat4), Qt::LeftButton);
        const quillet::app::LiveSettings live = shell->core.settings().live();
        QVERIFY(live.priceAdjustEnabled);
        QCOMPARE(live.pricePercent, std::string("150"));
        QCOMPARE(live.replacements[1].replaceText, gbk("到"));
        QVERIFY(live.format4Selected);
        QCOMPARE(shell->core.settings().outputFormat(), 5);
    }

    // A run in progress works with the settings checked at its start: the percentage retyped on
    // the page reaches no record until it is saved, a saved value that fails the check never
    // does, and a saved good value is used by the items fetched after the save.
    void onlySavedCheckedSettingsReachARunningRun() {
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 11;
        options.catalogue.shopCount = 1;
        options.catalogue.itemsPerShop = 20;
        options.catalogue.goneShare = 0;
        // Slow enough answers that the later items are still to come when the window, however
        // loaded the machine, has made the change.
        options.faults.latencyMs = 150;
        quillet::testing::SimulatedProgram simulated(options);
        QVERIFY2(simulated.ready(), simulated.home.status().reason().c_str());
        quillet::testing::SimulatorHome& home = simulated.home;
        quillet::testing::StartedProgram& program = simulated.program;
        quillet::gui::ProgramCore& core = program.core;
        quillet::gui::MainWindow* window = program.window.get();

        program.addAddress(4, home.catalogue().shopAddress(home.catalogue().shops().front()));
        QTRY_VERIFY_WITH_TIMEOUT(program.harvestDone(), 30000);
        const int listed = core.list().itemCount();
        QVERIFY(listed >= 16);
        std::vector<std::string> ids;
        for (int row = 1; row <= listed; ++row) {
            ids.push_back(core.list().rowText(row, 3));
        }

        auto* percent = window->findChild<QLineEdit*>(names::kPricePercent);
        auto* save = window->findChild<QPushButton*>(names::kSaveSettings);
        QTest::mouseClick(window->findChild<QCheckBox*>(names::kPriceAdjust), Qt::LeftButton);
        retype(percent, QStringLiteral("100"));
        retype(window->findChild<QLineEdit*>(names::kPriceDecimals), QStringLiteral("2"));
        const std::filesystem::path package = std::filesystem::path(home.home()) / "pkg.csv";
        QVERIFY(window->setPackagePath(package));
        QTest::mouseClick(window->findChild<QPushButton*>(names::kStartRun), Qt::LeftButton);
        QVERIFY(core.runController()->running());

        const std::string mapped = gbk("获取成功 第：");
        QTRY_VERIFY_WITH_TIMEOUT(core.log().text().find(mapped) != std::string::npos, 30000);
        // Typed, never saved: each text the box holds on the way.
        for (const QString& typed : {QStringLiteral("1"), QStringLiteral("15"), QStringLiteral("150"), QStringLiteral("")}) {
            retype(percent, typed);
            QTest::qWait(20);
        }
        // Saved, but refused by the check.
        for (const QString& wrong : {QStringLiteral("-5"), QStringLiteral("1e308")}) {
            retype(percent, wrong);
            QTest::mouseClick(save, Qt::LeftButton);
        }
        QVERIFY(core.log().text().find(gbk("  新保存的设置有误，本次生成仍使用原来的设置：")) != std::string::npos);
        retype(percent, QStringLiteral("200"));
        QTest::mouseClick(save, Qt::LeftButton);
        const std::size_t requestsAfterSave = home.simulator().requests().size();
        QVERIFY(core.log().text().find(gbk("  新保存的设置已用于本次生成：从各线程的下一个宝贝起生效\r\n")) !=
                std::string::npos);
        QTRY_VERIFY_WITH_TIMEOUT(!core.runController()->running(), 120000);

        // Items whose record was asked for after the save read the new value.
        std::set<std::string> afterSave;
        const std::vector<quillet::sim::RequestRecord> requests = home.simulator().requests();
        for (std::size_t r = requestsAfterSave; r < requests.size(); ++r) {
            const quillet::sim::RequestRecord& request = requests[r];
            if (request.role != quillet::sim::Role::Gateway && request.role != quillet::sim::Role::RelayOne &&
                request.role != quillet::sim::Role::RelayTwo) {
                continue;
            }
            for (const std::string& id : ids) {
                if (request.target.find(id) != std::string::npos || request.body.find(id) != std::string::npos) {
                    afterSave.insert(id);
                }
            }
        }
        QVERIFY(!afterSave.empty());

        const quillet::app::FileRead bytes = quillet::app::readFileBytes(package);
        QVERIFY(bytes.status.ok());
        const quillet::testing::CsvText read = quillet::testing::readCsv(bytes.bytes);
        QVERIFY2(read.ok(), read.error.c_str());
        int atFirst = 0;
        int atSaved = 0;
        // The 5.x layout opens with three header records.
        for (std::size_t r = 3; r < read.records.size(); ++r) {
            const std::vector<std::string>& fields = read.records[r];
            const std::string& id = fields.at(36);
            const double catalogued = std::stod(home.catalogue().findItem(id)->price);
            const double price = std::stod(fields.at(7));
            QVERIFY2(price > 0, id.c_str());
            const bool first = std::fabs(price - catalogued) < 0.006;
            const bool saved = std::fabs(price - catalogued * 2) < 0.006;
            // No price of a value that was only typed or failed the check.
            QVERIFY2(first || saved, (id + " " + fields.at(7)).c_str());
            QVERIFY2(!afterSave.contains(id) || saved, id.c_str());
            (first ? atFirst : atSaved)++;
        }
        QVERIFY(atFirst >= 1);
        QVERIFY(atSaved >= 1);
        core.shutDown();
    }
};

QTEST_MAIN(SettingsPageTest)
#include "settings_page_test.moc"
