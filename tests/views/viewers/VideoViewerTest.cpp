#include "views/viewers/VideoViewer.h"

#include "model/SearchModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineError.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "support/Grabs.h"
#include "support/Settle.h"
#include "video/PlayerWebView.h"
#include "video/RelatedVideos.h"
#include "video/VideoTesting.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/LinesLabel.h"
#include "views/look/Slot.h"
#include "views/viewers/PictureViewer.h"
#include "views/viewers/RelatedColumn.h"
#include "views/window/MainWindow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using test::eventually;

namespace {

using Kind = RelatedColumn::Item::Kind;

// How the made-up site engine of a test answers: the rows it reports at once, a gate it then
// waits at, and whether it then fails.
struct SiteScript {
    QList<RawHit> rows;
    std::shared_ptr<QPromise<void>> gate;
    bool fails = false;
};
SiteScript g_site;
int g_siteRuns = 0;

QCoro::Task<> siteEngine(EngineDriver &driver, Query query)
{
    ++g_siteRuns;
    const SiteScript script = g_site;
    driver.report(script.rows);
    if (script.gate)
        co_await script.gate->future();
    if (script.fails)
        throw EngineError::page(QStringLiteral("the site didn't answer"));
}

RawHit siteRow(int n)
{
    RawHit raw = test::video(500 + n);
    raw.page = QStringLiteral("https://archive.org/details/related-%1").arg(n);
    raw.title = QStringLiteral("Related waves %1").arg(n);
    raw.by = QStringLiteral("Sea Films");
    raw.views = 2000 * n;
    raw.date = QStringLiteral("2024-05-0%1").arg(n);
    return raw;
}

// A clip of the free archive: it plays from the fixture web, may be saved, and its site has
// an engine that searches it.
RawHit clip(int n)
{
    RawHit raw = test::clipResult(n);
    raw.page = QStringLiteral("https://archive.org/details/waves-%1").arg(n);
    raw.site = QStringLiteral("archive.org");
    raw.thumb = test::dataAddress(test::scenery(160, 90, n));
    raw.title = QStringLiteral("Ocean waves %1").arg(n);
    raw.by = QStringLiteral("Sea Films");
    raw.duration = 4;
    return raw;
}

// A video result of `host` whose page, served by the fixture web, shows no video at all.
RawHit pageOnly(const QString &host)
{
    test::FixtureWeb::shared().handle(host, QStringLiteral("/watch"), [](const test::FixtureWeb::Request &) {
        test::FixtureWeb::Answer answer;
        answer.body = "<!doctype html><p>the site's own page</p>";
        answer.contentType = "text/html";
        return answer;
    });
    RawHit raw = test::video(40);
    raw.page = QStringLiteral("https://") + host + QStringLiteral("/watch");
    raw.full = QStringLiteral("-");
    raw.site = host;
    raw.title = QStringLiteral("Only on its page");
    return raw;
}

class VideoViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        test::FixtureWeb::shared().reset();
        test::serveClip();
        g_site = {};
        g_siteRuns = 0;
        RelatedVideos::sharedWeb().setFlowPicker(
            [](const QString &, const Query &, bool) -> std::optional<EngineFlow> { return EngineFlow(&siteEngine); });
        window = std::make_unique<MainWindow>(model);
        viewer = new VideoViewer(model, window->videoViewerSlot());
        window->videoViewerSlot()->box()->addWidget(viewer);
        window->resize(1300, 840);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        model.setViewing(nullptr);
        window.reset();
        if (g_site.gate)
            g_site.gate->finish();
        RelatedVideos::sharedWeb().cancel();
        RelatedVideos::sharedWeb().setFlowPicker(&RelatedVideos::siteFlow);
        test::FixtureWeb::shared().reset();
    }

    // The results: a clip, a picture, another clip and a video of another site.
    void showResults()
    {
        RawHit other = test::video(9);
        other.title = QStringLiteral("Ocean waves from the air");
        test::showing({clip(1), test::picture(2), clip(3), other});
        shown = model.flat();
        ASSERT_EQ(shown.size(), 4);
    }

    [[nodiscard]] QStringList itemTexts() const
    {
        QStringList texts;
        for (const RelatedColumn::Item &item : viewer->column()->items()) {
            switch (item.kind) {
            case Kind::header:
                texts << QStringLiteral("# ") + item.text + (item.busy ? QStringLiteral(" (busy)") : QString());
                break;
            case Kind::searching:
                texts << QStringLiteral("~ ") + item.text;
                break;
            case Kind::note:
                texts << QStringLiteral("- ") + item.text;
                break;
            case Kind::row:
                texts << item.hit->title;
                break;
            }
        }
        return texts;
    }

    void grab(const QString &name)
    {
        // The column shows what it lists once the window has laid it out.
        ASSERT_TRUE(test::settle(*window)) << name.toStdString();
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(test::saveGrab(image, name));
        const QRect column = viewer->column()->geometry().translated(viewer->mapTo(window.get(), QPoint()));
        EXPECT_TRUE(test::drawnIn(image, column)) << name.toStdString();
    }

    // What is shown big now and in which viewer, as "<viewer>: <title>".
    [[nodiscard]] QString viewed() const
    {
        PictureViewer *pictures = window->viewer();
        if (pictures->isOpen() == viewer->isOpen())
            return pictures->isOpen() ? QStringLiteral("both viewers") : QStringLiteral("no viewer");
        return pictures->isOpen() ? shownIn("the picture viewer", pictures->hit()) : shownIn("the video viewer", viewer->hit());
    }
    [[nodiscard]] static QString shownIn(const char *viewer, const Hit *hit)
    {
        return QString::fromLatin1(viewer) + QStringLiteral(": ") + (hit ? hit->title : QStringLiteral("nothing"));
    }

    // The arrow key pressed in the viewer open now.
    void press(int step)
    {
        QWidget *open = window->viewer()->isOpen() ? static_cast<QWidget *>(window->viewer()) : viewer;
        QTest::keyClick(open, step < 0 ? Qt::Key_Left : Qt::Key_Right);
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<MainWindow> window;
    VideoViewer *viewer = nullptr;
    QList<Hit *> shown;
};

} // namespace

TEST_F(VideoViewerTest, PreviousOnTheFirstDoesNothingAndNextOntoAPictureHandsOverWithTheSelection)
{
    showResults();
    model.view(shown[0]);
    ASSERT_TRUE(viewer->isOpen());
    EXPECT_TRUE(window->videoViewerSlot()->isVisible());
    PlayerWebView *player = viewer->player();

    viewer->button(QStringLiteral("The result before"))->click();
    EXPECT_EQ(viewer->hit(), shown[0]);
    EXPECT_EQ(viewer->player(), player);
    EXPECT_EQ(model.viewing(), shown[0]);

    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(model.viewing(), shown[1]);
    EXPECT_EQ(model.selected(), shown[1]->id());
    EXPECT_FALSE(viewer->isOpen());
    EXPECT_FALSE(window->videoViewerSlot()->isVisible());
    EXPECT_TRUE(window->viewer()->isOpen());
    EXPECT_EQ(window->viewer()->hit(), shown[1]);
}

TEST_F(VideoViewerTest, NextOntoAVideoPlaysItFromTheStartInTheSamePlayerAndReloadsTheRelatedColumn)
{
    showResults();
    model.view(shown[2]);
    PlayerWebView *player = viewer->player();
    ASSERT_EQ(viewer->related()->forID(), shown[2]->id());

    viewer->go(1);
    EXPECT_EQ(viewer->hit(), shown[3]);
    EXPECT_EQ(viewer->from(), 0);
    EXPECT_EQ(viewer->player(), player);
    EXPECT_EQ(player->hit(), shown[3]);
    EXPECT_EQ(model.selected(), shown[3]->id());
    EXPECT_EQ(model.viewing(), shown[2]) << "the viewer moved inside itself";
    EXPECT_EQ(viewer->related()->forID(), shown[3]->id());
    EXPECT_EQ(viewer->column()->current(), shown[3]->id());

    // The last one: nothing further.
    viewer->go(1);
    EXPECT_EQ(viewer->hit(), shown[3]);
}

TEST_F(VideoViewerTest, SaveIsOfferedOnlyForFreeSitesAndASavedVideoIsToldInTheNotice)
{
    showResults();
    model.view(shown[3]);
    EXPECT_TRUE(viewer->button(QStringLiteral("Save Video"))->isHidden());

    model.setViewing(nullptr);
    model.view(shown[0]);
    QAbstractButton *save = viewer->button(QStringLiteral("Save Video"));
    ASSERT_FALSE(save->isHidden());
    EXPECT_EQ(save->toolTip(), VideoViewer::kSaveTip);
    model.setNotice(std::nullopt);
    save->click();
    EXPECT_TRUE(viewer->saving());
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(eventually([&] { return !viewer->saving(); }, 30000));
    ASSERT_TRUE(viewer->status().has_value());
    EXPECT_TRUE(viewer->status()->startsWith("Saved to Downloads: Ocean waves 1")) << viewer->status()->toStdString();
    EXPECT_EQ(model.notice(), viewer->status());
    EXPECT_TRUE(save->isEnabled());

    // Another video clears the line.
    viewer->go(1);
    EXPECT_FALSE(viewer->status().has_value());
}

TEST_F(VideoViewerTest, TheSaveButtonShowsAnArrowDownInACircleBesideItsTitle)
{
    showResults();
    model.view(shown[0]);
    QAbstractButton *save = viewer->button(QStringLiteral("Save Video"));
    ASSERT_TRUE(save);
    ASSERT_FALSE(save->isHidden());
    EXPECT_EQ(save->text(), "Save Video");
    EXPECT_EQ(test::symbolShown(*save), "arrow-down-circle");
}

TEST_F(VideoViewerTest, EscapeClosesTheViewerAndStopsItsSiteSearchAndOpeningAgainSearchesAgain)
{
    showResults();
    g_site.gate = std::make_shared<QPromise<void>>();
    g_site.gate->start();
    model.view(shown[0]);
    ASSERT_TRUE(eventually([] { return g_siteRuns == 1; }));
    EngineDriver *driver = RelatedVideos::sharedWeb().driver(QStringLiteral("archive"));
    ASSERT_TRUE(driver);
    EXPECT_FALSE(driver->token.isCancelled());

    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isOpen());
    EXPECT_EQ(model.viewing(), nullptr);
    EXPECT_TRUE(driver->token.isCancelled());

    // The made-up engine ends at its gate, as a real one ends at its next check of the token.
    g_site.gate->finish();
    g_site = {};
    model.view(shown[0]);
    ASSERT_TRUE(eventually([] { return g_siteRuns == 2; }));
}

TEST_F(VideoViewerTest, AChosenRelatedVideoPlaysInPlaceAndTheArrowsThenDoNothing)
{
    showResults();
    g_site.rows = {siteRow(1), siteRow(2)};
    model.view(shown[0]);
    ASSERT_TRUE(eventually([&] { return viewer->related()->site().size() == 2; }));
    Hit *chosen = viewer->related()->site()[1];
    viewer->column()->choose(chosen);
    EXPECT_EQ(viewer->hit(), chosen);
    EXPECT_EQ(viewer->player()->hit(), chosen);
    EXPECT_EQ(model.selected(), std::nullopt);
    viewer->go(1);
    viewer->go(-1);
    EXPECT_EQ(viewer->hit(), chosen);
}

// The search starts again unremembered while the viewer shows (a reload; an index run under
// a search of this computer does the same): the model lets go of its results, but the video
// playing and the videos the column lists stay whole while the viewer shows them, and go once
// it has moved on from them.
TEST_F(VideoViewerTest, AReloadWhileTheViewerShowsKeepsItsVideoAndTheColumnsRows)
{
    showResults();
    model.view(shown[0]);
    ASSERT_TRUE(viewer->isOpen());
    ASSERT_TRUE(eventually([&] { return !viewer->related()->siteBusy(); }));
    const QStringList before = itemTexts();
    ASSERT_EQ(before.mid(2), (QStringList{"# Like it in your results", "Ocean waves 3", "Ocean waves from the air"}));
    QList<QPointer<Hit>> listed;
    for (const RelatedColumn::Item &item : viewer->column()->items()) {
        if (item.kind == Kind::row)
            listed << item.hit;
    }
    const QPointer<Hit> playing = viewer->hit();
    const int playingID = playing->id();

    model.reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(model.byID(playingID), nullptr) << "the results the viewer shows are the model's no more";
    ASSERT_TRUE(playing) << "the playing video was deleted under the viewer";
    for (const QPointer<Hit> &hit : std::as_const(listed))
        ASSERT_TRUE(hit) << "a listed video was deleted under the column";

    EXPECT_EQ(viewer->hit(), playing);
    EXPECT_EQ(itemTexts(), before);
    for (const QPointer<Hit> &hit : std::as_const(listed)) {
        const RelatedColumn::Item *row = viewer->column()->rowOf(hit);
        ASSERT_TRUE(row);
        EXPECT_TRUE(RelatedColumn::tip(*row->hit).startsWith(hit->title));
    }
    grab(QStringLiteral("video-viewer-after-reload.png"));

    // A listed video chosen plays; the results it was like are no longer the model's, so it
    // has none. The video before stays the one viewed, held by the model as long as the viewer
    // shows: the model and the viewer agree that a viewer is open.
    const QPointer<Hit> chosen = listed.first();
    viewer->column()->choose(chosen);
    EXPECT_EQ(viewer->hit(), chosen);
    EXPECT_EQ(viewer->player()->hit(), chosen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(playing);
    EXPECT_EQ(model.viewing(), playing.data());
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(itemTexts().contains("# Like it in your results"));

    viewer->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(playing) << "kept after the viewer closed";
    for (const QPointer<Hit> &hit : std::as_const(listed))
        EXPECT_FALSE(hit) << "kept after the viewer closed";
}

// The viewer with its related column in each of the column's states, as pictures to look at.
TEST_F(VideoViewerTest, GrabsOfTheRelatedColumnInEachState)
{
    showResults();

    // Searching the site, nothing found yet; the like results below.
    g_site.gate = std::make_shared<QPromise<void>>();
    g_site.gate->start();
    model.view(shown[0]);
    ASSERT_TRUE(eventually([] { return g_siteRuns == 1; }));
    EXPECT_EQ(itemTexts(), (QStringList{"# Related on Internet Archive", "~ Searching Internet Archive…", "# Like it in your results",
                                        "Ocean waves 3", "Ocean waves from the air"}));
    grab(QStringLiteral("video-viewer-searching.png"));
    g_site.gate->finish();
    ASSERT_TRUE(eventually([&] { return !viewer->related()->siteBusy(); }));
    EXPECT_EQ(itemTexts().mid(0, 2), (QStringList{"# Related on Internet Archive", "- Nothing more found."}));
    grab(QStringLiteral("video-viewer-nothing-more.png"));

    // Rows found and the search still running; then done.
    model.setViewing(nullptr);
    g_site = {{siteRow(1), siteRow(2), siteRow(3)}, std::make_shared<QPromise<void>>(), false};
    g_site.gate->start();
    model.view(shown[2]);
    ASSERT_TRUE(eventually([&] { return viewer->related()->site().size() == 3; }));
    EXPECT_EQ(itemTexts().mid(0, 4),
              (QStringList{"# Related on Internet Archive (busy)", "Related waves 1", "Related waves 2", "Related waves 3"}));
    grab(QStringLiteral("video-viewer-rows-busy.png"));
    g_site.gate->finish();
    ASSERT_TRUE(eventually([&] { return !viewer->related()->siteBusy(); }));
    EXPECT_EQ(itemTexts().first(), "# Related on Internet Archive");
    ASSERT_TRUE(viewer->column()->rowOf(viewer->related()->site()[1]));
    grab(QStringLiteral("video-viewer-rows.png"));

    // The site failed before it found anything.
    model.setViewing(nullptr);
    g_site = {{}, nullptr, true};
    model.view(shown[0]);
    ASSERT_TRUE(eventually([&] { return !viewer->related()->siteBusy(); }));
    EXPECT_EQ(itemTexts().mid(0, 2), (QStringList{"# Related on Internet Archive", "- Internet Archive: the site didn't answer"}));
    grab(QStringLiteral("video-viewer-problem.png"));

    // No site search and nothing like it among the results.
    model.setViewing(nullptr);
    test::showing({test::video(40), test::picture(41)}, QStringLiteral("brave"));
    Hit *alone = model.byKey(test::video(40).key());
    ASSERT_TRUE(alone);
    model.view(alone);
    EXPECT_EQ(itemTexts(), QStringList{"- No related videos."});
    grab(QStringLiteral("video-viewer-no-related.png"));
}

// A video whose tile found that it plays only on its own page says so in the viewer's status
// line the moment the viewer opens; one opened straight in the viewer says so once the viewer's
// own player finds it out, and not before.
TEST_F(VideoViewerTest, AVideoThatPlaysOnlyOnItsOwnPageIsToldAsSoonAsThatIsKnown)
{
    RawHit other = pageOnly(QStringLiteral("viewer.example"));
    other.title = QStringLiteral("Straight to the viewer");
    test::showing({pageOnly(QStringLiteral("tile.example")), other});
    shown = model.flat();
    ASSERT_EQ(shown.size(), 2);

    {
        // The tile's player, at a shorter delay than its own.
        PlayerWebView tile(true);
        tile.setPassesScroll(true);
        tile.setStillAfter(300);
        tile.show();
        QSignalSpy found(&tile, &PlayerWebView::playsOnItsPage);
        tile.play(shown[0], 0);
        ASSERT_TRUE(found.wait(20000));
    }
    model.view(shown[0]);
    ASSERT_TRUE(viewer->isOpen());
    EXPECT_EQ(viewer->status(), QStringLiteral("tile.example plays it on its own page: press Open Page"));
    viewer->dismiss();

    model.view(shown[1]);
    ASSERT_TRUE(viewer->isOpen());
    EXPECT_EQ(viewer->status(), std::nullopt);
    QSignalSpy found(viewer->player(), &PlayerWebView::playsOnItsPage);
    ASSERT_TRUE(found.wait(PlayerWebView::kInlineCheckMs + 20000));
    EXPECT_EQ(viewer->status(), QStringLiteral("viewer.example plays it on its own page: press Open Page"));
    EXPECT_TRUE(PlayerWebView::knownOnItsPage(*shown[1]));
}

// A long title takes two lines at most and ends with an ellipsis; the tool tip holds it whole.
TEST_F(VideoViewerTest, ALongTitleTakesTwoLinesAndEndsWithAnEllipsis)
{
    RawHit raw = clip(1);
    raw.title = QStringLiteral(
        "Ocean waves breaking on the rocks below the old lighthouse at sunset, filmed from the cliff path with the"
        " fishing boats coming home and the gulls following them, the tide rising over the sand and the wind"
        " carrying the spray up to the walkers on the headland while the sky turns from orange to purple and the"
        " first stars come out over the bay, the lights of the harbour town coming on one by one along the quay");
    test::showing({raw, clip(3)});
    shown = model.flat();
    model.view(shown[0]);
    ASSERT_TRUE(viewer->isOpen());
    auto *title = viewer->findChild<LinesLabel *>();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(eventually([title] { return title->isVisible() && title->width() > 100; }));
    EXPECT_LE(title->height(), 2 * title->fontMetrics().lineSpacing() + 4);
    EXPECT_EQ(title->text().count(u'\n'), 1);
    EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
    EXPECT_EQ(title->toolTip(), raw.title);
    EXPECT_TRUE(title->textInteractionFlags() & Qt::TextSelectableByMouse);

    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(title->text(), QStringLiteral("Ocean waves 3"));
    EXPECT_TRUE(title->toolTip().isEmpty());
}

// A step in either viewer onto a file of this computer that went names it in the notice and
// leaves what was shown on the screen; the next press in the same direction goes on past it.
// A neighbour that is there is shown as ever, in the viewer of its kind.
TEST_F(VideoViewerTest, AStepOntoAFileThatWentNamesItAndTheNextPressGoesOnPastIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto viewerOf = [](HitKind kind) { return kind == HitKind::video ? "the video viewer" : "the picture viewer"; };
    const auto nameOf = [](const char *stem, HitKind kind) {
        return QString::fromLatin1(stem) + (kind == HitKind::video ? QStringLiteral(".webm") : QStringLiteral(".jpg"));
    };
    int run = 0;
    for (const HitKind start : {HitKind::web, HitKind::video}) {
        for (const int step : {1, -1}) {
            for (const HitKind neighbour : {HitKind::web, HitKind::video}) {
                for (const bool gone : {false, true}) {
                    SCOPED_TRACE(std::string(viewerOf(start)) + (step > 0 ? ", next" : ", previous") + ", onto a " +
                                 (neighbour == HitKind::video ? "video" : "picture") + (gone ? " that went" : " that is there"));
                    const QString folder = dir.filePath(QString::number(++run) + QStringLiteral("/Pictures"));
                    ASSERT_TRUE(QDir().mkpath(folder));
                    // The far one is of the start's kind: the second press comes back to its viewer.
                    QList<RawHit> rows{test::localFile(folder, nameOf("beach", start), start, 1),
                                       test::localFile(folder, nameOf("sunset", neighbour), neighbour, 2),
                                       test::localFile(folder, nameOf("meadow", start), start, 3)};
                    if (step < 0)
                        std::reverse(rows.begin(), rows.end());
                    for (int place = 0; place < rows.size(); ++place)
                        rows[place].rank = place + 1;
                    test::showing(rows, QStringLiteral("bookmarks"));
                    const QList<Hit *> hits = model.flat();
                    ASSERT_EQ(hits.size(), 3);
                    Hit *first = hits[step > 0 ? 0 : 2];
                    Hit *next = hits[1];
                    Hit *far = hits[step > 0 ? 2 : 0];
                    ASSERT_EQ(first->title, nameOf("beach", start));
                    model.view(first);
                    ASSERT_EQ(viewed(), shownIn(viewerOf(start), first));
                    if (gone) {
                        ASSERT_TRUE(QFile::remove(next->local().toLocalFile()));
                    }

                    model.setNotice(std::nullopt);
                    press(step);
                    if (gone) {
                        EXPECT_EQ(viewed(), shownIn(viewerOf(start), first));
                        EXPECT_EQ(model.notice(), QStringLiteral("Open: ") + next->title + QStringLiteral(" isn't in Pictures any more."));
                    } else {
                        EXPECT_EQ(viewed(), shownIn(viewerOf(neighbour), next));
                        EXPECT_EQ(model.notice(), std::nullopt);
                    }
                    EXPECT_EQ(model.selected(), next->id());

                    model.setNotice(std::nullopt);
                    press(step);
                    EXPECT_EQ(viewed(), shownIn(viewerOf(start), far));
                    EXPECT_EQ(model.notice(), std::nullopt);
                    EXPECT_EQ(model.selected(), far->id());
                    model.setViewing(nullptr);
                }
            }
        }
    }
}

// Files that went in a row are named one press each, at the end of the list too, and the way
// back names them again; neither viewer stops on one, and the ends hold as ever.
TEST_F(VideoViewerTest, FilesThatWentInARowAreNamedOnePressEachBothWays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    test::showing({test::localFile(folder, QStringLiteral("beach.webm"), HitKind::video, 1),
                   test::localFile(folder, QStringLiteral("harbour.jpg"), HitKind::web, 2),
                   test::localFile(folder, QStringLiteral("sunset.webm"), HitKind::video, 3),
                   test::localFile(folder, QStringLiteral("waves.jpg"), HitKind::web, 4),
                   test::localFile(folder, QStringLiteral("meadow.webm"), HitKind::video, 5)},
                  QStringLiteral("bookmarks"));
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 5);
    ASSERT_EQ(hits[0]->title, QStringLiteral("beach.webm"));
    for (const int gone : {1, 2, 4})
        ASSERT_TRUE(QFile::remove(hits[gone]->local().toLocalFile()));
    model.view(hits[0]);

    const struct {
        int step;
        const char *viewer;
        int shown;
        int selected;
        const char *notice; // none: the press tells nothing
        bool onward;        // the picture viewer's next arrow is enabled
        const char *grab = nullptr; // a picture of the window to look at
    } presses[] = {
        {1, "the video viewer", 0, 1, "Open: harbour.jpg isn't in Pictures any more.", true, "video-viewer-past-a-file-that-went.png"},
        {1, "the video viewer", 0, 2, "Open: sunset.webm isn't in Pictures any more.", true},
        {1, "the picture viewer", 3, 3, nullptr, true},
        {1, "the picture viewer", 3, 4, "Open: meadow.webm isn't in Pictures any more.", false,
         "picture-viewer-past-a-file-that-went.png"},
        // The last one: nothing further, and nothing told again.
        {1, "the picture viewer", 3, 4, nullptr, false},
        // Back from the one that went to the picture still shown.
        {-1, "the picture viewer", 3, 3, nullptr, true},
        {-1, "the picture viewer", 3, 2, "Open: sunset.webm isn't in Pictures any more.", true},
        {-1, "the picture viewer", 3, 1, "Open: harbour.jpg isn't in Pictures any more.", true},
        {-1, "the video viewer", 0, 0, nullptr, true},
        // The first one: nothing before it.
        {-1, "the video viewer", 0, 0, nullptr, true},
    };
    int n = 0;
    for (const auto &p : presses) {
        SCOPED_TRACE("press " + std::to_string(++n));
        model.setNotice(std::nullopt);
        press(p.step);
        EXPECT_EQ(viewed(), shownIn(p.viewer, hits[p.shown]));
        EXPECT_EQ(model.selected(), hits[p.selected]->id());
        EXPECT_EQ(model.notice(), p.notice ? std::optional<QString>(QString::fromUtf8(p.notice)) : std::nullopt);
        if (window->viewer()->isOpen()) {
            EXPECT_EQ(window->viewer()->buttons().at(1)->isEnabled(), p.onward) << "its second button is the next arrow";
        }
        if (p.grab) {
            ASSERT_TRUE(test::settle(*window)) << p.grab;
            EXPECT_TRUE(test::saveGrab(window->grab().toImage(), QString::fromLatin1(p.grab)));
        }
    }
}

// A video of this computer the related column lists is named in the notice when its file went
// by the time it is chosen, and the video playing goes on as it was; one that is there plays.
TEST_F(VideoViewerTest, AChosenRelatedVideoWhoseFileWentIsNamedAndTheOnePlayingGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int run = 0;
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "its file went" : "its file is there");
        const QString folder = dir.filePath(QString::number(++run) + QStringLiteral("/Pictures"));
        ASSERT_TRUE(QDir().mkpath(folder));
        test::showing({test::localFile(folder, QStringLiteral("harbour boats at dawn.webm"), HitKind::video, 1),
                       test::localFile(folder, QStringLiteral("harbour boats at dusk.webm"), HitKind::video, 2)},
                      QStringLiteral("bookmarks"));
        const QList<Hit *> hits = model.flat();
        ASSERT_EQ(hits.size(), 2);
        model.view(hits[0]);
        ASSERT_EQ(viewed(), shownIn("the video viewer", hits[0]));
        ASSERT_TRUE(viewer->related()->results().contains(hits[1])) << "the column lists the other one";
        if (gone) {
            ASSERT_TRUE(QFile::remove(hits[1]->local().toLocalFile()));
        }

        model.setNotice(std::nullopt);
        viewer->column()->choose(hits[1]);
        Hit *playing = gone ? hits[0] : hits[1];
        EXPECT_EQ(viewed(), shownIn("the video viewer", playing));
        EXPECT_EQ(viewer->player()->hit(), playing);
        EXPECT_EQ(model.notice(), gone ? std::optional<QString>(QStringLiteral("Open: harbour boats at dusk.webm isn't in Pictures any more."))
                                       : std::nullopt);
        model.setViewing(nullptr);
        model.setNotice(std::nullopt);
    }
}
