#pragma once

#include <QList>
#include <QPalette>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class PlayerWebView;
class QWidget;
class VideoSource;

// What the modes that drive real windows (snapshot, play, the scenario runner) share: finding
// the players in a window and writing what they see in the report's forms.
namespace WindowChecks {

// Far off any screen: where the modes that draw the interface keep their windows, which are
// never meant to be seen.
inline constexpr QPoint kAway(-30000, -30000);

// The players under `view`, depth first in child order; a player's own insides are not searched.
[[nodiscard]] QList<PlayerWebView *> players(QWidget *view);

// A frame grown outward to whole points: "(x.0, y.0, width.0, height.0)".
[[nodiscard]] QString frame(const QRectF &rect);

// A list of texts as the report writes lists: ["a", "b \"c\""]; an empty list is [].
[[nodiscard]] QString list(const QStringList &items);
// Truth values as the report writes them: true, false.
[[nodiscard]] QString truth(bool value);
[[nodiscard]] QString list(const QList<bool> &values);

// The shortest decimal that reads back as the same number, with a digit after the point
// (2.5, 1.0, -120.0).
[[nodiscard]] QString decimal(double value);

// A value of a player's report in its plain text form (12.3, 720, "playing"); `missing` when
// the key is absent.
[[nodiscard]] QString value(const QVariantMap &media, const QString &key, const QString &missing = QStringLiteral("-"));

// "none" without a source, else its kind: "file", "player" or "page".
[[nodiscard]] QString sourceKind(const std::optional<VideoSource> &source);
// The first `length` characters of the source's address, "" without a source.
[[nodiscard]] QString sourceAddress(const std::optional<VideoSource> &source, qsizetype length);

// The look a drawn window is given: the platform style's own palette for the light one, the
// brand's dark palette for the dark one.
[[nodiscard]] QPalette look(bool light);

// Draws `view` as it shows and writes it as a PNG to `file`; false when nothing could be
// drawn. A file that can't be written is not reported.
bool picture(QWidget *view, const QString &file);

} // namespace WindowChecks
