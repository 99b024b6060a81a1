#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

#include "gui/capture_desk.h"
#include "gui/exit_confirm_window.h"
#include "gui/main_window.h"
#include "gui/summary_window.h"
#include "gui/theme.h"
#include "package/run_view.h"
#include "desktop_fixture.h"

using quillet::testing::ShellHarness;

namespace {

// Every visible label and button of `root` whose text needs more room than it was given.
QStringList clippedTexts(QWidget* root) {
    QStringList clipped;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo() leaves out labels on pages that are hidden within `root`. Wrapped labels
        // are skipped because their size hint is only one possible arrangement of the lines.
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap()) {
            continue;
        }
        const QSize needed = label->sizeHint();
        if (needed.width() > label->width() || needed.height() > label->height()) {
            // A label of 80x20 that needs 95x20 ends in " 80x20<95x20". The numbers are filled in
            // before the parts are joined, so a "%1" in a label's own text stays as it is.
            clipped << label->objectName() + QLatin1Char(' ') + label->text() +
                           QStringLiteral(" %1x%2<%3x%4").arg(label->width()).arg(label->height()).arg(needed.width()).arg(needed.height());
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty()) {
            continue;
        }
        const QSize needed = button->sizeHint();
        if (needed.width() > button->width() || needed.height() > button->height()) {
            clipped << button->objectName() + QLatin1Char(' ') + button->text();
        }
    }
    return clipped;
}

}  // namespace

// At the window's size after the start-up, with the theme on, no text of any page or window is
// cut off.
class ScreenFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quillet::gui::Theme::apply(quillet::gui::Theme::kStartAdjustment); }

    void everyPageShowsItsTextsWhole_data() {
        // Button 7 has no row: startup_sequence_test.cpp uses it to leave the program.
        QTest::addColumn<int>("navigationButton");
        QTest::newRow("start") << 1;
        QTest::newRow("single item") << 2;
        QTest::newRow("category") << 3;
        QTest::newRow("shop") << 4;
        QTest::newRow("settings") << 5;
        QTest::newRow("help") << 6;
    }
    void everyPageShowsItsTextsWhole() {
        QFETCH(int, navigationButton);
        ShellHarness shell;
        quillet::gui::CaptureDesk desk(shell.core, *shell.window);
        shell.window->resize(703, 625);
        shell.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
        shell.window->pressNavigation(navigationButton);
        // Changing the page can post layout requests; the sizes are only worth measuring once
        // these have been handled.
        QCoreApplication::processEvents();
        const QStringList clipped = clippedTexts(shell.window.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(" | "))));
    }

    void theDialogsShowTheirTextsWhole() {
        quillet::gui::ExitConfirmWindow exitWindow;
        exitWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&exitWindow));
        QStringList clipped = clippedTexts(&exitWindow);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(" | "))));

        quillet::package::RunSummary summary;
        summary.total = 123456;
        summary.success = 120000;
        summary.failure = 3456;
        summary.lackingPictures = 789;
        quillet::gui::SummaryWindow summaryWindow(summary, QStringLiteral("https://example.com/why"));
        summaryWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&summaryWindow));
        clipped = clippedTexts(&summaryWindow);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
