/*
 * Paints the tiles of a sign-in window and lays them out in a grid whose column count follows its
 * width. The base tile fixes where the square and the caption line go; each subclass paints its
 * own square and then calls the shared caption painter. A site tile takes its icon from a cache
 * shared by the process or else starts a download, showing the first letter of its name until a
 * pixmap comes. The grid uses the first tile's height for each row, so it relies on tiles that
 * share one size hint.
 */
#include "views/look/SignInTiles.h"

#include "runtime/Bounded.h"
#include "runtime/Net.h"
#include "views/look/Brand.h"
#include "views/look/PlainText.h"

#include <QAction>
#include <QCoro/QCoroNetworkReply>
#include <QHash>
#include <QHelpEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtMath>
#include <QRegularExpression>
#include <QTextOption>
#include <QToolTip>
#include <QUrlQuery>

#include <memory>

namespace {
constexpr int kCaptionPixels = 12;
constexpr int kIconPadding = 14;
constexpr int kMarkSize = 13;
constexpr int kMarkShift = 4;
constexpr int kMineNamePixels = 11;
constexpr double kMineShrink = 0.7;
constexpr int kMineLines = 3;
constexpr int kMinePadding = 5;
constexpr int kIconTimeoutMs = 20000;
const QColor kSignedInGreen(52, 199, 89);

// Keyed by the stripped host, so sites with the same host share one icon. A failed download leaves
// no entry, and the next tile made for that host asks again.
QHash<QString, QPixmap> &iconCache()
{
    static QHash<QString, QPixmap> icons;
    return icons;
}

// The coroutine may resume inside one of the reply's own signals, where a plain delete is not
// allowed; deleteLater waits for the event loop.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Free, so no closure outlives its frame; the tile may be gone when the icon arrives.
QCoro::Task<> loadIcon(QPointer<SiteTile> tile, QString host)
{
    QNetworkRequest request(SiteTile::iconAddress(host));
    request.setTransferTimeout(kIconTimeoutMs);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(Net::session()->get(request));
    auto reading = Bounded::read(reply.get(), Bounded::kThumbnail);
    const Bounded::Body body = co_await reading;
    if (reply->error() != QNetworkReply::NoError || !body.whole(Bounded::kThumbnail))
        co_return;
    QPixmap icon;
    if (!icon.loadFromData(body.bytes))
        co_return;
    // Stored before the tile is checked, so a download whose tile has gone still serves later
    // tiles of that host.
    iconCache().insert(host, icon);
    if (tile)
        tile->setIcon(icon);
}

QColor faded(QColor color, double opacity)
{
    // Replaces the colour's alpha rather than multiplying it, so a palette colour that is already
    // translucent loses its own opacity.
    color.setAlphaF(opacity);
    return color;
}

// The words and marks of a tile take the text colour of the look the window wears: a fixed
// dark ink vanishes on the dark window.
QColor textOf(const QWidget &tile)
{
    return tile.palette().color(QPalette::WindowText);
}

QColor secondaryOf(const QWidget &tile)
{
    return tile.palette().color(QPalette::PlaceholderText);
}
} // namespace

SignInTile::SignInTile(const QString &caption, QWidget *parent)
    : QAbstractButton(parent)
    , m_caption(caption)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(caption.trimmed());
}

QSize SignInTile::sizeHint() const
{
    const QFontMetrics metrics(Brand::font(kCaptionPixels));
    return {TileGrid::kMinColumn, kTop + kSquare + kGap + metrics.height() + 2};
}

QRectF SignInTile::square() const
{
    // Dividing by 2.0 keeps the half point of an odd width: a tile 92 wide starts its square at
    // 14, one 93 wide at 14.5.
    return {(width() - kSquare) / 2.0, double(kTop), double(kSquare), double(kSquare)};
}

void SignInTile::paintCaption(QPainter &painter) const
{
    const QFont font = Brand::font(kCaptionPixels);
    painter.setFont(font);
    painter.setPen(textOf(*this));
    const QFontMetrics metrics(font);
    const QRect line(0, kTop + kSquare + kGap, width(), metrics.height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(m_caption, Qt::ElideRight, width()));
}

SiteTile::SiteTile(const QString &name, const QString &url, bool signedIn, QWidget *parent)
    : SignInTile(name, parent)
    , m_name(name)
    , m_url(url)
    , m_host(iconHost(url))
{
    setSignedIn(signedIn);
    // A cached icon is there for the first paint. An address without a host asks for nothing and
    // keeps the letter. The returned task is dropped on purpose: QCoro starts it at once and it
    // runs on without an owner. Tiles of one host built before the first reply arrives each
    // download the icon.
    if (const auto cached = iconCache().constFind(m_host); cached != iconCache().constEnd())
        m_icon = *cached;
    else if (!m_host.isEmpty())
        loadIcon(this, m_host);
}

void SiteTile::setSignedIn(bool signedIn)
{
    m_signedIn = signedIn;
    setToolTip(signedIn ? QStringLiteral("Signed in: opens ") + m_name : QStringLiteral("Sign in to ") + m_name);
    update();
}

const QString SiteTile::kMarkHelp = QStringLiteral("Signed in");

QRectF SiteTile::markRect() const
{
    const QRectF box = square();
    // The mark sticks out 4 points above and to the right. In a tile 92 wide the square ends at x
    // 78, so the mark spans 69 to 82 across and 2 to 15 down, inside the room kept above the
    // square.
    return {box.right() - kMarkSize + kMarkShift, box.top() - kMarkShift, kMarkSize, kMarkSize};
}

QString SiteTile::toolTipAt(QPointF point) const
{
    // The ring round the mark counts as the mark.
    if (m_signedIn && markRect().adjusted(-1, -1, 1, 1).contains(point))
        return kMarkHelp;
    return toolTip();
}

bool SiteTile::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The text depends on the spot under the pointer, so the event is answered here: the local
        // position picks the text, the global one places it.
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), PlainText::help(toolTipAt(help->pos())), this);
        return true;
    }
    return SignInTile::event(event);
}

void SiteTile::setIcon(const QPixmap &icon)
{
    m_icon = icon;
    update();
}

QString SiteTile::iconHost(const QString &url)
{
    static const QRegularExpression label(QStringLiteral("^(accounts|identity|passport|login|www)\\."));
    QString host = QUrl(url).host();
    return host.replace(label, QString());
}

QUrl SiteTile::iconAddress(const QString &host)
{
    QUrl address(QStringLiteral("https://www.google.com/s2/favicons"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sz"), QStringLiteral("128"));
    query.addQueryItem(QStringLiteral("domain"), host);
    address.setQuery(query);
    return address;
}

void SiteTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = square();

    // A soft shadow 2 points down: a few widening, fading outlines.
    painter.setPen(Qt::NoPen);
    // The translucent fills overlap, so the shadow is darkest beside the square, where all four
    // lie, and faintest at the rim. The widest begins level with the square's top and ends 6
    // points below it, within the gap above the caption.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 10));
        painter.drawRoundedRect(box.translated(0, 2).adjusted(-ring * 0.8, -ring * 0.5, ring * 0.8, ring),
                                kRadius + ring, kRadius + ring);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, kRadius, kRadius);

    const QRectF inner = box.adjusted(kIconPadding, kIconPadding, -kIconPadding, -kIconPadding);
    if (!m_icon.isNull()) {
        // Small icons are enlarged as well as large ones reduced: the room is 36 points each way,
        // and a 128 by 64 icon becomes 36 by 18.
        const QSizeF fitted = QSizeF(m_icon.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(inner.center());
        painter.drawPixmap(target, m_icon, QRectF(m_icon.rect()));
    } else {
        painter.setFont(Brand::font(22, QFont::DemiBold));
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, m_name.left(1));
    }

    if (m_signedIn) {
        painter.setBrush(kSignedInGreen);
        // Half of the 2-point pen falls outside the ellipse, which is the extra point the tooltip
        // test allows.
        painter.setPen(QPen(window()->palette().color(QPalette::Window), 2)); // the ring is the window's ground
        painter.drawEllipse(markRect());
    }
    paintCaption(painter);
}

// The caption is a single space because the name stands in the square. The base class trims that
// to an empty accessible name, so the real name has to be set here.
MineTile::MineTile(const QString &name, const QString &url, QWidget *parent)
    : SignInTile(QStringLiteral(" "), parent)
    , m_name(name)
    , m_url(url)
{
    setToolTip(PlainText::help(url));
    setAccessibleName(name);
    // Qt builds the context menu from the widget's own actions, in the order they are added. They
    // only emit signals; the stored name and address stay as they are.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *change = new QAction(QStringLiteral("Rename or Change the Address…"), this);
    auto *remove = new QAction(QStringLiteral("Remove"), this);
    connect(change, &QAction::triggered, this, &MineTile::changeRequested);
    connect(remove, &QAction::triggered, this, &MineTile::removeRequested);
    addAction(change);
    addAction(remove);
}

void MineTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = square();
    painter.setBrush(faded(textOf(*this), 0.09));
    painter.setPen(QPen(faded(textOf(*this), 0.18), 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // The name takes at most three lines, shrinking to 70 % of its size before it is cut.
    const QRectF room = box.adjusted(kMinePadding, kMinePadding, -kMinePadding, -kMinePadding);
    const int wordWrap = Qt::AlignCenter | Qt::TextWordWrap;
    QFont font = Brand::font(kMineNamePixels, QFont::DemiBold);
    // Wraps at word boundaries only, so a word wider than the 54-point room fails the width test
    // and forces a smaller size. The half point absorbs rounding in the metrics.
    const auto fits = [&](const QFont &tried) {
        const QFontMetricsF metrics(tried);
        const QRectF needed = metrics.boundingRect(room, wordWrap, m_name);
        return needed.width() <= room.width() + 0.5
            && needed.height() <= std::min(room.height(), metrics.lineSpacing() * kMineLines) + 0.5;
    };
    // 11 * 0.7 is 7.7, rounded up to 8, so sizes 11, 10, 9 and 8 are tried. If none fits, the font
    // is left at 8.
    for (int pixels = kMineNamePixels; pixels >= qCeil(kMineNamePixels * kMineShrink); --pixels) {
        font.setPixelSize(pixels);
        if (fits(font))
            break;
    }
    painter.setFont(font);
    painter.setPen(textOf(*this));
    const QFontMetricsF metrics(font);
    // A word too long for the square even at the smallest size breaks where it must.
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double lines = std::min(room.height(), metrics.lineSpacing() * kMineLines);
    QRectF shown(0, 0, room.width(), lines);
    shown.moveCenter(room.center());
    // The clip cuts text beyond the allowed lines and must be undone before the caption, which
    // lies below the square.
    painter.save();
    painter.setClipRect(shown);
    painter.drawText(shown, m_name, option);
    painter.restore();
    paintCaption(painter);
}

AddTile::AddTile(QWidget *parent)
    : SignInTile(QStringLiteral("Add a site"), parent)
{
}

void AddTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = square();
    constexpr double kLine = 1.5;
    QPen dashed(faded(secondaryOf(*this), 0.45), kLine);
    // Dash lengths are counted in line widths: 5 points on, 4 off.
    dashed.setDashPattern({5 / kLine, 4 / kLine});
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    // Half the line width keeps the whole stroke inside the square; the radius shrinks by the same
    // amount so that the outer edge keeps its 18-point curve.
    const double inset = kLine / 2;
    painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);

    // The plus sign, drawn to the size of a 22-point symbol of medium weight.
    QPen plus(Brand::red(), 2.2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(plus);
    const QPointF centre = box.center();
    constexpr double kArm = 8.5;
    painter.drawLine(centre - QPointF(kArm, 0), centre + QPointF(kArm, 0));
    painter.drawLine(centre - QPointF(0, kArm), centre + QPointF(0, kArm));
    paintCaption(painter);
}

TileGrid::TileGrid(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A scroll area reads this flag from the size policy of a widget without a layout, so
    // overriding hasHeightForWidth alone would not be enough.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Tiles present in both lists are kept, and the grid becomes the parent of those it is given.
// Reparenting hides a widget, hence the show. The row count may change, so the layout above is
// told to ask for the height again.
void TileGrid::setTiles(const QList<SignInTile *> &tiles)
{
    for (SignInTile *old : std::as_const(m_tiles)) {
        if (!tiles.contains(old))
            old->deleteLater();
    }
    m_tiles = tiles;
    for (SignInTile *tile : tiles) {
        tile->setParent(this);
        tile->show();
    }
    relayout();
    updateGeometry();
}

TileGrid::Columns TileGrid::columns(int width) const
{
    // Each column but the last carries a gap, so one gap is added before dividing: 500 gives 514 /
    // 106 = 4 columns of 114. At 400, three columns of 124 are held to 120 and the rest stays
    // empty on the right. Below 92 a single column keeps its minimum and runs past the edge.
    const int count = std::max(1, (width + kColumnSpacing) / (kMinColumn + kColumnSpacing));
    const int each = (width - (count - 1) * kColumnSpacing) / count;
    return {count, std::clamp(each, kMinColumn, kMaxColumn)};
}

int TileGrid::tileHeight() const
{
    return m_tiles.isEmpty() ? 0 : m_tiles.first()->sizeHint().height();
}

int TileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 2 * kPadding;
    const int count = columns(width).count;
    // Rounds up for a last row that is not full: 7 tiles in 5 columns make 2 rows.
    const int rows = int((m_tiles.size() + count - 1) / count);
    return 2 * kPadding + rows * tileHeight() + (rows - 1) * kRowSpacing;
}

QSize TileGrid::sizeHint() const
{
    // 516 points, the narrowest width that holds five columns.
    const int width = 5 * kMinColumn + 4 * kColumnSpacing;
    return {width, heightForWidth(width)};
}

QSize TileGrid::minimumSizeHint() const
{
    // One row: the real height depends on the width, and a scroll area asks heightForWidth.
    return {kMinColumn, 2 * kPadding + tileHeight()};
}

void TileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TileGrid::relayout()
{
    const Columns grid = columns(width());
    const int height = tileHeight();
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        // Fills row by row from the left: with 4 columns of 114, the tile at index 6 lands in row
        // 1, column 2, at x 256.
        const int row = int(i / grid.count);
        const int column = int(i % grid.count);
        m_tiles[i]->setGeometry(column * (grid.width + kColumnSpacing), kPadding + row * (height + kRowSpacing),
                                grid.width, height);
    }
}
