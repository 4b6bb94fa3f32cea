/*
 * Shows the engine's state outside its own window, as a pill button, a hint line and a line
 * counting prepared photos. Each following widget connects its follow() to the engine's state
 * signal and also calls it once at construction, so it is right before any signal comes. The two
 * slots stay in place and show or hide an inner widget, which lets them keep listening while they
 * take up no content height. The button and the hint both open the same shared window.
 */
#include "views/engines/EngineWidgets.h"

#include "clip/EngineText.h"
#include "clip/PhotoEngine.h"
#include "local/LocalLibrary.h"
#include "views/engines/EngineStatus.h"
#include "views/engines/EnginesWindow.h"
#include "views/engines/TabularLabel.h"
#include "views/look/Brand.h"
#include "views/look/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace {

// Used by both sizeHint() and paintEvent(), which have to agree on the widths or the text won't
// fit the pill.
constexpr int kSymbol = 14;
constexpr int kDot = 9;

const auto rgba = &EngineLabels::rgba;

QString title()
{
    return EngineText::pick(QStringLiteral("Engines"), QStringLiteral("المحركات"));
}

// Set on the widgets explicitly, so they follow the language of the engine texts whatever
// direction their parent has.
Qt::LayoutDirection direction()
{
    return EngineText::arabic() ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace

EnginesButton::EnginesButton(PhotoEngine &engine, QWidget *parent)
    : QAbstractButton(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("enginesButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [] { EnginesWindow::shared().show(); });
    connect(&m_engine, &PhotoEngine::stateChanged, this, &EnginesButton::follow);
    follow();
}

// Empty unless a download is under way, and then neither the room nor the text for a percentage is
// added to the pill.
std::optional<QString> EnginesButton::percent(const PhotoEngine &engine)
{
    if (!engine.downloading())
        return std::nullopt;
    qint64 total = engine.total();
    // Keeps the division below from meeting a total of 0.
    if (total < 2)
        total = 1;
    // The conversion cuts the fraction off, so 999 of 1000 gives 99 and 100 appears only once all
    // bytes are there. EngineBar::percent() rounds, and would report 100 for the same numbers.
    const qint64 number = qint64(double(engine.have()) * 100.0 / double(total));
    return QChar(EngineText::kIsolate) + QString::number(number) + u'%' + QChar(EngineText::kPopIsolate);
}

void EnginesButton::follow()
{
    setText(title());
    const bool attention = m_engine.wantsAttention();
    const QString notDownloaded = EngineText::pick(QStringLiteral("Engines: photo search by words is not downloaded yet"),
                                                   QStringLiteral("المحركات: البحث في الصور بالكلمات لم يُنزَّل بعد"));
    setToolTip(attention ? notDownloaded
                         : EngineText::pick(QStringLiteral("Engines: downloads that add a feature, like photo search by words"),
                                            QStringLiteral("المحركات: تنزيلات تضيف ميزة، مثل البحث في الصور بالكلمات")));
    // The dot is merely painted, so the accessible name has to carry its message.
    setAccessibleName(attention ? notDownloaded : title());
    setLayoutDirection(direction());
    // The percentage may have come, gone or grown, which changes sizeHint(). With a fixed size
    // policy the layout has to be told to ask again.
    updateGeometry();
    update();
}

QSize EnginesButton::sizeHint() const
{
    const QFontMetrics metrics(Brand::font(13, QFont::DemiBold));
    // The sum repeats the steps of paintEvent(): margin, symbol, gap, title, margin. A title 50
    // wide makes 12 + 14 + 6 + 50 + 12 = 94, and the 2 for the dot makes 96. A percentage 30 wide
    // adds 6 + 30, for 132.
    int width = 12 + kSymbol + 6 + metrics.horizontalAdvance(text()) + 12;
    if (const std::optional<QString> shown = percent())
        width += 6 + int(std::ceil(TabularLabel::advance(*shown, Brand::font(13, QFont::DemiBold))));
    // Room for the attention dot, which stands out past the trailing edge.
    return {width + 2, kHeight + 1};
}

Brand::Symbol EnginesButton::symbolShown()
{
    return {QStringLiteral("arrow-down-circle"), Brand::Look::mark(), kSymbol};
}

void EnginesButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The pill leaves room on its trailing side for the dot, which stands out past its corner.
    const QRectF pill(rtl ? 2.5 : 0.5, 1.5, width() - 3.0, kHeight - 1.0);
    // The half pixels in the pill's position centre this 1-pixel outline on whole pixels. In a
    // button 96 wide the pill runs from 0.5 to 93.5, or from 2.5 to 95.5 right to left.
    painter.setPen(QPen(Brand::Look::line(), 1));
    painter.setBrush(isDown() ? Brand::Look::raised() : Brand::Look::surface());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QFont font = Brand::font(13, QFont::DemiBold);
    const QFontMetrics metrics(font);
    painter.setFont(font);
    const QPixmap symbol = Brand::symbol(symbolShown(), devicePixelRatioF());
    const std::optional<QString> shown = percent();
    // Laid out from the start side: the symbol, the title, then the percentage.
    double x = 12;
    // Returns the left edge for an item `w` wide and moves x past it and a gap of 6, so it must be
    // called once per item, in reading order. From a pill starting at 0.5 the symbol lands at 12.5
    // and the title at 32.5. Right to left, with the pill ending at 95.5, the symbol lands at 95.5
    // - 12 - 14 = 69.5.
    auto place = [&](double w) {
        const double at = rtl ? pill.right() - x - w : pill.left() + x;
        x += w + 6;
        return at;
    };
    painter.drawPixmap(QPointF(place(kSymbol), pill.center().y() - kSymbol / 2.0), symbol);
    const double titleWidth = metrics.horizontalAdvance(text());
    painter.setPen(Brand::Look::mark());
    painter.drawText(QRectF(place(titleWidth), pill.top(), titleWidth, pill.height()), Qt::AlignVCenter, text());
    if (shown) {
        const double w = TabularLabel::advance(*shown, font);
        QColor faded = Brand::Look::mark();
        faded.setAlphaF(0.75f);
        painter.setPen(faded);
        // Digits of equal width: the percentage counts up without shifting the pill's text.
        TabularLabel::paint(painter, QPointF(place(w), pill.center().y() - metrics.height() / 2), *shown);
    }
    if (m_engine.wantsAttention()) {
        // Drawn last so that it covers the pill's outline. It reaches 2 past the trailing side and
        // 1 above the top, within the room left around the pill.
        const QRectF dot(rtl ? pill.left() - 2 : pill.right() + 2 - kDot, pill.top() - 1, kDot, kDot);
        painter.setPen(QPen(Brand::Look::ink(), 1.5));
        painter.setBrush(EngineLook::news());
        painter.drawEllipse(dot);
    }
}

// The texts and the direction are set once, here. Whether the line is visible is left to
// EngineHintSlot.
EngineHintLine::EngineHintLine(QWidget *parent)
    : QWidget(parent)
    , m_button(new QPushButton(title(), this))
{
    setObjectName(QStringLiteral("engineHintLine"));
    setLayoutDirection(direction());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 7, 14, 7);
    row->setSpacing(8);
    auto *symbol = new QLabel(this);
    QColor symbolColour = Brand::Look::mark();
    // 178 of 255 is an opacity of about 0.7.
    symbolColour.setAlpha(178);
    symbol->setPixmap(Brand::symbol(QStringLiteral("sparkle-magnifyingglass"), symbolColour, kSymbol,
                                    devicePixelRatioF()));
    row->addWidget(symbol);
    auto *hint = new QLabel(EngineText::pick(QStringLiteral("For better results, download photo search by words."),
                                             QStringLiteral("لنتائج أفضل، نزّل البحث في الصور بالكلمات.")),
                            this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setFont(Brand::font(13));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(rgba(Brand::Look::mark(), 0.85)));
    row->addWidget(hint);
    m_button->setObjectName(QStringLiteral("engines"));
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFont(Brand::font(13, QFont::DemiBold));
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }"
                                           "QPushButton:hover { text-decoration: underline; }")
                                .arg(Brand::red().lighter(115).name()));
    connect(m_button, &QPushButton::clicked, this, [] { EnginesWindow::shared().show(); });
    row->addWidget(m_button);
    row->addStretch();
}

void EngineHintLine::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass paints no background by itself. The temporary painter ends with the
    // statement, as it must before painting is over.
    QPainter(this).fillRect(rect(), Brand::Look::surface());
}

EngineHintSlot::EngineHintSlot(PhotoEngine &engine, LocalLibrary &library, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_library(library)
    , m_line(new EngineHintLine(this))
{
    setObjectName(QStringLiteral("engineHintSlot"));
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_line);
    connect(&m_engine, &PhotoEngine::stateChanged, this, &EngineHintSlot::follow);
    follow();
}

// All the conditions must hold. An engine that wants attention because it couldn't start gets no
// hint, since advice to download would not fit, and neither does a library with a count of 0.
bool EngineHintSlot::wanted(const PhotoEngine &engine, qint64 indexed)
{
    const std::optional<EngineProblem> problem = engine.problem();
    return engine.wantsAttention() && !(problem && problem->kind == EngineProblem::Kind::cantStart)
           && !engine.otherAppSearches() && indexed > 0;
}

// The library's count has no signal connected here, so it is read again whenever the slot is
// shown.
void EngineHintSlot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    follow();
}

void EngineHintSlot::follow()
{
    m_line->setVisible(wanted(m_engine, m_library.count()));
}

EnginePassLine::EnginePassLine(PhotoEngine &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_label(new TabularLabel(QString(), this))
{
    setObjectName(QStringLiteral("enginePassLine"));
    m_label->setWordWrap(false);
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_label);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Brand::font(12));
    m_label->setForegroundRole(QPalette::PlaceholderText);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    connect(&m_engine, &PhotoEngine::stateChanged, this, &EnginePassLine::follow);
    follow();
}

bool EnginePassLine::wanted(const PhotoEngine &engine)
{
    return engine.installed() && engine.passTotal() > 0;
}

void EnginePassLine::follow()
{
    // The text is renewed even while the label is hidden, so it is already current when the next
    // line shows it.
    m_label->setText(EngineText::fill(EngineText::pick(QStringLiteral("Getting your photos ready for word search: {0} of {1}"),
                                                       QStringLiteral("جارٍ تجهيز صورك للبحث بالكلمات: {0} من {1}")),
                                      {EngineText::count(m_engine.passDone()), EngineText::count(m_engine.passTotal())}));
    m_label->setVisible(wanted(m_engine));
}

EnginePassSlot::EnginePassSlot(PhotoEngine &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_row(new QWidget(this))
{
    setObjectName(QStringLiteral("enginePassSlot"));
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_row);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    row->addWidget(new Spinner(12, m_row));
    // This line follows the engine through its own connection; the slot just decides about the row
    // around it.
    row->addWidget(new EnginePassLine(engine, m_row));
    row->addStretch();
    connect(&m_engine, &PhotoEngine::stateChanged, this, &EnginePassSlot::follow);
    follow();
}

void EnginePassSlot::follow()
{
    m_row->setLayoutDirection(direction());
    // The same condition as EnginePassLine::wanted(), and the two must change together. Otherwise
    // the spinner could turn beside a hidden text, or the row could hide a text that is wanted.
    m_row->setVisible(m_engine.installed() && m_engine.passTotal() >= 1);
}

void EnginePassSlot::paintEvent(QPaintEvent *)
{
    // With the row hidden nothing is filled, so a slot that still has some area leaves no coloured
    // strip.
    if (m_row->isVisible())
        QPainter(this).fillRect(rect(), Brand::Look::surface());
}
