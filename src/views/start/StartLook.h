#pragma once

#include <QFont>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// The pieces the two start pages are made of: a big symbol in the accent, a title, lines of
// minor text and a row of large buttons.
namespace StartLook {

// Text sizes in pixels, after the platform's text styles.
inline constexpr int kLargeTitle = 26;
inline constexpr int kTitle3 = 15;
inline constexpr int kCallout = 12;
inline constexpr int kButtonSpacing = 12;

[[nodiscard]] QLabel *symbol(const QString &name, int size, QWidget *parent);
// A centred line of plain text in the brand font, `secondary` in the minor colour.
[[nodiscard]] QLabel *text(const QString &text, int pixels, QFont::Weight weight, bool secondary, QWidget *parent);
// A push button in the large control size.
[[nodiscard]] QPushButton *largeButton(const QString &title, QWidget *parent);
// A row for buttons, centred in `column`.
[[nodiscard]] QBoxLayout *buttonRow(QBoxLayout *column, QWidget *parent);

} // namespace StartLook
