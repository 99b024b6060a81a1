#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "app/file_bytes.h"
#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "gui/harvest_action.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/run_presenter.h"
#include "gui/startup_sequence.h"
#include "gui/summary_window.h"
#include "itemlist/harvester.h"
#include "package/run_controller.h"
#include "desktop_fixture.h"
#include "support/simulator_home.h"

namespace names = quillet::gui::names;

using quillet::gui::CaptureDesk;
using quillet::gui::MainWindow;

namespace {

template <typename T = QWidget>
T* named(QWidget* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (found == nullptr) {
        qFatal("no control %s", qPrintable(name));
    }
    return found;
}

}  // namespace

// The whole "采集" page as the program puts it together ("添加到列表1" is "导入列表", "按钮6" and
// "按钮7" are "删除" and "清空"): addresses added with the mouse, a run
// started from its button, the controls it takes and gives back, its log and its summary.
class DesktopProgramTest : public QObject {
    Q_OBJECT

private slots:
    void anItemAndAShopAreAddedAndRunIntoAPackage() {
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 5;
        options.catalogue.shopCount = 2;
        options.catalogue.itemsPerShop = 6;
        options.faults.latencyMs = 60;
        quillet::testing::SimulatedProgram simulated(options);
        QVERIFY2(simulated.ready(), simulated.home.status().reason().c_str());
        quillet::testing::SimulatorHome& home = simulated.home;
        quillet::testing::StartedProgram& program = simulated.program;
        quillet::gui::ProgramCore& core = program.core;
        MainWindow* window = program.window.get();
        CaptureDesk* desk = program.desk;

        const auto& catalogue = home.catalogue();
        const auto& shop = catalogue.shops().back();
        const quillet::sim::ItemFacts* single = nullptr;
        for (const auto& item : catalogue.items()) {
            if (!item.gone && item.shop != shop.number) {
                single = &item;
                break;
            }
        }
        QVERIFY(single != nullptr);

        program.addAddress(2, catalogue.itemAddress(*single));
        QTRY_COMPARE_WITH_TIMEOUT(core.list().itemCount(), 1, 20000);
        QTRY_VERIFY(program.harvestDone());

        program.addAddress(4, catalogue.shopAddress(shop));
        QTRY_VERIFY_WITH_TIMEOUT(program.harvestDone(), 30000);
        const int listed = core.list().itemCount();
        QCOMPARE(listed, 1 + static_cast<int>(catalogue.listing(shop).size()));
        // The count follows the list through a queued call.
        QTRY_COMPARE(named<QLabel>(desk->listArea(), names::kItemCount)->text(), QString::number(listed));

        const std::filesystem::path package = std::filesystem::path(home.home()) / "pkg.csv";
        QVERIFY(window->setPackagePath(package));
        QTest::mouseClick(named<QPushButton>(window, names::kStartRun), Qt::LeftButton);
        QVERIFY(core.runController()->running());
        for (const QString& taken : {names::kStartRun, names::kAddToList, names::kImportList, names::kChangePath,
                                      names::kDeleteRows, names::kClearList, names::kItemList}) {
            QVERIFY2(!named(window, taken)->isEnabled(), qPrintable(taken));
        }
        QVERIFY(named(window, names::kPauseRun)->isEnabled());
        QVERIFY(named(window, names::kStopRun)->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(desk->presenter()->summaryWindow() != nullptr, 60000);
        quillet::gui::SummaryWindow* summary = desk->presenter()->summaryWindow();
        int gone = 0;
        for (const auto& entry : catalogue.listing(shop)) {
            gone += catalogue.findItem(entry.id)->gone ? 1 : 0;
        }
        QCOMPARE(named<QLabel>(summary, names::kSummaryTotal)->text(), QStringLiteral("下载总数： %1").arg(listed));
        QCOMPARE(named<QLabel>(summary, names::kSummarySuccess)->text(), QStringLiteral("成功下载： %1").arg(listed - gone));
        QCOMPARE(named<QLabel>(summary, names::kSummaryFailure)->text(), QStringLiteral("下载失败： %1").arg(gone));
        QVERIFY(std::filesystem::is_regular_file(package));
        QCOMPARE(core.list().itemCount(), gone);
        for (const QString& given : {names::kStartRun, names::kAddToList, names::kImportList, names::kChangePath,
                                     names::kItemList}) {
            QTRY_VERIFY2(named(window, given)->isEnabled(), qPrintable(given));
        }
        QTRY_VERIFY(!named(window, names::kPauseRun)->isEnabled());
        // The progress on the page reads the run's counters on its timer.
        QTRY_COMPARE(named<QProgressBar>(window, names::kRunProgressBar)->value(), listed);
        QVERIFY(named<QLabel>(window, names::kRunProgressText)->text().startsWith(QStringLiteral("已完成 %1/%1 个宝贝").arg(listed)));
        QTRY_VERIFY(named<QPlainTextEdit>(window, names::kLogBox)->toPlainText().contains(QStringLiteral("文件写成功")));

        window->setExitConfirmation([] { return true; });
        window->pressNavigation(7);
        QVERIFY(core.isShutDown());
    }
};

QTEST_MAIN(DesktopProgramTest)
#include "desktop_program_test.moc"
