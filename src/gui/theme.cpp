#include "gui/theme.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>

#include "gui/bundled_assets.h"

namespace quillet::gui {
namespace {

struct Role {
    const char* name;
    int hue;
    double saturation;
    double lightness;
};

// The unshifted colours. Their hue is warm so that the start adjustment (half a turn) gives the
// program's calm blue; neutral roles carry a trace of the same hue to stay one family.
constexpr std::array<Role, 9> kRoles = {{
    {"window", 25, 0.20, 0.96},
    {"panel", 25, 0.24, 0.90},
    {"base", 25, 0.30, 0.995},
    {"border", 25, 0.18, 0.74},
    {"accent", 25, 0.50, 0.38},
    {"accentSoft", 25, 0.45, 0.78},
    {"accentLight", 25, 0.50, 0.91},
    {"text", 25, 0.15, 0.14},
    {"muted", 25, 0.08, 0.58},
}};

// Moves a fraction in [0, 1] by a percentage: towards 1 for a positive amount, towards 0 for a
// negative one.
double shifted(double value, int percent) {
    const double amount = std::clamp(percent, -100, 100) / 100.0;
    return amount >= 0 ? value + (1.0 - value) * amount : value * (1.0 + amount);
}

}  // namespace

QColor Theme::adjusted(const QColor& colour, const ColourAdjustment& adjustment) {
    const QColor hsl = colour.toHsl();
    int hue = hsl.hslHue() < 0 ? 0 : hsl.hslHue();
    hue = ((hue + adjustment.hue) % 360 + 360) % 360;
    return QColor::fromHslF(hue / 360.0F, static_cast<float>(shifted(hsl.hslSaturationF(), adjustment.saturation)),
                            static_cast<float>(shifted(hsl.lightnessF(), adjustment.brightness)));
}

QColor Theme::colour(const QString& role, const ColourAdjustment& adjustment) {
    for (const Role& known : kRoles) {
        if (role == QLatin1String(known.name)) {
            return adjusted(QColor::fromHslF(known.hue / 360.0F, static_cast<float>(known.saturation),
                                             static_cast<float>(known.lightness)),
                            adjustment);
        }
    }
    return {};
}

QString Theme::styleSheet(const ColourAdjustment& adjustment) {
    // Read once: every slider release fills the same template again.
    static const QString sheet = [] {
        registerBundledAssets();
        QFile file(QStringLiteral(":/theme.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    static const QRegularExpression placeholder(QStringLiteral("@([A-Za-z]+)@"));
    QString filled;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        filled += QStringView(sheet).mid(from, match.capturedStart() - from);
        const QColor value = colour(match.captured(1), adjustment);
        filled += value.isValid() ? value.name() : match.captured(0);
        from = match.capturedEnd();
    }
    filled += QStringView(sheet).mid(from);
    return filled;
}

void Theme::apply(const ColourAdjustment& adjustment) {
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        application->setStyleSheet(styleSheet(adjustment));
    }
}

}  // namespace quillet::gui
