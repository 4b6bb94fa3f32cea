#include "views/grid/ActionBar.h"

#include "fetch/Actions.h"
#include "fetch/FileActions.h"
#include "fetch/FileOpsTesting.h"
#include "platform/Environment.h"
#include "saved/Bookmarks.h"
#include "views/look/BrowserLink.h"
#include "support/Grabs.h"
#include "support/Wheels.h"
#include "views/look/Brand.h"
#include "views/look/ElidedButton.h"
#include "views/look/ElidedLabel.h"
#include "views/look/QuickLookGallery.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using test::FileOpsFixture;

namespace {

class ActionBarTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        test::silenceEngines();
        model.pickNone();
    }

    void TearDown() override
    {
        BrowserLink::setOpener({});
        Actions::setOpener({});
        model.setViewing(nullptr);
        model.setInlinePlaying(std::nullopt);
        model.setSelected(std::nullopt);
        FileOpsFixture::TearDown();
    }

    // A file of this machine (picture and video), a web video and a web picture, shown.
    void showAll()
    {
        const QString a = picture(QStringLiteral("a.jpg"), 1);
        const QList<Hit *> files = show({a});
        localPicture = files.first();
        RawHit movie;
        movie.full = QUrl::fromLocalFile(root + QStringLiteral("/clip.webm")).toString(QUrl::FullyEncoded);
        movie.thumb = movie.full;
        movie.title = QStringLiteral("clip.webm");
        movie.kind = HitKind::video;
        webVideo = test::videoHit(QStringLiteral("bar-clip"), 60);
        webPicture = test::pictureHit(QStringLiteral("bar-fox.jpg"), 800, 600, 1000);
        model.add(QStringLiteral("local"), {movie});
        model.add(QStringLiteral("google"), {webVideo, webPicture});
        model.rebuild();
        localVideo = model.byKey(movie.key());
        video = model.byKey(webVideo.key());
        web = model.byKey(webPicture.key());
        for (Hit *hit : {localPicture, localVideo, video, web}) {
            ASSERT_TRUE(hit);
            if (Bookmarks::shared().isMarked(*hit))
                Bookmarks::shared().toggle(*hit);
        }
    }

    static void press(ActionBar &bar, const QString &text)
    {
        QAbstractButton *button = bar.button(text);
        ASSERT_TRUE(button) << text.toStdString();
        button->click();
    }

    SearchModel &model = SearchModel::shared();
    RawHit webVideo;
    RawHit webPicture;
    Hit *localPicture = nullptr;
    Hit *localVideo = nullptr;
    Hit *video = nullptr;
    Hit *web = nullptr;
};

} // namespace

// The set of each kind of result, the star and the info text.
TEST_F(ActionBarTest, TheSetFollowsTheKindOfTheSelectedResult)
{
    showAll();
    ActionBar bar(model);
    EXPECT_EQ(bar.hit(), nullptr);
    EXPECT_TRUE(bar.texts().isEmpty());

    const struct {
        const char *name;
        Hit *hit;
        QStringList set;
    } cases[] = {
        {"a picture of this machine", localPicture,
         QStringList{"Preview", "Insert Into", "Open With", "Show in Folder", "Open Folder", "Open in Gallery", "Share…", "Copy",
                     "Find Similar", "Search the Web"}},
        {"a video of this machine has the same set, no Play", localVideo,
         QStringList{"Preview", "Insert Into", "Open With", "Show in Folder", "Open Folder", "Open in Gallery", "Share…", "Copy",
                     "Find Similar", "Search the Web"}},
        {"a web video", video, QStringList{"Play", "Open Big", "Open Page", "Open in Your Browser", "Copy Link", "Share…"}},
        {"a web picture", web,
         QStringList{"View", "Copy", "Save to Downloads", "Save As…", "Share…", "Open Page", "Search with It"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model.setSelected(c.hit->id());
        EXPECT_EQ(bar.hit(), c.hit);
        EXPECT_EQ(bar.texts(), c.set);
        EXPECT_EQ(bar.star()->toolTip(), ActionBar::kBookmarkHelp);
        EXPECT_EQ(bar.info()->fullText(), ActionBar::infoText(*c.hit));
        for (const QString &text : c.set) {
            EXPECT_TRUE(bar.button(text)->shortcut().isEmpty()) << text.toStdString();
        }
    }
    model.setSelected(localPicture->id());
    EXPECT_EQ(bar.button(QStringLiteral("Preview"))->toolTip(), QStringLiteral("Space; ← → move through the results"));
    EXPECT_EQ(bar.button(QStringLiteral("Open in Gallery"))->toolTip(), QStringLiteral("Preview, with these results in its sidebar"));
    // Open With ends with the way to any other application.
    QMenu *openWith = bar.menu(QStringLiteral("Open With"));
    ASSERT_TRUE(openWith);
    const QList<QAction *> items = openWith->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items.at(items.size() - 2)->isSeparator());
    EXPECT_EQ(items.last()->text(), QStringLiteral("Other…"));
    QMenu *insert = bar.menu(QStringLiteral("Insert Into"));
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->actions().size(), FileActions::insertTargets().size());

    // A selection that is no longer among the results leaves the bar empty.
    model.forget({localPicture->id()});
    EXPECT_EQ(bar.hit(), nullptr);
    EXPECT_TRUE(bar.texts().isEmpty());
}

TEST_F(ActionBarTest, TheInfoTextLeavesOutWhatIsEmpty)
{
    const RawHit both = test::pictureHit(QStringLiteral("info.jpg"), 800, 600, 1'200'000);
    RawHit bare;
    bare.full = QStringLiteral("https://img.example/bare");
    const Hit withBoth(1, both);
    Hit withoutSite(2, both);
    withoutSite.site.clear();
    Hit withoutDetails(3, bare);
    withoutDetails.site = QStringLiteral("bare.example");
    Hit withNothing(4, bare);
    withNothing.site.clear();
    ASSERT_FALSE(withBoth.details().isEmpty());
    ASSERT_TRUE(withoutDetails.details().isEmpty());
    EXPECT_EQ(ActionBar::infoText(withBoth), QStringLiteral("pages.example · ") + withBoth.details());
    EXPECT_EQ(ActionBar::infoText(withoutSite), withoutSite.details());
    EXPECT_EQ(ActionBar::infoText(withoutDetails), QStringLiteral("bare.example"));
    EXPECT_EQ(ActionBar::infoText(withNothing), QString());
}

TEST_F(ActionBarTest, TheStarFollowsBookmarksMadeAnywhere)
{
    showAll();
    ActionBar bar(model);
    model.setSelected(web->id());
    const QImage empty = bar.star()->icon().pixmap(15).toImage();
    bar.star()->click();
    EXPECT_TRUE(Bookmarks::shared().isMarked(*web));
    EXPECT_EQ(bar.star()->toolTip(), ActionBar::kRemoveBookmarkHelp);
    EXPECT_NE(bar.star()->icon().pixmap(15).toImage(), empty);
    // Bookmarking elsewhere (the context menu, the application menu) shows at once.
    Bookmarks::shared().toggle(*web);
    EXPECT_EQ(bar.star()->toolTip(), ActionBar::kBookmarkHelp);
    EXPECT_EQ(bar.star()->icon().pixmap(15).toImage(), empty);
}

// The buttons reach their real actions: the clipboard, the browsers, the inline player, the
// viewer and the preview window.
TEST_F(ActionBarTest, TheButtonsReachTheirActions)
{
    showAll();
    ActionBar bar(model);
    QList<QUrl> browser;
    QList<QUrl> opened;
    BrowserLink::setOpener([&](const QUrl &url, bool) { browser << url; });
    Actions::setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });

    model.setSelected(video->id());
    press(bar, QStringLiteral("Copy Link"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webVideo.page);
    press(bar, QStringLiteral("Open Page"));
    EXPECT_EQ(browser, QList<QUrl>{QUrl(webVideo.page)});
    press(bar, QStringLiteral("Open in Your Browser"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(webVideo.page)});
    press(bar, QStringLiteral("Play"));
    EXPECT_EQ(model.inlinePlaying(), video->id());
    press(bar, QStringLiteral("Open Big"));
    EXPECT_EQ(model.viewing(), video);
    model.setViewing(nullptr);

    model.setSelected(web->id());
    press(bar, QStringLiteral("View"));
    EXPECT_EQ(model.viewing(), web);
    model.setViewing(nullptr);
    press(bar, QStringLiteral("Open Page"));
    EXPECT_EQ(browser.last(), QUrl(webPicture.page));

    model.setSelected(localPicture->id());
    press(bar, QStringLiteral("Preview"));
    ASSERT_TRUE(QuickLookGallery::shared().isVisible());
    EXPECT_EQ(QuickLookGallery::shared().items().value(0), localPicture->local());
    // Pressed again while the preview is open, it closes it.
    press(bar, QStringLiteral("Preview"));
    EXPECT_FALSE(QuickLookGallery::shared().isVisible());
}

// An application installed while the bar shows a file of this machine joins its Open With
// menu, from a data folder that didn't exist when the bar was built; removed, it leaves it.
TEST_F(ActionBarTest, TheOpenWithMenuFollowsApplicationsInstalledAndRemovedWhileItShows)
{
    QTemporaryDir data(qEnvironmentVariable("MVI_HOME") + QStringLiteral("/xdg-XXXXXX"));
    ASSERT_TRUE(data.isValid());
    const Environment::Override home("XDG_DATA_HOME", QFile::encodeName(data.filePath("home")));
    const Environment::Override system("XDG_DATA_DIRS", QFile::encodeName(data.filePath("system")));
    showAll();
    ActionBar bar(model);
    model.setSelected(localPicture->id());
    const auto texts = [&bar] {
        QStringList out;
        if (QMenu *openWith = bar.menu(QStringLiteral("Open With"))) {
            for (const QAction *action : openWith->actions())
                out << action->text();
        }
        return out;
    };
    ASSERT_EQ(texts(), (QStringList{QString(), "Other…"}));

    const QString installed = data.filePath(QStringLiteral("home/applications/fox-viewer.desktop"));
    QDir().mkpath(QFileInfo(installed).path());
    write(installed, "[Desktop Entry]\nType=Application\nName=Fox Viewer\nExec=foxview %F\nMimeType=image/jpeg;image/png;\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return texts() == QStringList{"Fox Viewer", QString(), "Other…"}; }, kDeadlineMs))
        << texts().join(", ").toStdString();
    QMenu *openWith = bar.menu(QStringLiteral("Open With"));
    ASSERT_TRUE(openWith);
    EXPECT_TRUE(openWith->actions().at(1)->isSeparator());

    ASSERT_TRUE(QFile::remove(installed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return texts() == QStringList{QString(), "Other…"}; }, kDeadlineMs))
        << texts().join(", ").toStdString();
}

// The widest controls give way first; those that want less keep their width.
TEST(ActionBarWidths, TheWidestGiveWayFirst)
{
    const struct {
        const char *name;
        QList<int> wanted;
        int room;
        QList<int> widths;
    } cases[] = {
        {"all fit", {50, 80, 120}, 400, {50, 80, 120}},
        {"exactly fit", {50, 80, 120}, 250, {50, 80, 120}},
        {"the widest narrows", {50, 80, 120}, 230, {50, 80, 100}},
        {"the two widest narrow to one width", {50, 80, 120}, 170, {50, 60, 60}},
        {"all narrow alike", {50, 80, 120}, 90, {30, 30, 30}},
        {"no room", {50, 80}, 0, {0, 0}},
        {"none", {}, 100, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionBar::fairWidths(c.wanted, c.room), c.widths) << c.name;
}

// No control is narrowed below its least, even when all of them at their least don't fit.
TEST(ActionBarWidths, NoneGivesWayBelowItsLeast)
{
    const struct {
        const char *name;
        QList<int> wanted;
        QList<int> least;
        int room;
        QList<int> widths;
    } cases[] = {
        {"all fit", {50, 80, 120}, {50, 40, 90}, 400, {50, 80, 120}},
        {"the widest narrows to its least", {50, 80, 120}, {50, 40, 100}, 230, {50, 80, 100}},
        {"one held at its least, the others share", {50, 80, 120}, {20, 40, 100}, 200, {50, 50, 100}},
        {"all at their least", {50, 80, 120}, {20, 40, 100}, 160, {20, 40, 100}},
        {"all at their least, that being more than the room", {50, 80, 120}, {20, 40, 100}, 90, {20, 40, 100}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionBar::fairWidths(c.wanted, c.room, c.least), c.widths) << c.name;
}

// A label keeps the first words no other label begins with, and ends on a word that says
// something; the whole label when nothing shorter does.
TEST(ActionBarWords, TheLeastWordsTellEachLabelFromTheOthers)
{
    const QStringList local{"Preview",     "Insert Into", "Open With", "Show in Folder", "Open Folder",
                            "Open in Gallery", "Share…",  "Copy",      "Find Similar",   "Search the Web"};
    const QStringList picture{"View", "Copy", "Save to Downloads", "Save As…", "Share…", "Open Page", "Search with It"};
    const QStringList video{"Play", "Open Big", "Open Page", "Open in Your Browser", "Copy Link", "Share…"};
    const struct {
        const QStringList &set;
        const char *text;
        const char *least;
    } cases[] = {
        {local, "Preview", "Preview"},
        {local, "Show in Folder", "Show"},
        {local, "Open Folder", "Open Folder"},
        {local, "Open in Gallery", "Open in Gallery"},
        {local, "Find Similar", "Find"},
        {local, "Search the Web", "Search"},
        {picture, "Save to Downloads", "Save to Downloads"},
        {picture, "Save As…", "Save As…"},
        {picture, "Open Page", "Open"},
        {video, "Open Page", "Open Page"},
        {video, "Open in Your Browser", "Open in Your"},
        {video, "Copy Link", "Copy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionBar::leastWords(QString::fromUtf8(c.text), c.set), QString::fromUtf8(c.least)) << c.text;
}

// The bar of a picture of this machine, in the window's look, alone in a window.
class ActionBarWidthTest : public ActionBarTest
{
protected:
    void SetUp() override
    {
        ActionBarTest::SetUp();
        showAll();
        // The late answers of a photograph: its info text is long.
        localPicture->setWidth(4032);
        localPicture->setHeight(3024);
        localPicture->setBytes(3'400'000);
        localPicture->setFormat(QStringLiteral("jpeg"));
        root.setStyleSheet(Brand::styleSheet());
        root.setPalette(Brand::palette());
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new ActionBar(model, &root);
        layout->addWidget(bar);
        model.setSelected(localPicture->id());
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    }

    void TearDown() override
    {
        model.setSelected(std::nullopt);
        ActionBarTest::TearDown();
    }

    void resize(int width)
    {
        root.resize(width, bar->sizeHint().height());
        ASSERT_TRUE(test::waitFor([&] { return bar->width() == width; }));
        QCoreApplication::processEvents();
    }

    QList<ElidedButton *> controls() const
    {
        QList<ElidedButton *> found;
        for (const QString &text : bar->texts())
            found << qobject_cast<ElidedButton *>(bar->button(text));
        return found;
    }

    QWidget root;
    ActionBar *bar = nullptr;
};

// Beside the folders of This Computer's window at its first size (1240 px less the sidebar's
// 230 and its divider), every label reads whole, and so does a web picture's or video's.
TEST_F(ActionBarWidthTest, EveryLabelReadsWholeAtTheWindowsFirstSize)
{
    constexpr int kBesideTheFolders = 1009;
    resize(kBesideTheFolders);
    for (Hit *hit : {localPicture, web, video}) {
        model.setSelected(hit->id());
        QCoreApplication::processEvents();
        for (ElidedButton *control : controls()) {
            ASSERT_TRUE(control);
            EXPECT_FALSE(control->elided()) << control->text().toStdString() << " reads " << control->shownText().toStdString();
            EXPECT_EQ(control->shownText(), control->text());
        }
    }
    model.setSelected(localPicture->id());
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::saveGrab(bar->grab().toImage(), QStringLiteral("action-bar-this-computer-1240.png")));
}

// Beside the folders at the window's least width the two menus keep their own width, whole,
// and the other buttons share what is left; the menus grow no wider when there is room.
TEST_F(ActionBarWidthTest, BothMenusKeepTheirOwnWidthAtAnyWidth)
{
    constexpr int kBesideTheFoldersAtTheLeast = MainWindow::kMinWidth - MainWindow::kSidebarWidth - 1;
    for (const int width : {kBesideTheFoldersAtTheLeast, 1600}) {
        SCOPED_TRACE(width);
        resize(width);
        for (const QString &text : {QStringLiteral("Insert Into"), QStringLiteral("Open With")}) {
            SCOPED_TRACE(text.toStdString());
            auto *control = qobject_cast<ElidedButton *>(bar->button(text));
            ASSERT_TRUE(control);
            EXPECT_EQ(control->width(), control->sizeHint().width());
            EXPECT_FALSE(control->elided()) << control->shownText().toStdString();
        }
        if (width == kBesideTheFoldersAtTheLeast) {
            EXPECT_TRUE(test::saveGrab(bar->grab().toImage(), QStringLiteral("action-bar-this-computer-920.png")));
            // The room the menus keep comes from the buttons: some of them are shortened here.
            int shortened = 0;
            for (ElidedButton *control : controls())
                shortened += control->elided() ? 1 : 0;
            EXPECT_GT(shortened, 0);
        }
    }
}

// Beside the folders at a width where even the words that tell the buttons apart don't all
// fit, each label keeps those words, none fewer, and the row scrolls sideways with the wheel
// until its last button shows whole.
TEST_F(ActionBarWidthTest, PastTheirLeastWordsTheRowScrollsSideways)
{
    constexpr int kBesideTheFoldersAtTheLeast = MainWindow::kMinWidth - MainWindow::kSidebarWidth - 1;
    resize(kBesideTheFoldersAtTheLeast);
    int shortened = 0;
    for (ElidedButton *control : controls()) {
        ASSERT_TRUE(control);
        if (control->elided()) {
            ++shortened;
            EXPECT_EQ(control->shownText(), control->leastText() + QStringLiteral("…"));
        }
        EXPECT_TRUE(control->text().startsWith(control->leastText())) << control->text().toStdString();
    }
    EXPECT_GT(shortened, 0);
    EXPECT_TRUE(test::saveGrab(bar->grab().toImage(), QStringLiteral("action-bar-this-computer-least.png")));

    QScrollBar *sideways = bar->strip()->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    ASSERT_EQ(sideways->value(), 0);
    QWidget *viewport = bar->strip()->viewport();
    const ElidedButton *last = controls().last();
    const auto inView = [&] { return viewport->rect().contains(QRect(last->mapTo(viewport, QPoint(0, 0)), last->size())); };
    ASSERT_FALSE(inView());
    for (int turns = 0; turns < 40 && !inView(); ++turns) {
        const int before = sideways->value();
        test::turnWheel(viewport, viewport->rect().center(), QPoint(0, -120));
        ASSERT_GT(sideways->value(), before) << "turn " << turns;
    }
    EXPECT_TRUE(inView());
}

// As the bar narrows the info gives way first, down to its ellipsis, before any label
// shortens; every control stays whole inside the bar's row, none over another, and one whose
// words don't fit ends them with an ellipsis and shows them whole in its help.
TEST_F(ActionBarWidthTest, TheInfoGivesWayBeforeAnyLabel)
{
    bool infoShortened = false;
    bool labelShortened = false;
    for (int width = 1600; width >= 640; width -= 24) {
        SCOPED_TRACE(width);
        resize(width);
        ElidedLabel *info = bar->info();
        const bool infoWhole = info->text() == info->fullText();
        int right = 0;
        int shortened = 0;
        for (ElidedButton *control : controls()) {
            ASSERT_TRUE(control);
            const QString text = control->text();
            const QRect place = control->geometry();
            EXPECT_TRUE(control->parentWidget()->rect().contains(place)) << text.toStdString();
            EXPECT_GE(place.left(), right) << text.toStdString();
            right = place.right();
            if (control->elided()) {
                ++shortened;
                EXPECT_TRUE(control->shownText().endsWith(QStringLiteral("…"))) << control->shownText().toStdString();
                EXPECT_TRUE(control->toolTip().startsWith(text)) << control->toolTip().toStdString();
            } else {
                EXPECT_EQ(control->shownText(), text);
            }
        }
        infoShortened = infoShortened || !infoWhole;
        labelShortened = labelShortened || shortened > 0;
        if (shortened > 0) {
            // The info is down to what it can't do without.
            EXPECT_LE(info->width(), info->minimumSizeHint().width() + ActionBar::kSpacing) << info->text().toStdString();
        }
    }
    EXPECT_TRUE(infoShortened);
    EXPECT_TRUE(labelShortened);
}

// The arrow of a control with a menu sits just after its words, halfway up, clear of the edge.
TEST_F(ActionBarWidthTest, AMenusArrowSitsBesideItsWordsHalfwayUp)
{
    resize(1600);
    for (const QString &text : {QStringLiteral("Insert Into"), QStringLiteral("Open With")}) {
        SCOPED_TRACE(text.toStdString());
        QAbstractButton *control = bar->button(text);
        ASSERT_TRUE(control);
        const QImage shot = control->grab().toImage();
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        // The columns drawn in ink: the words' and the arrow's, inside the button's rim.
        const QColor ground = shot.pixelColor(shot.width() / 2, 3);
        const auto inked = [&](int x, int y) {
            const QColor pixel = shot.pixelColor(x, y);
            return std::abs(pixel.lightness() - ground.lightness()) > 60;
        };
        QList<int> columns;
        for (int x = 3; x < shot.width() - 3; ++x) {
            for (int y = 3; y < shot.height() - 3; ++y) {
                if (inked(x, y)) {
                    columns << x;
                    break;
                }
            }
        }
        ASSERT_GE(columns.size(), 2);
        // The arrow is the last run of inked columns; the words end before the gap.
        qsizetype first = columns.size() - 1;
        while (first > 0 && columns[first - 1] == columns[first] - 1)
            --first;
        ASSERT_GT(first, 0) << "no gap between the words and the arrow";
        const int arrowLeft = columns[first];
        const int arrowRight = columns.last();
        const int wordsRight = columns[first - 1];
        int top = shot.height();
        int bottom = 0;
        for (int x = arrowLeft; x <= arrowRight; ++x) {
            for (int y = 3; y < shot.height() - 3; ++y) {
                if (inked(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_LE(arrowLeft - wordsRight, 12) << "the arrow is far from the words";
        EXPECT_GE(shot.width() - 1 - arrowRight, 5) << "the arrow touches the edge";
        EXPECT_NEAR((top + bottom) / 2.0, (shot.height() - 1) / 2.0, 2.0) << "the arrow is not halfway up";
    }
}
