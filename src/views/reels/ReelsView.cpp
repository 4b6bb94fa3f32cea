/*
 * Shows the model's current result as a full-size child page, with neighbour pages stacked above
 * and below and a floating bar on top. Buttons and wheel swipes call the model, and its signals
 * lead back to follow(), which drops and makes pages, marks the active one and may start a slide.
 * place() then sets each page's top from its distance to the current result plus m_offset, which
 * the slide animation runs down to zero. Places are looked up afresh by hit id, since the list can
 * change under the pages.
 */
#include "views/reels/ReelsView.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Keys.h"
#include "saved/Bookmarks.h"
#include "views/look/Brand.h"
#include "views/look/NoticeSpot.h"
#include "views/reels/ReelPage.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Gives -1 both for no id and for an id the list doesn't hold, so callers need a single test.
qsizetype placeOf(const QList<Hit *> &list, std::optional<int> id)
{
    if (!id)
        return -1;
    const auto found = std::find_if(list.begin(), list.end(), [&id](const Hit *hit) { return hit->id() == *id; });
    return found == list.end() ? -1 : found - list.begin();
}

// The top bar's capsule behind its buttons.
class Bar final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 140));
        // A radius of half the height keeps the ends round at whatever height the layout gives the
        // bar.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

QIcon chevron(bool up)
{
    QPixmap down = Brand::symbol(QStringLiteral("chevron-down"), Qt::white, 28, 2);
    if (up)
        down = down.transformed(QTransform().rotate(180));
    return QIcon(down);
}

} // namespace

ReelsView::ReelsView(SearchModel &model, Bookmarks &marks, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_marks(marks)
    , m_bar(new Bar(this))
    , m_counter(new QLabel(m_bar))
{
    // Qt no longer clears the background with this set, so paintEvent() has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    const QString style = QStringLiteral(
        "QPushButton { background: rgba(255,255,255,0.10); color: white; border: none; border-radius: 5px;"
        " padding: 3px 8px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.2); }");
    m_bar->setStyleSheet(style);
    const auto add = [this, row](const QString &text, const QIcon &icon, const QString &tip, auto action) {
        auto *push = new QPushButton(icon, text, m_bar);
        // A click must not take the keyboard focus away from the pager.
        push->setFocusPolicy(Qt::NoFocus);
        push->setCursor(Qt::PointingHandCursor);
        push->setFont(Brand::font(12));
        push->setToolTip(tip);
        row->addWidget(push);
        m_buttons << push;
        connect(push, &QPushButton::clicked, this, action);
        return push;
    };
    add(QStringLiteral("Back to the Results"), QIcon(Brand::symbol(QStringLiteral("xmark"), Qt::white, 24, 2)),
        QStringLiteral("Esc"), [this] { m_model.closeReels(); });
    m_counter->setFont(Brand::font(13));
    m_counter->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.85);"));
    row->addWidget(m_counter);
    add(QString(), chevron(true), QStringLiteral("The one before (↑)"), [this] { m_model.reelsStep(-1); });
    add(QString(), chevron(false), QStringLiteral("The next one (↓, or scroll)"), [this] { m_model.reelsStep(1); });
    const QIcon glass(Brand::symbol(QStringLiteral("magnifyingglass"), Qt::white, 24, 2));
    add(QStringLiteral("−"), glass, QStringLiteral("Zoom out (-, %1, pinch)").arg(Keys::scroll(Keys::zoomScroll)),
        [this] { m_model.zoomReels(kZoomOut, false); });
    add(QStringLiteral("+"), glass, QStringLiteral("Zoom in (+, %1, pinch, double-click)").arg(Keys::scroll(Keys::zoomScroll)),
        [this] { m_model.zoomReels(kZoomIn, false); });

    m_slide.setDuration(SearchModel::kReelsMoveMs);
    m_slide.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        place();
    });

    for (auto signal : {&SearchModel::reelsAtChanged, &SearchModel::reelsOpenChanged, &SearchModel::sectionsChanged})
        connect(&m_model, signal, this, &ReelsView::follow);
    // The signals tell only of changes, so what the model already holds is picked up here.
    follow();
}

// Defined here because NoticeSpot is only declared in the header, and the unique_ptr needs the
// full type to delete it.
ReelsView::~ReelsView() = default;

QString ReelsView::counter() const
{
    const QList<Hit *> list = m_model.flat();
    const qsizetype at = placeOf(list, m_model.reelsAt());
    if (at < 0)
        return {};
    return QStringLiteral("%1 of %2").arg(at + 1).arg(list.size());
}

ReelPage *ReelsView::current() const
{
    const std::optional<int> at = m_model.reelsAt();
    return at ? m_pages.value(*at) : nullptr;
}

QAbstractButton *ReelsView::button(const QString &tip) const
{
    for (QAbstractButton *each : m_buttons) {
        if (each->toolTip() == tip || each->text() == tip)
            return each;
    }
    return nullptr;
}

void ReelsView::follow()
{
    if (!m_model.reelsOpen()) {
        // Closing drops every page, and with them the video that played; a moment later, so
        // that opening the reel's video big can still ask how far it got.
        for (ReelPage *page : std::as_const(m_pages)) {
            // deleteLater() waits for the event loop, so the page is hidden by hand to vanish at
            // once.
            page->hide();
            page->deleteLater();
        }
        m_pages.clear();
        m_counter->clear();
        m_slide.stop();
        return;
    }
    const QList<Hit *> list = m_model.flat();
    const qsizetype at = placeOf(list, m_model.reelsAt());
    // The active flag of the pages is the one record of where the pager stood, so it is read
    // before pages are deleted or the flag moves. After a close there are no pages, and opening
    // doesn't slide.
    const std::optional<int> before = [this]() -> std::optional<int> {
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
            if (it.value()->active())
                return it.key();
        }
        return std::nullopt;
    }();

    // The current result and its neighbours; with none current, the first one stands still.
    QList<Hit *> near;
    if (at >= 0) {
        // Clamped to the list: of five results, place 0 gives 0 and 1, place 4 gives 3 and 4.
        for (qsizetype i = std::max<qsizetype>(0, at - 1); i <= std::min<qsizetype>(list.size() - 1, at + 1); ++i)
            near << list[i];
    } else if (!list.isEmpty()) {
        near << list.first();
    }
    QSet<int> wanted;
    for (const Hit *hit : std::as_const(near))
        wanted.insert(hit->id());
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        // A page whose hit is gone goes even if its id is wanted; the loop below makes a new one
        // for the hit now listed.
        if (wanted.contains(it.key()) && it.value()->hit()) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_pages.erase(it);
    }
    for (Hit *hit : std::as_const(near)) {
        if (!m_pages.contains(hit->id())) {
            auto *page = new ReelPage(hit, m_marks, m_model, this);
            m_pages.insert(hit->id(), page);
        }
    }
    // Testing at first keeps list[-1] from being read; with no current result every page turns
    // inactive.
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        it.value()->setActive(at >= 0 && it.key() == list[at]->id());

    // A move the model eases slides the new page in from where it stood.
    const qsizetype from = placeOf(list, before);
    m_slide.stop();
    m_offset = 0;
    if (m_model.reelsEased() && from >= 0 && at >= 0 && from != at && isVisible()) {
        // The start is one page height however far the move goes. At 800 points high, going from
        // place 3 to 4 starts at +800: the new page stands at 800, the old one at 0, and both move
        // up as the offset falls to 0.
        m_slide.setStartValue(double((at - from) > 0 ? height() : -height()));
        m_slide.setEndValue(0.0);
        m_offset = m_slide.startValue().toDouble();
        m_slide.start();
    }
    m_counter->setText(counter());
    m_counter->setVisible(!m_counter->text().isEmpty());
    place();
    // Comes after the counter's text and visibility are set, since the bar's size depends on both.
    m_bar->adjustSize();
    m_bar->raise();
}

void ReelsView::setNotice(QWidget *notice)
{
    m_notice.reset();
    if (notice)
        m_notice = std::make_unique<NoticeSpot>(notice, this, [this] {
            return QRect(10, m_bar->geometry().bottom() + 9, std::min(width() - 20, NoticeSpot::kWidest), 0);
        });
}

void ReelsView::place()
{
    const QList<Hit *> list = m_model.flat();
    qsizetype at = placeOf(list, m_model.reelsAt());
    // With none current, the lone first page counts as the current place and so rests at the top.
    if (at < 0)
        at = 0;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        const qsizetype mine = placeOf(list, it.key());
        const double top = double(mine - at) * height() + m_offset;
        it.value()->setGeometry(0, int(std::lround(top)), width(), height());
        // A neighbour at rest stands exactly one height away, so it exists but stays hidden until
        // a slide brings it in.
        it.value()->setVisible(top > -height() && top < height());
    }
    m_bar->move(10, 10);
    m_bar->raise();
    // The notice's rectangle is worked out from the bar's geometry, so the bar is moved first.
    if (m_notice)
        m_notice->place();
}

void ReelsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ReelsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
    // The pager takes the keys as it opens; the window keeps what it covers from taking them.
    setFocus(Qt::OtherFocusReason);
}

void ReelsView::wheelPaging(double delta)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Each swallowed event restarts the wait, so a long swipe pages once. After a page at 0 ms,
    // events at 300 and 600 are dropped; one at 1000 counts again.
    if (now - m_wheelAt < kWheelSettleMs) {
        // The rest of the swipe that already paged.
        m_wheelAt = now;
        return;
    }
    // Small moves add up, 40 three times making one step, and opposite ones cancel out.
    m_wheel += delta;
    if (std::abs(m_wheel) < kWheelStep)
        return;
    m_model.reelsStep(m_wheel < 0 ? 1 : -1);
    m_wheel = 0;
    m_wheelAt = now;
}

void ReelsView::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are scaled to the wheel's measure: 30 pixels count as 120, one notch.
    wheelPaging(pixels.isNull() ? event->angleDelta().y() : pixels.y() * 4.0);
    event->accept();
}

void ReelsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}
