#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

// The look of the application: its five colours and its fonts, and the palette and style
// sheet the windows are drawn with.
class Brand final
{
public:
    Brand() = delete;

    // The accent: buttons that matter, the add sign, selection.
    [[nodiscard]] static QColor red() { return {255, 59, 71}; }
    // Text.
    [[nodiscard]] static QColor ink() { return {29, 29, 31}; }
    // Window backgrounds.
    [[nodiscard]] static QColor surface() { return {246, 246, 248}; }
    // Whatever sits on the surface: fields, buttons, cards.
    [[nodiscard]] static QColor raised() { return {255, 255, 255}; }
    // Borders and separators.
    [[nodiscard]] static QColor line() { return {218, 218, 224}; }
    // Secondary text: ink, faded.
    [[nodiscard]] static QColor secondary() { return {110, 110, 118}; }

    static constexpr const char *kFontFamily = "Montserrat-Arabic";
    // The application's own face at a size in pixels; another face stands in where it is missing.
    [[nodiscard]] static QFont font(int pixels, QFont::Weight weight = QFont::Normal);

    [[nodiscard]] static QPalette palette();
    // Buttons and fields in the brand colours; the rest follows the palette.
    [[nodiscard]] static QString styleSheet();
};
