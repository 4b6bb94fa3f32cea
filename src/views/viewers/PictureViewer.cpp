/*
 * Shows one picture result over its parent, fetching the full picture while a cached thumbnail
 * stands in. The model's viewing result drives opening and closing through viewingChanged();
 * present() swaps the result shown, and load() starts the coroutines that fill m_image,
 * m_placeholder or m_problem. The nested Stage reads those three back when it paints, so refresh()
 * must be called on it after they change. Answers are matched by result id, because the viewer may
 * have paged on, closed or been destroyed while they were awaited.
 */
#include "views/viewers/PictureViewer.h"

#include "fetch/Downloads.h"
#include "fetch/Picture.h"
#include "fetch/Thumbs.h"
#include "model/SearchModel.h"
#include "platform/PlainFile.h"
#include "runtime/Bounded.h"
#include "runtime/Hit.h"
#include "runtime/Pool.h"
#include "views/look/Brand.h"
#include "views/look/LinesLabel.h"
#include "views/look/NoticeSpot.h"
#include "views/look/Pictograms.h"
#include "views/look/SymbolButton.h"
#include "views/viewers/DetailsLine.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Big enough for a sharp picture on a large dense screen, small enough that a 100-megapixel
// file doesn't take half a gigabyte.
constexpr int kLongestSide = 6000;
constexpr int kTitleLines = 2;
const QColor kBackdrop(12, 12, 14);
const QColor kSecondary(235, 235, 245, 150);

// Set on the viewer itself, so the QPushButton rules reach the push buttons of the bar as its
// children. The translucent whites rely on the dark backdrop behind them.
QString buttonStyle()
{
    return QStringLiteral(
        "QPushButton { background: rgba(255,255,255,0.09); color: rgba(255,255,255,0.92);"
        " border: 1px solid rgba(255,255,255,0.13); border-radius: 7px; padding: 5px 13px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.16); border-color: rgba(255,255,255,0.22); }"
        "QPushButton:pressed { background: rgba(255,255,255,0.24); }");
}

// Runs on a pool thread for loadTask(), so it must not touch widgets or the viewer's fields.
QImage decode(const QByteArray &bytes)
{
    return Picture::image(bytes, kLongestSide);
}

} // namespace

const QString PictureViewer::kGettingLine = QStringLiteral("Getting the full picture…");
const QString PictureViewer::kUnreadable = QStringLiteral("This picture's format can't be shown here (it can still be saved).");

// The picture area: the full picture fitted, or the cached thumbnail dimmed under a spinner
// or the problem text.
class PictureViewer::Stage final : public QWidget
{
public:
    explicit Stage(PictureViewer *viewer)
        : QWidget(viewer)
        , m_viewer(viewer)
    {
        setMinimumSize(380, 260);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_spin.setInterval(40);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // A step of 0.04 each 40 ms makes 25 steps, one full turn a second. The remainder
            // keeps the value below 1.
            m_turn = std::fmod(m_turn + 0.04, 1.0);
            update();
        });
    }

    void refresh()
    {
        // The scaled copy is dropped on each refresh, so a viewer that has closed doesn't keep its
        // last picture alive through it.
        m_scaled = QPixmap();
        // Waiting means open, with neither a picture nor a problem yet. The timer runs just in
        // that state and while the stage can be seen; showEvent() comes back here, so a wait that
        // began while hidden gets its spinner on showing.
        const bool waiting = m_viewer->image().isNull() && !m_viewer->problem() && m_viewer->isOpen();
        if (waiting && isVisible())
            m_spin.start();
        else
            m_spin.stop();
        update();
    }

protected:
    void showEvent(QShowEvent *) override { refresh(); }
    void hideEvent(QHideEvent *) override { m_spin.stop(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage &full = m_viewer->image();
        // The full picture wins over everything else. Without it the thumbnail, if there is one,
        // is drawn at half strength, and either the problem or the spinner goes on top.
        if (!full.isNull()) {
            drawFitted(painter, full, 1.0);
            return;
        }
        if (!m_viewer->placeholder().isNull())
            drawFitted(painter, m_viewer->placeholder(), 0.5);
        const QFont font = Brand::font(13);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        if (const std::optional<QString> &problem = m_viewer->problem()) {
            // The text is measured first, so that the dark box can be fitted around it. The
            // wrapping width is the stage's less 40, up to 560: a stage 380 wide gives 340, one
            // 900 wide gives 560.
            const QRect text = metrics.boundingRect(QRect(0, 0, std::min(width() - 40, 560), 200),
                                                    Qt::TextWordWrap | Qt::AlignCenter, *problem);
            // The margins are added after measuring, so the text is drawn in a box wider than the
            // one it was wrapped for and needs no more lines than were counted.
            QRectF box = QRectF(text).adjusted(-16, -10, 16, 10);
            box.moveCenter(QRectF(rect()).center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 150));
            painter.drawRoundedRect(box, 10, 10);
            painter.setPen(kSecondary);
            painter.drawText(box, Qt::TextWordWrap | Qt::AlignCenter, *problem);
            return;
        }
        const double spinner = 18;
        const double gap = 10;
        const double textWidth = metrics.horizontalAdvance(kGettingLine);
        // The 32 is a margin of 16 at both ends. A text 150 wide gives a box of 18 + 10 + 150 + 32
        // = 210, and the corner radius of 20 is half the height, which rounds the ends fully.
        QRectF box(0, 0, spinner + gap + textWidth + 32, 40);
        box.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(box, 20, 20);
        Pictograms::spinner(painter, QRectF(box.left() + 16, box.center().y() - spinner / 2, spinner, spinner),
                            QColor(255, 255, 255, 220), m_turn);
        painter.setPen(QColor(255, 255, 255, 220));
        painter.drawText(box.adjusted(16 + spinner + gap, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, kGettingLine);
    }

private:
    void drawFitted(QPainter &painter, const QImage &image, double opacity)
    {
        const qreal ratio = devicePixelRatioF();
        // Keeps the proportions and also enlarges small pictures: 3000 by 2000 in a stage of 900
        // by 700 becomes 900 by 600.
        const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
        // Smooth scaling is slow, so its result is kept between paints. It is made again when
        // there is none, when the source is another image (thumbnail and full picture share this
        // one slot), or when the fitted size has changed.
        if (m_scaled.isNull() || m_scaledFrom != image.cacheKey() || m_scaled.deviceIndependentSize().toSize() != fitted) {
            // Scaled in device pixels, then marked with the ratio: 900 by 600 at a ratio of 2 is
            // made as 1800 by 1200 pixels and still takes up 900 by 600. Without the ratio it
            // would be drawn twice as large.
            m_scaled = QPixmap::fromImage(image.scaled(fitted * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            m_scaled.setDevicePixelRatio(ratio);
            m_scaledFrom = image.cacheKey();
        }
        const QSizeF shown = m_scaled.deviceIndependentSize();
        painter.setOpacity(opacity);
        painter.drawPixmap(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), m_scaled);
        painter.setOpacity(1.0);
    }

    PictureViewer *m_viewer;
    QPixmap m_scaled;
    qint64 m_scaledFrom = 0;
    QTimer m_spin;
    double m_turn = 0;
};

PictureViewer::PictureViewer(SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_loader(&PictureViewer::fetchFull)
    , m_cursor(model)
{
    // Tells Qt not to clear the background first, which obliges paintEvent() to fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(buttonStyle());
    // Hidden until a result is viewed; the viewingChanged() call at the end of the constructor may
    // show it again at once.
    hide();

    m_stage = new Stage(this);
    // Two lines at most: a long web title must not eat into the picture.
    m_title = new LinesLabel(kTitleLines, this);
    m_title->setFont(Brand::font(15, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.94);"));
    m_title->setAlignment(Qt::AlignCenter);
    // A click gives it the keys, so Ctrl+C copies what is selected of it; the viewer's own
    // keys go through it.
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details = new DetailsLine(this);
    m_details->setFont(Brand::font(12));
    m_details->setStyleSheet(QStringLiteral("color: rgba(235,235,245,0.6);"));
    m_details->setAlignment(Qt::AlignCenter);

    m_previous = new SymbolButton(SymbolButton::Symbol::chevronLeft, QStringLiteral("Previous (←)"), this);
    m_next = new SymbolButton(SymbolButton::Symbol::chevronRight, QStringLiteral("Next (→)"), this);
    connect(m_previous, &QAbstractButton::clicked, this, [this] { go(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { go(1); });

    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(m_previous);
    bar->addWidget(m_next);
    bar->addSpacing(8);
    m_buttons << m_previous << m_next;
    // Makes a push button, adds it to the bar and to m_buttons, and wires it to actionRequested()
    // when it has an action. Close has none and is connected to dismiss() by itself.
    const auto button = [this, bar](const QString &text, std::optional<Action> action) {
        auto *push = new QPushButton(text, this);
        // A button that took the focus on a click would take the arrow keys and Escape away from
        // the viewer.
        push->setFocusPolicy(Qt::NoFocus);
        push->setCursor(Qt::PointingHandCursor);
        push->setFont(Brand::font(13));
        bar->addWidget(push);
        m_buttons << push;
        if (action) {
            const Action chosen = *action;
            connect(push, &QPushButton::clicked, this, [this, chosen] {
                // Copied before dismiss() clears m_hit. As a QPointer it turns null if the result
                // is destroyed by that, so the signal can't carry a dangling pointer.
                QPointer<Hit> hit = m_hit;
                if (!hit)
                    return;
                // The two searches leave the viewer before they start.
                if (chosen == Action::findSimilar || chosen == Action::searchWithIt)
                    dismiss();
                emit actionRequested(chosen, hit);
            });
        }
        return push;
    };
    button(QStringLiteral("Copy"), Action::copy);
    button(QStringLiteral("Save to Downloads"), Action::saveToDownloads);
    button(QStringLiteral("Save As…"), Action::saveAs);
    button(QStringLiteral("Share…"), Action::share);
    m_reveal = button(QStringLiteral("Show in Folder"), Action::reveal);
    m_similar = button(QStringLiteral("Find Similar"), Action::findSimilar);
    m_openPage = button(QStringLiteral("Open Page"), Action::openPage);
    m_searchWith = button(QStringLiteral("Search with It"), Action::searchWithIt);
    bar->addStretch(1);
    QPushButton *close = button(QStringLiteral("Close"), std::nullopt);
    connect(close, &QPushButton::clicked, this, &PictureViewer::dismiss);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(m_stage, 1);
    layout->addWidget(m_title);
    layout->addWidget(m_details);
    layout->addSpacing(2);
    layout->addLayout(bar);

    // The viewer isn't in a layout of its parent: it learns of the parent's new size through this
    // filter and follows it in fitParent().
    if (parent)
        parent->installEventFilter(this);
    connect(&m_model, &SearchModel::viewingChanged, this, &PictureViewer::viewingChanged);
    // A result may be viewed already when the viewer is made, and no signal would come for it.
    viewingChanged();
}

// Defined here because the header merely declares NoticeSpot, and deleting it through the
// unique_ptr needs the whole type.
PictureViewer::~PictureViewer() = default;

void PictureViewer::setNotice(QWidget *notice)
{
    // The old spot goes before the new one is made. Assigning alone would have both alive for a
    // moment.
    m_notice.reset();
    m_notice = NoticeSpot::overTopOf(notice, this, m_stage);
}

Hit *PictureViewer::hit() const
{
    return m_hit;
}

bool PictureViewer::isOpen() const
{
    return !m_hit.isNull();
}

QList<QAbstractButton *> PictureViewer::buttons() const
{
    return m_buttons;
}

void PictureViewer::setLoader(Loader loader)
{
    m_loader = std::move(loader);
}

// The one way in from the model. A picture opens the viewer, or replaces the result shown; no
// result or a video closes it.
void PictureViewer::viewingChanged()
{
    Hit *viewing = m_model.viewing();
    if (viewing && viewing->kind != HitKind::video) {
        open(viewing);
        return;
    }
    // Closed, or handed over to the video viewer.
    m_details->setHit(nullptr);
    // dismiss() has let go already when the change comes from there. Doing it again on a closed
    // viewer changes nothing.
    letGo();
}

void PictureViewer::open(Hit *hit)
{
    // Where it lies among what covers the window is the window's to say: it doesn't raise itself.
    fitParent();
    // Shown before present(), so that the stage counts as visible when load() refreshes it and the
    // spinner starts.
    QWidget::show();
    setFocus(Qt::OtherFocusReason);
    present(hit);
}

void PictureViewer::present(Hit *hit)
{
    // The one held before goes only once the new one is held: they may be the same.
    QSharedPointer<Hit> held = m_model.holder(hit);
    // The model no longer holds a result once a new search has replaced its list. If it is the one
    // shown here, the viewer's own reference must carry on, or the next assignment could destroy
    // it.
    if (!held && m_held.data() == hit)
        held = m_held;
    m_held = held;
    m_hit = hit;
    // Paging starts afresh from the new result. This and m_hit must be set before load(), which
    // works out the arrows from both.
    m_cursor.reset();
    load();
}

// Clears the model's viewing result whichever result is shown: paging moves m_hit on without
// telling the model. The viewer lets go first, so it is closed already when the change comes back
// through viewingChanged().
void PictureViewer::dismiss()
{
    letGo();
    m_model.setViewing(nullptr);
}

void PictureViewer::letGo()
{
    // A closed viewer shows nothing: the full picture (up to 6000 pixels a side), the thumbnail
    // that stood in for it and what the stage drew of them go with it.
    m_hit = nullptr;
    m_held.reset();
    m_cursor.reset();
    hide();
    forget();
    // Comes after m_hit is cleared: the stage asks isOpen() to decide on its spinner, and must
    // find the viewer closed to stop it.
    m_stage->refresh();
}

void PictureViewer::forget()
{
    m_image = QImage();
    m_problem.reset();
    m_placeholder = QImage();
}

// Moves by `step` results, -1 for the one before and 1 for the one after, and leaves the picture
// alone when the cursor finds nothing there.
void PictureViewer::go(int step)
{
    Hit *found = m_cursor.step(m_hit, step);
    if (!found) {
        // The picture stays; the arrows now go on from the file that went.
        refreshBar();
        return;
    }
    // This viewer doesn't close itself here. The model's viewing result becomes the video, and
    // viewingChanged() does the closing.
    if (found->kind == HitKind::video) {
        m_model.view(found);
        return;
    }
    present(found);
}

void PictureViewer::load()
{
    // The old picture goes first, so it can't stand under the new result's title while the new one
    // is fetched.
    forget();
    refreshBar();
    if (!m_hit)
        return;
    // Only the memory cache is asked: a thumbnail found there comes back at once.
    const QString thumb = m_hit->thumb;
    if (!thumb.isEmpty() && Thumbs::shared().memory().contains(thumb))
        cachedThumb(QPointer<PictureViewer>(this), thumb, Thumbs::of(*m_hit), m_hit->id());
    m_stage->refresh();
    // The id travels as a plain number beside the pointer, so answers can be told apart even after
    // a result is gone. The loader is copied into the task: setLoader() during a fetch affects
    // later loads, not this one.
    loadTask(QPointer<PictureViewer>(this), m_hit, m_hit->id(), m_loader);
}

// Static, with its arguments taken by value, because the coroutine can outlive the viewer: they
// live in its own frame, and `self` turns null when the viewer is destroyed.
QCoro::Task<> PictureViewer::cachedThumb(QPointer<PictureViewer> self, QString thumb, Thumbs::Of of, int id)
{
    const QImage image = co_await Thumbs::shared().image(thumb, QString(), of);
    // The full picture may have won the race, and then the thumbnail isn't needed any more.
    if (self && self->m_hit && self->m_hit->id() == id && self->m_image.isNull()) {
        self->m_placeholder = image;
        self->m_stage->refresh();
    }
}

QCoro::Task<> PictureViewer::loadTask(QPointer<PictureViewer> self, QPointer<Hit> hit, int id, Loader loader)
{
    // Asked after each wait. If the viewer went from result 7 to 8 meanwhile, 8 isn't 7 and the
    // late answer is dropped without a signal.
    const auto stillShown = [&] { return self && self->m_hit && self->m_hit->id() == id; };
    const Fetched fetched = co_await loader(hit);
    if (!stillShown())
        co_return;
    if (!fetched.bytes) {
        self->m_problem = Downloads::failed(QStringLiteral("The full picture couldn't be downloaded"), fetched.error);
    } else {
        // Decoding a large picture takes long enough to freeze the window, so it is done on the
        // pool. The byte array is shared with the task, not copied.
        const QFuture<QImage> decoding = Pool::run(*QThreadPool::globalInstance(), [bytes = *fetched.bytes] { return decode(bytes); });
        const QImage image = co_await decoding;
        if (!stillShown())
            co_return;
        if (image.isNull())
            self->m_problem = kUnreadable;
        else
            self->m_image = image;
    }
    // Reached with either a picture or a problem set, so loaded() tells of failures too.
    self->m_stage->refresh();
    emit self->loaded();
}

// Gets the file's location from the downloads, then reads it. Both kinds of failure come back as a
// Fetched without bytes, so loadTask() has no exceptions to deal with from here.
QCoro::Task<PictureViewer::Fetched> PictureViewer::fetchFull(QPointer<Hit> hit)
{
    QString path;
    try {
        auto fetching = Downloads::full(hit);
        path = (co_await fetching).toLocalFile();
    } catch (const std::exception &error) {
        co_return Fetched{std::nullopt, QString::fromUtf8(error.what())};
    }
    // A local result's own file is read by its name, which may lead to a pipe or to a file
    // larger than any picture by now: only a plain file of a picture's size is read.
    const QFuture<std::optional<QByteArray>> reading =
        Pool::run(*QThreadPool::globalInstance(), [path] { return PlainFile::read(path, Bounded::kPicture.bytes); });
    std::optional<QByteArray> bytes = co_await reading;
    if (bytes)
        co_return Fetched{std::move(bytes), QString()};
    co_return Fetched{std::nullopt, QStringLiteral("The file couldn't be read")};
}

void PictureViewer::refreshBar()
{
    const bool local = m_hit && m_hit->full.startsWith(u"file://");
    m_reveal->setVisible(local);
    m_similar->setVisible(local);
    m_openPage->setVisible(!local);
    m_searchWith->setVisible(!local);
    // A result without a title shows its site, so the line isn't empty as long as one of the two
    // is known.
    m_title->setFullText(m_hit ? (m_hit->title.isEmpty() ? m_hit->site : m_hit->title) : QString());
    m_details->setHit(m_hit);
    // The arrows are judged from where the cursor stands, which may not be the result shown.
    // Asking the model for the neighbours on both sides moves nothing; a missing one disables its
    // arrow.
    const Hit *from = m_cursor.from(m_hit);
    m_previous->setEnabled(m_model.step(from, -1) != nullptr);
    m_next->setEnabled(m_model.step(from, 1) != nullptr);
    // The bar changed its buttons: lay it out now, not on the next turn of the event loop.
    layout()->activate();
}

void PictureViewer::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is let through because some platforms set it on plain arrow keys. With other
    // modifiers, as in Ctrl+Left, the key isn't the viewer's and goes to the base class, which
    // passes it on to the parent.
    if (!isOpen() || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        go(-1);
        break;
    case Qt::Key_Right:
        go(1);
        break;
    case Qt::Key_Escape:
        dismiss();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PictureViewer::mousePressEvent(QMouseEvent *event)
{
    // Brings the keys back to the viewer after a click in the title has taken them.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool PictureViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitParent();
    // The event is watched, not eaten: the parent still has to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void PictureViewer::fitParent()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

void PictureViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The fill must cover the whole widget, as WA_OpaquePaintEvent promised.
    painter.fillRect(rect(), kBackdrop);
}
