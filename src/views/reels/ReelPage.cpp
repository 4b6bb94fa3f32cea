/*
 * Shows one result as a page: a picture box above a bar with title, details and buttons. The first
 * show starts load(), which brings the thumbnail and its check, then the full picture unless the
 * result is a video. follow() makes or deletes the player as the page becomes current or veiled,
 * and paintEvent() picks what to draw from the members these leave behind. Zoom and pan live in
 * the SearchModel, so gestures write there and its signals bring the repaint. A coroutine stores
 * pictures only while its number equals m_run.
 */
#include "views/reels/ReelPage.h"

#include "fetch/Actions.h"
#include "fetch/Downloads.h"
#include "fetch/FileOps.h"
#include "fetch/Picture.h"
#include "fetch/Thumbs.h"
#include "model/SearchModel.h"
#include "model/SensitiveCheck.h"
#include "platform/PlainFile.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Pool.h"
#include "saved/Bookmarks.h"
#include "views/grid/InlinePlayer.h"
#include "views/look/ActionsUI.h"
#include "views/look/Brand.h"
#include "views/look/LocalVideoView.h"
#include "views/look/Pictograms.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
const QString kSeparator = QStringLiteral(" \u00B7 ");
// Zooms up to this count as the whole picture, so a tiny remainder of a pinch neither allows
// dragging nor shows a readout.
constexpr double kZoomedAbove = 1.01;
constexpr int kBackdropSide = 48;

QString buttonStyle()
{
    return QStringLiteral(
        "QPushButton { background: rgba(255,255,255,0.10); color: rgba(255,255,255,0.92);"
        " border: 1px solid rgba(255,255,255,0.14); border-radius: 6px; padding: 4px 10px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.18); }"
        "QPushButton:pressed { background: rgba(255,255,255,0.26); }");
}

// The thumbnail smeared into a soft backdrop: shrunk, blurred, and drawn large again.
QImage backdropOf(const QImage &thumb)
{
    if (thumb.isNull())
        return {};
    // A 480 by 320 thumbnail becomes 48 by 32, which makes the blur cheap; the detail lost doesn't
    // matter once it is drawn large and soft.
    const QImage small = thumb.scaled(kBackdropSide, kBackdropSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return SensitiveCheck::gaussian(small.convertToFormat(QImage::Format_ARGB32_Premultiplied), 3.0);
}
} // namespace

const QString ReelPage::kVeilLabel = QStringLiteral("Hidden: sensitive");
const QString ReelPage::kReadout = QStringLiteral(" %  ·  0 or double-click: whole picture");

ReelPage::ReelPage(Hit *hit, Bookmarks &marks, SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_hit(hit)
    , m_marks(marks)
    , m_model(model)
{
    // Qt doesn't clear the background with this set, so paintEvent() has to cover the whole
    // widget, which its first black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(buttonStyle());
    setCursor(Qt::ArrowCursor);

    m_info = new QWidget(this);
    // A plain QWidget doesn't paint a style sheet's background without this; the rule below finds
    // the bar by its object name.
    m_info->setAttribute(Qt::WA_StyledBackground);
    m_info->setStyleSheet(buttonStyle() + QStringLiteral("QWidget#info { background: black; }"));
    m_info->setObjectName(QStringLiteral("info"));
    auto *row = new QHBoxLayout(m_info);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(m_info);
    m_title->setFont(Brand::font(14, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    // Titles come from the result, so they are shown literally and not read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_line = new QLabel(m_info);
    m_line->setFont(Brand::font(11));
    m_line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7);"));
    m_line->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(6);
    row->addLayout(m_buttonRow);

    if (m_hit) {
        // A change of the result only rewrites the texts, while a new verdict on it can also start
        // or stop the player.
        connect(m_hit, &Hit::changed, this, &ReelPage::refresh);
        connect(m_hit, &Hit::sensitiveChanged, this, &ReelPage::follow);
    }
    connect(&m_marks, &Bookmarks::changed, this, &ReelPage::buildButtons);
    connect(&m_model, &SearchModel::reelsZoomChanged, this, qOverload<>(&QWidget::update));
    connect(&m_model, &SearchModel::reelsPanChanged, this, qOverload<>(&QWidget::update));
    buildButtons();
    refresh();
}

ReelPage::~ReelPage()
{
    // A run still waiting drops its answers.
    ++m_run;
}

Hit *ReelPage::hit() const
{
    return m_hit;
}

bool ReelPage::veiled() const
{
    // A result with no verdict yet counts as not flagged. That is why load() waits for the check
    // before it stores the thumbnail.
    return m_hit && m_hit->sensitive().value_or(false) && !m_revealed;
}

bool ReelPage::zoomable() const
{
    // Zoom and pan are shared through the model, so only the active page may apply them; its
    // neighbours stay fitted.
    return m_active && m_hit && m_hit->kind != HitKind::video;
}

int ReelPage::pictureHeight(int pageHeight)
{
    return std::max(kLeast, pageHeight - kInfoHeight);
}

int ReelPage::decodeSide(QSizeF size, qreal ratio)
{
    // The longer side in device pixels: 800 by 600 at ratio 2 gives 1600.
    return int(std::max(size.width(), size.height()) * ratio);
}

QString ReelPage::readout(double zoom)
{
    if (zoom <= kZoomedAbove)
        return {};
    // A zoom of 2.5 reads as 250 followed by the fixed text, which brings its own percent sign.
    return QString::number(std::llround(zoom * 100)) + kReadout;
}

QString ReelPage::line(const Hit &hit)
{
    QString first = hit.site;
    // A local picture names the folder it lies in instead of the site; a local video keeps the
    // site.
    if (hit.kind != HitKind::video && Actions::isLocal(hit) && !hit.local().isEmpty())
        first = QFileInfo(hit.local().toLocalFile()).path();
    QStringList parts;
    // Empty parts are left out, so the separator stands only between two texts.
    for (const QString &part : {first, hit.details()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(kSeparator);
}

QImage ReelPage::picture(const QString &file, int side)
{
    // A local result's name may lead to a pipe or to a file larger than any picture by now.
    const std::optional<QByteArray> bytes = PlainFile::read(file, Bounded::kPicture.bytes);
    // An unreadable file gives a null image, which load() answers by keeping the thumbnail.
    return bytes ? Picture::image(*bytes, std::max(side, kLeastSide)) : QImage();
}

QRect ReelPage::box() const
{
    return QRect(0, 0, width(), pictureHeight(height()));
}

QAbstractButton *ReelPage::button(const QString &tip) const
{
    // Buttons are told apart by tooltip, so the star answers to a different text once the result
    // is marked.
    for (QAbstractButton *each : m_buttons) {
        if (each->toolTip() == tip)
            return each;
    }
    return nullptr;
}

void ReelPage::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    follow();
}

void ReelPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits for the first show, so a page that is never shown fetches nothing; later shows
    // find m_loaded set and don't start again.
    if (!m_loaded && m_hit) {
        m_loaded = true;
        load(QPointer<ReelPage>(this), m_hit, ++m_run);
    }
}

void ReelPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect picture = box();
    // QRect::bottom() is the last row inside the box, hence the one added to put the bar directly
    // below it.
    m_info->setGeometry(0, picture.bottom() + 1, width(), kInfoHeight);
    if (m_video)
        m_video->setGeometry(picture);
}

// Only the current page of a video that isn't veiled plays it; every other page shows its
// still, so moving on stops the video.
void ReelPage::follow()
{
    const bool plays = m_active && m_hit && m_hit->kind == HitKind::video && !veiled();
    if (plays && !m_video) {
        // A local video with a file address plays from the file; the others get the inline player.
        if (!m_hit->local().isEmpty() && Actions::isLocal(*m_hit)) {
            m_video = new LocalVideoView(m_hit->local(), this);
        } else {
            auto *view = new InlineVideoView(m_hit, this);
            QPointer<Hit> hit = m_hit;
            SearchModel *model = &m_model;
            // The handler works on its own copies of the model and the result and uses nothing of
            // the page after closeReels(), which may take the page down.
            connect(view, &InlineVideoView::expandClicked, this, [model, hit] {
                model->closeReels();
                if (hit)
                    model->view(hit);
            });
            m_video = view;
        }
        m_video->setGeometry(box());
        m_video->show();
    } else if (!plays && m_video) {
        delete m_video;
        // Cleared at once, because paintEvent() and resizeEvent() take a set pointer for a living
        // player.
        m_video = nullptr;
    }
    update();
}

void ReelPage::refresh()
{
    if (!m_hit)
        return;
    // The title falls back to the site, and to a fixed word when both are empty, so the label is
    // never blank.
    m_title->setText(!m_hit->title.isEmpty() ? m_hit->title : (!m_hit->site.isEmpty() ? m_hit->site : QStringLiteral("Picture")));
    m_line->setText(line(*m_hit));
    update();
}

void ReelPage::buildButtons()
{
    // Deletion is put off because a rebuild may start inside a click on one of these buttons:
    // toggling the bookmark can lead back here. Clearing the list keeps button() from finding the
    // old ones.
    for (QAbstractButton *each : std::as_const(m_buttons))
        each->deleteLater();
    m_buttons.clear();
    if (!m_hit)
        return;
    QPointer<Hit> hit = m_hit;
    SearchModel *model = &m_model;
    // A symbol of the look, with a title where the button has one.
    const auto add = [this, hit](const QString &symbol, const QString &title, const QString &tip, auto action) {
        auto *push = new QPushButton(QIcon(Brand::symbol(symbol, Qt::white, kSymbol, devicePixelRatioF())), title, m_info);
        push->setIconSize(QSize(kSymbol, kSymbol));
        push->setFocusPolicy(Qt::NoFocus);
        push->setCursor(Qt::PointingHandCursor);
        push->setFont(Brand::font(12));
        push->setToolTip(tip);
        m_buttonRow->addWidget(push);
        m_buttons << push;
        // The result may be gone by the time of the click, in which case the button does nothing.
        connect(push, &QPushButton::clicked, this, [hit, action] {
            if (hit)
                action(hit.data());
        });
    };
    // The star's symbol and tooltip are fixed when the button is made, so a change of the
    // bookmarks has to rebuild the row.
    const bool marked = m_marks.isMarked(*m_hit);
    Bookmarks *marks = &m_marks;
    add(marked ? QStringLiteral("star-fill") : QStringLiteral("star"), QString(),
        marked ? QStringLiteral("Remove the bookmark") : QStringLiteral("Bookmark it"),
        [marks](Hit *each) { marks->toggle(*each); });
    const QString share = QStringLiteral("square-and-arrow-up");
    // Being local is tested before the kind, so a local video gets the file actions and not those
    // of an online one.
    if (Actions::isLocal(*m_hit)) {
        add(QStringLiteral("folder"), QStringLiteral("Folder"), QStringLiteral("Show in Folder"),
            [](Hit *each) { Actions::reveal(each); });
        add(share, QString(), QStringLiteral("Share…"), [](Hit *each) { ActionsUI::share(each); });
        add(QStringLiteral("square-on-square"), QStringLiteral("Similar"), QStringLiteral("Find similar pictures on this computer"),
            [model](Hit *each) {
                model->closeReels();
                model->search(each, QStringLiteral("local"));
            });
        add(QStringLiteral("trash"), QString(), QStringLiteral("Move to Trash (Undo brings it back)"),
            [](Hit *each) { FileOps::trash({each}); });
    } else if (m_hit->kind == HitKind::video) {
        add(share, QString(), QStringLiteral("Share…"), [](Hit *each) { ActionsUI::shareLink(each); });
        add(QStringLiteral("safari"), QStringLiteral("Page"), QStringLiteral("Open its page"), [](Hit *each) { ActionsUI::openPage(each); });
        add(QStringLiteral("arrow-up-left-and-arrow-down-right"), QString(), QStringLiteral("Open it big: related videos"),
            [model](Hit *each) {
                model->closeReels();
                model->view(each);
            });
    } else {
        add(QStringLiteral("arrow-down-circle"), QStringLiteral("Save"), QStringLiteral("Save to Downloads"),
            [](Hit *each) { Actions::saveToDownloads(each); });
        add(share, QString(), QStringLiteral("Share…"), [](Hit *each) { ActionsUI::share(each); });
        add(QStringLiteral("safari"), QStringLiteral("Page"), QStringLiteral("Open its page"), [](Hit *each) { ActionsUI::openPage(each); });
        add(QStringLiteral("magnifyingglass"), QString(), QStringLiteral("Search with it"), [model](Hit *each) {
            model->closeReels();
            model->search(each);
        });
    }
}

QCoro::Task<> ReelPage::load(QPointer<ReelPage> self, QPointer<Hit> hit, quint64 run)
{
    // Holds while the page and the result both live and no newer run or destructor has raised
    // m_run. It is asked again after waits, before the pictures are stored.
    const auto going = [&] { return self && hit && self->m_run == run; };
    // Taken before the first wait, as the result may not outlive it and the second fetch needs
    // both values.
    const QString page = hit->page;
    const Thumbs::Of of = Thumbs::of(*hit);
    QImage thumb = co_await Thumbs::shared().image(hit->thumb, page, of);
    // The full picture stands in for a missing thumbnail, but not for a video.
    if (thumb.isNull() && hit && !hit->full.isEmpty() && hit->kind != HitKind::video)
        thumb = co_await Thumbs::shared().image(hit->full, page, of);
    if (!going())
        co_return;
    if (!thumb.isNull()) {
        // The verdict comes before m_thumb is set, so a flagged picture isn't seen unblurred in
        // the meantime.
        co_await SensitiveCheck::shared().check(hit, thumb);
        if (!going())
            co_return;
        if (hit->sensitive().value_or(false))
            self->m_blurred = SensitiveCheck::blurred(thumb);
    }
    // The blurred copy is in place before the thumbnail first shows.
    self->m_thumb = thumb;
    self->m_backdrop = backdropOf(thumb);
    self->m_failed = thumb.isNull();
    // With the verdict known, this starts the player of an active, unveiled video, and repaints in
    // any case.
    self->follow();
    emit self->loaded();
    // A slot of the signal may have let the result or the page go.
    if (!going() || hit->kind == HitKind::video)
        co_return;

    self->m_loadingFull = true;
    self->update();
    QString file;
    try {
        file = (co_await Downloads::full(hit)).toLocalFile();
    } catch (...) {
        // A failed download is treated like one that gave no file: the loading mark goes and the
        // thumbnail stays.
        file.clear();
    }
    if (!self)
        co_return;
    if (file.isEmpty() || !going()) {
        // Reset even when the run is out of date, or the page would keep its small spinner.
        self->m_loadingFull = false;
        self->update();
        emit self->loaded();
        co_return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Measured from the whole page, bar included, so the decoded picture is at least as large as
    // the fitted one needs; without a screen a ratio of 2 is assumed.
    const int side = decodeSide(QSizeF(self->size()), screen ? screen->devicePixelRatio() : 2.0);
    // The decoding is named before it is awaited: GCC 12 destroys a lambda's captures twice when
    // the lambda is a temporary of the awaited expression.
    const auto decode = [file, side] { return picture(file, side); };
    QFuture<QImage> decoding = Pool::run(*QThreadPool::globalInstance(), decode);
    const QImage full = co_await decoding;
    if (!self)
        co_return;
    // A picture that can't be decoded leaves the thumbnail in place. One that can also clears a
    // failure left by a missing thumbnail.
    if (going() && !full.isNull()) {
        self->m_full = full;
        self->m_failed = false;
    }
    self->m_loadingFull = false;
    self->update();
    emit self->loaded();
}

void ReelPage::doubleClick()
{
    if (!m_active || !m_hit || m_hit->kind == HitKind::video)
        return;
    // A double click toggles: a zoomed picture returns to 1, a whole one goes to kDoubleClickZoom.
    if (m_model.reelsZoom() > kZoomedAbove)
        m_model.zoomReels(1, true);
    else
        m_model.zoomReels(kDoubleClickZoom, false);
}

void ReelPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double clicks on the bar below the picture don't zoom.
    if (box().contains(event->position().toPoint()))
        doubleClick();
}

void ReelPage::mousePressEvent(QMouseEvent *event)
{
    m_dragStart = event->position();
    // No drag has begun yet; mouseMoveEvent() sets the starting pan once the pointer has really
    // moved.
    m_dragFrom.reset();
    QWidget::mousePressEvent(event);
}

void ReelPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !zoomable() || m_model.reelsZoom() <= kZoomedAbove)
        return;
    const QPointF moved = event->position() - m_dragStart;
    // The first two pixels are ignored so that a shaky click doesn't pan. Once a drag has begun,
    // small distances count again, so the picture can be brought back to where it was.
    if (!m_dragFrom && std::hypot(moved.x(), moved.y()) < 2)
        return;
    if (!m_dragFrom)
        m_dragFrom = m_model.reelsPan();
    // The whole movement is added to the pan at the start, not step by step: from a pan of 10,
    // moving from x 100 to 130 gives 40, however many events came between.
    m_model.setReelsPan(*m_dragFrom + QSizeF(moved.x(), moved.y()));
}

void ReelPage::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragFrom.reset();
    QWidget::mouseReleaseEvent(event);
}

bool ReelPage::event(QEvent *event)
{
    // A touchpad pinch: the zoom follows the fingers from where it stood when the pinch
    // began, and only a pinch that ends near 1 snaps back to the whole picture. Each step
    // tells by how much the magnification grew since the one before.
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            m_pinchFrom.reset();
            m_pinchMagnification = 1;
            return true;
        case Qt::ZoomNativeGesture:
            // Steps multiply: two of 0.1 give 1.21. The model gets the starting zoom and this
            // product, so a pinch begun at 2 is passed as 2 and 1.21.
            m_pinchMagnification *= 1 + gesture->value();
            if (zoomable()) {
                if (!m_pinchFrom)
                    m_pinchFrom = m_model.reelsZoom();
                m_model.pinchReels(*m_pinchFrom, m_pinchMagnification);
            }
            return true;
        case Qt::EndNativeGesture:
            m_pinchFrom.reset();
            m_pinchMagnification = 1;
            m_model.zoomReels(1, false);
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void ReelPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect picture = box();
    painter.fillRect(rect(), Qt::black);
    // The backdrop and a zoomed picture can be larger than the box; the clip keeps them out of the
    // bar's area.
    painter.setClipRect(picture);
    const bool isVideo = m_hit && m_hit->kind == HitKind::video;
    // The backdrop is made from the unblurred thumbnail, so it is left out while the page is
    // veiled.
    if (!m_backdrop.isNull() && !veiled()) {
        // It covers the box and overhangs on one axis: 48 by 32 over 1200 by 900 becomes 1350 by
        // 900, with 75 cut on each side.
        const QSize filled = m_backdrop.size().scaled(picture.size(), Qt::KeepAspectRatioByExpanding);
        painter.setOpacity(0.45);
        painter.drawImage(QRect(picture.center() - QPoint(filled.width() / 2, filled.height() / 2), filled), m_backdrop);
        painter.setOpacity(1);
    }
    // The first case that holds wins: player, picture, nothing for a flagged one without its
    // blurred copy, failure sign, and last the spinner of a page still waiting. While veiled only
    // the blurred copy is a candidate; otherwise the full picture goes before the thumbnail.
    if (m_video) {
        // The player covers the box.
    } else if (const QImage &image = veiled() ? m_blurred : (!m_full.isNull() ? m_full : m_thumb); !image.isNull()) {
        // Fitted first, then zoomed: 1000 by 500 in a box of 800 by 600 is shown at 800 by 400,
        // and at zoom 2 at 1600 by 800. The pan moves the centre and isn't scaled.
        QSizeF shown = QSizeF(image.size()).scaled(QSizeF(picture.size()), Qt::KeepAspectRatio);
        QPointF centre = QRectF(picture).center();
        if (zoomable()) {
            shown *= m_model.reelsZoom();
            const QSizeF pan = m_model.reelsPan();
            centre += QPointF(pan.width(), pan.height());
        }
        QRectF target(QPointF(0, 0), shown);
        target.moveCenter(centre);
        painter.drawImage(target, image);
        if (isVideo && !veiled()) {
            const QRectF sign(QRectF(picture).center() - QPointF(32, 32), QSizeF(64, 64));
            Pictograms::halo(painter, [&] {
                QPainterPath path;
                path.addEllipse(sign);
                return path;
            }(), 4, 0.33);
            Pictograms::playCircle(painter, sign, QColor(255, 255, 255, 217));
        }
    } else if (veiled() && !m_thumb.isNull()) {
        // Flagged and no blurred copy: nothing of the picture shows.
    } else if (m_failed) {
        Pictograms::photo(painter, QRectF(QRectF(picture).center() - QPointF(30, 30), QSizeF(60, 60)),
                          Brand::Look::secondary());
    } else {
        Pictograms::spinner(painter, QRectF(QRectF(picture).center() - QPointF(12, 12), QSizeF(24, 24)),
                            QColor(255, 255, 255, 200), 0);
    }
    if (veiled()) {
        const QFont font = Brand::font(13, QFont::DemiBold);
        const QFontMetrics metrics(font);
        // From the left: 12 of margin, the 16 wide sign, a gap of 6, the text, and 12 of margin.
        // The text below starts at 34 by the same sum, so these numbers must change together.
        QRectF pill(0, 0, 12 + 16 + 6 + metrics.horizontalAdvance(kVeilLabel) + 12, metrics.height() + 14);
        pill.moveCenter(QRectF(picture).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        Pictograms::eyeSlash(painter, QRectF(pill.left() + 12, pill.center().y() - 8, 16, 16), Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill.adjusted(12 + 16 + 6, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, kVeilLabel);
    }
    // A small sign in the corner while the thumbnail stands in for the full picture; without a
    // thumbnail the large spinner or the failure sign is already in the middle.
    if (!isVideo && m_loadingFull && m_full.isNull() && !m_thumb.isNull()) {
        Pictograms::spinner(painter, QRectF(picture.right() - 10 - 16, picture.bottom() - 10 - 16, 16, 16),
                            QColor(255, 255, 255, 200), 0);
    }
    if (m_active && !isVideo) {
        // The readout is empty for a whole picture, so the pill appears only when zoomed, and only
        // on the active page, whose zoom it is.
        const QString text = readout(m_model.reelsZoom());
        if (!text.isEmpty()) {
            const QFont font = Brand::font(11);
            const QFontMetrics metrics(font);
            QRectF pill(0, 0, metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
            pill.moveBottomRight(QPointF(picture.right() - 10, picture.bottom() - 10));
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 153));
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(pill, Qt::AlignCenter, text);
        }
    }
}
