/*
 * Checks which way LocalLibrary::search takes when a query could go several ways: duplicates
 * before a folder, a folder before a picture, a picture before words, and the newest files when
 * there are no words. SetUp writes four real pictures, indexes them and waits for the run to end,
 * so the searches meet a finished index. The companion is a Nuvarra pointed at a local HTTP
 * server; a test that wants answers from it calls companionAnswers before searching. The merge
 * tests at the end call the static merged() and hits() with made-up lists and need no index.
 */
#include "clip/PhotoEngine.h"
#include "local/LocalLibrary.h"
#include "local/Nuvarra.h"
#include "runtime/Query.h"

#include "local/GeneratedPictures.h"
#include "support/Await.h"
#include "support/LocalHttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kDeadlineMs = 60000;

test::LocalHttpServer::Answer json(int status, const QByteArray &body)
{
    return {status, body, "application/json", {}};
}

// An index over a small folder: a sunset and its re-encoded copy, a city, and a forest two
// folders down, modified in that order.
class LocalDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Pictures"));
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({root});
        library->setReadText(false);
        // A companion that is not running until a test gives its server answers.
        companion = std::make_unique<Nuvarra>(Nuvarra::Setup{dir.filePath(QStringLiteral("no-companion")),
                                                             quint16(QUrl(server.base()).port()),
                                                             [this] { return QStringList{root}; }, {}, false});
        library->setCompanion(companion.get());
        save(QStringLiteral("Beach/sunset.png"), test::scene(21), "PNG", 1);
        save(QStringLiteral("Beach/sunset copy.jpg"), test::scene(21), "JPEG", 2);
        save(QStringLiteral("city.png"), test::scene(22, QSize(320, 240)), "PNG", 3);
        save(QStringLiteral("Trips/Deep/forest.png"), test::scene(23, QSize(320, 240)), "PNG", 4);
        // The spy is connected before update(), so a run that ends inside that call is counted
        // too. wait() only sees signals that come later, hence the look at count() first.
        QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
        library->update();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
    }

    // The time is set last, since writing the picture would change it; opening with ReadWrite
    // doesn't truncate the file. A higher hour makes a newer picture.
    void save(const QString &relative, const QImage &image, const char *format, int hour)
    {
        const QString path = root + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(image.save(path, format, 90));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(hour, 0)), QFileDevice::FileModificationTime));
    }

    QList<RawHit> search(const Query &query) { return test::await(library->search(query)); }

    static QStringList titles(const QList<RawHit> &hits)
    {
        QStringList found;
        for (const RawHit &hit : hits)
            found << hit.title;
        return found;
    }

    // Sets the answers for the status request and for one target, given with its query string. The
    // JSON is put together without escaping, so the paths must hold no quote or backslash. An
    // empty list of paths gives "results":[], a companion that finds nothing.
    void companionAnswers(const QByteArray &target, const QStringList &paths)
    {
        QByteArray list;
        for (const QString &path : paths)
            list += (list.isEmpty() ? "" : ",") + ("{\"path\":\"" + path.toUtf8() + "\",\"width\":7,\"height\":5}");
        server.answer("/api/status", json(200, "{\"searchable\":true}"));
        server.answer(target, json(200, "{\"results\":[" + list + "]}"));
    }

    QList<QByteArray> asked() const
    {
        QList<QByteArray> targets;
        for (const test::LocalHttpServer::Request &request : server.requests())
            targets << request.target;
        return targets;
    }

    QTemporaryDir dir;
    QString root;
    test::LocalHttpServer server;
    // Members are destroyed from last to first: the library goes before the companion whose
    // pointer it was given, and the companion before the server.
    std::unique_ptr<Nuvarra> companion;
    std::unique_ptr<LocalLibrary> library;
};

const QStringList kNewest = {QStringLiteral("forest.png"), QStringLiteral("city.png"), QStringLiteral("sunset copy.jpg"),
                             QStringLiteral("sunset.png")};

// The folder, the picture and the words all point away from the two sunsets, so only the
// duplicates rule can bring them up, and the folder doesn't narrow it. The order of the two isn't
// part of the check, so the titles are sorted.
TEST_F(LocalDispatchTest, DuplicatesComeBeforeAFolderAPictureAndWords)
{
    Query query;
    query.duplicates = true;
    query.folder = root + QStringLiteral("/Trips");
    query.deep = true;
    query.b64 = QString::fromLatin1(test::encoded(test::scene(22, QSize(320, 240)), "png").toBase64());
    query.text = QStringLiteral("forest");
    const QList<RawHit> hits = search(query);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits.at(0).group, 1);
    EXPECT_EQ(hits.at(1).group, 1);
    QStringList found = titles(hits);
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("sunset copy.jpg"), QStringLiteral("sunset.png")}));
}

// Without deep, only files directly in the folder count. With it, root also reaches
// Trips/Deep/forest.png. The picture and the words stay set throughout and change nothing, while
// kind still filters.
TEST_F(LocalDispatchTest, AFolderComesBeforeAPictureAndWords)
{
    Query query;
    query.folder = root + QStringLiteral("/Beach");
    query.b64 = QString::fromLatin1(test::encoded(test::scene(22, QSize(320, 240)), "png").toBase64());
    query.text = QStringLiteral("forest");
    EXPECT_EQ(titles(search(query)), (QStringList{QStringLiteral("sunset copy.jpg"), QStringLiteral("sunset.png")}));

    query.folder = root;
    query.deep = true;
    query.kind = QStringLiteral("pictures");
    EXPECT_EQ(titles(search(query)), kNewest);
    query.kind = QStringLiteral("videos");
    EXPECT_TRUE(search(query).isEmpty());
}

// The picture is the city's and the words name the forest, so the first hit tells which of them
// was used.
TEST_F(LocalDispatchTest, ADecodablePictureComesBeforeWords)
{
    Query query;
    query.b64 = QString::fromLatin1(test::encoded(test::scene(22, QSize(320, 240)), "png").toBase64());
    query.text = QStringLiteral("forest");
    const QList<RawHit> hits = search(query);
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.at(0).title, QStringLiteral("city.png"));
    EXPECT_EQ(hits.at(0).kind, HitKind::copy);
}

TEST_F(LocalDispatchTest, PictureTextThatIsNotStrictBase64FallsThroughToWords)
{
    // Qt's default Base64 decoding skips characters outside the alphabet, so the first two texts
    // would still give the city picture. They must be refused: the words are then searched as if
    // there were no picture, and without words the newest are listed.
    const QString valid = QString::fromLatin1(test::encoded(test::scene(22, QSize(320, 240)), "png").toBase64());
    const QString notBase64[] = {
        valid.left(40) + u'\n' + valid.mid(40),
        valid.left(40) + u' ' + valid.mid(40),
        QStringLiteral("aGVsbG8"), // unpadded
        QStringLiteral("aGVs*G8="),
        QStringLiteral("not a picture"),
    };
    for (const QString &b64 : notBase64) {
        Query query;
        query.b64 = b64;
        query.text = QStringLiteral("forest");
        EXPECT_EQ(titles(search(query)), QStringList{QStringLiteral("forest.png")}) << b64.left(50).toStdString();
        query.text.clear();
        EXPECT_EQ(titles(search(query)), kNewest) << b64.left(50).toStdString();
    }
}

TEST_F(LocalDispatchTest, WordsSearchNamesAndFoldersAndNoWordsListTheNewest)
{
    ASSERT_FALSE(PhotoEngine::shared().installed());
    struct Case {
        QString text;
        QString kind;
        QStringList expected;
    };
    // A comma parts words as a space does, and case doesn't count. All the words must match the
    // same picture, in its name or its folders: "forest deep" finds Trips/Deep/forest.png, "sunset
    // city" finds nothing. Separators alone count as no words.
    const Case cases[] = {
        {QStringLiteral("Forest,Deep"), {}, {QStringLiteral("forest.png")}},
        {QStringLiteral("forest deep"), {}, {QStringLiteral("forest.png")}},
        {QStringLiteral("BEACH"), {}, {QStringLiteral("sunset copy.jpg"), QStringLiteral("sunset.png")}},
        {QStringLiteral("sunset city"), {}, {}},
        {QStringLiteral(" , ,, "), {}, kNewest},
        {QString(), QStringLiteral("pictures"), kNewest},
        {QString(), QStringLiteral("videos"), {}},
        {QStringLiteral("forest"), QStringLiteral("videos"), {}},
    };
    for (const Case &c : cases) {
        Query query;
        query.text = c.text;
        query.kind = c.kind;
        const QList<RawHit> hits = search(query);
        EXPECT_EQ(titles(hits), c.expected) << c.text.toStdString() << " " << c.kind.toStdString();
        for (qsizetype i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits.at(i).rank, i);
    }
}

TEST_F(LocalDispatchTest, WithoutTheEngineTheCompanionsAnswersComeFirstAndWordHitsFollowOnce)
{
    ASSERT_FALSE(PhotoEngine::shared().installed());
    // city.png doesn't match Beach by name or folder, so its first place comes from the companion.
    // sunset.png is found by both and appears once, in the companion's place. Ranks are counted
    // over the joined list.
    companionAnswers("/api/search?q=Beach&limit=3000", {root + QStringLiteral("/city.png"), root + QStringLiteral("/Beach/sunset.png")});
    Query query;
    query.text = QStringLiteral("Beach");
    const QList<RawHit> hits = search(query);
    EXPECT_EQ(titles(hits), (QStringList{QStringLiteral("city.png"), QStringLiteral("sunset.png"), QStringLiteral("sunset copy.jpg")}));
    for (qsizetype i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits.at(i).rank, i);
    // The companion's answers carry its sizes and no byte count; the word hit its row's.
    EXPECT_EQ(hits.at(0).width, 7);
    EXPECT_EQ(hits.at(0).bytes, 0);
    EXPECT_GT(hits.at(2).bytes, 0);
}

TEST_F(LocalDispatchTest, TheCompanionIsNotAskedAboutVideosNoWordsFoldersOrDuplicates)
{
    // For these words the companion would name city.png, so asking it by mistake would show in the
    // results as well as in the server's requests.
    companionAnswers("/api/search?q=forest&limit=3000", {root + QStringLiteral("/city.png")});
    Query query;
    query.text = QStringLiteral("forest");
    query.kind = QStringLiteral("videos");
    EXPECT_TRUE(search(query).isEmpty());
    query.kind.clear();
    query.text = QStringLiteral(" , ");
    EXPECT_EQ(titles(search(query)), kNewest);
    query.folder = root;
    query.text = QStringLiteral("forest");
    // This city.png comes from listing root without its subfolders, not from the companion, as the
    // empty request list below confirms.
    EXPECT_EQ(titles(search(query)), QStringList{QStringLiteral("city.png")});
    query.folder.clear();
    query.duplicates = true;
    EXPECT_EQ(search(query).size(), 2);
    EXPECT_TRUE(server.requests().isEmpty());
    // The same words of another kind do reach it.
    query.duplicates = false;
    query.kind = QStringLiteral("pictures");
    EXPECT_EQ(titles(search(query)), (QStringList{QStringLiteral("city.png"), QStringLiteral("forest.png")}));
}

TEST_F(LocalDispatchTest, APictureGoesToTheCompanionFirstAndToThePrintsWhenItFindsNothing)
{
    const QByteArray picture = test::encoded(test::scene(22, QSize(320, 240)), "png");
    Query query;
    query.b64 = QString::fromLatin1(picture.toBase64());
    // The companion names the forest where the prints would find the city, so the result shows
    // whose answer was used. It stands alone: local hits aren't added to it as they are for words.
    companionAnswers("/api/search/image?limit=3000", {root + QStringLiteral("/Trips/Deep/forest.png")});
    EXPECT_EQ(titles(search(query)), QStringList{QStringLiteral("forest.png")});
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().last().headers.value("x-requested-with"), "nuvarra");
    // The decoded picture is sent, not the Base64 text of the query.
    EXPECT_EQ(server.requests().last().body, picture);

    companionAnswers("/api/search/image?limit=3000", {});
    const QList<RawHit> hits = search(query);
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits.at(0).title, QStringLiteral("city.png"));
    EXPECT_EQ(hits.at(0).kind, HitKind::copy);
}

// Of the 25 word hits, 5 repeat a0, a7, a14, a21 and a28. The other 20 would bring the 2990
// answers to 3010, so the limit leaves room for ten of them, i = 5 to 14, at places 2990 to 2999.
TEST(LocalMergeTest, TheCompanionsAnswersAndTheWordHitsStopAt3000)
{
    QList<Nuvarra::Found> answered;
    for (int i = 0; i < 2990; ++i)
        answered.append({QStringLiteral("/p/a%1.jpg").arg(i), 0.5, 1, 1});
    QList<RawHit> own;
    for (int i = 0; i < 25; ++i) {
        RawHit hit;
        // Five of the word hits are files the companion named too.
        hit.full = QUrl::fromLocalFile(i < 5 ? QStringLiteral("/p/a%1.jpg").arg(i * 7) : QStringLiteral("/p/w %1.jpg").arg(i))
                       .toString(QUrl::FullyEncoded);
        hit.title = QUrl(hit.full).fileName();
        own << hit;
    }
    const QList<RawHit> merged = LocalLibrary::merged(answered, own);
    ASSERT_EQ(merged.size(), 3000);
    EXPECT_EQ(merged.at(2989).title, QStringLiteral("a2989.jpg"));
    EXPECT_EQ(merged.at(2990).title, QStringLiteral("w 5.jpg"));
    EXPECT_EQ(merged.at(2999).title, QStringLiteral("w 14.jpg"));
    for (qsizetype i = 0; i < merged.size(); ++i)
        ASSERT_EQ(merged.at(i).rank, i);
}

// The upper-case .MOV still counts as a video, and the .jpg gets the kind web. Width is taken over
// from the answer, while the byte count and the time, which an answer doesn't carry, are 0. The
// space in the second path becomes %20 in its URL.
TEST(LocalMergeTest, CompanionAnswersBecomeLocalResults)
{
    const QList<RawHit> hits = LocalLibrary::hits({{QStringLiteral("/home/ann/Movies/clip.MOV"), 0.3, 1920, 1080},
                                                   {QStringLiteral("/home/ann/a b.jpg"), 0.2, 0, 0}});
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits.at(0).kind, HitKind::video);
    EXPECT_EQ(hits.at(0).title, QStringLiteral("clip.MOV"));
    EXPECT_EQ(hits.at(0).site, QStringLiteral("ann/Movies"));
    EXPECT_EQ(hits.at(0).bytes, 0);
    EXPECT_EQ(hits.at(0).width, 1920);
    EXPECT_EQ(hits.at(0).rank, 0);
    EXPECT_EQ(hits.at(1).full, QStringLiteral("file:///home/ann/a%20b.jpg"));
    EXPECT_EQ(hits.at(1).kind, HitKind::web);
    EXPECT_EQ(hits.at(1).rank, 1);
    EXPECT_EQ(hits.at(1).when, 0);
}

} // namespace
