// The fonts page and its cards: this machine's fonts, the catalogue, a filter and the user's
// own preview text as pictures for a person to look at, each checked for what it must show;
// the texts of the page and the cards; and only the cards in view built while a few thousand
// families scroll by.

#include "fetch/Actions.h"
#include "fonts/FontTesting.h"
#include "model/SearchModel.h"
#include "runtime/Settings.h"
#include "support/Await.h"
#include "support/Grabs.h"
#include "views/fonts/FontCard.h"
#include "views/fonts/FontGrid.h"
#include "views/fonts/FontPreview.h"
#include "views/fonts/FontsView.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Spinner.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

using test::googleFace;
using test::macFace;
using test::until;

namespace {

const QSize kWindow(1240, 760);

// No preview words or size stored, as in a new process: a library reads them as it is made,
// and an earlier test of this process may have left its own.
struct NoStoredPreview {
    NoStoredPreview()
    {
        Settings::remove(QStringLiteral("fontSample"));
        Settings::remove(QStringLiteral("fontSize"));
    }
};

// The page in a window dressed as the main window dresses it, over a library of its own and
// the shared search model, whose words it reads; the library starts from its own preview.
struct Page : NoStoredPreview {
    Page()
    {
        SearchModel::shared().setText(QString());
        root.setStyleSheet(Brand::styleSheet());
        root.setPalette(Brand::palette());
        root.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new FontsView(*made.lib, SearchModel::shared(), &root);
        layout->addWidget(view);
        root.resize(kWindow);
    }
    ~Page() { SearchModel::shared().setText(QString()); }
    void show()
    {
        root.show();
        EXPECT_TRUE(until([this] { return !made.lib->loadingGoogle() && !made.lib->faces().isEmpty(); }));
    }
    FontGrid *grid() const { return view->grid(); }
    QList<FontCard *> cards() const
    {
        QList<FontCard *> list = grid()->builtCards();
        std::sort(list.begin(), list.end(), [](FontCard *a, FontCard *b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        return list;
    }
    bool settled() const
    {
        return until([this] {
            const QList<FontCard *> list = cards();
            return !list.isEmpty() && std::none_of(list.begin(), list.end(), [](FontCard *card) { return card->waiting(); });
        });
    }
    QRect inRoot(QWidget *widget) const { return {widget->mapTo(&root, QPoint(0, 0)), widget->size()}; }
    QImage save(const QString &name)
    {
        const QImage image = root.grab().toImage();
        EXPECT_EQ(image.size(), kWindow);
        EXPECT_TRUE(test::saveGrab(image, name)) << name.toStdString();
        return image;
    }
    test::Library made;
    QWidget root;
    FontsView *view = nullptr;
};

// Pixels of `area` in which one channel stands clearly above the other two: a tinted ground.
int tinted(const QImage &image, QRect area, int channel)
{
    int count = 0;
    const QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int values[] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            const int other = std::max(values[(channel + 1) % 3], values[(channel + 2) % 3]);
            count += values[channel] > other + 8 ? 1 : 0;
        }
    }
    return count;
}

// A card of a face of this machine in a window of its own that has the keys, previewing
// `sample` at `pixels` (the library's own size when 0); `text` is the item its words lie in.
struct ShownCard {
    ShownCard(const QString &sample, QSize size, double pixels = 0)
    {
        if (pixels > 0)
            made.lib->setSize(pixels);
        made.lib->setSample(sample);
        card = new FontCard(macFace(QStringLiteral("DejaVu Serif"), QStringLiteral("Serif")), *made.lib, &ui, &holder);
        card->resize(size);
        holder.resize(size);
        holder.show();
        holder.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&holder));
        card->layout()->activate();
        for (QGraphicsItem *item : card->preview()->scene()->items())
            text = text ? text : dynamic_cast<QGraphicsTextItem *>(item);
    }
    test::Library made;
    FontCardUI ui;
    QWidget holder;
    QPointer<FontCard> card;
    QGraphicsTextItem *text = nullptr;
};

const char *const kCatalogueFamilies[] = {"Open Sans", "Roboto Mono", "Dancing Script", "Amiri", "Reem Kufi", "Lalezar", "Lone Family"};

// The catalogue's families served, and none of them known to the process yet. A preview an earlier
// test fetched stays in the process's font database, where a new library takes the family for one
// of this machine's: its card would offer the font viewer and fetch no preview of its own.
void serveCatalogueFiles()
{
    QSet<QString> families;
    for (const char *family : kCatalogueFamilies) {
        families.insert(QString::fromLatin1(family));
        test::serveFamily(QString::fromLatin1(family), {"400", "700", "300"});
    }
    // Application fonts are numbered from 0 as they are added; a number that was removed, or
    // never given, has no families.
    for (int id = 0; id < 10000; ++id) {
        const QStringList registered = QFontDatabase::applicationFontFamilies(id);
        if (std::any_of(registered.begin(), registered.end(), [&families](const QString &family) { return families.contains(family); }))
            QFontDatabase::removeApplicationFont(id);
    }
}

TEST(FontsPage, showsThisMachinesFontsAsCardsInTheirOwnFonts)
{
    test::installTestFonts();
    Page page;
    page.made.lib->setSource(QStringLiteral("mac"));
    page.show();
    ASSERT_TRUE(page.settled());
    const QImage image = page.save(QStringLiteral("fonts-this-machine.png"));

    EXPECT_EQ(page.view->sourceMenu()->text(), QStringLiteral("On This Computer"));
    EXPECT_EQ(page.view->kindMenu()->text(), QStringLiteral("Every Kind"));
    const QList<FontCard *> cards = page.cards();
    ASSERT_GE(cards.size(), 3);
    for (FontCard *card : cards) {
        SCOPED_TRACE(card->face().family.toStdString());
        EXPECT_EQ(card->face().source, QStringLiteral("mac"));
        EXPECT_EQ(card->firstButtonText(), QStringLiteral("Show in Font Viewer"));
        EXPECT_EQ(card->siteButton(), nullptr);
        EXPECT_EQ(card->preview()->laidFont().family(), card->face().family);
    }
    // The first card's preview is drawn, in the card's own ground.
    FontCard *first = cards.first();
    EXPECT_EQ(first->preview()->text(), QString::fromLatin1(FontCard::kPangram));
    EXPECT_TRUE(test::lightOnDark(image, page.inRoot(first->preview())));
    // A green "This Computer" chip on the card.
    EXPECT_GT(tinted(image, page.inRoot(first), 1), 100);
}

TEST(FontsPage, showsTheCataloguesFamiliesDrawnOnceTheirFontsArrive)
{
    serveCatalogueFiles();
    Page page;
    page.made.lib->setSource(QStringLiteral("google"));
    page.show();
    ASSERT_TRUE(page.settled());
    const QImage image = page.save(QStringLiteral("fonts-catalogue.png"));

    EXPECT_EQ(page.view->sourceMenu()->text(), QStringLiteral("Google Fonts"));
    const QList<FontCard *> cards = page.cards();
    ASSERT_EQ(cards.size(), 7);
    EXPECT_EQ(cards.first()->face().family, QStringLiteral("Open Sans"));
    EXPECT_EQ(cards.first()->firstButtonText(), QStringLiteral("Install"));
    EXPECT_EQ(cards.first()->firstButton()->toolTip(), QStringLiteral("All 3 styles into your Fonts folder, for every app"));
    ASSERT_NE(cards.first()->siteButton(), nullptr);
    EXPECT_EQ(cards.first()->siteButton()->text(), QStringLiteral("Open on Google Fonts"));
    for (FontCard *card : cards) {
        SCOPED_TRACE(card->face().family.toStdString());
        EXPECT_EQ(card->preview()->laidFont().family(), card->face().family);
        EXPECT_TRUE(test::lightOnDark(image, page.inRoot(card->preview())));
    }
    // Each family's one preview style was fetched, and only that.
    EXPECT_EQ(test::requestsTo(QStringLiteral("fonts.gstatic.com")).size(), 7);
}

TEST(FontsPage, aKindAndTheMainSearchFieldsWordsNarrowTheCards)
{
    test::installTestFonts();
    serveCatalogueFiles();
    Page page;
    page.show();
    page.made.lib->setCategory(QStringLiteral("Monospace"));
    SearchModel::shared().setText(QStringLiteral("mono"));
    ASSERT_TRUE(page.settled());
    const QImage image = page.save(QStringLiteral("fonts-monospace-mono.png"));

    EXPECT_EQ(page.view->kindMenu()->text(), QStringLiteral("Monospace"));
    const QList<FontCard *> cards = page.cards();
    QStringList families;
    for (FontCard *card : cards) {
        EXPECT_EQ(card->face().category, QStringLiteral("Monospace"));
        EXPECT_TRUE(card->face().family.contains(QStringLiteral("mono"), Qt::CaseInsensitive));
        families << card->face().family;
        EXPECT_TRUE(test::lightOnDark(image, page.inRoot(card->preview())));
    }
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans Mono")));
    EXPECT_EQ(families.last(), QStringLiteral("Roboto Mono"));

    // Words that match nothing: the page says so once the catalogue is in.
    SearchModel::shared().setText(QStringLiteral("no such family anywhere"));
    EXPECT_TRUE(page.grid()->builtCards().isEmpty());
    EXPECT_TRUE(page.grid()->showsNoMatch());
    const QImage empty = page.save(QStringLiteral("fonts-no-match.png"));
    EXPECT_TRUE(test::drawnIn(empty, QRect(page.grid()->mapTo(&page.root, QPoint(0, 60)), QSize(page.grid()->width(), 40))));
    // Nothing but the ground above it.
    EXPECT_FALSE(test::drawnIn(empty, QRect(page.grid()->mapTo(&page.root, QPoint(0, 0)), QSize(page.grid()->width() - 20, 60))));
    SearchModel::shared().setText(QString());
    EXPECT_FALSE(page.grid()->showsNoMatch());
    EXPECT_FALSE(page.grid()->builtCards().isEmpty());
}

TEST(FontsPage, previewsTheWordsTheUserTypesAndKeepsThem)
{
    test::installTestFonts();
    Page page;
    page.made.lib->setSource(QStringLiteral("mac"));
    page.show();
    ASSERT_TRUE(page.settled());
    FontCard *first = page.cards().first();
    const QImage before = page.root.grab().toImage();
    QTest::keyClicks(page.view->sampleField(), QStringLiteral("Sphinx of black quartz"));
    EXPECT_EQ(page.made.lib->sample(), QStringLiteral("Sphinx of black quartz"));
    EXPECT_EQ(Settings::value(QStringLiteral("fontSample")).toString(), QStringLiteral("Sphinx of black quartz"));
    page.view->sizeSlider()->setValue(60 * 100);
    EXPECT_EQ(page.made.lib->size(), 60.0);
    EXPECT_EQ(page.view->sizeGroup()->toolTip(), QStringLiteral("Preview size: 60 pt"));
    QTest::qWait(0);
    const QImage image = page.save(QStringLiteral("fonts-own-words.png"));

    first = page.cards().first();
    EXPECT_EQ(first->preview()->text(), QStringLiteral("Sphinx of black quartz"));
    EXPECT_EQ(first->preview()->laidFont().pixelSize(), 60);
    const QRect preview = page.inRoot(first->preview());
    EXPECT_TRUE(test::lightOnDark(image, preview));
    EXPECT_GE(first->preview()->height(), 84); // 1.4 × 60
    EXPECT_NE(image.copy(preview), before.copy(preview));
    // Columns at least 9 × 60 wide: two across this window.
    EXPECT_EQ(page.grid()->columnCount(), 2);
    Settings::remove(QStringLiteral("fontSample"));
    Settings::remove(QStringLiteral("fontSize"));
}

TEST(FontsPage, buildsOnlyTheCardsInViewWhileThousandsOfFamiliesScroll)
{
    Page page;
    page.show();
    QList<FontLibrary::Face> many;
    for (int i = 0; i < 4000; ++i)
        many << macFace(QStringLiteral("Mirvo Many %1").arg(i, 4, 10, QLatin1Char('0')));
    page.made.lib->setFaces(many);
    ASSERT_EQ(page.grid()->faces().size(), 4000);

    QScrollBar *bar = page.grid()->verticalScrollBar();
    const int columns = page.grid()->columnCount();
    const int rowHeight = page.grid()->cardRect(0).height() + FontGrid::kGap;
    // The rows that can cross the view at once.
    const int inView = columns * (page.grid()->viewport()->height() / rowHeight + 2);
    // A page at a time through the first screens, then leaps to the middle and the end.
    QList<int> positions;
    for (int page = 0; page < 20; ++page)
        positions << page * bar->pageStep();
    positions << bar->maximum() / 2 << bar->maximum() / 2 + bar->singleStep() << bar->maximum();
    for (int value : std::as_const(positions)) {
        bar->setValue(value);
        ASSERT_LE(page.grid()->builtCards().size(), inView) << value;
        for (FontCard *card : page.grid()->builtCards())
            ASSERT_TRUE(card->geometry().intersects(page.grid()->viewport()->rect())) << card->face().family.toStdString();
    }
    EXPECT_NE(page.grid()->card(QStringLiteral("mac:Mirvo Many 3999")), nullptr);
    EXPECT_EQ(page.grid()->card(QStringLiteral("mac:Mirvo Many 0000")), nullptr);
    EXPECT_LE(page.grid()->cardsMade(), int(positions.size() + 1) * inView);
    EXPECT_LT(page.grid()->cardsMade(), 4000 / 4);
}

TEST(FontsPage, textsOfTheHeader)
{
    EXPECT_EQ(FontsView::sourceTitle(QString()), QStringLiteral("All Fonts"));
    EXPECT_EQ(FontsView::sourceTitle(QStringLiteral("mac")), QStringLiteral("On This Computer"));
    EXPECT_EQ(FontsView::sourceTitle(QStringLiteral("google")), QStringLiteral("Google Fonts"));
    EXPECT_EQ(FontsView::sourceTitle(QStringLiteral("elsewhere")), QStringLiteral("All Fonts"));
    EXPECT_EQ(FontsView::kindTitle(QString()), QStringLiteral("Every Kind"));
    EXPECT_EQ(FontsView::kindTitle(QStringLiteral("Monospace")), QStringLiteral("Monospace"));
    EXPECT_EQ(FontsView::sizeTip(57.99), QStringLiteral("Preview size: 57 pt"));
    EXPECT_EQ(FontsView::sizeTip(34.9), QStringLiteral("Preview size: 34 pt"));
    EXPECT_EQ(FontGrid::minColumn(12), 300);
    EXPECT_EQ(FontGrid::minColumn(34), 306);
    EXPECT_EQ(FontGrid::minColumn(120), 1080);

    Page page;
    QStringList kinds;
    for (QAction *action : page.view->kindMenu()->menu()->actions())
        kinds << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(kinds, QStringList({"Every Kind", "—", "Sans Serif", "Serif", "Display", "Handwriting", "Monospace", "Arabic"}));
    page.view->kindMenu()->menu()->actions().last()->trigger();
    EXPECT_EQ(page.made.lib->category(), QStringLiteral("Arabic"));
    EXPECT_EQ(page.view->sampleField()->placeholderText(), QStringLiteral("اكتب كلماتك هنا للمعاينة"));
    page.made.lib->setCategory(QStringLiteral("Serif"));
    EXPECT_EQ(page.view->sampleField()->placeholderText(), QStringLiteral("Type your own words to preview"));
    page.made.lib->setSource(QStringLiteral("elsewhere"));
    EXPECT_EQ(page.view->sourceMenu()->text(), QStringLiteral("All Fonts"));
}

TEST(FontsPage, theProblemLineStandsAboveTheCards)
{
    test::FixtureWeb::shared().handle(QStringLiteral("fonts.google.com"), QStringLiteral("/metadata/fonts"),
                                      [](const test::FixtureWeb::Request &) { return test::reply(500, "", "text/plain"); });
    Page page;
    page.show();
    EXPECT_TRUE(page.view->banner()->isVisible());
    EXPECT_EQ(page.view->banner()->text(), QStringLiteral("Google's fonts couldn't be listed (no connection?)."));
    EXPECT_FALSE(page.view->spinner()->isVisible());
    EXPECT_FALSE(page.grid()->builtCards().isEmpty());
    const QImage image = page.save(QStringLiteral("fonts-problem.png"));
    // Orange at 15 % over the window's ground.
    const QRect banner = page.inRoot(page.view->banner());
    EXPECT_GT(tinted(image, banner, 0), banner.width() * banner.height() / 2);
}

// The columns of `image` holding a light pixel: how wide the drawn words run.
int inkWidth(const QImage &image)
{
    const QImage picture = image.convertToFormat(QImage::Format_ARGB32);
    int first = -1;
    int last = -1;
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (qGray(picture.pixel(x, y)) > 150) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The catalogue's family, designers and kind, and the problem line that names a family, are
// drawn as the words they are: text that looks like markup is never read as markup.
TEST(FontsPage, theCataloguesWordsShowAsTheyAreNeverAsMarkup)
{
    const QString family = QStringLiteral("<b>Bold</b> Grotesk");
    const QString designer = QStringLiteral("<img src=\"https://example.org/x.png\"> Ada");
    const QByteArray catalogue = ")]}'\n{\"familyMetadataList\": [{\"family\": \"<b>Bold</b> Grotesk\", \"category\": \"<i>Serif</i>\", "
                                 "\"fonts\": {\"400\": {}}, \"popularity\": 1, "
                                 "\"designers\": [\"<img src=\\\"https://example.org/x.png\\\"> Ada\"]}]}";
    test::FixtureWeb &web = test::FixtureWeb::shared();
    web.handle(QStringLiteral("fonts.google.com"), QStringLiteral("/metadata/fonts"),
               [catalogue](const test::FixtureWeb::Request &) { return test::reply(200, catalogue, "application/json"); });
    // A style sheet naming no file: installing the family fails with a problem that names it.
    web.handle(QStringLiteral("fonts.googleapis.com"), QStringLiteral("/css2"),
               [](const test::FixtureWeb::Request &) { return test::reply(200, "/* nothing */", "text/css"); });
    Page page;
    page.made.lib->setSource(QStringLiteral("google"));
    page.show();
    FontCard *card = nullptr;
    ASSERT_TRUE(until([&] {
        for (FontCard *each : page.cards()) {
            if (each->face().family == family)
                card = each;
        }
        return card != nullptr;
    }));
    EXPECT_EQ(card->face().designers, designer);
    for (const QLabel *label : card->findChildren<QLabel *>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    auto *name = card->findChild<ElidedLabel *>(QStringLiteral("family"));
    auto *designers = card->findChild<ElidedLabel *>(QStringLiteral("designers"));
    ASSERT_TRUE(name && designers);
    EXPECT_EQ(name->fullText(), family);
    EXPECT_EQ(designers->fullText(), designer);
    // Drawn as the words: as wide as the whole text, markup signs and all.
    EXPECT_GE(inkWidth(name->grab().toImage()), name->fontMetrics().horizontalAdvance(family) * 9 / 10);

    test::await(page.made.lib->install(card->face()));
    const QString problem = QStringLiteral("Google gave no files for ") + family + u'.';
    ASSERT_EQ(page.made.lib->problem(), problem);
    ASSERT_TRUE(until([&] { return page.view->banner()->text() == problem; }));
    EXPECT_EQ(page.view->banner()->textFormat(), Qt::PlainText);
    page.save(QStringLiteral("fonts-markup.png"));
    QLabel *banner = page.view->banner();
    EXPECT_GE(inkWidth(banner->grab().toImage()), banner->fontMetrics().horizontalAdvance(problem) * 9 / 10);
}

TEST(FontsPage, anEmptyListWhileTheCatalogueLoadsSaysNothingYet)
{
    test::Library made;
    FontGrid grid(*made.lib);
    grid.resize(800, 600);
    grid.setFaces({}, true);
    EXPECT_FALSE(grid.showsNoMatch());
    grid.setFaces({}, false);
    EXPECT_TRUE(grid.showsNoMatch());
}

TEST(FontCard, previewTextFollowsTheSampleTheKindAndTheScript)
{
    test::Library made;
    FontLibrary &lib = *made.lib;
    const QString pangram = QString::fromLatin1(FontCard::kPangram);
    const QString arabic = QString::fromUtf8(FontCard::kArabicPangram);
    EXPECT_EQ(QByteArray(FontCard::kArabicPangram).size(), 54);
    const struct {
        const char *sample;
        const char *kind;
        bool arabic;
        const char *category;
        QString text;
    } cases[] = {
        {"Hello", "", true, "", QStringLiteral("Hello")},
        {" \t ", "", false, "Serif", pangram},
        {"\n", "", false, "Serif", QStringLiteral("\n")},
        {"", "", true, "Serif", pangram},
        {"", "Arabic", true, "Serif", arabic},
        {"", "", true, "", arabic},
        {"", "Serif", true, "", arabic},
        {"", "Arabic", false, "", pangram},
    };
    for (const auto &c : cases) {
        lib.setSample(QString::fromUtf8(c.sample));
        lib.setCategory(QString::fromUtf8(c.kind));
        FontLibrary::Face face = googleFace(QStringLiteral("Amiri"), {"400"}, c.arabic, QString::fromLatin1(c.category));
        EXPECT_EQ(FontCard::text(face, lib), c.text) << c.sample << "|" << c.kind << "|" << c.arabic << "|" << c.category;
    }
    Settings::remove(QStringLiteral("fontSample"));
}

TEST(FontCard, detailsAndButtonsOfEachKindOfFace)
{
    EXPECT_EQ(FontCard::details(googleFace(QStringLiteral("A"), {"400"}, true, QStringLiteral("Serif"))),
              QStringLiteral("Serif · Arabic · 1 style"));
    EXPECT_EQ(FontCard::details(googleFace(QStringLiteral("A"), {}, false, QString())), QStringLiteral("0 styles"));
    EXPECT_EQ(FontCard::details(macFace(QStringLiteral("A"), QStringLiteral("Monospace"))), QStringLiteral("Monospace · 1 style"));

    const QString family = QStringLiteral("Mirvo Installed Card");
    test::serveFamily(family, {"400"});
    UserFonts::setStarter([](const QString &, const QStringList &) { return true; });
    test::Library made;
    test::await(made.lib->install(googleFace(family, {"400"})));
    UserFonts::setStarter({});
    QWidget holder;
    FontCardUI ui;
    FontCard card(googleFace(family, {"400"}), *made.lib, &ui, &holder);
    EXPECT_EQ(card.firstButtonText(), QStringLiteral("Show in Font Viewer"));
    ASSERT_NE(card.siteButton(), nullptr);
    EXPECT_FALSE(card.waiting());

    QList<QUrl> opened;
    Actions::setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    card.siteButton()->click();
    Actions::setOpener({});
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://fonts.google.com/specimen/Mirvo+Installed+Card"))}));

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    card.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), family);
}

TEST(FontCard, installsOnceAtATimeAndThenShowsTheFontViewer)
{
    const QString family = QStringLiteral("Mirvo Card Install");
    test::serveFamily(family, {"400"});
    QList<QStringList> started;
    UserFonts::setStarter([&](const QString &program, const QStringList &arguments) {
        started << (QStringList{program} + arguments);
        return true;
    });
    test::Library made;
    QWidget holder;
    FontCardUI ui;
    FontCard card(googleFace(family, {"400"}), *made.lib, &ui, &holder);
    // A card fetches its preview while it shows.
    holder.show();
    ASSERT_TRUE(until([&] { return !card.waiting(); }));
    EXPECT_EQ(card.firstButton()->toolTip(), QStringLiteral("All 1 styles into your Fonts folder, for every app"));
    card.firstButton()->click();
    EXPECT_EQ(card.firstButtonText(), QStringLiteral("Installing…"));
    EXPECT_FALSE(card.firstButtonEnabled());
    ASSERT_TRUE(until([&] { return !ui.installing(); }));
    EXPECT_EQ(card.firstButtonText(), QStringLiteral("Show in Font Viewer"));
    EXPECT_TRUE(card.firstButtonEnabled());
    started.clear();
    card.firstButton()->click();
    UserFonts::setStarter({});
    ASSERT_EQ(started.size(), 1);
    // No font viewer here: the font folder opens.
    EXPECT_EQ(started.first(), QStringList({"xdg-open", QUrl::fromLocalFile(UserFonts::folder()).toString()}));
}

TEST(FontCard, aCardLeavingTheViewStopsItsPreviewDownload)
{
    const QString family = QStringLiteral("Mirvo Card Stalled");
    // The file is never answered, as a stalled connection.
    test::serveFamily(family, {"400"}, [](const QString &) {
        test::FixtureWeb::Answer stalled;
        stalled.silent = true;
        return std::optional<test::FixtureWeb::Answer>(stalled);
    });
    test::Library made;
    QWidget holder;
    FontCardUI ui;
    const FontLibrary::Face face = googleFace(family, {"400"});
    auto *card = new FontCard(face, *made.lib, &ui, &holder);
    // Built but never shown: nothing is fetched.
    EXPECT_TRUE(test::requestsTo(QStringLiteral("fonts.googleapis.com")).isEmpty());
    holder.show();
    ASSERT_TRUE(until([&] { return !test::requestsTo(QStringLiteral("fonts.gstatic.com")).isEmpty(); }));

    card->hide();
    // The download is dropped: a new preparation of the family is free to ask again at once,
    // long before the stalled request's own time-out. (While the family is still being
    // fetched a preparation ends at once without asking.)
    const CancelToken again;
    ASSERT_TRUE(until([&] {
        static_cast<void>(made.lib->prepare(face, again));
        return test::requestsTo(QStringLiteral("fonts.gstatic.com")).size() >= 2;
    }));
    again.cancel();
    EXPECT_TRUE(card->waiting());
}

TEST(FontCard, thePreviewDrawsAtTheSlidersFractionalSizeInWholeLines)
{
    const QString family = QStringLiteral("DejaVu Serif");
    test::Library made;
    QWidget holder;
    FontCardUI ui;
    FontCard card(macFace(family, QStringLiteral("Serif")), *made.lib, &ui, &holder);
    card.resize(260, 200);
    holder.resize(260, 200);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    // The card's layout places the preview after each change, as the event loop would.
    const auto setSize = [&](double size) {
        made.lib->setSize(size);
        card.layout()->activate();
    };
    const auto setSample = [&](const QString &sample) {
        made.lib->setSample(sample);
        card.layout()->activate();
    };
    // Drawn at the slider's size, fractions included; laid in a whole pixel size.
    for (const double size : {34.5, 34.25, 34.0, 12.75}) {
        setSize(size);
        EXPECT_NEAR(card.preview()->drawnPixels(), size, 0.01) << size;
        EXPECT_GT(card.preview()->laidFont().pixelSize(), 0) << size;
    }
    // A fraction of a pixel changes the drawing: the same words take more room at 34.5 than at 34.
    setSample(QStringLiteral("Sphinx"));
    setSize(34.0);
    const double at34 = card.preview()->drawnHeight();
    setSize(34.5);
    EXPECT_GT(card.preview()->drawnHeight(), at34);

    // A long sample shows the whole lines that fit, never the top of a line cut off, its words
    // as typed, and an ellipsis where it goes on.
    const QString sample = QStringLiteral("Sphinx of black quartz, judge my vow; pack my box with five dozen liquor jugs "
                                          "and quickly jinx the wizard of the vexing fjords");
    setSample(sample);
    const QString shown = card.preview()->text();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(sample.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LT(shown.size(), sample.size());
    EXPECT_LE(card.preview()->drawnHeight(), card.preview()->height() + 1.0);
    const QFontMetricsF metrics(card.preview()->laidFont());
    EXPECT_LE(card.preview()->drawnHeight(), FontCard::kMaxLines * metrics.height() * FontPreview::scaleFor(34.5) + 1.0);
    Settings::remove(QStringLiteral("fontSample"));
    Settings::remove(QStringLiteral("fontSize"));
}

// A sample cut at the third line shows an ellipsis, and a copy gives the words as typed: the
// rest of them where the selection takes in the ellipsis.
TEST(FontCard, aCopyOfACutPreviewGivesTheWordsAsTyped)
{
    const QString sample = QStringLiteral("Sphinx of black quartz, judge my vow; pack my box with five dozen liquor jugs "
                                          "and quickly jinx the wizard of the vexing fjords");
    ShownCard shownCard(sample, QSize(260, 260), 34);
    FontCard &card = *shownCard.card;
    QWidget &holder = shownCard.holder;
    QGraphicsTextItem *text = shownCard.text;
    const QString shown = card.preview()->text();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    ASSERT_NE(text, nullptr);
    // A click on the words gives them the keys.
    QTest::mouseClick(card.preview()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(text->hasFocus());
    const struct {
        const char *what;
        qsizetype start;
        qsizetype end;
        QString copied;
    } cases[] = {
        {"all of it", 0, shown.size(), sample},
        {"a word", 0, 6, QStringLiteral("Sphinx")},
        {"from a word on, through the ellipsis", 7, shown.size(), sample.mid(7)},
        {"the shown words without the ellipsis", 0, shown.size() - 1, shown.chopped(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTextCursor cursor(text->document());
        cursor.setPosition(int(c.start));
        cursor.setPosition(int(c.end), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::keyClick(card.preview()->viewport(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    }

    // The menu's Copy gives the same; the menu's button leaves the selection as it was.
    QTextCursor all(text->document());
    all.select(QTextCursor::Document);
    text->setTextCursor(all);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    bool copiedFromMenu = false;
    QTimer::singleShot(0, &holder, [&copiedFromMenu] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->text() == u"&Copy" && action->isEnabled()) {
                action->trigger();
                copiedFromMenu = true;
            }
        }
        menu->close();
    });
    // As the window does: the press, then the menu it asks for.
    QWidget *viewport = card.preview()->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(5, 5));
    QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &asked);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(copiedFromMenu);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sample);
}

// The library tells every card of every change (a catalogue face ready, another kind chosen):
// the preview's words stay, and so does what the user selected in them.
TEST(FontCard, aSelectionInThePreviewOutlastsTheLibrarysOtherChanges)
{
    ShownCard shown(QStringLiteral("Sphinx of black quartz"), QSize(400, 200));
    FontCard &card = *shown.card;
    FontLibrary &lib = *shown.made.lib;
    QGraphicsTextItem *text = shown.text;
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(card.preview()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(text->hasFocus());
    QTextCursor cursor(text->document());
    cursor.setPosition(7);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);

    lib.setCategory(QStringLiteral("Serif"));
    lib.setSource(QStringLiteral("mac"));
    EXPECT_EQ(text->textCursor().selectedText(), QStringLiteral("of"));
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::keyClick(card.preview()->viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("of"));

    // Other words are laid afresh.
    lib.setSample(QStringLiteral("Judge my vow"));
    EXPECT_EQ(card.preview()->text(), QStringLiteral("Judge my vow"));
    EXPECT_FALSE(text->textCursor().hasSelection());
}

// The grid lets a card go when its face leaves the view, which may come while the preview's menu
// is open: the menu goes with it.
TEST(FontCard, thePreviewsMenuGoesWithItsCard)
{
    ShownCard shown(QStringLiteral("Sphinx of black quartz"), QSize(400, 200));
    QPointer<FontCard> &card = shown.card;
    bool opened = false;
    bool outlived = false;
    QTimer::singleShot(0, &shown.holder, [&] {
        QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        opened = !menu.isNull();
        delete card.data();
        outlived = !menu.isNull();
        // A menu left behind would otherwise wait for a click that never comes.
        if (menu)
            menu->close();
    });
    QWidget *viewport = card->preview()->viewport();
    QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewport, &asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.isNull(); }));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(outlived);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(FontPreview, aCopyTakesTheWordsAsTypedAndTheRestWhereItTakesInTheEllipsis)
{
    const QString words = QStringLiteral("one two three four");
    const QString cut = QStringLiteral("one two…");
    const struct {
        const char *what;
        QString shown;
        QString words;
        qsizetype start;
        qsizetype end;
        QString copied;
    } cases[] = {
        {"inside the shown words", cut, words, 4, 7, QStringLiteral("two")},
        {"up to the ellipsis", cut, words, 0, 7, QStringLiteral("one two")},
        {"through the ellipsis", cut, words, 4, 8, QStringLiteral("two three four")},
        {"the ellipsis alone", cut, words, 7, 8, QStringLiteral(" three four")},
        {"words shown whole", words, words, 0, words.size(), words},
        {"blanks the preview leaves off", QStringLiteral("one two"), QStringLiteral("one two   "), 0, 7, QStringLiteral("one two")},
        {"the sample's own breaks", QStringLiteral("a\nb\nc…"), QStringLiteral("a\nb\nc\nd"), 2, 6, QStringLiteral("b\nc\nd")},
        // The words have an ellipsis of their own just where they are cut.
        {"a cut on the words' own ellipsis", QStringLiteral("Loading…"), QStringLiteral("Loading… please wait"), 0, 8,
         QStringLiteral("Loading… please wait")},
        {"the words' own ellipsis shown whole", QStringLiteral("Loading…"), QStringLiteral("Loading…"), 0, 8,
         QStringLiteral("Loading…")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FontPreview::copied(c.shown, c.words, c.start, c.end), c.copied);
    }
}

// A face wider than the interface's own needs more lines than the card's first estimate: given
// the room of its row, the card shows the whole text in it.
TEST(FontCard, theSampleShowsWholeInTheRoomTheCardHas)
{
    const QString family = QStringLiteral("DejaVu Serif");
    const double size = 34;
    const QString pangram = QString::fromUtf8(FontCard::kPangram);
    const QFont laid = FontPreview::laidFont(family, size);
    const double scale = FontPreview::scaleFor(size);
    const QFontMetricsF metrics(laid);
    // A width where the estimate leaves room for fewer lines than the face takes.
    int width = 0;
    qsizetype lines = 0;
    for (int each = 300; each <= 900 && width == 0; each += 5) {
        const int inside = int((each - 2 * FontCard::kPadding) / scale);
        lines = FontCard::wholeLines(pangram, laid, inside, 100000).size();
        if (lines >= 2 && lines <= FontCard::kMaxLines
            && FontCard::previewHeight(pangram, size, each) < lines * metrics.lineSpacing() * scale)
            width = each;
    }
    ASSERT_GT(width, 0) << "the face is no wider than the estimate at any width";

    test::Library made;
    made.lib->setSize(size);
    made.lib->setSample(QString());
    QWidget holder;
    FontCardUI ui;
    FontCard card(macFace(family, QStringLiteral("Serif")), *made.lib, &ui, &holder);
    // The row is as tall as its tallest card: room for every line and more.
    const int height = FontCard::heightFor(pangram, size, width) + int(lines * metrics.lineSpacing() * scale);
    card.setGeometry(0, 0, width, height);
    holder.resize(width, height);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    card.layout()->activate();
    EXPECT_EQ(card.preview()->text(), pangram);
    EXPECT_LE(card.preview()->drawnHeight(), card.preview()->height() + 1.0);
    // The buttons stay inside the card.
    const QRect buttons(card.copyButton()->mapTo(&card, QPoint(0, 0)), card.copyButton()->size());
    EXPECT_LE(buttons.bottom(), card.height()) << "the preview pushed the buttons out";
    Settings::remove(QStringLiteral("fontSample"));
    Settings::remove(QStringLiteral("fontSize"));
}

TEST(FontCard, fittedTextKeepsWholeLinesAndEndsWithAnEllipsisWhereTheTextGoesOn)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    const int line = int(std::ceil(metrics.lineSpacing()));
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const struct {
        const char *what;
        QString text;
        int width;
        int height;
        bool whole;
        qsizetype lines;
    } cases[] = {
        {"fits", QStringLiteral("one two"), 400, 3 * line, true, 1},
        {"fits with the blanks it ends with left out", QStringLiteral("one two   "), 400, 3 * line, true, 1},
        {"fits on two lines", QStringLiteral("one two three four five six"), 200, 3 * line, true, 2},
        {"room for two lines only", words, 120, 2 * line + line / 2, false, 2},
        {"at most three lines", words, 120, 20 * line, false, 3},
        {"one line even when none fits", words, 120, line / 2, false, 1},
        {"the sample's own breaks past the third line", QStringLiteral("a\nb\nc\nd"), 400, 20 * line, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = FontCard::fitted(c.text, font, c.width, c.height);
        if (c.whole) {
            EXPECT_EQ(shown, QString(c.text).trimmed());
        } else {
            ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
            EXPECT_TRUE(c.text.startsWith(shown.chopped(1).trimmed())) << shown.toStdString();
        }
        // The shown text lays out in no more lines than there is room for, each within the width.
        const QStringList laid = FontCard::wholeLines(shown, font, c.width, 100 * line);
        EXPECT_EQ(laid.size(), c.lines) << shown.toStdString();
        for (const QString &each : laid)
            EXPECT_LE(metrics.horizontalAdvance(each), c.width + 0.5) << each.toStdString();
    }
    EXPECT_EQ(FontCard::fitted(QStringLiteral("a\nb\nc\nd"), font, 400, 20 * line), QStringLiteral("a\nb\nc…"));
}

TEST(FontCard, wholeLinesKeepWhatFitsAndTheSamplesOwnBreaks)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    const int line = int(std::ceil(metrics.lineSpacing()));
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const struct {
        const char *what;
        QString text;
        int width;
        int height;
        qsizetype lines;
    } cases[] = {
        {"fits on one line", QStringLiteral("one two"), 400, 3 * line, 1},
        {"room for two lines only", words, 120, 2 * line + line / 2, 2},
        {"at most three lines", words, 120, 20 * line, FontCard::kMaxLines},
        {"one line even when none fits", words, 120, line / 2, 1},
        {"the sample's own break", QStringLiteral("top\nbottom"), 400, 3 * line, 2},
    };
    for (const auto &c : cases) {
        const QStringList lines = FontCard::wholeLines(c.text, font, c.width, c.height);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        for (const QString &each : lines)
            EXPECT_LE(metrics.horizontalAdvance(each), c.width + 0.5) << c.what << ": " << each.toStdString();
    }
    EXPECT_EQ(FontCard::wholeLines(QStringLiteral("top\nbottom"), font, 400, 3 * line), QStringList({"top", "bottom"}));
}

} // namespace
