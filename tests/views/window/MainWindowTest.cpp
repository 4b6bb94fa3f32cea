/*
 * Drives a shown main window through the shared search model and checks which parts appear, what a
 * drop starts and what the viewer's buttons do. Tests change the model or send events and then
 * read the window, using test::waitFor where the work ends later. The window and its temporary
 * folder are new for each fixture test, but the model is shared, so mode, notice, selection and
 * results can carry over and a test has to set or clear what it relies on. Engine flows are
 * replaced by ones that find nothing or fail, and results are added by hand.
 */
#include "views/window/MainWindow.h"

#include "MainWindowTesting.h"
#include "model/SearchModel.h"
#include "platform/FolderReveal.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"
#include "views/bars/FilterRow.h"
#include "views/bars/NoticeBar.h"
#include "views/bars/SearchField.h"
#include "views/bars/TopBar.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/Brand.h"
#include "views/look/MainUI.h"
#include "views/look/Slot.h"
#include "views/viewers/PictureViewer.h"
#include "views/window/DropOutline.h"
#include "support/FreshProcess.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// The co_return after the throw is never reached, yet it makes the function a coroutine. The
// failure is therefore kept in the task and reaches whoever awaits it, instead of flying out of
// the call that starts the flow.
QCoro::Task<> answer404(EngineDriver &, Query)
{
    throw Net::Failure(404);
    co_return;
}


// The engines are silenced in SetUp, before any test body can start a search, and again for each
// test, which also undoes a flow picker set by an earlier one.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        window.show();
        // A failed ASSERT here makes the test body be skipped, so bodies can rely on an exposed
        // window when they check isVisible().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Sends a drag over the window and drops it; answers whether the drop was taken.
    bool drop(QMimeData &data)
    {
        const QPoint at = window.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        // Read between the two events, because the drop ends this state: after drop() returns, the
        // window no longer says it is dropping and the outline is hidden. The tests compare these
        // saved values with the state afterwards.
        dropping = window.ui().dropping();
        outlined = window.dropOutline()->isVisible();
        QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The drop is sent even if the drag was not taken, so a refusal has to come from the
        // window's own handling of it. sendEvent returns after delivery, so the caller's data
        // outlives both events.
        QCoreApplication::sendEvent(&window, &event);
        return event.isAccepted();
    }

    // Gives back the full path inside the temporary folder. The file is closed when the local
    // QFile goes away on return, so the bytes are all written before a caller uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    SearchModel &model = SearchModel::shared();
    // Must stay below model: members are initialised in the order they are declared, and the
    // window is built from that reference.
    MainWindow window{model};
    QTemporaryDir folder;
    bool dropping = false;
    bool outlined = false;
};

// PNG is lossless, so a reader gets back exactly the colour filled in, and a test can tell by
// colour which file was searched.
QByteArray png(const QColor &colour)
{
    QImage image(90, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A filler put into a slot, as the view that owns the place would.
QWidget *fill(Slot *slot)
{
    auto *filler = new QWidget;
    // The layout hands the parentless widget to the widget it lays out, which then owns it, so no
    // caller deletes the filler. The empty wait after it lets pending layout and show events run
    // before visibility is checked.
    slot->box()->addWidget(filler);
    QTest::qWait(0);
    return filler;
}

} // namespace

TEST_F(MainWindowTest, HasItsTitleAndCannotBeMadeSmallerThanItsMinimum)
{
    EXPECT_EQ(window.windowTitle(), "Mirvo Media");
    // Asks for less than the minimum on purpose. The limits are checked on the central widget, the
    // area the content gets, and not on the window itself.
    window.resize(400, 300);
    QTest::qWait(0);
    EXPECT_GE(window.centralWidget()->width(), MainWindow::kMinWidth);
    EXPECT_GE(window.centralWidget()->height(), MainWindow::kMinHeight);
}

TEST_F(MainWindowTest, BeforeTheFirstSearchAStartPageShowsWithoutFilterRow)
{
    // The shared model can't go back to before its first search.
    if (!test::inFreshProcess())
        return;
    // The slots have no filler in this test, so they are asked allowed(), the window's decision,
    // and not isVisible(). Tests that check a slot's visibility fill it first.
    EXPECT_FALSE(window.showsFonts());
    EXPECT_FALSE(window.showsResults());
    EXPECT_FALSE(window.filterRow()->isVisible());
    EXPECT_FALSE(window.noticeBar()->isVisible());
    EXPECT_TRUE(window.startSlot()->allowed());
    EXPECT_FALSE(window.localStartSlot()->allowed());
    EXPECT_FALSE(window.sidebarSlot()->allowed());

    // Mode "local" before any search: the sidebar's place and the local start page.
    model.setModeQuietly(QStringLiteral("local"));
    EXPECT_TRUE(window.sidebarSlot()->allowed());
    EXPECT_TRUE(window.localStartSlot()->allowed());
    EXPECT_FALSE(window.startSlot()->allowed());
    EXPECT_FALSE(window.filterRow()->isVisible());
    EXPECT_FALSE(window.showsResults());
}

// Builds its own window, since the fixture's is made without Parts::barsFirst. The order of the
// checks matters: showsFonts(), showsResults() and topBar() leave the window incomplete, while
// filterRow() makes the remaining parts, so every check of the incomplete state has to come before
// it.
TEST(MainWindowBarsFirst, ShowsItsBarsOverAnEmptyPageUntilItsPartsAreMadeOrReached)
{
    test::silenceEngines();
    SearchModel &model = SearchModel::shared();
    MainWindow window(model, MainWindow::Parts::barsFirst);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.complete());
    EXPECT_TRUE(window.topBar()->isVisible());
    EXPECT_FALSE(window.showsFonts());
    EXPECT_FALSE(window.showsResults());
    // The model may move meanwhile; the window follows once its parts are there.
    test::showFixture(model);
    model.setMode(QStringLiteral("fonts"));
    EXPECT_TRUE(window.showsFonts());
    model.setMode(QStringLiteral("photos"));
    EXPECT_FALSE(window.complete());

    // Reaching for a part makes them all, in the state the model is in.
    EXPECT_TRUE(window.filterRow()->isVisible());
    EXPECT_TRUE(window.complete());
    EXPECT_TRUE(window.showsResults());
    EXPECT_NE(window.viewer(), nullptr);
    // Everything is already made by now; a second call must leave the shown page as it is.
    window.completeParts();
    EXPECT_TRUE(window.showsResults());
}

TEST_F(MainWindowTest, AStartedSearchShowsTheResultsWhileItWaitsAndWhenItIsEmpty)
{
    model.searchWords(QStringLiteral("lanterns"));
    // Has to be checked before the event loop turns: the silent engine finishes at once, and the
    // search stays busy only until the next turn.
    EXPECT_TRUE(model.busy());
    EXPECT_TRUE(window.showsResults());
    EXPECT_TRUE(window.filterRow()->isVisible());
    EXPECT_EQ(window.results()->stateMessage(), "Searching…");
    EXPECT_TRUE(window.results()->stateBusy());
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    EXPECT_EQ(model.shown(), 0);
    EXPECT_TRUE(window.showsResults());
    EXPECT_EQ(window.results()->stateMessage(), "Nothing found.");
    EXPECT_FALSE(window.results()->stateBusy());

    test::showFixture(model);
    // One for each row of fixturePictures(), so no picture is dropped or merged.
    EXPECT_EQ(model.shown(), 12);
    EXPECT_TRUE(window.showsResults());
}

TEST_F(MainWindowTest, ASearchInWhichEverySiteFailedSaysSoAndEachEngineWhy)
{
    // Runs one search with google failing and bing either failing or finding nothing. Other
    // engines get no flow and do not run, so with false every engine that ran has failed, and with
    // true one has answered.
    const auto run = [this](bool bingAnswers) {
        WebSearch::shared().setFlowPicker([bingAnswers](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
            if (key == u"google")
                return EngineFlow(&answer404);
            if (key == u"bing")
                return EngineFlow(bingAnswers ? &test::answerNothing : &answer404);
            return std::nullopt;
        });
        model.searchWords(QStringLiteral("lanterns"));
        return test::waitFor([this] { return !model.busy(); });
    };
    // What each engine's run ended with: its failure's words, or "" without one.
    const auto failure = [this](const QString &key) {
        const auto state = model.states().constFind(key);
        if (state == model.states().constEnd() || !state->error())
            return QString();
        return state->error()->errorDescription();
    };
    ASSERT_TRUE(run(false));
    EXPECT_EQ(window.results()->stateMessage(), "None of the sites could be reached.");
    EXPECT_EQ(failure("google"), "Google answered 404");
    EXPECT_EQ(failure("bing"), "Bing answered 404");

    // One site that answered with nothing found is no failure of every site.
    ASSERT_TRUE(run(true));
    EXPECT_EQ(failure("bing"), "");
    // failure() gives "" for an engine without an entry too, so this check shows that bing did run
    // and ended without an error.
    EXPECT_TRUE(model.states().contains("bing"));
    EXPECT_EQ(window.results()->stateMessage(), "Nothing found.");
}

TEST_F(MainWindowTest, AModeChangeSearchesTheSearchsWordsAndTheFieldShowsThem)
{
    QLineEdit *edit = window.topBar()->field()->edit();
    // Starts in local mode so that the first step, to photos, is a real change of mode.
    model.setModeQuietly(QStringLiteral("local"));
    model.searchWords(QStringLiteral("holiday"));
    ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));

    // New words typed but never sent.
    edit->setFocus();
    // With everything selected, the typed keys replace "holiday". They change the model's text but
    // not its query, and it is the query's words that each mode change below must search and put
    // back into the field.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("red fox"));
    ASSERT_EQ(model.text(), "red fox");

    const struct {
        const char *mode;
        bool local;
    } steps[] = {{"photos", false}, {"local", true}, {"videos", false}};
    for (const auto &step : steps) {
        model.setMode(QString::fromLatin1(step.mode));
        EXPECT_EQ(model.query().text, "holiday") << step.mode;
        EXPECT_EQ(model.query().local, step.local) << step.mode;
        EXPECT_EQ(edit->text(), "holiday") << step.mode;
        EXPECT_EQ(model.text(), "holiday") << step.mode;
        ASSERT_TRUE(test::waitFor([this] { return !model.busy(); })) << step.mode;
    }
    // The last step leaves the shared model in videos; later tests get photos again.
    model.setModeQuietly(QStringLiteral("photos"));
}

TEST_F(MainWindowTest, TheFontsTabReplacesEverythingBelowTheTopBar)
{
    test::showFixture(model);
    // The notice and the selection make both bars visible first; without them, finding the bars
    // hidden under the fonts tab would prove nothing.
    model.setNotice(QStringLiteral("Bookmarked."));
    model.setSelected(model.flat().first()->id());
    fill(window.actionSlot());
    ASSERT_TRUE(window.noticeBar()->isVisible());
    ASSERT_TRUE(window.actionSlot()->isVisible());

    model.setMode(QStringLiteral("fonts"));
    EXPECT_TRUE(window.showsFonts());
    EXPECT_FALSE(window.filterRow()->isVisible());
    EXPECT_FALSE(window.noticeBar()->isVisible());
    EXPECT_FALSE(window.actionSlot()->isVisible());
    EXPECT_TRUE(window.topBar()->isVisible());
    fill(window.fontsSlot());
    EXPECT_TRUE(window.fontsSlot()->isVisible());

    // Leaving the fonts after a search brings the bars back as the model says.
    model.setMode(QStringLiteral("photos"));
    EXPECT_FALSE(window.showsFonts());
    EXPECT_TRUE(window.filterRow()->isVisible());
    EXPECT_TRUE(window.noticeBar()->isVisible());
    EXPECT_TRUE(window.showsResults());
}

TEST_F(MainWindowTest, TheBottomBarShowsThePicksBeforeTheSelectionAndNothingWithoutEither)
{
    test::showFixture(model);
    fill(window.selectionSlot());
    fill(window.actionSlot());
    const QList<Hit *> shown = model.flat();
    EXPECT_FALSE(window.selectionSlot()->isVisible());
    EXPECT_FALSE(window.actionSlot()->isVisible());

    model.setSelected(shown[0]->id());
    EXPECT_TRUE(window.actionSlot()->isVisible());
    EXPECT_FALSE(window.selectionSlot()->isVisible());

    // The first result is still selected here, so both bars have a claim to the place and the
    // picks win.
    model.setPicked({shown[0]->id(), shown[1]->id()});
    EXPECT_TRUE(window.selectionSlot()->isVisible());
    EXPECT_FALSE(window.actionSlot()->isVisible());

    model.setPicked({});
    model.setSelected(987654); // no such result
    EXPECT_FALSE(window.actionSlot()->isVisible());
    EXPECT_FALSE(window.selectionSlot()->isVisible());
}

TEST_F(MainWindowTest, ThePhotoSearchRowsFollowTheLocalQuery)
{
    fill(window.engineHintSlot());
    fill(window.enginePassSlot());
    struct Case {
        const char *name;
        bool local;
        QString text;
        bool picture;
        bool hint, pass;
    };
    // The pass row needs only a local query, the hint row local words as well. The local picture
    // has empty text, so it shows the pass row without the hint; web words show neither.
    const Case cases[] = {
        {"local words", true, "beach", false, true, true},
        {"local picture", true, "", true, false, true},
        {"web words", false, "beach", false, false, false},
    };
    for (const Case &c : cases) {
        Query query = test::wordsQuery(c.text);
        query.local = c.local;
        if (c.picture)
            query.b64 = QString::fromLatin1(png(Qt::red).toBase64());
        model.begin(query, true);
        EXPECT_EQ(window.engineHintSlot()->isVisible(), c.hint) << c.name;
        EXPECT_EQ(window.enginePassSlot()->isVisible(), c.pass) << c.name;
    }
}

TEST_F(MainWindowTest, DroppedWordsAreSearchedAsTyped)
{
    QMimeData data;
    data.setText(QStringLiteral("  paper boats  "));
    const qint64 before = model.generation();
    EXPECT_TRUE(drop(data));
    EXPECT_TRUE(dropping);
    EXPECT_TRUE(outlined);
    EXPECT_FALSE(window.ui().dropping());
    EXPECT_FALSE(window.dropOutline()->isVisible());
    // The search starts some time after the drop has been handled; a changed generation tells that
    // a new one has begun. The spaces around the words are gone by then.
    ASSERT_TRUE(test::waitFor([&] { return model.generation() != before; }, 10000));
    EXPECT_EQ(model.text(), "paper boats");
    EXPECT_EQ(model.query().text, "paper boats");
    EXPECT_EQ(window.topBar()->field()->edit()->text(), "paper boats");
}

TEST_F(MainWindowTest, TheFirstOfSeveralDroppedFilesIsSearchedByItsPicture)
{
    const QString first = writeFile("first.png", png(Qt::blue));
    const QString second = writeFile("second.png", png(Qt::green));
    QMimeData data;
    // The first file is listed again at the end, so neither the number of files nor the last one
    // can decide which is searched.
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl::fromLocalFile(first)});
    const qint64 before = model.generation();
    EXPECT_TRUE(drop(data));
    // The drop is handled before the file is read.
    EXPECT_EQ(model.generation(), before);
    ASSERT_TRUE(test::waitFor([&] { return model.generation() != before; }, 10000));
    EXPECT_FALSE(model.query().b64.isEmpty());
    ASSERT_FALSE(model.photo().isNull());
    const QColor seen = model.photo().pixelColor(model.photo().rect().center());
    // Pure blue (0, 0, 255) meets both bounds, while the second file's green (0, 255, 0) fails
    // both. The slack allows for small colour changes on the way.
    EXPECT_GT(seen.blue(), 200);
    EXPECT_LT(seen.green(), 60);
    EXPECT_TRUE(window.topBar()->field()->photo()->isVisible());
}

TEST_F(MainWindowTest, ADroppedFileThatIsNoPictureLeavesANotice)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(writeFile("notes.txt", "just words"))});
    // The wait below ends at any notice, so one left from an earlier test would end it at once.
    model.setNotice(std::nullopt);
    const qint64 before = model.generation();
    // The drop is taken although the text file holds no picture: that comes out only when the file
    // is read, and then as a notice without a new search.
    EXPECT_TRUE(drop(data));
    ASSERT_TRUE(test::waitFor([this] { return model.notice().has_value(); }, 10000));
    EXPECT_EQ(model.generation(), before);
    EXPECT_EQ(model.notice(), SearchModel::kNothingDroppedNotice);
    EXPECT_TRUE(window.noticeBar()->isVisible());
}

TEST_F(MainWindowTest, ADropWithNothingInItIsRefusedAndChangesNothing)
{
    QMimeData empty;
    model.setNotice(std::nullopt);
    const qint64 before = model.generation();
    EXPECT_FALSE(drop(empty));
    EXPECT_FALSE(dropping);
    EXPECT_EQ(model.generation(), before);
    EXPECT_FALSE(model.notice().has_value());
}

TEST_F(MainWindowTest, ADroppedLinkFetchesThePictureBehindIt)
{
    // The line is waited for as it comes: one left from before would hide its coming.
    model.setPreparing(std::nullopt);
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://img.example/nowhere.jpg"))});
    bool asked = false;
    bool spinning = false;
    // Declared after the flags the lambda writes to, so it is destroyed before them and takes the
    // connection to the shared model with it.
    QObject context;
    QObject::connect(&model, &SearchModel::preparingChanged, &context, [&] {
        if (model.preparing() != SearchModel::kGettingLinkLine)
            return;
        asked = true;
        // Noted at the moment the line appears, since it may be gone again by the time the wait
        // returns.
        spinning = window.noticeBar()->isVisible() && window.noticeBar()->spinner() != nullptr;
    });
    EXPECT_TRUE(drop(data));
    ASSERT_TRUE(test::waitFor([&] { return asked; }, 10000));
    EXPECT_TRUE(spinning);
    // Names under .example are reserved and lead to no real host, so the fetch ends without a
    // picture and leaves a notice.
    ASSERT_TRUE(test::waitFor([this] { return !model.preparing(); }, 30000));
    EXPECT_TRUE(model.notice().has_value());
}

TEST_F(MainWindowTest, TheViewerAndTheReelsLieOverTheWindowWhileTheModelAsks)
{
    test::showFixture(model);
    QWidget *viewer = window.viewer();
    EXPECT_FALSE(viewer->isVisible());
    Hit *picture = model.flat().first();
    model.view(picture);
    EXPECT_TRUE(viewer->isVisible());
    // geometry() is relative to the parent, so equality with the central widget's rect means the
    // viewer starts at its corner and covers it whole.
    EXPECT_EQ(viewer->geometry(), window.centralWidget()->rect());
    model.setViewing(nullptr);
    EXPECT_FALSE(viewer->isVisible());

    fill(window.reelsSlot());
    model.openReels(nullptr);
    EXPECT_TRUE(window.reelsSlot()->isVisible());
    EXPECT_EQ(window.reelsSlot()->geometry(), window.centralWidget()->rect());
    model.setReelsOpen(false);
    EXPECT_FALSE(window.reelsSlot()->isVisible());
}

TEST_F(MainWindowTest, TheViewersBarActsOnTheShownResult)
{
    QStringList revealed;
    // Takes the place of the real call to the file manager: it records the arguments and reports
    // success, so no folder window opens during the test.
    FolderReveal::setRunner([&revealed](const QString &, const QStringList &arguments, std::function<void(bool)> done) {
        revealed << arguments.join(u' ');
        done(true);
    });
    const QString path = writeFile("harbour.png", png(Qt::blue));
    RawHit local = test::pictureHit("harbour.png", 90, 60, 2000, "png");
    // Replaces the web address from pictureHit() with a file: one, which is what the loop below
    // uses to tell the two results apart.
    local.full = QUrl::fromLocalFile(path).toString();
    model.showBookmarks();
    model.add("local", {local});
    model.add("google", {test::pictureHit("lantern.jpg", 800, 600, 90000)});
    model.rebuild();
    Hit *file = nullptr;
    Hit *web = nullptr;
    for (Hit *hit : model.flat())
        (hit->full.startsWith("file:") ? file : web) = hit;
    ASSERT_TRUE(file && web);
    // Clicks the first viewer button with exactly this text. A missing button is recorded as a
    // failure, so a renamed one does not pass unnoticed.
    const auto press = [this](const QString &text) {
        for (QAbstractButton *button : window.viewer()->buttons()) {
            if (button->text() == text)
                return button->click();
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    };

    model.view(file);
    press("Show in Folder");
    ASSERT_TRUE(test::waitFor([&] { return !revealed.isEmpty(); }));
    EXPECT_TRUE(revealed.first().contains("ShowItems")) << revealed.first().toStdString();
    EXPECT_TRUE(revealed.first().contains("harbour.png")) << revealed.first().toStdString();

    // Search with It stays in the current mode; Find Similar searches this machine.
    model.view(web);
    press("Search with It");
    EXPECT_FALSE(window.viewer()->isVisible());
    // The viewer closes and the fetching line is set within the click itself; the wait after it
    // lets the fetch end before the next button is tried.
    EXPECT_EQ(model.preparing(), SearchModel::kGettingFullLine);
    ASSERT_TRUE(test::waitFor([this] { return !model.preparing(); }, 30000));

    // Set to photos so that reaching "local" below can only come from Find Similar.
    model.setModeQuietly("photos");
    model.view(file);
    press("Find Similar");
    EXPECT_FALSE(window.viewer()->isVisible());
    ASSERT_TRUE(test::waitFor([this] { return model.mode() == "local"; }, 30000));
    EXPECT_TRUE(model.query().local);
    EXPECT_FALSE(model.query().b64.isEmpty());
    // The runner refers to the local list of this test, so it must not stay set after the list is
    // gone.
    FolderReveal::setRunner(nullptr);
}
