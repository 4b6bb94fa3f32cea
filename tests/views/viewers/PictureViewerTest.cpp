/*
 * Drives a PictureViewer laid over a plain window and checks what it shows as results are opened,
 * paged, closed and answered. Most tests replace the download with gatedLoad, which parks each
 * request in the global g_gates until the test calls answer with the result's id, so the test
 * picks the order in which answers arrive. A test first fills the shared model through showing,
 * then builds a Host, which empties the gates and installs the loader, and then views a result.
 * Two tests use the viewer's own loading instead, one against the fixture web and one against
 * files on disk.
 */
#include "views/viewers/PictureViewer.h"

#include "fetch/Thumbs.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "support/Await.h"
#include "support/FixtureWeb.h"
#include "support/NamedFiles.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/LinesLabel.h"

#include <QAbstractButton>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using test::eventually;
using test::showing;
using Fetched = PictureViewer::Fetched;

namespace {

// Downloads that wait until the test answers them, one gate per result id.
struct Gates {
    // An entry lives from the request until answer takes it out. A second request for the same id
    // would replace the gate of the first, which could then no longer be answered.
    QHash<int, std::shared_ptr<QPromise<Fetched>>> open;
    // Ids in the order they were requested, kept after the answer, so a load that ran twice or
    // needlessly shows up here.
    QList<int> asked;
    // Counts loads that got past their gate, not calls to answer. Tests wait on it when an answer
    // is to be dropped, as a dropped answer gives no signal to wait for.
    int answered = 0;
};
// Global because the loader is a free function that carries no state of its own.
Gates g_gates;

// All that is needed from the hit is read before the wait, since a QPointer can turn null while
// the coroutine is suspended. The hit must exist when the load starts.
QCoro::Task<Fetched> gatedLoad(QPointer<Hit> hit)
{
    const int id = hit->id();
    // Shared by the map and the coroutine: when answer or a new Host drops the map's copy, this
    // one keeps the promise alive. A QPromise destroyed unfinished would cancel its future.
    auto promise = std::make_shared<QPromise<Fetched>>();
    promise->start();
    // A QCoro task runs at once up to its first wait, so the gate is registered by the time the
    // call that started the load returns, and a test can answer straight after viewing.
    g_gates.open.insert(id, promise);
    g_gates.asked << id;
    const QFuture<Fetched> future = promise->future();
    Fetched fetched = co_await future;
    ++g_gates.answered;
    co_return fetched;
}

// Needs an open gate for the id. For an unknown or already answered one, take gives a null pointer
// and the assertion ends this function, though not the test that called it. Callers then wait for
// the loaded signal or the answered count before they check the viewer.
void answer(int id, Fetched fetched)
{
    const std::shared_ptr<QPromise<Fetched>> promise = g_gates.open.take(id);
    ASSERT_TRUE(promise) << id;
    promise->addResult(std::move(fetched));
    promise->finish();
}

// JPEG is lossy, so the tests compare a colour channel with a threshold such as 250 instead of the
// exact 255.
Fetched pictureOf(QColor color)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    return Fetched{test::jpeg(image), QString()};
}

struct Host {
    Host()
        : viewer(SearchModel::shared(), &window)
    {
        g_gates = {};
        // Has to come before a result is viewed, or that result would go through the default
        // loader.
        viewer.setLoader(&gatedLoad);
        window.resize(1100, 760);
        window.show();
    }
    // Declared before the viewer so that it exists when the viewer takes it as parent and is
    // destroyed after it. The other way round, the window would try to delete a child that is a
    // member of this struct.
    QWidget window;
    PictureViewer viewer;
};

// Matches the tool tip as well as the text. It gives nullptr when nothing matches, and the tests
// use the result directly, so the text must name an existing button.
QAbstractButton *button(const PictureViewer &viewer, const QString &text)
{
    for (QAbstractButton *each : viewer.buttons()) {
        if (each->text() == text || each->toolTip() == text)
            return each;
    }
    return nullptr;
}

QColor middleOf(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(PictureViewer, OpensOverItsParentForAPictureAndEscapeClosesIt)
{
    SearchModel &model = showing(test::pictures(3));
    Host host;
    // The window is already shown here, so this is the viewer's own hidden state and not that of
    // its parent.
    EXPECT_FALSE(host.viewer.isVisible());
    Hit *hit = model.flat()[1];
    model.view(hit);
    ASSERT_TRUE(host.viewer.isVisible());
    // A child's geometry is in its parent's coordinates, so being equal to the window's rect means
    // covering it from corner to corner.
    EXPECT_EQ(host.viewer.geometry(), host.window.rect());
    EXPECT_EQ(host.viewer.hit(), hit);
    EXPECT_EQ(g_gates.asked, QList<int>{hit->id()});
    QTest::keyClick(&host.viewer, Qt::Key_Escape);
    EXPECT_FALSE(host.viewer.isVisible());
    EXPECT_EQ(model.viewing(), nullptr);
}

TEST(PictureViewer, ArrowKeysPageThroughTheShownResultsWithoutWrapping)
{
    SearchModel &model = showing(test::pictures(3));
    Host host;
    const QList<Hit *> hits = model.flat();
    model.view(hits[0]);
    QTest::keyClick(&host.viewer, Qt::Key_Left);
    EXPECT_EQ(host.viewer.hit(), hits[0]);
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    EXPECT_EQ(host.viewer.hit(), hits[1]);
    EXPECT_EQ(model.selected(), hits[1]->id());
    // Paging leaves the result the viewer was opened with as the one viewed.
    EXPECT_EQ(model.viewing(), hits[0]);
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    // The third Right finds the last result already shown and stays there.
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    EXPECT_EQ(host.viewer.hit(), hits[2]);
    // Four key presses, but only three loads: the presses at either end asked for nothing, not
    // even the same picture again.
    EXPECT_EQ(g_gates.asked, (QList<int>{hits[0]->id(), hits[1]->id(), hits[2]->id()}));
}

TEST(PictureViewer, OnlyTheAnswerForTheResultShownNowIsApplied)
{
    SearchModel &model = showing(test::pictures(3));
    Host host;
    const QList<Hit *> hits = model.flat();
    model.view(hits[0]);
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    ASSERT_EQ(host.viewer.hit(), hits[2]);

    // Made before the first answer, so its count covers every loaded signal that the three answers
    // cause.
    QSignalSpy loaded(&host.viewer, &PictureViewer::loaded);
    answer(hits[2]->id(), pictureOf(Qt::blue));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_GE(middleOf(host.viewer.image()).blue(), 250);

    // The slow answers of the results paged past arrive afterwards and change nothing.
    answer(hits[0]->id(), pictureOf(Qt::red));
    answer(hits[1]->id(), Fetched{std::nullopt, QStringLiteral("too slow")});
    // All three loads have to run to their end first, otherwise the checks below could pass merely
    // because the late answers hadn't arrived.
    ASSERT_TRUE(eventually([] { return g_gates.answered == 3; }));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_GE(middleOf(host.viewer.image()).blue(), 250);
    EXPECT_FALSE(host.viewer.problem().has_value());
}

TEST(PictureViewer, AnAnswerForAResultLeftMeanwhileIsDroppedWhole)
{
    SearchModel &model = showing(test::pictures(2));
    Host host;
    const QList<Hit *> hits = model.flat();
    model.view(hits[0]);
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    answer(hits[0]->id(), pictureOf(Qt::red));
    ASSERT_TRUE(eventually([] { return g_gates.answered == 1; }));
    // The result shown now is still unanswered, so a picture here could only be the red one of the
    // result left behind.
    EXPECT_TRUE(host.viewer.image().isNull());
    EXPECT_FALSE(host.viewer.problem().has_value());
}

TEST(PictureViewer, ProblemsSayWhyThereIsNoFullPicture)
{
    struct Case {
        Fetched fetched;
        QString problem;
    };
    // The first error is the general one and adds nothing in brackets; the second carries a
    // reason, which is put in brackets. In the third the bytes arrive without an error but can't
    // be decoded.
    const Case cases[] = {
        {Fetched{std::nullopt, QStringLiteral("The picture couldn't be downloaded")},
         QStringLiteral("The full picture couldn't be downloaded.")},
        {Fetched{std::nullopt, QStringLiteral("the site answered 404")},
         QStringLiteral("The full picture couldn't be downloaded (the site answered 404).")},
        {Fetched{QByteArray("not a picture at all"), QString()}, PictureViewer::kUnreadable},
    };
    for (const Case &c : cases) {
        SearchModel &model = showing(test::pictures(1));
        // A new Host each round empties the gates, so an id that comes up again starts without an
        // old gate.
        Host host;
        QSignalSpy loaded(&host.viewer, &PictureViewer::loaded);
        model.view(model.flat()[0]);
        answer(model.flat()[0]->id(), c.fetched);
        // The signal comes for a failed load too, not just for a picture.
        ASSERT_TRUE(loaded.wait(10000));
        EXPECT_EQ(host.viewer.problem(), c.problem);
        EXPECT_TRUE(host.viewer.image().isNull());
        // The model is shared and outlives this round's viewer, so the viewed result is cleared
        // before the next round replaces the results.
        model.setViewing(nullptr);
    }
}

TEST(PictureViewer, ACachedThumbnailStandsInDimmedWhileTheFullPictureLoads)
{
    SearchModel &model = showing(test::pictures(2));
    const QList<Hit *> hits = model.flat();
    // Waiting here puts the thumbnail in the shared cache before the viewer opens. Nothing is
    // fetched for the second result, so paging there has to leave no placeholder.
    const QImage cached = test::await(Thumbs::shared().image(hits[0]->thumb, hits[0]->page));
    ASSERT_FALSE(cached.isNull());
    Host host;
    model.view(hits[0]);
    EXPECT_FALSE(host.viewer.placeholder().isNull());
    QTest::keyClick(&host.viewer, Qt::Key_Right);
    EXPECT_TRUE(host.viewer.placeholder().isNull());
}

TEST(PictureViewer, ClosedEitherWayItKeepsNoPicture)
{
    SearchModel &model = showing(test::pictures(2));
    const QList<Hit *> hits = model.flat();
    ASSERT_FALSE(test::await(Thumbs::shared().image(hits[1]->thumb, hits[1]->page)).isNull());
    Host host;
    QSignalSpy loaded(&host.viewer, &PictureViewer::loaded);

    // Dismissed by the viewer itself, with the full picture shown.
    model.view(hits[0]);
    answer(hits[0]->id(), pictureOf(Qt::red));
    // Checks the count rather than waiting for a new signal, so it also holds if the signal has
    // already come.
    ASSERT_TRUE(eventually([&] { return loaded.count() == 1; }));
    ASSERT_FALSE(host.viewer.image().isNull());
    host.viewer.dismiss();
    EXPECT_EQ(model.viewing(), nullptr);
    EXPECT_TRUE(host.viewer.image().isNull());

    // Closed by the model while the cached thumbnail still stands in for the full picture.
    model.view(hits[1]);
    ASSERT_FALSE(host.viewer.placeholder().isNull());
    model.setViewing(nullptr);
    EXPECT_FALSE(host.viewer.isVisible());
    EXPECT_TRUE(host.viewer.placeholder().isNull());
    EXPECT_TRUE(host.viewer.image().isNull());
    // Its answer, arriving afterwards, is dropped.
    answer(hits[1]->id(), pictureOf(Qt::blue));
    // Two answers by now, the red picture shown earlier and this blue one: a load whose viewer has
    // closed still runs to its end.
    ASSERT_TRUE(eventually([] { return g_gates.answered == 2; }));
    EXPECT_TRUE(host.viewer.image().isNull());
}

TEST(PictureViewer, TheBarOffersFileCommandsForLocalResultsAndPageCommandsForWebOnes)
{
    // A file of this machine that is there: one that went opens no viewer.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty file will do: its load is never answered, so nothing decodes it.
    QFile photo(dir.filePath(QStringLiteral("photo1.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    RawHit file = test::picture(1);
    file.full = QUrl::fromLocalFile(photo.fileName()).toString(QUrl::FullyEncoded);
    SearchModel &local = showing({file}, QStringLiteral("bookmarks"));
    Host host;
    local.view(local.flat()[0]);
    for (const QString &text : {QStringLiteral("Show in Folder"), QStringLiteral("Find Similar")})
        EXPECT_TRUE(button(host.viewer, text)->isVisible()) << text.toStdString();
    for (const QString &text : {QStringLiteral("Open Page"), QStringLiteral("Search with It")})
        EXPECT_FALSE(button(host.viewer, text)->isVisible()) << text.toStdString();

    // Replaces the results while the viewer is still open on the file, so the same viewer has to
    // change its bar.
    SearchModel &web = showing(test::pictures(1));
    web.view(web.flat()[0]);
    EXPECT_TRUE(button(host.viewer, QStringLiteral("Open Page"))->isVisible());
    EXPECT_TRUE(button(host.viewer, QStringLiteral("Search with It"))->isVisible());
    EXPECT_FALSE(button(host.viewer, QStringLiteral("Show in Folder"))->isVisible());
}

TEST(PictureViewer, SearchWithItClosesTheViewerBeforeItAsks)
{
    SearchModel &model = showing(test::pictures(2));
    Host host;
    Hit *hit = model.flat()[1];
    model.view(hit);
    QSignalSpy asked(&host.viewer, &PictureViewer::actionRequested);
    button(host.viewer, QStringLiteral("Search with It"))->click();
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().at(0).value<PictureViewer::Action>(), PictureViewer::Action::searchWithIt);
    EXPECT_EQ(asked.first().at(1).value<Hit *>(), hit);
    EXPECT_FALSE(host.viewer.isVisible());
    EXPECT_EQ(model.viewing(), nullptr);
}

TEST(PictureViewer, PagingOntoAVideoHandsItToTheVideoViewer)
{
    SearchModel &model = showing({test::picture(1), test::video(2)});
    Host host;
    Hit *picture = nullptr;
    Hit *video = nullptr;
    // Sorts the two by kind rather than by place, so the test doesn't rely on the order the model
    // lists them in.
    for (Hit *hit : model.flat())
        (hit->kind == HitKind::video ? video : picture) = hit;
    model.view(picture);
    // With the picture at 0 and the video at 1 the step is 1; the other way round it is -1.
    const int step = model.flat().indexOf(video) > model.flat().indexOf(picture) ? 1 : -1;
    host.viewer.go(step);
    // Unlike paging between pictures, which leaves the viewed result alone, this step changes it.
    EXPECT_EQ(model.viewing(), video);
    EXPECT_EQ(model.selected(), video->id());
    EXPECT_FALSE(host.viewer.isVisible());
}

TEST(PictureViewer, AResultWithoutATitleIsTitledByItsSite)
{
    RawHit raw = test::picture(1);
    raw.title.clear();
    SearchModel &model = showing({raw});
    Host host;
    model.view(model.flat()[0]);
    bool found = false;
    // Looks through all labels, so it doesn't matter which one holds the title.
    for (const QLabel *label : host.viewer.findChildren<QLabel *>())
        found = found || label->text() == QStringLiteral("photos.example");
    EXPECT_TRUE(found);
}

TEST(PictureViewer, TheDefaultLoaderFetchesTheFullPictureFromTheWeb)
{
    QImage big(900, 600, QImage::Format_RGB32);
    big.fill(QColor(10, 200, 30));
    const QByteArray bytes = test::jpeg(big);
    // The bytes are captured by value because the handler stays with the shared fixture web,
    // beyond this function's locals.
    test::FixtureWeb::shared().handle(QStringLiteral("img.example"), QStringLiteral("/1.jpg"), [bytes](const auto &) {
        return test::FixtureWeb::Answer{200, bytes, "image/jpeg", {}};
    });
    SearchModel &model = showing({test::picture(1)});
    // No Host here, since it would install the gated loader.
    QWidget window;
    window.resize(1000, 700);
    PictureViewer viewer(model, &window);
    window.show();
    QSignalSpy loaded(&viewer, &PictureViewer::loaded);
    model.view(model.flat()[0]);
    ASSERT_TRUE(loaded.wait(30000));
    // The picture keeps its full size, whatever room the window leaves for it.
    EXPECT_EQ(viewer.image().size(), QSize(900, 600));
    EXPECT_FALSE(viewer.problem().has_value());
}

// A local result's file is read by its name, which may lead to a pipe or to a file larger than
// any picture by now: the default loader says at once that it couldn't read either (the viewer
// shows why there is no picture), and still reads a picture.
TEST(PictureViewer, TheDefaultLoaderReadsOnlyAPlainLocalFileOfAPicturesSize)
{
    QTemporaryDir dir;
    QImage small(90, 60, QImage::Format_RGB32);
    small.fill(QColor(200, 40, 40));
    const QByteArray bytes = test::jpeg(small);
    const test::NamedFiles files = test::NamedFiles::make(QDir(dir.path()), QStringLiteral("red.jpg"), bytes);
    ASSERT_FALSE(files.picture.isEmpty());

    const QString unread = QStringLiteral("The file couldn't be read");
    const struct {
        const char *name;
        QString path;
        // No value means that nothing was read, which differs from an empty file's zero bytes.
        std::optional<QByteArray> bytes;
        QString error;
    } cases[] = {
        {"a pipe with no writer", files.pipe, std::nullopt, unread},
        {"a file larger than any picture", files.huge, std::nullopt, unread},
        {"a picture", files.picture, bytes, QString()},
    };
    for (const auto &each : cases) {
        RawHit raw = test::picture(1);
        raw.full = QUrl::fromLocalFile(each.path).toString();
        // Lives on the stack, so the fetch that holds its address is awaited before the round
        // ends.
        Hit hit(1, raw);
        // Called without a viewer, so the loader's own error is seen and not the sentence a viewer
        // would make of it. An ordinary open of a pipe for reading would block until a writer
        // came.
        const Fetched fetched = test::await(PictureViewer::fetchFull(&hit), 10000);
        EXPECT_EQ(fetched.bytes, each.bytes) << each.name;
        EXPECT_EQ(fetched.error, each.error) << each.name;
    }
}

// A long web title takes two lines at most and ends with an ellipsis, whole in its help: the
// picture keeps its room.
TEST(PictureViewer, ALongTitleTakesTwoLinesAndKeepsThePicturesRoom)
{
    RawHit shortTitle = test::picture(1);
    RawHit longTitle = test::picture(2);
    longTitle.title = QStringLiteral(
        "Fishing boats in the harbour at dawn with the old lighthouse behind them, gulls over the water and the first"
        " ferry of the day leaving for the islands across the bay, photographed from the pier in early spring when"
        " the fog lifts and the market stalls open along the quay, the fishermen mending their nets while the"
        " church bells ring for the morning service and the bakers bring out the first loaves of bread");
    SearchModel &model = showing({shortTitle, longTitle});
    Host host;
    // Narrower than the Host's usual 1100, set before the first result is viewed so that both
    // titles are measured at one width.
    host.window.resize(900, 700);
    const QList<Hit *> hits = model.flat();
    model.view(hits[0]);
    auto *title = host.viewer.findChild<LinesLabel *>();
    ASSERT_NE(title, nullptr);
    // Takes the viewer's first direct child, so it depends on the stage being the first one added.
    QWidget *stage = host.viewer.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).value(0);
    ASSERT_NE(stage, nullptr);
    // The height below is the baseline with a one-line title, so that title has to be in place
    // before it is measured.
    ASSERT_TRUE(eventually([&] { return title->text() == QStringLiteral("Picture 1"); }));
    const int stageHeight = stage->height();

    QTest::keyClick(&host.viewer, Qt::Key_Right);
    ASSERT_EQ(host.viewer.hit(), hits[1]);
    const int line = title->fontMetrics().lineSpacing();
    // The 4 pixels are slack: with a line spacing of 17 the title may be 38 high.
    EXPECT_LE(title->height(), 2 * line + 4);
    EXPECT_EQ(title->text().count(u'\n'), 1);
    EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
    EXPECT_EQ(title->toolTip(), longTitle.title);
    EXPECT_EQ(title->fullText(), longTitle.title);
    EXPECT_TRUE(title->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The second line of the title may cost the stage one line and the same slack, so with 17 at
    // most 21 pixels.
    EXPECT_GE(stage->height(), stageHeight - line - 4) << "the picture gave up more than a line";

    QTest::keyClick(&host.viewer, Qt::Key_Left);
    EXPECT_EQ(title->text(), QStringLiteral("Picture 1"));
    // A title that fits whole has no help, so the long one's must not linger.
    EXPECT_TRUE(title->toolTip().isEmpty());
}
