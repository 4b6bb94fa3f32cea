/*
 * Builds the application font, the widget palette and the style sheet from the colours and family
 * name the class declares, so a colour changed there reaches both palette and sheet.
 */
#include "app/Brand.h"

QFont Brand::font(int pixels, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(kFontFamily));
    // The size is in pixels, not points, so text keeps its proportion to the pixel paddings in the
    // style sheet whatever the screen's font DPI.
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QPalette Brand::palette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, surface());
    palette.setColor(QPalette::WindowText, ink());
    palette.setColor(QPalette::Base, raised());
    palette.setColor(QPalette::AlternateBase, surface());
    palette.setColor(QPalette::Text, ink());
    palette.setColor(QPalette::Button, raised());
    palette.setColor(QPalette::ButtonText, ink());
    palette.setColor(QPalette::Highlight, red());
    palette.setColor(QPalette::HighlightedText, raised());
    palette.setColor(QPalette::Mid, line());
    palette.setColor(QPalette::PlaceholderText, secondary());
    palette.setColor(QPalette::ToolTipBase, raised());
    palette.setColor(QPalette::ToolTipText, ink());
    return palette;
}

QString Brand::styleSheet()
{
    // The arguments fill %1 to %5 by position: raised, ink, line, red, surface. A new colour goes
    // at the end, or every later number shifts. QColor::name() writes #rrggbb, so red (255, 59,
    // 71) becomes #ff3b47.
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
               " padding: 4px 14px; }"
               "QPushButton:hover { border-color: %4; }"
               "QPushButton:pressed { background: %5; }"
               "QPushButton:default { background: %4; color: %1; border-color: %4; }"
               "QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 5px; padding: 2px 6px;"
               " selection-background-color: %4; }"
               "QLineEdit:focus { border-color: %4; }")
        .arg(raised().name(), ink().name(), line().name(), red().name(), surface().name());
}
