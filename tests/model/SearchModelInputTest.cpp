/*
 * Feeds typed links, results' full pictures, pastes and drops to the shared SearchModel and checks
 * which search each one starts, or which notice it leaves instead. Pictures come from FixtureWeb
 * handlers, a LocalHttpServer or bytes made on the spot, and the flow picker yields no engine, so
 * the tests read the model's query and not its finds. The usual path is to hand over an input, let
 * prepared() wait out the fetch, then compare generation(), query() and notice(). The generation
 * goes up by one when an input becomes a search and stays put when it is refused, so it is read
 * beforehand and compared.
 */
#include "model/SearchModel.h"

#include "fetch/Picture.h"
#include "fetch/TestPictures.h"
#include "runtime/EngineFlow.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"
#include "support/FreshProcess.h"
#include "support/LocalHttpServer.h"
#include "support/PictureSamples.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using test::FixtureWeb;
using test::LocalHttpServer;

namespace {

// The base supplies `model`, and FixtureWeb::shared() is reached by every test of the process. Its
// handlers are therefore cleared on both sides of each test, so no test meets an answer that
// another one registered.
class SearchModelInput : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so what this fixture changes lies inside
        // the base's own setup.
        SharedModelTest::SetUp();
        test::useEngineHost();
        // No engine runs: these tests look at how searches start, not at what engines find.
        WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
        FixtureWeb::shared().reset();
    }
    void TearDown() override
    {
        FixtureWeb::shared().reset();
        SharedModelTest::TearDown();
    }

    // Waits until the preparing line is gone.
    bool prepared(int ms = 30000)
    {
        // wait() runs the event loop, which is what lets a fetch finish. The loop tests
        // preparing() again after each signal, because a change can also be from one line to
        // another. The limit `ms` counts anew for each change, not for the whole wait. When
        // nothing is being prepared, the loop is skipped and the answer is true at once.
        QSignalSpy changed(&model, &SearchModel::preparingChanged);
        while (model.preparing()) {
            if (!changed.wait(ms))
                return false;
        }
        return true;
    }

    // The hit belongs to the test and is in no grid of the model. search() gets only a raw pointer
    // to it, so the callers keep it alive until prepared() has returned. They hold one such hit at
    // a time, so the fixed 900 is not used twice at once.
    std::unique_ptr<Hit> resultAt(const QString &full)
    {
        RawHit raw;
        raw.full = full;
        raw.title = QStringLiteral("A result");
        return std::make_unique<Hit>(900, raw);
    }
};

// The tests ask for different sizes, such as 640 by 480 or 800 by 600, and read them back from
// query().width and query().height to see that the served picture is the one searched by.
QByteArray jpeg(int width, int height)
{
    return test::encoded(test::textured(width, height), "jpeg");
}

} // namespace

TEST_F(SearchModelInput, TypedLinkFetchesItsPictureAndSearchesByIt)
{
    const QByteArray picture = jpeg(640, 480);
    // The handler is stored in a shared object, so it holds its own copy of the bytes instead of a
    // reference to this test's local.
    FixtureWeb::shared().handle("pics.example", "/cat.jpg", [picture](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, picture, "image/jpeg", {}};
    });
    model.searchWords(QStringLiteral("https://pics.example/cat.jpg"));
    EXPECT_EQ(model.preparing(), SearchModel::kGettingLinkLine);
    // Read while the link is still being fetched, so the one step expected below is the search
    // begun by the picture's arrival. Starting the fetch must not count as a search.
    const qint64 before = model.generation();
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.generation(), before + 1);
    EXPECT_FALSE(model.query().b64.isEmpty());
    EXPECT_EQ(model.query().width, 640);
    EXPECT_EQ(model.query().height, 480);
    EXPECT_TRUE(model.query().text.isEmpty());
    EXPECT_FALSE(model.photo().isNull());
    EXPECT_FALSE(model.notice());
}

TEST_F(SearchModelInput, ALinkWithoutAPictureSaysWhy)
{
    // No handler is registered for this path, so FixtureWeb answers 404, and that status has to
    // turn up in the notice.
    model.searchWords(QStringLiteral("https://pics.example/gone.jpg"));
    const qint64 before = model.generation();
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.generation(), before);
    EXPECT_EQ(model.notice(), QStringLiteral("There's no picture at that link (the site answered 404)."));
}

TEST_F(SearchModelInput, AResultsFullPictureBecomesThePictureOfANewSearch)
{
    LocalHttpServer server;
    server.answer("/full.jpg", {200, jpeg(800, 600), "image/jpeg", {}});
    const auto hit = resultAt(server.base() + "/full.jpg");
    model.setModeQuietly(QStringLiteral("photos"));
    model.search(hit.get());
    EXPECT_EQ(model.preparing(), SearchModel::kGettingFullLine);
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.query().width, 800);
    EXPECT_EQ(model.query().height, 600);
    EXPECT_FALSE(model.query().local);
    EXPECT_EQ(model.mode(), QStringLiteral("photos"));
    // The download leaves its mark on the result itself: local() is filled in once its full
    // picture has been fetched.
    EXPECT_FALSE(hit->local().isEmpty());
}

TEST_F(SearchModelInput, SearchingThisMachineWithAResultSwitchesTheModeQuietly)
{
    // The history grows by one only while it is shorter than its limit: a model that has
    // never searched.
    if (!test::inFreshProcess())
        return;
    LocalHttpServer server;
    server.answer("/full.jpg", {200, jpeg(300, 200), "image/jpeg", {}});
    const auto hit = resultAt(server.base() + "/full.jpg");
    model.setModeQuietly(QStringLiteral("photos"));
    model.searchWords(QStringLiteral("cats"));
    // Counted after the word search, so only what the next search adds to the history is measured.
    // A mode switch that began a search of its own would add a second visit.
    const qsizetype past = model.pastCount();
    QSignalSpy modes(&model, &SearchModel::modeChanged);
    model.search(hit.get(), QStringLiteral("local"));
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.mode(), QStringLiteral("local"));
    EXPECT_EQ(modes.count(), 1);
    // One new visit: the word search as it was before the switch.
    EXPECT_EQ(model.pastCount(), past + 1);
    EXPECT_TRUE(model.query().local);
    EXPECT_FALSE(model.query().b64.isEmpty());

    // And back: "Search the Web with It" from this machine's pictures.
    model.searchWeb(hit.get());
    ASSERT_TRUE(prepared());
    // searchWeb() is given no mode, so the model has to find its way back to the web mode used
    // before the switch, here photos.
    EXPECT_EQ(model.mode(), QStringLiteral("photos"));
    EXPECT_FALSE(model.query().local);
}

TEST_F(SearchModelInput, ANewerSearchDropsTheFetchedPictureWithoutANotice)
{
    LocalHttpServer server;
    server.answer("/full.jpg", {200, jpeg(300, 200), "image/jpeg", {}});
    const auto hit = resultAt(server.base() + "/full.jpg");
    model.search(hit.get());
    // Nothing runs the event loop between the two calls, so the word search begins while the
    // picture is still on its way.
    model.searchWords(QStringLiteral("owls"));
    ASSERT_TRUE(prepared());
    EXPECT_EQ(model.query().text, QStringLiteral("owls"));
    EXPECT_TRUE(model.query().b64.isEmpty());
    EXPECT_FALSE(model.notice());
}

TEST_F(SearchModelInput, PicturesThatCantBeHadOrReadAreToldApart)
{
    LocalHttpServer server;
    // An SVG by its first words that draws nothing.
    server.answer("/broken.svg", {200, "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><broken", "image/svg+xml", {}});
    // The first case fails in the download, since the server has no answer for that path. The
    // second downloads with status 200 and fails only when the picture is read.
    const struct {
        QString full;
        QString notice;
    } cases[] = {
        {server.base() + "/missing.jpg", "That picture couldn't be downloaded (the site answered 404)."},
        {server.base() + "/broken.svg", SearchModel::kUnreadablePictureNotice},
    };
    for (const auto &c : cases) {
        const auto hit = resultAt(c.full);
        const qint64 before = model.generation();
        // The model outlives each round, so the last case's notice is cleared first and cannot
        // pass for this one's.
        model.setNotice(std::nullopt);
        model.search(hit.get());
        ASSERT_TRUE(prepared());
        EXPECT_EQ(model.notice(), c.notice) << c.full.toStdString();
        EXPECT_EQ(model.generation(), before);
    }
}

TEST_F(SearchModelInput, ADropIsReadAfterItIsAcceptedAndTaken)
{
    EXPECT_FALSE(model.drop(nullptr));
    QMimeData empty;
    EXPECT_FALSE(model.drop(&empty));

    QMimeData words;
    words.setText(QStringLiteral("red panda"));
    // Despite its name this spy counts changes of the text. Its wait() below runs the event loop
    // in which the accepted drop is read.
    QSignalSpy generations(&model, &SearchModel::textChanged);
    const qint64 before = model.generation();
    EXPECT_TRUE(model.drop(&words));
    // drop() has said yes but no search has begun yet: accepting comes first, reading later. An
    // empty or null drop is refused straight away instead.
    EXPECT_EQ(model.generation(), before);
    ASSERT_TRUE(generations.wait(10000));
    EXPECT_EQ(model.query().text, QStringLiteral("red panda"));
}

namespace {

// Which search an input started, as the model shows it once it has settled.
enum class Started { photo, link, linkFailed, words, nothing, unreadable };

// `fill` runs only when the case is checked, so whatever it captures by reference must outlive the
// tables. `words` is the expected query text and is read for Started::words alone.
struct InputCase {
    const char *name;
    std::function<void(QMimeData &)> fill;
    Started started;
    QString words{};
};

} // namespace

TEST_F(SearchModelInput, EachKindOfPastedOrDroppedInputStartsItsSearch)
{
    const QByteArray cat = jpeg(320, 240);
    FixtureWeb::shared().handle("pics.example", "/cat.jpg", [cat](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, cat, "image/jpeg", {}};
    });
    QTemporaryDir folder;
    // `out` is closed when the lambda returns, so the bytes are on disk before the address is
    // used. The files last as long as `folder`, which outlives every case.
    const auto file = [&folder](const QString &name, const QByteArray &bytes) {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    const QUrl photo = file("photo.jpg", jpeg(200, 150));
    // Alone this file counts as nothing to search. Listed ahead of photo.jpg it is passed over,
    // and the photo is searched.
    const QUrl notes = file("notes.txt", "words");
    const QImage drawn = test::textured(90, 60);
    const QByteArray heic = test::sampleBytes(drawn, QStringLiteral("heic"));
    const QByteArray pdf = test::sampleBytes(drawn, QStringLiteral("pdf"));
    // An encoder that gave no bytes stops the test here, rather than showing up later as a model
    // that refuses HEIC or PDF.
    ASSERT_FALSE(heic.isEmpty());
    ASSERT_FALSE(pdf.isEmpty());
    const QUrl heicFile = file("photo.heic", heic);
    const QUrl avifFile = file("photo.avif", test::sampleBytes(drawn, QStringLiteral("avif")));
    const QUrl pdfFile = file("page.pdf", pdf);
    const QString link = QStringLiteral("https://pics.example/cat.jpg");
    // The bytes are captured by value because the temporaries in the tables are gone by the time a
    // case fills its data. The type is kept as a bare pointer, which is fine for string literals
    // only.
    const auto typed = [](const char *type, QByteArray bytes) {
        return [type, bytes](QMimeData &data) { data.setData(QString::fromLatin1(type), bytes); };
    };

    // The clipboard, read as the paste commands read it (words wanted) and handed to the model.
    const InputCase pasted[] = {
        {"a picture file", [&](QMimeData &data) { data.setUrls({notes, photo}); }, Started::photo},
        {"a file that is no picture", [&](QMimeData &data) { data.setUrls({notes}); data.setText("notes.txt"); },
         Started::nothing},
        {"PNG data", typed("image/png", test::encoded(drawn, "png")), Started::photo},
        {"TIFF data", typed("image/tiff", test::encoded(drawn, "tiff")), Started::photo},
        {"JPEG data", typed("image/jpeg", test::encoded(drawn, "jpeg")), Started::photo},
        {"HEIC data", typed("image/heic", heic), Started::photo},
        // Taken as a picture unchecked; these bytes hold none.
        {"HEIC data that holds no picture", typed("image/heic", "no heic picture in these bytes"), Started::unreadable},
        {"WebP data", typed("image/webp", test::encoded(drawn, "webp")), Started::photo},
        // Qt writes no GIF: a one-pixel one of our own.
        {"GIF data", typed("image/gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7")),
         Started::photo},
        {"SVG data", typed("image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"60\">"
                                            "<rect width=\"90\" height=\"60\" fill=\"teal\"/></svg>"),
         Started::photo},
        {"PDF data", typed("application/pdf", pdf), Started::photo},
        {"PDF data without a page", typed("application/pdf", "%PDF-1.4\n%%EOF\n"), Started::unreadable},
        {"text that is a web address", [&](QMimeData &data) { data.setText(" " + link + "\n"); }, Started::link},
        {"words", [](QMimeData &data) { data.setText("red fox"); }, Started::words, "red fox"},
        {"an address object", [&](QMimeData &data) { data.setUrls({QUrl(link)}); }, Started::link},
        {"an address of another scheme", [](QMimeData &data) { data.setUrls({QUrl("ftp://pics.example/c.png")}); },
         Started::nothing},
        {"nothing", [](QMimeData &) {}, Started::nothing},
    };
    // Dropped on the main window.
    const InputCase dropped[] = {
        {"a dropped picture file", [&](QMimeData &data) { data.setUrls({photo}); }, Started::photo},
        {"a dropped file that is no picture", [&](QMimeData &data) { data.setUrls({notes}); }, Started::nothing},
        {"a dropped HEIC file", [&](QMimeData &data) { data.setUrls({heicFile}); }, Started::photo},
        {"a dropped AVIF file", [&](QMimeData &data) { data.setUrls({avifFile}); }, Started::photo},
        {"a dropped one-page PDF file", [&](QMimeData &data) { data.setUrls({pdfFile}); }, Started::photo},
        {"a dropped picture", [&](QMimeData &data) { data.setImageData(drawn); }, Started::photo},
        {"a dropped address", [&](QMimeData &data) { data.setUrls({QUrl(link)}); }, Started::link},
        {"a dropped address of another scheme", [](QMimeData &data) { data.setUrls({QUrl("ftp://pics.example/c.png")}); },
         Started::linkFailed},
        {"dropped text that is a web address", [&](QMimeData &data) { data.setText(link); }, Started::link},
        {"dropped words", [](QMimeData &data) { data.setText("snow owl"); }, Started::words, "snow owl"},
    };

    // Runs one case from a clean notice to its outcome. An ASSERT that fails in here returns from
    // the lambda alone, so the remaining cases still run.
    const auto check = [&](const InputCase &c, const std::function<void(const QMimeData &)> &hand, bool drop) {
        SCOPED_TRACE(c.name);
        model.setNotice(std::nullopt);
        QStringList lines;
        // Declared after `lines` and so destroyed before it, which cuts the connection while the
        // list its slot writes to still exists. Without it, slots of earlier cases would stay
        // connected to the shared model.
        QObject context;
        QObject::connect(&model, &SearchModel::preparingChanged, &context, [&] {
            // The link line may have come and gone by the time the case settles, so each line is
            // noted as it appears.
            if (model.preparing())
                lines << *model.preparing();
        });
        const qint64 before = model.generation();
        QMimeData data;
        c.fill(data);
        hand(data);
        // A drop is taken a moment later; then a link is fetched.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.generation() != before || model.notice() || model.preparing(); }, 20000));
        // The wait above ends at the first sign of a reaction, which for a link is just its
        // preparing line. This one waits for the outcome.
        ASSERT_TRUE(prepared());
        const bool fetchedLink = lines.contains(SearchModel::kGettingLinkLine);
        switch (c.started) {
        case Started::photo:
        case Started::link:
            // Both kinds end as a picture search with no text. Only the link line seen on the way
            // tells them apart.
            EXPECT_EQ(fetchedLink, c.started == Started::link);
            EXPECT_EQ(model.generation(), before + 1);
            EXPECT_FALSE(model.query().b64.isEmpty());
            EXPECT_TRUE(model.query().text.isEmpty());
            EXPECT_FALSE(model.notice());
            break;
        // A dropped ftp address is tried as a link and fails, while the same address pasted counts
        // as nothing.
        case Started::linkFailed:
            EXPECT_TRUE(fetchedLink);
            EXPECT_EQ(model.generation(), before);
            // Asserted before the notice is dereferenced. Only its start is compared, because the
            // reason in the brackets depends on the failure.
            ASSERT_TRUE(model.notice());
            EXPECT_TRUE(model.notice()->startsWith(QStringLiteral("There's no picture at that link ("))) << model.notice()->toStdString();
            break;
        case Started::words:
            EXPECT_EQ(model.generation(), before + 1);
            EXPECT_EQ(model.query().text, c.words);
            EXPECT_TRUE(model.query().b64.isEmpty());
            break;
        case Started::nothing:
            EXPECT_EQ(model.generation(), before);
            // A drop says so in a drop's words, not the clipboard's.
            EXPECT_EQ(model.notice(), drop ? SearchModel::kNothingDroppedNotice : SearchModel::kNothingToTakeNotice);
            break;
        case Started::unreadable:
            EXPECT_EQ(model.generation(), before);
            EXPECT_EQ(model.notice(), SearchModel::kUnreadablePictureNotice);
            break;
        }
    };
    for (const InputCase &c : pasted)
        check(c, [this](const QMimeData &data) { model.take(Clipboard::read(data, true)); }, false);
    // Every drop here must be accepted, even the text file that turns out to hold nothing to
    // search, since that is learned only on reading it.
    for (const InputCase &c : dropped)
        check(c, [this](const QMimeData &data) { EXPECT_TRUE(model.drop(&data)); }, true);
}
