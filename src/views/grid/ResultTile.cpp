/*
 * Measures, paints and hit-tests one result tile, without keeping any state per tile. paint,
 * spotAt and toolTipAt all take their rectangles from zonesOf, so what is drawn and what answers
 * the mouse stay in step; height adds up the same parts for the layout. paint draws the selection
 * frame, then the picture area with its content, the marks over it, and the text lines below.
 * Laid-out text is shared between paints through two caches, keyed by text, font, width and line
 * count.
 */
#include "views/grid/ResultTile.h"

#include "engines/Engines.h"
#include "runtime/Hit.h"
#include "runtime/Sizes.h"
#include "views/look/Brand.h"
#include "views/look/Pictograms.h"
#include "views/look/SiteIcons.h"
#include "views/look/TileUI.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QCache>
#include <QStaticText>
#include <QTextLayout>

namespace {

constexpr int kCaptionPixels = 12;
constexpr int kCaption2Pixels = 11;
constexpr double kSiteIcon = 13;
constexpr double kMarkInset = 6;
constexpr double kPickSide = 20;
constexpr double kStarSide = 14;
constexpr double kPlaySide = 34;
constexpr double kSpinnerSide = 16;
constexpr double kFailedSide = 30;
const QString kDot = QStringLiteral(" · ");
const QString kHiddenText = QStringLiteral("Hidden");
const QString kKeepText = QStringLiteral("Keep · biggest");

// Scales the alpha the colour already has instead of replacing it: 0.5 with a factor of 0.16 gives
// 0.08.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// Empty parts are dropped before joining, so a missing author or date leaves no stray separator.
QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(separator);
}

// Rounded up to whole points; height and zonesOf both measure with it, which keeps the tile's
// height equal to what its lines take.
double lineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}

// What a text is laid out for (a capsule label: no width and no line count); compared as it
// is, without building a text key per paint.
struct LayoutKey {
    QString text;
    QFont font;
    double width = 0;
    int lines = 0;

    // The cheap numbers come first, so most unequal keys are told apart without comparing strings
    // or fonts.
    bool operator==(const LayoutKey &other) const
    {
        return width == other.width && lines == other.lines && text == other.text && font == other.font;
    }
};

size_t qHash(const LayoutKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.lines);
}

// The text of a capsule, measured and laid out once: the size badge is on nearly every tile
// and a scrolling grid paints tiles over and over.
struct Label {
    QStaticText text;
    QSizeF size;
};

// The reference belongs to the cache and lasts until a later insert pushes the entry out, so use
// it before asking for another label. Each entry costs 1, which makes the limit 2000 labels.
const Label &label(const QString &text, const QFont &font)
{
    static QCache<LayoutKey, Label> cache(2000);
    const LayoutKey key{text, font};
    if (const Label *kept = cache.object(key))
        return *kept;
    const QFontMetricsF metrics(font);
    auto *made = new Label;
    made->text = QStaticText(text);
    made->text.setTextFormat(Qt::PlainText);
    // Prepared for this very font: a painter set to another one would make the text be laid out
    // again at drawing, which is why drawLabel sets the font first.
    made->text.prepare(QTransform(), font);
    made->size = QSizeF(std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height()));
    cache.insert(key, made);
    return *cache.object(key);
}

// A capsule sized for its text (and an optional leading symbol) by its padding.
QSizeF capsuleSize(const QString &text, const QFont &font, double padX, double padY, double symbol = 0)
{
    // The gap exists only beside a symbol. A text 40 by 15 with padding 8 and 4 and a symbol of 12
    // gives 40 + 12 + 4 + 16 = 72 wide and 15 + 8 = 23 high.
    const double gap = symbol > 0 ? 4 : 0;
    const QSizeF size = label(text, font).size;
    return {size.width() + symbol + gap + 2 * padX, size.height() + 2 * padY};
}

// The capsule's text centred in `rect`.
void drawLabel(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font)
{
    const Label &shown = label(text, font);
    painter.setFont(font);
    painter.drawStaticText(QPointF(rect.center().x() - shown.size.width() / 2, rect.center().y() - shown.size.height() / 2),
                           shown.text);
}

// Leaves the painter without a pen, so a caller has to set one before it draws the label.
void capsule(QPainter &painter, const QRectF &rect, const QColor &fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

// The lines a text is cut into for a width, laid out once: a grid repaints the same tiles
// over and over while it scrolls, and shaping text is the dearest part of a tile.
struct LaidOut {
    QList<QStaticText> lines;
    double lineHeight = 0;
};

// As with label, the reference is good until a later insert evicts the entry. The width is part of
// the key, so a changed column width lays the text out anew and old widths drop out in time.
const LaidOut &laidOut(const QString &text, const QFont &font, double width, int lines)
{
    static QCache<LayoutKey, LaidOut> cache(4000);
    const LayoutKey key{text, font, width, lines};
    if (const LaidOut *kept = cache.object(key))
        return *kept;

    const QFontMetricsF metrics(font);
    QStringList shown;
    if (lines <= 1) {
        shown << metrics.elidedText(text, Qt::ElideRight, width);
    } else {
        // This layout is used only to find where the lines break; it is never drawn, so its lines
        // get no positions.
        QTextLayout layout(text, font);
        QTextOption option;
        // A long word without a break is cut inside the word instead of running out of the tile.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int start = 0;
        for (int i = 0; i < lines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The line takes its text only when its width is set, so textStart and textLength must
            // be read after this.
            line.setLineWidth(width);
            start = line.textStart();
            shown << text.mid(start, line.textLength()).trimmed();
        }
        layout.endLayout();
        // The last line is made again from everything that is left, not just from its own share.
        // If the breaks fall at 0, 20 and 41 and two lines are allowed, the second becomes the
        // text from 20 on, cut with an ellipsis. A text that ends sooner fits and stays whole.
        if (!shown.isEmpty())
            shown.last() = metrics.elidedText(text.mid(start).trimmed(), Qt::ElideRight, width);
    }
    auto *made = new LaidOut;
    made->lineHeight = metrics.height();
    for (const QString &line : shown) {
        QStaticText staticText(line);
        // Titles come from the web: "<b>" in one is text, never markup.
        staticText.setTextFormat(Qt::PlainText);
        staticText.prepare(QTransform(), font);
        made->lines << staticText;
    }
    cache.insert(key, made);
    return *cache.object(key);
}

// Up to `lines` lines of text wrapped in `rect`, the last one cut with an ellipsis.
void drawLines(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font, int lines,
               const QColor &color)
{
    painter.setFont(font);
    painter.setPen(color);
    const LaidOut &shown = laidOut(text, font, rect.width(), lines);
    double y = rect.top();
    for (const QStaticText &line : shown.lines) {
        // A static text is placed by its top left corner, not by its baseline, so the first line
        // starts right at the top of the rectangle.
        painter.drawStaticText(QPointF(rect.left(), y), line);
        y += shown.lineHeight;
    }
}

// Where everything of one tile lies.
struct Zones {
    QRectF inner;
    QRectF area;
    QRectF hidden;
    QRectF star;
    QRectF keep;
    QRectF badge;
    // Read once: each reading formats the size and looks up the unit setting.
    QString badgeText;
    QRectF pick;
    QRectF buttons;
    QRectF expand;
    QRectF stop;
    QRectF title;
    QRectF info;
    QRectF info2;
};

Zones zonesOf(const QRectF &tile, const Hit &hit, const ResultTile::Input &input)
{
    Zones zones;
    const bool video = ResultTile::isVideo(hit);
    zones.inner = tile.adjusted(ResultTile::kPadding, ResultTile::kPadding, -ResultTile::kPadding, -ResultTile::kPadding);
    // The same rectangle as ResultTile::area gives; the two must change together.
    zones.area = QRectF(zones.inner.left(), zones.inner.top(), zones.inner.width(),
                        ResultTile::areaHeight(input.scale, video));
    const QRectF &area = zones.area;

    if (ResultTile::veiled(hit, input)) {
        // Padding 8 and 4 and a symbol of 12: paintMarks places the eye and the word by these same
        // numbers.
        const QSizeF size = capsuleSize(kHiddenText, ResultTile::caption(QFont::DemiBold), 8, 4, 12);
        zones.hidden = QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
    }
    // The star and the keep capsule share the top left corner; keep wins, and a bookmarked tile
    // then shows no star.
    if (input.marked && !input.keep)
        zones.star = QRectF(area.left() + kMarkInset, area.top() + kMarkInset, kStarSide, kStarSide);
    if (input.keep) {
        const QSizeF size = capsuleSize(kKeepText, ResultTile::caption2(QFont::Bold), 6, 2);
        zones.keep = QRectF(QPointF(area.left() + kMarkInset, area.top() + kMarkInset), size);
    }
    // A playing tile gets no badge text, and with it no badge rectangle.
    if (!input.playing)
        zones.badgeText = input.unit ? hit.badge(*input.unit) : hit.badge();
    if (!zones.badgeText.isEmpty()) {
        const QSizeF size = capsuleSize(zones.badgeText, ResultTile::caption2(QFont::DemiBold), 5, 2);
        zones.badge = QRectF(QPointF(area.right() - 5 - size.width(), area.bottom() - 5 - size.height()), size);
    }
    if (input.picking || input.picked)
        zones.pick = QRectF(area.right() - kMarkInset - kPickSide, area.top() + kMarkInset, kPickSide, kPickSide);
    if (input.playing) {
        const ResultTile::PlayerButtons buttons = ResultTile::playerButtons(area);
        zones.buttons = buttons.both;
        zones.expand = buttons.expand;
        zones.stop = buttons.stop;
    }

    const double caption = lineHeight(ResultTile::caption());
    // The info line is never lower than the site icon, even when the font is. height takes the
    // same maximum.
    const double caption2 = std::max(lineHeight(ResultTile::caption2()), kSiteIcon);
    double y = area.bottom() + ResultTile::kSpacing;
    // A video keeps room for two title lines even when its title needs one, so tiles of one kind
    // and scale are equally tall. The steps from here down mirror the sum in ResultTile::height; a
    // line added to one has to be added to the other.
    zones.title = QRectF(zones.inner.left(), y, zones.inner.width(), caption * (video ? 2 : 1));
    y = zones.title.bottom() + ResultTile::kSpacing;
    zones.info = QRectF(zones.inner.left(), y, zones.inner.width(), caption2);
    if (video)
        zones.info2 = QRectF(zones.inner.left(), zones.info.bottom() + ResultTile::kSpacing, zones.inner.width(), caption2);
    return zones;
}

void paintContent(QPainter &painter, const Zones &zones, const Hit &hit, TileUI *ui, const ResultTile::Input &input,
                  double turn)
{
    const QRectF &area = zones.area;
    const bool video = ResultTile::isVideo(hit);
    // The picture is asked for in points together with the device's pixel ratio, so that it can be
    // sharp on a dense screen.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool veiled = ResultTile::veiled(hit, input);
    const bool loaded = ui && !ui->image().isNull();

    if (input.playing) {
        // The inline player lies over this area once it is placed; until then the area is
        // the black stage it plays on.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(area, ResultTile::kPictureRadius, ResultTile::kPictureRadius);
        ResultTile::paintPlayerButtons(painter, {zones.buttons, zones.expand, zones.stop});
        return;
    }
    const ResultTile::PictureShape shape = ResultTile::pictureShape(area, video);
    // A loaded image is tested before a failure, so a tile that has a picture shows it whatever
    // else is reported.
    if (loaded && video) {
        const QPixmap picture = ui->picture(shape.box, ratio, shape.fill, veiled, shape.radius);
        painter.drawPixmap(area.topLeft(), picture);
        const QRectF play(area.center() - QPointF(kPlaySide / 2, kPlaySide / 2), QSizeF(kPlaySide, kPlaySide));
        Pictograms::playCircle(painter, play, QColor(255, 255, 255, int(0.85 * 255)));
        return;
    }
    if (loaded) {
        const QRectF room = area.adjusted(2, 2, -2, -2);
        const QPixmap picture = ui->picture(shape.box, ratio, shape.fill, veiled, shape.radius);
        // The size in points, not pixels: a pixmap 400 wide at ratio 2 counts as 200. Centring by
        // pixels would shift it on a dense screen.
        const QSizeF size = picture.deviceIndependentSize();
        painter.drawPixmap(QPointF(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2), picture);
        return;
    }
    if (ui && ui->failed()) {
        const QRectF square(area.center() - QPointF(kFailedSide / 2, kFailedSide / 2), QSizeF(kFailedSide, kFailedSide));
        Pictograms::photo(painter, square, ResultTile::secondaryText());
        return;
    }
    // What is left is neither loaded nor failed, which includes a tile that has no TileUI yet.
    const QRectF spinner(area.center() - QPointF(kSpinnerSide / 2, kSpinnerSide / 2), QSizeF(kSpinnerSide, kSpinnerSide));
    Pictograms::spinner(painter, spinner, ResultTile::secondaryText(), turn);
}

void paintMarks(QPainter &painter, const Zones &zones, const Hit &hit, const ResultTile::Input &input)
{
    if (!zones.hidden.isNull()) {
        capsule(painter, zones.hidden, QColor(0, 0, 0, int(0.6 * 255)));
        const QRectF symbol(zones.hidden.left() + 8, zones.hidden.center().y() - 6, 12, 12);
        Pictograms::eyeSlash(painter, symbol, Qt::white);
        painter.setFont(ResultTile::caption(QFont::DemiBold));
        painter.setPen(Qt::white);
        // The text starts after padding 8, symbol 12 and gap 4, as capsuleSize counted them. It is
        // drawn directly because drawLabel would centre it over the whole capsule and so over the
        // eye.
        painter.drawText(zones.hidden.adjusted(8 + 12 + 4, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, kHiddenText);
    }
    if (!zones.star.isNull()) {
        const QPainterPath star = Pictograms::star(zones.star);
        // The halo goes first so that the star covers its inner part.
        Pictograms::halo(painter, star, 2, 0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 214, 10));
        painter.drawPath(star);
    }
    if (!zones.badge.isNull()) {
        capsule(painter, zones.badge, QColor(0, 0, 0, int(0.62 * 255)));
        painter.setPen(Qt::white);
        drawLabel(painter, zones.badge, zones.badgeText, ResultTile::caption2(QFont::DemiBold));
    }
    if (!zones.keep.isNull()) {
        capsule(painter, zones.keep, QColor(52, 199, 89, int(0.85 * 255)));
        painter.setPen(Qt::white);
        drawLabel(painter, zones.keep, kKeepText, ResultTile::caption2(QFont::Bold));
    }
    if (!zones.pick.isNull()) {
        if (input.picked)
            Pictograms::checkCircle(painter, zones.pick, Qt::white, ResultTile::accent());
        else
            Pictograms::circle(painter, zones.pick, QColor(255, 255, 255, int(0.9 * 255)), QColor(0, 0, 0, int(0.35 * 255)));
    }
}

void paintLines(QPainter &painter, const Zones &zones, const Hit &hit)
{
    const bool video = ResultTile::isVideo(hit);
    drawLines(painter, zones.title, ResultTile::titleLine(hit), ResultTile::caption(), video ? 2 : 1,
              ResultTile::primaryText());
    if (video) {
        drawLines(painter, zones.info, ResultTile::byLine(hit), ResultTile::caption2(), 1, ResultTile::secondaryText());
        drawLines(painter, zones.info2, ResultTile::viewsLine(hit), ResultTile::caption2(), 1, ResultTile::secondaryText());
        return;
    }
    QRectF line = zones.info;
    if (ResultTile::showsSiteIcon(hit)) {
        const QRectF icon(line.left(), line.center().y() - kSiteIcon / 2, kSiteIcon, kSiteIcon);
        SiteIcons::shared().paint(painter, icon, QStringLiteral("https://") + hit.site);
        // The text gives way to the icon: 13 for the icon and 5 of gap move it 18 to the right and
        // narrow the width it is cut to.
        line.setLeft(icon.right() + 5);
    }
    const QFont font = ResultTile::caption2();
    // Centres the text beside the icon when the line is taller than the font: a line of 13 with a
    // font 11 high starts 1 lower.
    const double offset = (line.height() - lineHeight(font)) / 2;
    drawLines(painter, line.adjusted(0, offset, 0, 0), ResultTile::siteLine(hit), font, 1, ResultTile::secondaryText());
}

} // namespace

// Falls back from the title to the site and then to a fixed word, so a tile never has an empty
// title line.
QString ResultTile::titleLine(const Hit &hit)
{
    if (!hit.title.isEmpty())
        return hit.title;
    if (!hit.site.isEmpty())
        return hit.site;
    return QStringLiteral("Picture");
}

QString ResultTile::byLine(const Hit &hit)
{
    return joined({hit.by, hit.site}, kDot);
}

QString ResultTile::viewsLine(const Hit &hit)
{
    // A count below 1 is left out altogether, so an unknown or zero count doesn't show as "0".
    return joined({hit.views >= 1 ? Sizes::views(hit.views) : QString(), hit.date}, kDot);
}

QString ResultTile::siteLine(const Hit &hit)
{
    QStringList parts{hit.site};
    const QHash<QString, EngineInfo> &table = Engines::byKey();
    for (const QString &key : hit.engines()) {
        // An engine key that the table doesn't know is skipped, not shown raw.
        const auto row = table.constFind(key);
        if (row != table.constEnd())
            parts << row->name;
    }
    return joined(parts, kDot);
}

QString ResultTile::helpLine(const Hit &hit)
{
    // Without a page the address of the full picture or file stands in for it.
    return joined({hit.title, hit.details(), hit.page.isEmpty() ? hit.full : hit.page}, QStringLiteral("\n"));
}

bool ResultTile::showsSiteIcon(const Hit &hit)
{
    // A dot is taken as the sign of a host name; other site texts are shown without an icon, as no
    // icon address could be made from them.
    return !hit.site.isEmpty() && hit.site.contains(u'.');
}

bool ResultTile::veiled(const Hit &hit, const Input &input)
{
    // A hit whose sensitivity has no value yet counts as not sensitive and is shown plain. Playing
    // lifts the veil.
    return input.veil && hit.sensitive().value_or(false) && !input.playing;
}

bool ResultTile::isVideo(const Hit &hit)
{
    return hit.kind == HitKind::video;
}

double ResultTile::areaHeight(double scale, bool video)
{
    return std::round(scale * (video ? kVideoHeight : kPictureHeight));
}

// Independent of any single hit, so one measurement serves all tiles of a kind at a scale. With
// captions 15 and 13 high, a video's lines take 2 * 15 + 13 + 13 = 56 plus two spacings, a
// picture's 15 + 13 = 28 plus one.
int ResultTile::height(double scale, bool video)
{
    const double caption = lineHeight(ResultTile::caption());
    const double caption2 = std::max(lineHeight(ResultTile::caption2()), kSiteIcon);
    const double lines = video ? 2 * caption + kSpacing + caption2 + kSpacing + caption2 : caption + kSpacing + caption2;
    return int(std::ceil(2 * kPadding + areaHeight(scale, video) + kSpacing + lines));
}

ResultTile::PictureShape ResultTile::pictureShape(const QRectF &area, bool video)
{
    // A video fills its area; a picture is fitted whole a little inside it.
    if (video)
        return {area.size().toSize(), true, kPictureRadius};
    // An area of 200 by 150 gives a box of 196 by 146. paintContent centres the picture in a room
    // with the same inset of 2.
    return {area.adjusted(2, 2, -2, -2).size().toSize(), false, kPictureRadius};
}

QRectF ResultTile::area(const QRectF &tile, double scale, bool video)
{
    return {tile.left() + kPadding, tile.top() + kPadding, tile.width() - 2 * kPadding, areaHeight(scale, video)};
}

void ResultTile::paint(QPainter &painter, const QRectF &tile, const Hit &hit, TileUI *ui, const Input &input, double turn,
                       const QRectF &exposed)
{
    // While the grid scrolls only a strip is painted: what lies outside it is left alone.
    const auto shows = [&exposed](const QRectF &rect) { return exposed.isNull() || rect.intersects(exposed); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Zones zones = zonesOf(tile, hit, input);

    if (input.selected) {
        // The pen is 2 wide and runs along the middle of the edge, so an inset of 1 keeps all of
        // the stroke inside the tile.
        const QRectF frame = tile.adjusted(1, 1, -1, -1);
        painter.setPen(QPen(accent(), 2));
        painter.setBrush(withAlpha(accent(), 0.16));
        painter.drawRoundedRect(frame, kRadius, kRadius);
    }
    if (shows(zones.area)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(secondaryText(), hit.vector() ? 0.35 : 0.1));
        painter.drawRoundedRect(zones.area, kAreaRadius, kAreaRadius);
        // The marks come after the content, since they lie on top of the picture.
        paintContent(painter, zones, hit, ui, input, turn);
        paintMarks(painter, zones, hit, input);
    }
    // For a picture info2 is null, and uniting with a null rectangle changes nothing.
    if (shows(zones.title.united(zones.info).united(zones.info2)))
        paintLines(painter, zones, hit);
    painter.restore();
}

const QString ResultTile::kExpandHelp = QStringLiteral("Open it big: Download, related videos (it goes on from here)");
const QString ResultTile::kStopHelp = QStringLiteral("Stop");

// The capsule is 8 + 12 + 8 + 12 + 8 = 48 wide and 22 high. In an area whose right edge is 300 and
// top 0 it spans x 246 to 294; the gap between the symbols is halved, so expand ends and stop
// begins at 270 with no dead strip. InlineButtons undoes the inset of 6 to find the same places in
// its own widget, so a new inset has to be entered there too.
ResultTile::PlayerButtons ResultTile::playerButtons(const QRectF &area)
{
    const double symbol = 12;
    const QSizeF size(8 + symbol + 8 + symbol + 8, 5 + symbol + 5);
    PlayerButtons buttons;
    buttons.both = QRectF(QPointF(area.right() - 6 - size.width(), area.top() + 6), size);
    buttons.expand = QRectF(buttons.both.left(), buttons.both.top(), 8 + symbol + 4, size.height());
    buttons.stop = QRectF(buttons.expand.right(), buttons.both.top(), buttons.both.right() - buttons.expand.right(), size.height());
    return buttons;
}

void ResultTile::paintPlayerButtons(QPainter &painter, const PlayerButtons &buttons)
{
    const double symbol = 12;
    capsule(painter, buttons.both, QColor(0, 0, 0, int(0.65 * 255)));
    Pictograms::expand(painter, QRectF(buttons.expand.left() + 8, buttons.both.top() + 5, symbol, symbol), Qt::white);
    Pictograms::xmark(painter, QRectF(buttons.stop.right() - 8 - symbol, buttons.both.top() + 5, symbol, symbol), Qt::white);
}

ResultTile::Spot ResultTile::spotAt(const QRectF &tile, const Hit &hit, const Input &input, QPointF point)
{
    // Only a playing tile has buttons, so other tiles are answered without laying out their zones.
    if (!input.playing)
        return Spot::none;
    const Zones zones = zonesOf(tile, hit, input);
    if (zones.expand.contains(point))
        return Spot::expand;
    if (zones.stop.contains(point))
        return Spot::stop;
    return Spot::none;
}

// The small parts are asked first and the hit's own details are the answer for the rest of the
// tile. Parts that aren't shown have null rectangles and drop out by themselves.
QString ResultTile::toolTipAt(const QRectF &tile, const Hit &hit, const Input &input, QPointF point)
{
    const Zones zones = zonesOf(tile, hit, input);
    if (zones.expand.contains(point))
        return kExpandHelp;
    if (zones.stop.contains(point))
        return kStopHelp;
    if (zones.keep.contains(point))
        return QStringLiteral("The biggest copy of this group (Pick the Extra Copies leaves it out)");
    if (zones.star.contains(point))
        return QStringLiteral("Bookmarked");
    if (zones.hidden.contains(point))
        return QStringLiteral("Hidden: sensitive content is always left out");
    return helpLine(hit);
}

QFont ResultTile::caption(QFont::Weight weight)
{
    return Brand::font(kCaptionPixels, weight);
}

QFont ResultTile::caption2(QFont::Weight weight)
{
    return Brand::font(kCaption2Pixels, weight);
}

// The colours are asked of Brand at each call and not kept here, so a paint uses what it returns
// at that moment.
QColor ResultTile::primaryText()
{
    return Brand::Look::text();
}

QColor ResultTile::secondaryText()
{
    return Brand::Look::secondary();
}

QColor ResultTile::accent()
{
    return Brand::red();
}
