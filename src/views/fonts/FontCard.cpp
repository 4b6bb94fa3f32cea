/*
 * Draws one family's card and keeps it in step with the library and with the card's own install
 * state. The constructor builds the widgets once; after that follow() sets everything that can
 * change, and it runs on each library change, each install change and each resize. The preview
 * text goes from text() through fitted(), which cuts it to the lines wholeLines() finds room for.
 * Showing and hiding the card start and cancel the font's fetch through m_preparing. An install
 * runs in a coroutine that doesn't hold the card, so it can finish after the card is gone.
 */
#include "views/fonts/FontCard.h"

#include "fetch/Actions.h"
#include "platform/UserFonts.h"
#include "runtime/Text.h"
#include "views/fonts/FontPreview.h"
#include "views/look/Brand.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Spinner.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Style sheets take colours as text, and QColor::name() by default leaves the alpha out. Alpha is
// a fraction here, such as 0.18.
QString rgba(QColor colour, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

QColor blue()
{
    return {10, 132, 255};
}

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(Brand::font(11));
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 9px; border-radius: 5px; background: %1; color: %2; border: 1px solid %3; }"
                                         "QPushButton:disabled { color: %4; }")
                              .arg(Brand::Look::raised().name(), Brand::Look::text().name(), Brand::Look::line().name(),
                                   Brand::Look::secondary().name()));
    return button;
}

} // namespace

QStringList FontCard::wholeLines(const QString &text, const QFont &font, int width, int height, qsizetype *end)
{
    // The layout breaks lines where the text does; the line separator is its own break.
    QString laid = text;
    // One character replaces one character, so the layout's positions are also positions in the
    // given text.
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    double used = 0;
    if (end)
        *end = 0;
    layout.beginLayout();
    while (lines.size() < kMaxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A card not yet laid out can give a width of zero or less; one pixel still breaks the
        // text into lines.
        line.setLineWidth(std::max(1, width));
        // The first line skips this test, so a font taller than the room still shows one line.
        if (!lines.isEmpty() && used + line.height() > height)
            break;
        used += line.height();
        // Counted before the trimming below, so the end includes the blanks or break that close
        // the line.
        if (end)
            *end = line.textStart() + line.textLength();
        // Cut from the given text and not from the laid copy, so a break is a newline again and
        // can be trimmed.
        QString piece = text.mid(line.textStart(), line.textLength());
        while (piece.endsWith(u'\n') || piece.endsWith(u' '))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    return lines;
}

// Gives back the text up to the last whole line, with its own breaks kept, so laying it out again
// in the same font and width breaks it the same way.
QString FontCard::fitted(const QString &text, const QFont &font, int width, int height)
{
    qsizetype end = 0;
    const QStringList lines = wholeLines(text, font, width, height, &end);
    QString kept = text.left(end);
    while (kept.endsWith(u'\n') || kept.endsWith(u' '))
        kept.chop(1);
    // Blanks and breaks alone past the kept lines don't count as more text, so they bring no
    // ellipsis.
    if (text.mid(end).trimmed().isEmpty() || lines.isEmpty())
        return kept;
    // The text goes on past the lines that fit: the last of them ends with an ellipsis.
    const QString before = kept.left(kept.size() - lines.last().size());
    // Both strings lost the same trailing blanks and breaks, so this line is the tail of the kept
    // text: 30 characters kept with a last line of 12 leave the first 18 untouched. A blank last
    // line takes nothing away, and the ellipsis then joins the text before it.
    QString last = lines.last();
    const QFontMetricsF metrics(font);
    const QString ellipsis = QStringLiteral("…");
    // Shortens from the end until line and ellipsis fit together. A character stored as a
    // surrogate pair goes as two units, or half of it would stay behind. In a very narrow room
    // only the ellipsis is left.
    while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > width)
        last.chop(last.size() >= 2 && last.back().isLowSurrogate() ? 2 : 1);
    while (last.endsWith(u' '))
        last.chop(1);
    return before + last + ellipsis;
}

// Signals only a real change, and follow() then redraws the first button.
void FontCardUI::setInstalling(bool installing)
{
    if (installing == m_installing)
        return;
    m_installing = installing;
    emit installingChanged();
}

// The title and button rows sit in holders of fixed height, because heightFor() adds up the same
// constants without building a card. The ui may be null.
FontCard::FontCard(FontLibrary::Face face, FontLibrary &lib, FontCardUI *ui, QWidget *parent)
    : QWidget(parent)
    , m_face(std::move(face))
    , m_lib(lib)
    , m_ui(ui)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    // The catalogue's words are shown as they are; a long family name shortens with an
    // ellipsis and shows whole in its help.
    auto *name = new ElidedLabel(m_face.family, this);
    name->setObjectName(QStringLiteral("family"));
    name->setFont(Brand::font(14, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::text().name()));
    // At most its natural width, so the chip stands right after a short name, while a long name
    // gives way down to the minimum.
    name->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    name->setMinimumWidth(40);
    titleRow->addWidget(name);
    const bool google = m_face.source == u"google";
    m_chip = new QLabel(google ? QStringLiteral("Google") : QStringLiteral("This Computer"), this);
    m_chip->setTextFormat(Qt::PlainText);
    m_chip->setFont(Brand::font(10, QFont::DemiBold));
    m_chip->setStyleSheet(QStringLiteral("QLabel { padding: 2px 6px; border-radius: 8px; background: %1; color: %2; }")
                              .arg(rgba(google ? blue() : Brand::Look::green(), 0.18), Brand::Look::text().name()));
    titleRow->addWidget(m_chip);
    titleRow->addStretch(1);
    titleRow->addSpacing(4);
    m_details = new QLabel(details(m_face), this);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setFont(Brand::font(11));
    m_details->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    titleRow->addWidget(m_details);
    auto *titleHolder = new QWidget(this);
    titleHolder->setFixedHeight(kTitleHeight);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleHolder->setLayout(titleRow);
    column->addWidget(titleHolder);

    // Preview and waiting line share one place, so the card's height stays the same when the font
    // arrives.
    m_previewStack = new QStackedWidget(this);
    m_preview = new FontPreview(m_previewStack);
    m_preview->setTextColor(Brand::Look::text());
    m_waiting = new QWidget(m_previewStack);
    auto *waitingRow = new QHBoxLayout(m_waiting);
    waitingRow->setContentsMargins(0, 0, 0, 0);
    waitingRow->setSpacing(6);
    waitingRow->addWidget(new Spinner(14, m_waiting), 0, Qt::AlignVCenter);
    auto *getting = new QLabel(QStringLiteral("Getting the font…"), m_waiting);
    getting->setTextFormat(Qt::PlainText);
    getting->setFont(Brand::font(12));
    getting->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    waitingRow->addWidget(getting, 0, Qt::AlignVCenter);
    waitingRow->addStretch(1);
    m_previewStack->addWidget(m_preview);
    m_previewStack->addWidget(m_waiting);
    column->addWidget(m_previewStack);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // Made without words: follow() gives it its text, state and help at the end of the
    // constructor.
    m_first = smallButton(QString(), this);
    connect(m_first, &QPushButton::clicked, this, &FontCard::pressFirst);
    buttons->addWidget(m_first);
    m_copy = smallButton(QStringLiteral("Copy Name"), this);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_face.family);
    });
    buttons->addWidget(m_copy);
    // For other sources m_site stays null, and siteButton() returns null.
    if (google) {
        m_site = smallButton(QStringLiteral("Open on Google Fonts"), this);
        connect(m_site, &QPushButton::clicked, this, [this] {
            const QString address = FontLibrary::specimenAddress(m_face.family);
            if (!address.isEmpty())
                Actions::open(QUrl(address));
        });
        buttons->addWidget(m_site);
    }
    buttons->addStretch(1);
    if (!m_face.designers.isEmpty()) {
        auto *designers = new ElidedLabel(m_face.designers, this);
        designers->setObjectName(QStringLiteral("designers"));
        designers->setFont(Brand::font(10));
        designers->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
        // The buttons keep their room; the designers get what is left.
        designers->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        designers->setMinimumWidth(20);
        designers->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        buttons->addWidget(designers);
    }
    auto *buttonHolder = new QWidget(this);
    buttonHolder->setFixedHeight(kButtonsHeight);
    buttonHolder->setLayout(buttons);
    column->addWidget(buttonHolder);
    column->addStretch(1);

    connect(&m_lib, &FontLibrary::changed, this, &FontCard::follow);
    if (m_ui)
        connect(m_ui, &FontCardUI::installingChanged, this, &FontCard::follow);
    // Has to come last, since it uses the stack, both of its pages and the first button.
    follow();
}

FontCard::~FontCard()
{
    // Deleting a card still on show doesn't reach this class's hideEvent(), as this part of the
    // object is gone when QWidget's destructor runs. The fetch is cancelled here instead.
    m_preparing.cancel();
}

void FontCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The font is fetched only for cards in view, which the grid builds only there; a card
    // shown again asks again.
    m_preparing.cancel();
    // The token before this one is cancelled, so each showing gets its own for hideEvent() to
    // cancel.
    m_preparing = CancelToken();
    m_lib.prepare(m_face, m_preparing);
}

void FontCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_preparing.cancel();
}

// A sample with words in it comes back untrimmed. Without one, an Arabic face gets the Arabic
// pangram only while the Arabic category is chosen or when the face has no category; under another
// category it gets the Latin one. FontGrid measures this same text.
QString FontCard::text(const FontLibrary::Face &face, const FontLibrary &lib)
{
    if (!Text::trimSpacesTabs(lib.sample()).isEmpty())
        return lib.sample();
    if (!face.arabic)
        return QString::fromUtf8(kPangram);
    if (lib.category() == u"Arabic" || face.category.isEmpty())
        return QString::fromUtf8(kArabicPangram);
    return QString::fromUtf8(kPangram);
}

// Gives, for example, "Serif · Arabic · 4 styles"; a single style drops the plural, and an empty
// category is left out.
QString FontCard::details(const FontLibrary::Face &face)
{
    QStringList parts;
    if (!face.category.isEmpty())
        parts << face.category;
    if (face.arabic)
        parts << QStringLiteral("Arabic");
    const qsizetype count = face.styles.size();
    parts << QStringLiteral("%1 style%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
    return parts.join(QStringLiteral(" · "));
}

// An estimate in the app's own font, so a height is known before the family's font can be drawn.
// At size 24 with a line spacing of 30, one line gives max(33.6, 34.5), rounded up to 35, and two
// lines give 69.
int FontCard::previewHeight(const QString &text, double size, int width)
{
    const QFontMetricsF metrics(Brand::font(std::max(1, int(std::lround(size)))));
    // The room is practically endless downward, so only the width decides the line count, which is
    // then held between one and kMaxLines.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width - 2 * kPadding), 1e6), Qt::TextWordWrap, text);
    const double lines = std::clamp(std::ceil(bounds.height() / metrics.lineSpacing()), 1.0, double(kMaxLines));
    return int(std::ceil(std::max(1.4 * size, lines * metrics.lineSpacing() * 1.15)));
}

// The fixed parts come to 24 + 22 + 8 + 8 + 26 = 88, so a preview of 69 makes a card of 157. A
// change to the constructor's margins, spacing or rows must be made here and in follow() too.
int FontCard::heightFor(const QString &text, double size, int width)
{
    return 2 * kPadding + kTitleHeight + kSpacing + previewHeight(text, size, width) + kSpacing + kButtonsHeight;
}

QString FontCard::firstButtonText() const
{
    return m_first->text();
}

bool FontCard::firstButtonEnabled() const
{
    return m_first->isEnabled();
}

bool FontCard::waiting() const
{
    return m_previewStack->currentWidget() == m_waiting;
}

// Works everything out afresh from the library and the ui, so it can run at any time and in any
// order. In the constructor the width is only provisional; resizeEvent() calls again with the real
// one.
void FontCard::follow()
{
    const std::optional<QString> name = m_lib.drawName(m_face);
    const QString shown = text(m_face, m_lib);
    int height = previewHeight(shown, m_lib.size(), width());
    // A card given a height (its row's) lets the preview have all of it between the title and
    // the buttons: a face wider than the estimate then wraps into it instead of losing lines.
    if (testAttribute(Qt::WA_Resized))
        height = std::max(height, this->height() - 2 * kPadding - kTitleHeight - kButtonsHeight - 2 * kSpacing);
    // In a row 200 high the preview gets 200 - 24 - 22 - 26 - 16 = 112, the reverse of
    // heightFor().
    m_previewStack->setFixedHeight(height);
    if (name) {
        // The whole lines that fit, measured as the preview lays them (at a whole size, scaled),
        // with an ellipsis where the text goes on past them; a copy gives the user's own words.
        const double scale = FontPreview::scaleFor(m_lib.size());
        // Room on the card is divided by the scale to get room in the laid font's units: a card
        // 324 wide has 300 inside, which at a scale of 1.5 is 200.
        m_preview->setPreview(fitted(shown, FontPreview::laidFont(*name, m_lib.size()), int((width() - 2 * kPadding) / scale),
                                     int(height / scale)),
                              shown, *name, m_lib.size());
        m_previewStack->setCurrentWidget(m_preview);
    } else {
        m_previewStack->setCurrentWidget(m_waiting);
    }

    // Installed families are looked up in lower case. pressFirst() makes the same test, so the two
    // must change together.
    const bool inUse = m_face.source == u"mac" || m_lib.installed().contains(m_face.family.toLower());
    const bool installing = m_ui && m_ui->installing();
    if (inUse) {
        m_first->setText(QStringLiteral("Show in Font Viewer"));
        m_first->setEnabled(true);
        // The same button may have been Install before, so its old help has to go.
        m_first->setToolTip(QString());
    } else {
        m_first->setText(installing ? QStringLiteral("Installing…") : QStringLiteral("Install"));
        m_first->setEnabled(!installing);
        m_first->setToolTip(QStringLiteral("All %1 styles into your Fonts folder, for every app").arg(m_face.styles.size()));
    }
}

// Decides from the library's state at the click and not from the button's words.
void FontCard::pressFirst()
{
    const bool inUse = m_face.source == u"mac" || m_lib.installed().contains(m_face.family.toLower());
    if (inUse) {
        UserFonts::showViewer();
        return;
    }
    if (!m_ui || m_ui->installing())
        return;
    // Set before the task starts: a QCoro task runs at once up to its first wait, so an install
    // that ended without waiting would otherwise clear the flag first and leave it set.
    m_ui->setInstalling(true);
    installTask(&m_lib, m_ui, m_face);
}

// Static, with its arguments held by the coroutine, because scrolling can delete the card during
// an install. The ui is watched through a QPointer and may be gone too; the library must outlive
// the task.
QCoro::Task<> FontCard::installTask(FontLibrary *lib, QPointer<FontCardUI> ui, FontLibrary::Face face)
{
    co_await lib->install(face);
    if (ui)
        ui->setInstalling(false);
}

void FontCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both the wrapping and the place of the ellipsis depend on the new size.
    follow();
}

void FontCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Brand::Look::secondary();
    // Nearly clear, so the ground painted by the parent shows through the panel.
    fill.setAlphaF(0.08);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, fill);
}
