/*
 * Turns widgets and values into the pictures and the text that the scenarios print. Some functions
 * work on a widget tree, finding the players in it or drawing it to a file; others format
 * rectangles, lists, numbers, media values and video sources in one fixed notation, so that lines
 * of different runs can be compared. The functions keep no state of their own, and those that take
 * a widget accept null.
 */
#include "diagnostics/WindowChecks.h"

#include "runtime/Hit.h"
#include "video/PlayerWebView.h"
#include "video/VideoSource.h"
#include "views/look/Brand.h"

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace WindowChecks {

// Walks the tree depth first, in child order. A player ends its branch, so nothing inside one is
// looked at.
QList<PlayerWebView *> players(QWidget *view)
{
    if (!view)
        return {};
    if (auto *player = qobject_cast<PlayerWebView *>(view))
        return {player};
    QList<PlayerWebView *> found;
    for (QObject *child : view->children()) {
        // Children that aren't widgets, such as layouts, are passed over.
        if (auto *widget = qobject_cast<QWidget *>(child))
            found << players(widget);
    }
    return found;
}

// Rounds outwards to whole units, so the result covers the rectangle. With left 10.4 and width
// 20.3 the edges become 10 and 31, printed as 10.0 and a width of 21.0.
QString frame(const QRectF &rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    const double right = std::ceil(rect.left() + rect.width());
    const double bottom = std::ceil(rect.top() + rect.height());
    // Through an integer because number() on a double would turn 1234567 into 1.23457e+06.
    const auto whole = [](double v) { return QString::number(qint64(v)) + QStringLiteral(".0"); };
    return QStringLiteral("(%1, %2, %3, %4)").arg(whole(left), whole(top), whole(right - left), whole(bottom - top));
}

QString list(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (QString item : items) {
        // Backslashes first: the other way round, the one put before a quote would itself be
        // doubled.
        item.replace(u'\\', QStringLiteral("\\\\"));
        item.replace(u'"', QStringLiteral("\\\""));
        quoted << u'"' + item + u'"';
    }
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

QString truth(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString list(const QList<bool> &values)
{
    QStringList items;
    for (const bool value : values)
        items << truth(value);
    return u'[' + items.join(QStringLiteral(", ")) + u']';
}

QString decimal(double value)
{
    // Handled first, as "nan" and "inf" hold neither a point nor an "e" and would get ".0" below.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("nan") : value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Large and tiny numbers stay in the exponent form; whole ones get their ".0".
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString value(const QVariantMap &media, const QString &key, const QString &missing)
{
    const auto found = media.constFind(key);
    if (found == media.constEnd() || !found->isValid() || found->isNull())
        return missing;
    // Unlike decimal(), a whole number stays bare here: 3.0 gives "3".
    if (found->typeId() == QMetaType::Double || found->typeId() == QMetaType::Float)
        return QString::number(found->toDouble(), 'g', QLocale::FloatingPointShortest);
    if (found->typeId() == QMetaType::Bool)
        return truth(found->toBool());
    return found->toString();
}

QString sourceKind(const std::optional<VideoSource> &source)
{
    return source ? source->kind() : QStringLiteral("none");
}

QString sourceAddress(const std::optional<VideoSource> &source, qsizetype length)
{
    return source ? source->url().toString().left(length) : QString();
}

QPalette look(bool light)
{
    return light ? QApplication::style()->standardPalette() : Brand::palette();
}

bool picture(QWidget *view, const QString &file)
{
    if (!view)
        return false;
    // grab() renders the widget itself, not the screen, so a window placed off screen can still be
    // drawn.
    const QPixmap drawn = view->grab();
    if (drawn.isNull())
        return false;
    drawn.save(file, "PNG");
    return true;
}

} // namespace WindowChecks
