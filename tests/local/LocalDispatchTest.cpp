#include "clip/PhotoEngine.h"
#include "local/LocalLibrary.h"
#include "runtime/Query.h"

#include "local/GeneratedPictures.h"
#include "support/Await.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kDeadlineMs = 60000;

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
        save(QStringLiteral("Beach/sunset.png"), test::scene(21), "PNG", 1);
        save(QStringLiteral("Beach/sunset copy.jpg"), test::scene(21), "JPEG", 2);
        save(QStringLiteral("city.png"), test::scene(22, QSize(320, 240)), "PNG", 3);
        save(QStringLiteral("Trips/Deep/forest.png"), test::scene(23, QSize(320, 240)), "PNG", 4);
        QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
        library->update();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
    }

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

    QTemporaryDir dir;
    QString root;
    std::unique_ptr<LocalLibrary> library;
};

const QStringList kNewest = {QStringLiteral("forest.png"), QStringLiteral("city.png"), QStringLiteral("sunset copy.jpg"),
                             QStringLiteral("sunset.png")};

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

} // namespace
