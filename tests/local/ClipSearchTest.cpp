/*
 * Checks photo search by meaning from the query text to the ordered hits, with a real index and a
 * small engine over five generated pictures. SetUp gives each test a fresh library, engine and
 * companion; store() then writes chosen vectors straight into the database, search() asks the
 * library, and expected() works out the order a second way from the same rows. The library answers
 * from vectors it has already read until its clip generation advances, so a test that stores again
 * after a search must call advanceClipGeneration() to see the change. Where no vectors are stored,
 * a local HTTP server plays the companion.
 */
#include "clip/Clip.h"
#include "clip/ClipPass.h"
#include "clip/PhotoEngine.h"
#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "local/Nuvarra.h"
#include "platform/Classifier.h"
#include "runtime/Query.h"
#include "support/Await.h"
#include "support/EngineTable.h"
#include "support/LocalHttpServer.h"
#include "support/LogTail.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The longest wait, two minutes, for the slow steps: readying the engine, indexing and a whole
// search. The plain database jobs use await's own limit.
constexpr int kDeadlineMs = 120000;

test::LocalHttpServer::Answer json(int status, const QByteArray &body)
{
    return {status, body, "application/json", {}};
}

// A folder indexed with the photo-search engine of the tiny test models installed. The tests
// store the vectors they want (a chosen score against the query) and work out the expected
// answer from what the database holds.
class ClipSearchTest : public ::testing::Test
{
protected:
    // An ASSERT that fails here ends the set-up and the test body is skipped, but TearDown still
    // runs. The library has to exist before the companion and the engine are handed to it, and the
    // pictures need their times before the indexing run at the end.
    void SetUp() override
    {
        ASSERT_FALSE(test::fullEngine().isEmpty()) << "the test engine couldn't be made: see the lines above";
        ASSERT_TRUE(home.isValid());
        pictures = home.filePath(QStringLiteral("Pictures"));
        library = std::make_unique<LocalLibrary>(home.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({pictures});
        library->setReadText(false);
        // The companion gets the port of this fixture's own server, so a test can give canned
        // answers in its place and see from server.requests() whether it was asked at all.
        companion = std::make_unique<Nuvarra>(Nuvarra::Setup{home.filePath(QStringLiteral("none")),
                                                             quint16(QUrl(server.base()).port()),
                                                             [this] { return QStringList{pictures}; }, {}, false});
        library->setCompanion(companion.get());

        engine = test::readyEngine(test::fullEngine(), home.filePath(QStringLiteral("engine")),
                                   [this]() -> LocalLibrary & { return *library; }, kDeadlineMs);
        ASSERT_TRUE(engine);
        // The library gets a bare pointer while the fixture keeps ownership, which is why TearDown
        // takes the engine away from the library before destroying it.
        library->setPhotoEngine(engine.get());

        // The pictures are one hour apart in the order of kNames: harbour.jpg at 01:00, the
        // oldest, up to snow.jpg at 05:00, the newest. Expected lists that say "newest first" rest
        // on this.
        int hour = 1;
        for (const QString &name : kNames) {
            const QString path = pictures + u'/' + name;
            ASSERT_TRUE(test::writeScene(path, quint32(hour)));
            QFile file(path);
            // Qt sets a file's time only while the file is open, and ReadWrite without Truncate
            // keeps the picture's bytes.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(hour++, 0)), QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(test::indexOnce(*library, kDeadlineMs));
    }

    // Runs after a set-up that stopped half way too: only what was made is taken down.
    void TearDown() override
    {
        // The library holds bare pointers to both the engine and the companion. So the engine is
        // detached before it is destroyed, and the companion goes only after the library that
        // points to it.
        if (library)
            library->setPhotoEngine(nullptr);
        engine.reset();
        library.reset();
        companion.reset();
        // This is called on no object of the fixture, so what it sets would outlast the test;
        // clearing it gives the next test a fresh start.
        Classifier::use(nullptr);
    }

    // Asks the engine itself for the vector of a text, the one store() scales. A missing vector
    // fails the test through EXPECT, since ASSERT can't be used in a function that returns a
    // value; the zeros returned then merely let it run on.
    std::vector<float> queryVector(const QString &text) const
    {
        const std::optional<Clip::Vector> vector = engine->clip()->query(text);
        EXPECT_TRUE(vector.has_value());
        return vector.value_or(Clip::Vector(Clip::kDimensions, 0.0f));
    }

    // Stores, for each named file, a vector whose dot product with `query` is the given score
    // (the query scaled), or an empty blob for an unreadable file.
    void store(const std::vector<float> &query, const QList<std::pair<QString, float>> &scores)
    {
        // The query's squared length. A vector of query * score / squares has the dot product
        // score * squares / squares, which is the score, whatever the query's length. The query
        // must not be all zeros, or this divides by zero.
        double squares = 0;
        for (const float value : query)
            squares += double(value) * double(value);
        QList<LocalDB::Args> rows;
        for (const auto &[name, score] : scores) {
            QByteArray blob;
            // NaN marks the unreadable file: its blob stays empty, while any real score, 0 and
            // negative ones included, gives a full vector.
            if (!std::isnan(score)) {
                std::vector<float> vector(query.size());
                for (size_t j = 0; j < query.size(); ++j)
                    vector[j] = float(double(query[j]) * double(score) / squares);
                blob = QByteArray(reinterpret_cast<const char *>(vector.data()), qsizetype(vector.size() * sizeof(float)));
            }
            // The values stand in the order of the statement's question marks: the blob, then the
            // path. Files not named in `scores` keep what they had.
            rows.append({blob, pictures + u'/' + name});
        }
        const auto writing = [rows](LocalDB &d) {
            d.run(QStringLiteral("UPDATE pics SET clip = ? WHERE path = ?"), rows);
            return true;
        };
        // std::cref passes a reference to the lambda, so the lambda must live until the job is
        // done; waiting for the result here sees to that. An ASSERT that fails leaves store()
        // alone, and the calling test still goes on.
        ASSERT_TRUE(test::await(library->db().on(std::cref(writing))));
    }

    // The answer the rule gives for what the database holds now: the strong matches best first,
    // the word hits, the weak matches, each file once.
    QStringList expected(const std::vector<float> &query, const QList<RawHit> &own) const
    {
        struct Scored {
            QString path;
            double score;
        };
        // Rows are read newest first, and the stable sorts below keep that order among equal
        // scores.
        const auto reading = [](LocalDB &d) {
            QList<std::pair<QString, QByteArray>> rows;
            d.query(QStringLiteral("SELECT path, clip FROM pics ORDER BY mtime DESC"), {},
                    [&rows](const LocalDB::Row &r) { rows.append({r.text(0), r.isNull(1) ? QByteArray() : r.blob(1)}); });
            return rows;
        };
        QList<Scored> strong;
        QList<Scored> weak;
        QList<Scored> dropped;
        for (const auto &[path, blob] : test::await(library->db().on(std::cref(reading)))) {
            // A full vector is 512 floats of 4 bytes, 2048 bytes. A picture with no vector yet or
            // an empty blob is passed over here, so it can enter the answer only as a word hit.
            if (blob.size() != 2048)
                continue;
            std::vector<float> vector(512);
            std::memcpy(vector.data(), blob.constData(), 2048);
            // The score is a plain dot product in double. From 0.04 up it is strong, above 0 weak,
            // and a picture at 0 or below has to be a word hit to appear. Scores used with this
            // function should keep clear of 0.04, where float and double rounding may disagree.
            double score = 0;
            for (size_t j = 0; j < 512; ++j)
                score += double(vector[j]) * double(query[j]);
            (score >= 0.04 ? strong : score > 0 ? weak : dropped).append({path, score});
        }
        const auto better = [](const Scored &a, const Scored &b) { return a.score > b.score; };
        std::stable_sort(strong.begin(), strong.end(), better);
        std::stable_sort(weak.begin(), weak.end(), better);
        QStringList order;
        for (const Scored &one : strong)
            order << QFileInfo(one.path).fileName();
        // Strong matches keep their place, so a word hit already listed is skipped. A weak match
        // that is also a word hit is placed here and then skipped in the next loop. File names
        // serve as identity because all the pictures lie in one folder with different names.
        for (const RawHit &hit : own) {
            if (!order.contains(hit.title))
                order << hit.title;
        }
        for (const Scored &one : weak) {
            if (!order.contains(QFileInfo(one.path).fileName()))
                order << QFileInfo(one.path).fileName();
        }
        return order;
    }

    QList<RawHit> search(const QString &text)
    {
        Query query;
        query.text = text;
        return test::await(library->search(query), kDeadlineMs);
    }

    // Besides taking the titles, this checks that the ranks run 0, 1, 2 and so on without a gap,
    // so every comparison of titles checks the ranks too.
    static QStringList titles(const QList<RawHit> &hits)
    {
        QStringList list;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits.at(i).rank, i);
            list << hits.at(i).title;
        }
        return list;
    }

    // Oldest first; "quokka" is in no label of the engine's vocabulary, only in a name.
    const QStringList kNames = {QStringLiteral("harbour.jpg"), QStringLiteral("forest.jpg"), QStringLiteral("quokka.jpg"),
                                QStringLiteral("city.jpg"), QStringLiteral("snow.jpg")};

    // Declared ahead of the objects that use files in it, so the folder is removed after they are
    // gone.
    QTemporaryDir home;
    QString pictures;
    test::LocalHttpServer server;
    std::unique_ptr<LocalLibrary> library;
    std::unique_ptr<Nuvarra> companion;
    std::unique_ptr<PhotoEngine> engine;
};

// Traced: harbour.jpg at 0.3 is strong and leads, quokka.jpg at -0.05 is saved by its name, and
// forest.jpg at 0.02 is weak and comes last. The spelled-out list guards against a mistake that
// expected() might share with the library.
TEST_F(ClipSearchTest, TheWindowsWordsFindPicturesByMeaningWithTheWordHitsFoldedIn)
{
    const QString text = QStringLiteral("Quokka");
    const std::vector<float> query = queryVector(text);
    // quokka.jpg is found by its name only; snow.jpg has no vector yet; city.jpg is unreadable.
    store(query, {{QStringLiteral("harbour.jpg"), 0.3f},
                  {QStringLiteral("forest.jpg"), 0.02f},
                  {QStringLiteral("quokka.jpg"), -0.05f},
                  {QStringLiteral("city.jpg"), std::numeric_limits<float>::quiet_NaN()}});

    const QList<RawHit> own = test::await(library->ownSearch(LocalLibrary::words(text), {}));
    ASSERT_EQ(titles(own), QStringList{QStringLiteral("quokka.jpg")});
    // The log's size before the search, so that only lines written by this search are looked at.
    const qint64 from = test::logSize();
    const QList<RawHit> found = search(text);
    EXPECT_EQ(titles(found), expected(query, own));
    EXPECT_EQ(titles(found), (QStringList{QStringLiteral("harbour.jpg"), QStringLiteral("quokka.jpg"), QStringLiteral("forest.jpg")}));
    EXPECT_TRUE(test::logSince(from).contains(QStringLiteral("photo search \"Quokka\": 1 by meaning, 1 by name or label, of 3")));
    // Answered by meaning: the companion was not asked.
    EXPECT_TRUE(server.requests().isEmpty());
}

// store() changes the database without telling the library, which lets the test tell an answer
// from the kept table from one read anew.
TEST_F(ClipSearchTest, StoredVectorsAreReadAgainOnlyOnANewGeneration)
{
    const QString text = QStringLiteral("a red boat");
    const std::vector<float> query = queryVector(text);
    store(query, {{QStringLiteral("harbour.jpg"), 0.3f}, {QStringLiteral("forest.jpg"), 0.2f},
                  {QStringLiteral("quokka.jpg"), 0.1f}, {QStringLiteral("city.jpg"), 0.01f}});
    const QStringList first = {QStringLiteral("harbour.jpg"), QStringLiteral("forest.jpg"), QStringLiteral("quokka.jpg"),
                               QStringLiteral("city.jpg")};
    ASSERT_EQ(titles(search(text)), first);

    // Changed behind the table's back: the kept table still answers.
    store(query, {{QStringLiteral("city.jpg"), 0.9f}, {QStringLiteral("snow.jpg"), 0.5f}});
    EXPECT_EQ(titles(search(text)), first);

    // From here the new vectors count: city.jpg 0.9, snow.jpg 0.5, then the untouched 0.3, 0.2 and
    // 0.1.
    library->advanceClipGeneration();
    EXPECT_EQ(titles(search(text)), (QStringList{QStringLiteral("city.jpg"), QStringLiteral("snow.jpg"),
                                                  QStringLiteral("harbour.jpg"), QStringLiteral("forest.jpg"),
                                                  QStringLiteral("quokka.jpg")}));
}

// Nothing is stored here, so clipSearch() gives no answer at all, not an empty list, and search()
// turns to the companion. "JPG" is part of every file name, which makes all five pictures word
// hits.
TEST_F(ClipSearchTest, WithoutStoredVectorsTheCompanionAnswersAndTheWordHitsFollow)
{
    const QString quokka = pictures + QStringLiteral("/quokka.jpg");
    const QString snow = pictures + QStringLiteral("/snow.jpg");
    server.answer("/api/status", json(200, "{\"searchable\":true}"));
    // The server answers by the request's exact text, so the query and the limit of 3000 must be
    // what the library sends. The second result leaves out its size on purpose.
    server.answer("GET", "/api/search?q=JPG&limit=3000",
                  json(200, "{\"results\":[{\"path\":\"" + snow.toUtf8() + "\",\"width\":320,\"height\":240},{\"path\":\""
                            + quokka.toUtf8() + "\"}]}"));
    EXPECT_FALSE(test::await(library->clipSearch(QStringLiteral("JPG"), {}, {})).has_value());
    const QList<RawHit> found = search(QStringLiteral("JPG"));
    // The companion's two in its order, then the other word hits newest first: each file once.
    ASSERT_EQ(titles(found), (QStringList{QStringLiteral("snow.jpg"), QStringLiteral("quokka.jpg"), QStringLiteral("city.jpg"),
                                          QStringLiteral("forest.jpg"), QStringLiteral("harbour.jpg")}));
    // The width comes from the companion's answer, which names no byte count. So the bytes stay 0:
    // the companion's hit is kept, not replaced by the word hit for the same file.
    EXPECT_EQ(found.at(0).width, 320);
    EXPECT_EQ(found.at(0).bytes, 0);
}

} // namespace
