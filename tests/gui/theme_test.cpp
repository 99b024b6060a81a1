#include <QApplication>
#include <QSlider>
#include <QtTest>

#include "gui/control_names.h"
#include "gui/main_window.h"
#include "gui/theme.h"
#include "desktop_fixture.h"

namespace names = quillet::gui::names;

using quillet::gui::ColourAdjustment;
using quillet::gui::Theme;
using quillet::testing::ShellHarness;

// QTest carries table cells as QVariant, so the type must be known to the meta-type system before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(ColourAdjustment)

class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void adjustingAColour_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<ColourAdjustment>("adjustment");
        QTest::addColumn<QColor>("expected");
        const QColor sample = QColor::fromHsl(200, 128, 100);
        QTest::newRow("nothing") << sample << ColourAdjustment{} << sample;
        // 350 + 20 = 370, which is one full turn past 10.
        QTest::newRow("hue wraps past a full turn") << QColor::fromHsl(350, 128, 100) << ColourAdjustment{20, 0, 0}
                                                   << QColor::fromHsl(10, 128, 100);
        // 10 - 181 = -171, and adding 360 brings it back into the circle at 189.
        QTest::newRow("hue below zero") << QColor::fromHsl(10, 128, 100) << ColourAdjustment{-181, 0, 0}
                                        << QColor::fromHsl(189, 128, 100);
        QTest::newRow("no saturation is grey") << sample << ColourAdjustment{0, -100, 0}
                                               << QColor::fromHsl(200, 0, 100);
        QTest::newRow("beyond -100 is still grey") << sample << ColourAdjustment{0, -101, 0}
                                                   << QColor::fromHsl(200, 0, 100);
        QTest::newRow("full brightness is white") << sample << ColourAdjustment{0, 0, 100} << QColor(Qt::white);
        // A positive value covers that share of the distance left to 255: 100 + 155 * 50 / 100 =
        // 177.5, rounded to 178.
        QTest::newRow("half way to full saturation") << QColor::fromHsl(200, 100, 100)
                                                     << ColourAdjustment{0, 50, 0} << QColor::fromHsl(200, 178, 100);
    }
    void adjustingAColour() {
        QFETCH(QColor, colour);
        QFETCH(ColourAdjustment, adjustment);
        QFETCH(QColor, expected);
        const QColor adjusted = Theme::adjusted(colour, adjustment);
        // Converting between HSL and whole RGB values rounds, so each channel may differ by one.
        QVERIFY2(std::abs(adjusted.red() - expected.red()) <= 1 && std::abs(adjusted.green() - expected.green()) <= 1 &&
                     std::abs(adjusted.blue() - expected.blue()) <= 1,
                 qPrintable(adjusted.name() + QStringLiteral(" != ") + expected.name()));
    }

    // Every colour role is filled in; the start adjustment gives a calm blue accent.
    void theStyleSheetHasEveryRoleFilled() {
        const QString sheet = Theme::styleSheet(Theme::kStartAdjustment);
        QVERIFY(!sheet.isEmpty());
        // An '@' left in the sheet marks a role that was not replaced by a colour.
        QVERIFY2(!sheet.contains(QLatin1Char('@')), qPrintable(sheet));
        const QColor accent = Theme::colour(QStringLiteral("accent"), Theme::kStartAdjustment);
        QVERIFY(sheet.contains(accent.name()));
        QVERIFY(accent.hslHue() > 190 && accent.hslHue() < 220);
        QVERIFY(!Theme::colour(QStringLiteral("no such role"), {}).isValid());
    }

    // A released slider applies the values of all three; a slider moved but not released changes
    // nothing.
    void theSlidersAdjustTheColoursWhenReleased() {
        ShellHarness shell;
        auto* hue = shell.find<QSlider>(names::numbered(names::kColourSlider, 1));
        auto* saturation = shell.find<QSlider>(names::numbered(names::kColourSlider, 2));
        auto* brightness = shell.find<QSlider>(names::numbered(names::kColourSlider, 3));
        QVERIFY(!hue->isVisible() && !saturation->isVisible() && !brightness->isVisible());
        QCOMPARE(shell.window->colourAdjustment(), Theme::kStartAdjustment);
        QCOMPARE(hue->value() - 181, Theme::kStartAdjustment.hue);
        QCOMPARE(saturation->value() - 101, Theme::kStartAdjustment.saturation);
        QCOMPARE(brightness->value() - 101, Theme::kStartAdjustment.brightness);

        qApp->setStyleSheet(QString());
        saturation->setSliderPosition(41);
        brightness->setSliderPosition(131);
        QCOMPARE(shell.window->colourAdjustment(), Theme::kStartAdjustment);
        QCOMPARE(qApp->styleSheet(), QString());

        hue->setSliderPosition(201);
        emit hue->sliderReleased();
        const ColourAdjustment applied{20, -60, 30};
        QCOMPARE(shell.window->colourAdjustment(), applied);
        QCOMPARE(qApp->styleSheet(), Theme::styleSheet(applied));
        QVERIFY(qApp->styleSheet() != Theme::styleSheet(Theme::kStartAdjustment));
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
