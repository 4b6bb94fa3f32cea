/*
 * Builds the fonts page and keeps it in step with the library. Each control writes its choice to
 * the library alone; the page is redrawn when the library signals back, so control and display
 * never pass values to each other directly. Two slots take those signals: one sets the header and
 * the banner from the library's current values, the other hands the grid a new list of faces for
 * the search text. The constructor makes every widget, connects both slots, then runs each once
 * for the first state. The library is started when the page is shown, not when it is built.
 */
#include "views/fonts/FontsView.h"

#include "fonts/FontLibrary.h"
#include "model/SearchModel.h"
#include "views/fonts/FontGrid.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/Spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The slider moves in hundredths of a point, so sizes between whole points can be chosen.
constexpr int kSliderScale = 100;

// The filter row's capsule with a menu, lit while its choice narrows the list.
Chip *menuButton(QWidget *parent)
{
    auto *button = new Chip(parent);
    // A child of the button, so the menu is deleted with it.
    auto *menu = new QMenu(button);
    Brand::dressMenu(menu);
    button->setMenu(menu);
    return button;
}

// The "A" at either end of the size slider: 10 pixels at the small end, 16 at the large.
QLabel *sizeLetter(int pixels, QWidget *parent)
{
    auto *letter = new QLabel(QStringLiteral("A"), parent);
    letter->setFont(Brand::font(pixels, QFont::DemiBold));
    letter->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    return letter;
}
} // namespace

const QList<std::pair<QString, QString>> &FontsView::sources()
{
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("All Fonts"), QString()},
        {QStringLiteral("On This Computer"), QStringLiteral("mac")},
        {QStringLiteral("Google Fonts"), QStringLiteral("google")},
    };
    return list;
}

const QStringList &FontsView::kinds()
{
    static const QStringList list = {QString(),
                                     QStringLiteral("Sans Serif"),
                                     QStringLiteral("Serif"),
                                     QStringLiteral("Display"),
                                     QStringLiteral("Handwriting"),
                                     QStringLiteral("Monospace"),
                                     QStringLiteral("Arabic")};
    return list;
}

// An empty or unknown value falls through to the first entry's title, so that entry has to stay
// the "everything" choice.
QString FontsView::sourceTitle(const QString &source)
{
    for (const auto &[title, value] : sources()) {
        if (!value.isEmpty() && value == source)
            return title;
    }
    return sources().first().first;
}

QString FontsView::kindTitle(const QString &category)
{
    return category.isEmpty() ? QStringLiteral("Every Kind") : category;
}

// Cuts the fraction off rather than rounding: 24.75 reads "24 pt", though the slider and the
// library keep the hundredths.
QString FontsView::sizeTip(double size)
{
    return QStringLiteral("Preview size: %1 pt").arg(qint64(std::trunc(size)));
}

FontsView::FontsView(FontLibrary &lib, SearchModel &model, QWidget *parent)
    : QWidget(parent)
    , m_lib(lib)
    , m_model(model)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_sourceMenu = menuButton(header);
    for (const auto &[title, value] : sources()) {
        // A plain copy for the lambda: a structured binding can't be captured before C++20.
        const QString chosen = value;
        m_sourceMenu->menu()->addAction(title, this, [this, chosen] { m_lib.setSource(chosen); });
    }
    row->addWidget(m_sourceMenu);
    m_kindMenu = menuButton(header);
    for (const QString &kind : kinds()) {
        m_kindMenu->menu()->addAction(kindTitle(kind), this, [this, kind] { m_lib.setCategory(kind); });
        if (kind.isEmpty())
            m_kindMenu->menu()->addSeparator();
    }
    row->addWidget(m_kindMenu);
    m_sample = new QLineEdit(header);
    m_sample->setMinimumWidth(200);
    m_sample->setFont(Brand::font(13));
    m_sample->setText(m_lib.sample());
    // textEdited comes only from the user's typing, so the setText in follow() doesn't write back
    // to the library.
    connect(m_sample, &QLineEdit::textEdited, this, [this](const QString &text) { m_lib.setSample(text); });
    row->addWidget(m_sample, 1);

    m_sizeGroup = new QWidget(header);
    auto *sizeRow = new QHBoxLayout(m_sizeGroup);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(5);
    sizeRow->addWidget(sizeLetter(10, m_sizeGroup));
    m_slider = new QSlider(Qt::Horizontal, m_sizeGroup);
    m_slider->setFixedWidth(110);
    // The range goes first, 1200 to 12000 here, since setValue clamps to it; both run before the
    // connect, so building the page never sets the library's size.
    m_slider->setRange(int(kMinSize * kSliderScale), int(kMaxSize * kSliderScale));
    m_slider->setValue(int(std::lround(m_lib.size() * kSliderScale)));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        const double size = double(value) / kSliderScale;
        // A library size finer than the slider's step survives: 24.004 rounds to 2400, and a
        // slider at 2400 leaves it alone instead of setting 24.
        if (std::lround(m_lib.size() * kSliderScale) != value)
            m_lib.setSize(size);
    });
    sizeRow->addWidget(m_slider);
    sizeRow->addWidget(sizeLetter(16, m_sizeGroup));
    row->addWidget(m_sizeGroup);
    m_spinner = new Spinner(16, header);
    row->addWidget(m_spinner);
    page->addWidget(header);

    m_banner = new QLabel(this);
    // The problem may quote the catalogue's answer: shown as it is, never as markup.
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setFont(Brand::font(12));
    m_banner->setWordWrap(true);
    m_banner->setContentsMargins(12, 5, 12, 5);
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,159,10,0.15); color: %1; }").arg(Brand::Look::text().name()));
    page->addWidget(m_banner);

    auto *line = new QWidget(this);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Brand::Look::line().name()));
    page->addWidget(line);

    m_grid = new FontGrid(lib, this);
    page->addWidget(m_grid, 1);

    // The braced list needs all its signals to be of one type; one with other arguments, or of
    // another class as the search text's is, takes its own connect.
    for (auto signal : {&FontLibrary::facesChanged, &FontLibrary::sourceChanged, &FontLibrary::categoryChanged,
                        &FontLibrary::loadingGoogleChanged})
        connect(&m_lib, signal, this, &FontsView::refill);
    connect(&m_model, &SearchModel::textChanged, this, &FontsView::refill);
    connect(&m_lib, &FontLibrary::changed, this, &FontsView::follow);
    // Last, because both calls use the widget pointers, which hold nothing valid until the lines
    // above have set them.
    follow();
    refill();
}

// Runs at every show, not just the first, so start() is called repeatedly over the page's life.
void FontsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_lib.start();
}

// The loading flag goes along so that the grid can tell an empty list still being fetched from a
// search with no match.
void FontsView::refill()
{
    m_grid->setFaces(m_lib.shown(m_model.text()), m_lib.loadingGoogle());
}

// Runs on the library's general change signal only: a new value the library doesn't announce there
// leaves the header as it was.
void FontsView::follow()
{
    m_sourceMenu->setText(sourceTitle(m_lib.source()));
    m_sourceMenu->setLit(!m_lib.source().isEmpty());
    m_kindMenu->setText(kindTitle(m_lib.category()));
    m_kindMenu->setLit(!m_lib.category().isEmpty());
    m_sample->setPlaceholderText(QString::fromUtf8(m_lib.category() == u"Arabic" ? kArabicPlaceholder : kPlaceholder));
    // Setting equal text again would send the cursor to the end while the user types in the
    // middle.
    if (m_sample->text() != m_lib.sample())
        m_sample->setText(m_lib.sample());
    if (std::lround(m_lib.size() * kSliderScale) != m_slider->value()) {
        // The slider clamps what it is given: a library size of 150 would land on 12000 and,
        // unblocked, be written back as 120.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(int(std::lround(m_lib.size() * kSliderScale)));
    }
    m_sizeGroup->setToolTip(sizeTip(m_lib.size()));
    m_spinner->setVisible(m_lib.loadingGoogle());
    // While hidden, the banner takes no room in the layout and the grid gets its height.
    m_banner->setVisible(m_lib.problem().has_value());
    m_banner->setText(m_lib.problem().value_or(QString()));
}
