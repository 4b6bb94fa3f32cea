#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QAbstractButton;

// Pictures of windows for a person to look at, and what such a picture must show.
namespace test {

// "grabs" in the test home, made when first asked for.
[[nodiscard]] QString grabsFolder();

// Writes the picture there under `name`; false when it couldn't be written.
[[nodiscard]] bool saveGrab(const QImage &image, const QString &name);

// How many pixels of `area` (the whole picture when empty) are `colour`, each channel within
// `tolerance` of it: edges are smoothed into their ground.
[[nodiscard]] int pixelsOf(const QImage &image, const QColor &colour, QRect area = {}, int tolerance = 6);

// Whether `area` holds more than one colour: something was drawn there on its ground.
[[nodiscard]] bool drawnIn(const QImage &image, QRect area);

// A menu item's (or a button's) title as it is drawn: "&&" shows as "&", a lone "&" marks the
// next letter and doesn't show.
[[nodiscard]] QString menuShown(const QString &title);

// Which of the look's symbols (a file name under :/brand/icons, without ".svg") a button's
// icon shows, in whatever colour; empty when it shows none of them.
[[nodiscard]] QString symbolShown(const QAbstractButton &button);

} // namespace test
