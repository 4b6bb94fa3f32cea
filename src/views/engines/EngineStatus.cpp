/*
 * Draws the engine card's status block, along with the labels and thin progress bar it is built
 * from. A state signal from the engine leads to rebuild(), which discards the old content, picks a
 * view by phase and lets progress(), paused(), failed() or ready() fill a fresh column. Those read
 * the byte counts and the problem straight from the engine, so no progress is cached between
 * rebuilds. Clicks go to the engine's own operations, except Remove, which is passed on as a
 * signal. The button helpers parent to m_content, so that widget has to exist before they run.
 */
#include "views/engines/EngineStatus.h"

#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "views/engines/TabularLabel.h"
#include "views/look/Brand.h"
#include "views/look/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Phase = EnginePhase;
using Kind = EngineProblem::Kind;

// Most texts of the area: 12.5 points, the look's text at 0.85.
QLabel *plain(const QString &content, const char *name, QWidget *parent)
{
    return EngineLabels::figures(content, 13, QFont::Normal, EngineLabels::rgba(Brand::Look::mark(), 0.85), name, parent);
}

// The row joins the column before it is filled, so the column's layout owns it from the start and
// callers just add to the returned pointer. Margins are zero, which leaves the spacing between
// rows to the column.
QHBoxLayout *row(QVBoxLayout *column, int spacing)
{
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    column->addLayout(line);
    return line;
}

// The placeholders are filled by position, {0} with what is there and {1} with the whole, so a
// translation may put them in another order.
QString sizes(qint64 have, qint64 total)
{
    return EngineText::fill(EngineText::pick(QStringLiteral("{0} of {1}"), QStringLiteral("{0} من {1}")),
                            {EngineText::bytes(have), EngineText::bytes(total)});
}

} // namespace

QString EngineLabels::rgba(const QColor &colour, double opacity)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(opacity);
}

namespace {
// The one place where both label kinds get their look, so text() and figures() can differ in
// nothing but the widget class they create. The object name lets a label be looked up from
// outside.
QLabel *dressed(QLabel *label, int pixels, QFont::Weight weight, const QString &colour, const char *name)
{
    label->setObjectName(QString::fromLatin1(name));
    // Without this a QLabel guesses the format, and content that resembles markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Brand::font(pixels, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}
} // namespace

QLabel *EngineLabels::text(const QString &content, int pixels, QFont::Weight weight, const QString &colour, const char *name,
                           QWidget *parent)
{
    return dressed(new QLabel(content, parent), pixels, weight, colour, name);
}

QLabel *EngineLabels::figures(const QString &content, int pixels, QFont::Weight weight, const QString &colour,
                              const char *name, QWidget *parent)
{
    // TabularLabel takes the place of QLabel here; the dressing is the same as in text().
    return dressed(new TabularLabel(content, parent), pixels, weight, colour, name);
}

EngineBar::EngineBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(EngineText::pick(QStringLiteral("Photo search by words"), QStringLiteral("البحث في الصور بالكلمات")));
    set(0, false);
}

// The value is kept as given, even outside 0 to 1. percent() and filledWidth() each limit it for
// their own use, so value() returns exactly what the caller passed.
void EngineBar::set(double value, bool lit)
{
    m_value = value;
    m_lit = lit;
    // The description has to be renewed with each value, because the painted bar itself tells
    // assistive tools nothing.
    setAccessibleDescription(QString::number(percent(value)) + QStringLiteral(" %"));
    update();
}

int EngineBar::percent(double value)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends up as 0
    // and never reaches lround. For ordinary values, 0.125 gives 12.5 and so 13, while 1.3 is cut
    // to 1 and gives 100.
    if (!(value > 0))
        return 0;
    return int(std::lround(std::min(value, 1.0) * 100));
}

double EngineBar::filledWidth(double width, double value)
{
    // NaN and negative values count as 0 here too. In a bar 200 wide, 0.25 fills 50, but 0.01
    // would fill 2 and is raised to 6, the bar's height. A narrower part could not hold its two
    // round ends, so even an empty bar shows a small dot.
    const double fraction = value > 0 ? std::min(value, 1.0) : 0.0;
    return std::max(width * fraction, double(kHeight));
}

QSize EngineBar::sizeHint() const
{
    return {120, kHeight};
}

void EngineBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The track is painted first over the full width and the filled part on top of it, both with a
    // radius of half the height, so their ends coincide.
    const QRectF track(0, 0, width(), height());
    const double radius = height() / 2.0;
    QColor ground = Brand::Look::mark();
    ground.setAlphaF(0.12f);
    painter.setBrush(ground);
    painter.drawRoundedRect(track, radius, radius);
    QColor fill = m_lit ? Brand::red() : Brand::Look::mark();
    if (!m_lit)
        fill.setAlphaF(0.45f);
    painter.setBrush(fill);
    // The filled part grows from the leading edge, which is the right one in Arabic.
    const double filled = filledWidth(width(), m_value);
    // Right to left, a bar 200 wide with 50 filled starts its fill at 150, which leaves it ending
    // at the right edge.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - filled : 0;
    painter.drawRoundedRect(QRectF(x, 0, filled, height()), radius, radius);
}

EngineStatus::EngineStatus(PhotoEngine &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
{
    // The layout must be in place before the first rebuild(), which adds its content through
    // layout().
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The engine is held by reference and has to outlive this widget. The connection itself ends
    // when this widget is destroyed.
    connect(&m_engine, &PhotoEngine::stateChanged, this, &EngineStatus::rebuild);
    rebuild();
}

QString EngineStatus::progressLine(const PhotoEngine &engine, qint64 total)
{
    const qint64 have = engine.have();
    switch (engine.phase()) {
    case Phase::checking:
        // Checking with bytes still short of the total shows the two sizes, and the text about
        // checking appears once all of them are there.
        if (have >= total)
            return EngineText::pick(QStringLiteral("Checking the download"), QStringLiteral("جارٍ التحقق من التنزيل"));
        return sizes(have, total);
    case Phase::retrying:
        return EngineText::fill(EngineText::pick(QStringLiteral("The connection dropped. Trying again in {0} s."),
                                                 QStringLiteral("انقطع الاتصال. إعادة المحاولة خلال {0} ث.")),
                                {QString::number(engine.retryIn())});
    // Every other phase, downloading among them, goes on to the speed-based lines below.
    default:
        break;
    }
    const double speed = engine.speed();
    // With no bytes and no speed there is nothing worth counting yet. Bytes from before with no
    // speed measured fall through to the plain sizes at the end.
    if (have == 0 && speed == 0)
        return EngineText::pick(QStringLiteral("Starting the download"), QStringLiteral("جارٍ بدء التنزيل"));
    if (speed > 0) {
        // The speed test above keeps this from dividing by zero. With 200 MB of 1000 MB there and
        // 10 MB a second, 800 MB remain, which makes 80 seconds. When nothing remains the result
        // is not above 0, and the plain sizes are shown without an estimate.
        const double left = double(total - have) / speed;
        if (left > 0) {
            const QString line = EngineText::fill(
                EngineText::pick(QStringLiteral("{0} of {1} · {2}/s · about {3} left"),
                                 QStringLiteral("{0} من {1} · {2}/ث · يتبقى نحو {3}")),
                {EngineText::bytes(have), EngineText::bytes(total), EngineText::rate(speed), EngineText::left(left)});
            return EngineText::keepTogether(line);
        }
    }
    return sizes(have, total);
}

// The kinds with advice of their own are tested first. A network problem, or no recorded problem
// at all, ends at the general message about the connection, so the result is never empty.
QString EngineStatus::problemText(const std::optional<EngineProblem> &problem)
{
    // The division drops the remainder, so adding one less than the step beforehand rounds up. A
    // need of 1,234,567,890 bytes becomes 1,240,000,000, and a need of exactly 1,240,000,000 stays
    // as it is.
    if (problem && problem->kind == Kind::space) {
        // The need is rounded up to a whole ten megabytes, so the advice never asks for too little.
        const qint64 need = (problem->need + 9'999'999) / 10'000'000 * 10'000'000;
        return EngineText::fill(
            EngineText::pick(QStringLiteral("Not enough free space: the download needs about {0} free and this computer has {1}. "
                                            "Delete some files or apps, then try again."),
                             QStringLiteral("المساحة الفارغة غير كافية: يحتاج التنزيل إلى نحو {0} فارغة والمتاح على هذا الحاسوب {1}. "
                                            "احذف بعض الملفات أو التطبيقات ثم حاول مجددًا.")),
            {EngineText::bytes(need), EngineText::bytes(problem->free)});
    }
    if (problem && problem->kind == Kind::cantStart)
        return EngineText::pick(QStringLiteral("Photo search by words could not start on this computer. Remove it, then download it again."),
                                QStringLiteral("تعذّر تشغيل البحث في الصور بالكلمات على هذا الحاسوب. أزِله ثم نزّله مجددًا."));
    if (problem && problem->kind == Kind::unpublished)
        return EngineText::pick(QStringLiteral("Photo search by words can't be downloaded yet: no download service offers it."),
                                QStringLiteral("لا يمكن تنزيل البحث في الصور بالكلمات بعد: لا توجد خدمة تنزيل تقدّمه."));
    return EngineText::pick(QStringLiteral("The download stopped. Check the internet connection and try again."),
                            QStringLiteral("توقف التنزيل. تحقق من الاتصال بالإنترنت وحاول مجددًا."));
}

// Creates the filled button and also records it as m_primary, so a view that called this twice
// would leave the later button as the primary one. The button belongs to m_content and goes away
// with it at the next rebuild.
QPushButton *EngineStatus::primary(const QString &title, const QString &symbol, const char *name)
{
    auto *button = new QPushButton(title, m_content);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(Brand::font(14, QFont::Bold));
    button->setIcon(QIcon(Brand::symbol(symbol, Qt::white, 14, devicePixelRatioF())));
    button->setCursor(Qt::PointingHandCursor);
    // Clicking the button takes no keyboard focus. Return reaches it through primaryButton()
    // instead.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(34);
    // The radius of 17 is half the height of 34, which makes the ends full half circles. Change
    // the two together, and the minimum height set above with them.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 17px;"
                                         " padding: 0 18px; min-height: 34px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(EngineLook::button().name(), EngineLook::button().darker(120).name()));
    m_primary = button;
    return button;
}

// The outlined counterpart of primary(). It leaves m_primary alone, so a view can add it before or
// after the main button.
QPushButton *EngineStatus::secondary(const QString &title, const QString &symbol, const char *name)
{
    auto *button = new QPushButton(title, m_content);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(Brand::font(13, QFont::DemiBold));
    button->setIcon(QIcon(Brand::symbol(symbol, Brand::Look::mark(), 13, devicePixelRatioF())));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(32);
    // Arguments go in by number, not by position in the text: %1 is the fill, %2 the border and %3
    // the text colour. A min-height of 30 plus a 1px border above and below makes the 32 set
    // above, and the radius of 16 is half of that.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %3; background: %1; border: 1px solid %2;"
                                         " border-radius: 16px; padding: 0 14px; min-height: 30px; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(Brand::Look::raised().name(), Brand::Look::line().name(), Brand::Look::mark().name()));
    return button;
}

// Runs once from the constructor, when there is no content yet, and then on each state signal.
// Everything is made anew rather than updated, so pointers to labels or buttons in the block must
// not be kept across a change.
void EngineStatus::rebuild()
{
    // The old content leaves at once, so its buttons can't be found or clicked any more; it is
    // deleted later, since the click that changed the engine may still be running in it.
    if (m_content) {
        m_content->hide();
        // Taking away the parent also takes the widget out of the layout, so old and new content
        // never share the space while the deletion is pending.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The old button is about to be deleted, so the pointer is cleared before the phases are
    // looked at. Phases that don't call primary() then leave it null.
    m_primary = nullptr;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    const qint64 total = m_engine.total();
    switch (m_engine.phase()) {
    case Phase::starting:
    case Phase::removing:
        // A fixed height keeps the block from collapsing to nothing in these phases, which have no
        // text or buttons.
        m_content->setFixedHeight(kBlankHeight);
        break;
    case Phase::absent: {
        QPushButton *download = primary(EngineText::pick(QStringLiteral("Download"), QStringLiteral("تنزيل")),
                                        QStringLiteral("arrow-down"), "download");
        connect(download, &QPushButton::clicked, &m_engine, &PhotoEngine::download);
        QHBoxLayout *line = row(column, 10);
        line->addWidget(download);
        // The stretch takes the spare width, so the button keeps its natural size at the leading
        // edge.
        line->addStretch();
        break;
    }
    // One view serves the three phases; progress() and progressLine() ask the engine again where
    // they differ.
    case Phase::downloading:
    case Phase::retrying:
    case Phase::checking:
        progress(column, total);
        break;
    case Phase::paused:
        paused(column, total);
        break;
    case Phase::failed:
        failed(column, total);
        break;
    case Phase::ready:
        ready(column);
        break;
    }
}

void EngineStatus::progress(QVBoxLayout *column, qint64 total)
{
    auto *bar = new EngineBar(m_content);
    // A total of 0 is raised to 1 to avoid dividing by zero, and a share above 1 is left for the
    // bar to limit.
    bar->set(double(m_engine.have()) / double(std::max<qint64>(total, 1)), true);
    column->addWidget(bar);
    QHBoxLayout *line = row(column, 10);
    const bool retrying = m_engine.phase() == Phase::retrying;
    QLabel *label = plain(progressLine(m_engine, total), "progressLine", m_content);
    // This replaces the label's whole style sheet, so the transparent background has to be stated
    // again beside the new colour.
    if (retrying)
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(EngineLook::news().name()));
    // With the stretch factor the text gets all the spare width and wraps there, while the pause
    // button stays at the trailing edge.
    line->addWidget(label, 1);
    line->addSpacing(8);
    // Pausing is offered while bytes are coming in or a retry is awaited, but not during the
    // check.
    if (m_engine.phase() != Phase::checking) {
        QPushButton *pause = secondary(EngineText::pick(QStringLiteral("Pause"), QStringLiteral("إيقاف مؤقت")),
                                       QStringLiteral("pause-fill"), "pause");
        connect(pause, &QPushButton::clicked, &m_engine, &PhotoEngine::pause);
        line->addWidget(pause);
    }
}

void EngineStatus::paused(QVBoxLayout *column, qint64 total)
{
    auto *bar = new EngineBar(m_content);
    // Unlit, so the bar keeps its length but loses the accent colour while nothing is moving.
    bar->set(double(m_engine.have()) / double(std::max<qint64>(total, 1)), false);
    column->addWidget(bar);
    column->addWidget(plain(EngineText::fill(EngineText::pick(QStringLiteral("Paused: {0} of {1} downloaded"),
                                                              QStringLiteral("متوقف مؤقتًا: نُزِّل {0} من {1}")),
                                             {EngineText::bytes(m_engine.have()), EngineText::bytes(total)}),
                            "pausedLine", m_content));
    QHBoxLayout *line = row(column, 10);
    QPushButton *resume = primary(EngineText::pick(QStringLiteral("Continue"), QStringLiteral("متابعة")),
                                  QStringLiteral("arrow-down"), "continue");
    // Continuing calls the same operation as the first download and the retry; the engine is given
    // no offset from here.
    connect(resume, &QPushButton::clicked, &m_engine, &PhotoEngine::download);
    line->addWidget(resume);
    QPushButton *cancel = secondary(EngineText::pick(QStringLiteral("Cancel download"), QStringLiteral("إلغاء التنزيل")),
                                    QStringLiteral("xmark"), "cancel");
    connect(cancel, &QPushButton::clicked, &m_engine, &PhotoEngine::cancelDownload);
    line->addWidget(cancel);
    line->addStretch();
}

void EngineStatus::failed(QVBoxLayout *column, qint64 total)
{
    const qint64 have = m_engine.have();
    // The bar and sizes appear from the first byte on. The cancel button below uses the same test,
    // since with nothing downloaded there is nothing to cancel.
    if (have >= 1) {
        auto *bar = new EngineBar(m_content);
        bar->set(double(have) / double(std::max<qint64>(total, 1)), false);
        column->addWidget(bar);
        column->addWidget(plain(sizes(have, total), "sizes", m_content));
    }
    const std::optional<EngineProblem> problem = m_engine.problem();
    column->addWidget(EngineLabels::text(problemText(problem), 13, QFont::DemiBold, EngineLook::problem().name(), "problem", m_content));
    // The extra advice needs a recorded network problem. With no problem recorded, the general
    // message above stands alone.
    if (problem && problem->kind == Kind::network)
        column->addWidget(EngineLabels::text(EngineText::pick(QStringLiteral("Office networks sometimes block large downloads. If it keeps "
                                                               "stopping, try another network."),
                                                QStringLiteral("قد تمنع شبكات العمل التنزيلات الكبيرة. إذا تكرر التوقف فجرّب شبكة أخرى.")),
                               12, QFont::Normal, EngineLabels::rgba(Brand::Look::mark(), 0.7), "hint", m_content));
    QHBoxLayout *line = row(column, 10);
    // Trying again can't help while no service publishes the engine.
    if (!(problem && problem->kind == Kind::unpublished)) {
        // When this is skipped, m_primary stays null and the view has no button for Return.
        QPushButton *retry = primary(EngineText::pick(QStringLiteral("Try again"), QStringLiteral("حاول مجددًا")),
                                     QStringLiteral("arrow-clockwise"), "retry");
        connect(retry, &QPushButton::clicked, &m_engine, &PhotoEngine::download);
        line->addWidget(retry);
    }
    if (have >= 1) {
        QPushButton *cancel = secondary(EngineText::pick(QStringLiteral("Cancel download"), QStringLiteral("إلغاء التنزيل")),
                                        QStringLiteral("xmark"), "cancel");
        connect(cancel, &QPushButton::clicked, &m_engine, &PhotoEngine::cancelDownload);
        line->addWidget(cancel);
    }
    line->addStretch();
}

// The message, the photo count and Remove are decided separately, so several can show together. An
// engine that couldn't start shows its problem in place of the "ready" line, even if justReady()
// holds.
void EngineStatus::ready(QVBoxLayout *column)
{
    const std::optional<EngineProblem> problem = m_engine.problem();
    if (problem && problem->kind == Kind::cantStart) {
        column->addWidget(EngineLabels::text(problemText(problem), 13, QFont::DemiBold, EngineLook::problem().name(), "problem", m_content));
    } else if (m_engine.justReady()) {
        QHBoxLayout *line = row(column, 6);
        auto *mark = new QLabel(m_content);
        mark->setPixmap(Brand::symbol(QStringLiteral("checkmark-circle-fill"), EngineLook::ok(), 14, devicePixelRatioF()));
        line->addWidget(mark);
        line->addWidget(EngineLabels::text(EngineText::pick(QStringLiteral("Photo search by words is ready."),
                                              QStringLiteral("البحث في الصور بالكلمات جاهز.")),
                             13, QFont::DemiBold, EngineLook::ok().name(), "ready", m_content), 1);
    }
    // A pass with a total of 0 gets no row, so neither the spinner nor "0 of 0" appears.
    if (m_engine.passTotal() >= 1) {
        QHBoxLayout *line = row(column, 8);
        line->addWidget(new Spinner(12, m_content));
        line->addWidget(EngineLabels::figures(EngineText::fill(EngineText::pick(QStringLiteral("Getting your photos ready for word search: {0} of {1}"),
                                                               QStringLiteral("جارٍ تجهيز صورك للبحث بالكلمات: {0} من {1}")),
                                              {EngineText::count(m_engine.passDone()), EngineText::count(m_engine.passTotal())}),
                             12, QFont::Normal, EngineLabels::rgba(Brand::Look::mark(), 0.75), "passLine", m_content), 1);
    }
    QHBoxLayout *line = row(column, 10);
    QPushButton *remove = secondary(EngineText::pick(QStringLiteral("Remove"), QStringLiteral("إزالة")),
                                    QStringLiteral("trash"), "remove");
    // The click is forwarded as this widget's own signal and the engine is left untouched, so
    // nothing is removed until whoever handles the signal acts.
    connect(remove, &QPushButton::clicked, this, &EngineStatus::removeAsked);
    line->addWidget(remove);
    line->addStretch();
}
