#pragma once

#include <QColor>
#include <QString>

namespace quillet::gui {

// A shift of the program's colours: hue in degrees, saturation and brightness in percent of the
// way towards full (positive) or towards none (negative).
struct ColourAdjustment {
    int hue = 0;
    int saturation = 0;
    int brightness = 0;

    bool operator==(const ColourAdjustment&) const = default;
};

// The program's look: one style sheet (assets/theme.qss) whose colours are given by role and
// shifted by the seller's colour adjustment, so every window keeps one calm family of colours.
class Theme {
public:
    // The adjustment the program starts with.
    static constexpr ColourAdjustment kStartAdjustment{180, -14, 10};

    // A role's colour ("accent", "window", ...) after the adjustment; invalid for an unknown role.
    static QColor colour(const QString& role, const ColourAdjustment& adjustment);
    static QColor adjusted(const QColor& colour, const ColourAdjustment& adjustment);
    // The style sheet with every role filled in.
    static QString styleSheet(const ColourAdjustment& adjustment);
    // Sets the style sheet on the whole application.
    static void apply(const ColourAdjustment& adjustment);
};

}  // namespace quillet::gui
