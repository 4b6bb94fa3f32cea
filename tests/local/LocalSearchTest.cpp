/*
 * Tests how the index is queried: splitting typed text into words, scoring and ordering hits,
 * filtering by kind, limiting the number of results, and listing folders. Rows are written
 * straight into the table, so no picture files and no indexing run are involved. The helpers await
 * each query and turn its hits back into plain paths, checking the ranks on the way. Expected
 * lists are in result order: by score where words are given, then by modification time with the
 * newest first.
 */
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"

#include "support/Await.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One row of the index as the indexer would have written it.
struct Pic {
    QString path;
    // Orders the results, larger first, and comes back as the hit's "when". Most tests use small
    // numbers, since only their order matters.
    double mtime = 0;
    // Labels and text are stored just as given here, whereas insert() folds the name and the
    // folder.
    QString labels = {};
    QString text = {};
    // 1 marks a video, 0 a picture; this is what the kind filter goes by.
    qint64 video = 0;
    // May have a fraction, while a hit carries a whole number: 2.5 is reported as 3.
    double dur = 0;
    qint64 w = 640;
    qint64 h = 480;
    qint64 size = 50000;
};

class LocalSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        // Replaces the default home folders with an empty list. The queries tested here find rows
        // without a listed folder covering them.
        library->setFolders({});
    }

    // Derives the name and folder columns from the path: "/p/sun/folder.jpg" gives "folder.jpg"
    // and "/p/sun". They are kept apart because a word counts differently in each.
    void insert(const QList<Pic> &pics)
    {
        QList<LocalDB::Args> args;
        for (const Pic &p : pics) {
            // Every path needs a slash. Without one the index is -1, and both mid(0) and left(-1)
            // return the whole string, so name and folder would be the same.
            const qsizetype slash = p.path.lastIndexOf(u'/');
            // The order follows the column list of the statement below, not the fields of Pic:
            // size comes before the time, and video and duration come last.
            args.append({p.path, LocalAnalyzer::folded(p.path.mid(slash + 1)), LocalAnalyzer::folded(p.path.left(slash)),
                         p.labels, p.text, p.size, p.mtime, p.w, p.h, p.video, p.dur});
        }
        test::await(library->db().on([args](LocalDB &d) {
            d.run(QStringLiteral("INSERT INTO pics (path, name, folder, labels, text, size, mtime, w, h, video, dur) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
                  args);
        }));
    }

    // An empty word list asks for the newest rows, and an empty kind for pictures and videos
    // alike.
    QList<RawHit> own(const QStringList &words, const QString &kind = {})
    {
        return test::await(library->ownSearch(words, kind));
    }

    // With deep set, files in subfolders are listed as well; without it, only those directly in
    // the folder.
    QList<RawHit> folder(const QString &path, bool deep, const QString &kind = {})
    {
        return test::await(library->folderItems(path, deep, kind));
    }

    // The files of the results, in order, each checked to carry its position as rank.
    static QStringList files(const QList<RawHit> &hits)
    {
        QStringList found;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits.at(i).rank, i) << hits.at(i).full.toStdString();
            // Undoes the percent encoding of the URL, so "a%20b.jpg" becomes "a b.jpg" and
            // expected lists can hold plain paths.
            found << QUrl(hits.at(i).full).toLocalFile();
        }
        return found;
    }

    QTemporaryDir dir;
    // Declared after the directory and so destroyed before it: the library is gone by the time the
    // files are deleted.
    std::unique_ptr<LocalLibrary> library;
};

TEST_F(LocalSearchTest, TypedTextBecomesComposedLowerCaseWordsSplitAtBlanksAndCommas)
{
    struct Case {
        QString typed;
        QStringList words;
    };
    // Runs of separators give no empty words, but a repeated word is kept, so "  cat,, cat\t"
    // yields "cat" twice. Percent signs, underscores and apostrophes don't split and stay in the
    // word.
    const Case cases[] = {
        {QStringLiteral("Cat,Dog"), {QStringLiteral("cat"), QStringLiteral("dog")}},
        {QStringLiteral("cat dog"), {QStringLiteral("cat"), QStringLiteral("dog")}},
        {QStringLiteral("  cat,, cat\t"), {QStringLiteral("cat"), QStringLiteral("cat")}},
        {QStringLiteral(" , ,,\n "), {}},
        {QString(), {}},
        // A decomposed e with its accent, and capitals beyond ASCII.
        {QStringLiteral("Cafe\u0301 ÉTÉ"), {QStringLiteral("caf\u00e9"), QStringLiteral("\u00e9t\u00e9")}},
        // No-break, ideographic and line separator blanks split like a space.
        {QStringLiteral("a\u00a0b\u3000c\u2028d"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {QStringLiteral("50%_off's"), {QStringLiteral("50%_off's")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalLibrary::words(c.typed), c.words) << c.typed.toStdString();
}

TEST_F(LocalSearchTest, AWordFoundInBetterPlacesRanksHigher)
{
    // A word scores 4 in the name, 3 in the labels, 2 in the folder and 1 in the text, and the
    // places add up: 4 + 3 + 2 + 1 = 10 for "/p/sun/sun.jpg". The times run exactly against the
    // scores, so ordering by date alone would turn the list around. The newest row, moon.jpg,
    // lacks the word and must be missing.
    insert({
        {QStringLiteral("/p/text.jpg"), 60, {}, QStringLiteral("the sun rises")},
        {QStringLiteral("/p/sun/folder.jpg"), 50},
        {QStringLiteral("/p/labels.jpg"), 40, QStringLiteral("sun, sky")},
        {QStringLiteral("/p/Sun.jpg"), 30},
        {QStringLiteral("/p/sun/sun.jpg"), 10, QStringLiteral("sun"), QStringLiteral("sun")},
        {QStringLiteral("/p/sun-text.jpg"), 20, {}, QStringLiteral("sun")},
        {QStringLiteral("/p/moon.jpg"), 70, QStringLiteral("moon"), QStringLiteral("no star")},
    });
    // 10 (everywhere), 5 (name and text), 4 (name), 3 (labels), 2 (folder), 1 (text).
    EXPECT_EQ(files(own({QStringLiteral("sun")})),
              (QStringList{QStringLiteral("/p/sun/sun.jpg"), QStringLiteral("/p/sun-text.jpg"), QStringLiteral("/p/Sun.jpg"),
                           QStringLiteral("/p/labels.jpg"), QStringLiteral("/p/sun/folder.jpg"), QStringLiteral("/p/text.jpg")}));
}

TEST_F(LocalSearchTest, EveryWordMustOccurAndEqualScoresComeNewestFirst)
{
    // Scores add up over the words, as in 4 + 3 = 7 for beach.jpg. The newest row, y.jpg, is left
    // out for lacking "dog", and dog.jpg for lacking "beach". The two names with both words tie at
    // 8, so the times 15 and 5 decide between them.
    insert({
        {QStringLiteral("/p/beach.jpg"), 10, QStringLiteral("dog")},
        {QStringLiteral("/p/dog.jpg"), 20},
        {QStringLiteral("/p/x.jpg"), 30, QStringLiteral("beach, dog")},
        {QStringLiteral("/p/beach dog old.jpg"), 5},
        {QStringLiteral("/p/beach dog new.jpg"), 15},
        {QStringLiteral("/p/y.jpg"), 40, {}, QStringLiteral("beach")},
    });
    // Both words in the name (8), one in the name and one in the labels (7), both in the labels (6).
    EXPECT_EQ(files(own({QStringLiteral("beach"), QStringLiteral("dog")})),
              (QStringList{QStringLiteral("/p/beach dog new.jpg"), QStringLiteral("/p/beach dog old.jpg"),
                           QStringLiteral("/p/beach.jpg"), QStringLiteral("/p/x.jpg")}));
}

TEST_F(LocalSearchTest, TheKindKeepsOnlyPicturesOrOnlyVideos)
{
    insert({
        {QStringLiteral("/p/sea.jpg"), 30},
        {QStringLiteral("/p/sea.mp4"), 20, QStringLiteral("video"), {}, 1, 4.0},
        {QStringLiteral("/p/sea2.png"), 10},
    });
    struct Case {
        QString kind;
        QStringList expected;
    };
    // A kind that isn't known, such as "fonts", filters nothing, just like an empty one.
    const Case cases[] = {
        {QString(), {QStringLiteral("/p/sea.jpg"), QStringLiteral("/p/sea.mp4"), QStringLiteral("/p/sea2.png")}},
        {QStringLiteral("pictures"), {QStringLiteral("/p/sea.jpg"), QStringLiteral("/p/sea2.png")}},
        {QStringLiteral("videos"), {QStringLiteral("/p/sea.mp4")}},
        {QStringLiteral("fonts"), {QStringLiteral("/p/sea.jpg"), QStringLiteral("/p/sea.mp4"), QStringLiteral("/p/sea2.png")}},
    };
    for (const Case &c : cases) {
        // The word search, the wordless search and the folder listing must all filter alike. One
        // expected list serves for all three because "sea" is in each name, so the scores tie and
        // the time decides.
        EXPECT_EQ(files(own({QStringLiteral("sea")}, c.kind)), c.expected) << c.kind.toStdString();
        EXPECT_EQ(files(own({}, c.kind)), c.expected) << c.kind.toStdString();
        EXPECT_EQ(files(folder(QStringLiteral("/p"), false, c.kind)), c.expected) << c.kind.toStdString();
    }
}

TEST_F(LocalSearchTest, WildcardsBackslashesAndQuotesInAWordMatchThemselves)
{
    // Several names have a near twin that a pattern match would find too: read as a LIKE wildcard,
    // the underscore in "my_trip" would also match "myxtrip", and "50%" would match "50 off".
    insert({
        {QStringLiteral("/p/50%off.jpg"), 1},
        {QStringLiteral("/p/50 off.jpg"), 2},
        {QStringLiteral("/p/my_trip.jpg"), 3},
        {QStringLiteral("/p/myxtrip.jpg"), 4},
        {QStringLiteral("/p/ann's cat.jpg"), 5},
        {QStringLiteral("/p/say \"hi\".jpg"), 6},
        {QStringLiteral("/p/back\\slash.jpg"), 7},
        {QStringLiteral("/p/backslash.jpg"), 8},
    });
    struct Case {
        QString word;
        QStringList expected;
    };
    // A lone "%" or "_" taken as a wildcard would match all eight rows instead of one. The last
    // word would end a quoted SQL string and make the condition true if it were pasted into the
    // statement; as plain text it occurs in no row.
    const Case cases[] = {
        {QStringLiteral("50%"), {QStringLiteral("/p/50%off.jpg")}},
        {QStringLiteral("%"), {QStringLiteral("/p/50%off.jpg")}},
        {QStringLiteral("my_trip"), {QStringLiteral("/p/my_trip.jpg")}},
        {QStringLiteral("_"), {QStringLiteral("/p/my_trip.jpg")}},
        {QStringLiteral("ann's"), {QStringLiteral("/p/ann's cat.jpg")}},
        {QStringLiteral("'"), {QStringLiteral("/p/ann's cat.jpg")}},
        {QStringLiteral("\"hi\""), {QStringLiteral("/p/say \"hi\".jpg")}},
        {QStringLiteral("back\\slash"), {QStringLiteral("/p/back\\slash.jpg")}},
        {QStringLiteral("') OR 1=1 --"), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(files(own({c.word})), c.expected) << c.word.toStdString();
}

TEST_F(LocalSearchTest, NoWordsListTheNewest3000OfTheKind)
{
    QList<Pic> pics;
    for (int i = 0; i < 3005; ++i)
        pics.append({QStringLiteral("/p/%1.jpg").arg(i), double(i)});
    // Older than all the pictures, so it falls outside the newest 3000. The search for videos at
    // the end still finds it, which means the kind is applied before the limit.
    pics.append({QStringLiteral("/p/old.mp4"), -1, QStringLiteral("video"), {}, 1, 3});
    insert(pics);

    const QList<RawHit> newest = own({});
    // Stops the test here on a wrong size, before first() and last() could be called on an empty
    // list.
    ASSERT_EQ(newest.size(), 3000);
    const QStringList listed = files(newest);
    EXPECT_EQ(listed.first(), QStringLiteral("/p/3004.jpg"));
    // The times run from 0 to 3004, so the newest 3000 end at 5.
    EXPECT_EQ(listed.last(), QStringLiteral("/p/5.jpg"));
    for (qsizetype i = 1; i < newest.size(); ++i)
        EXPECT_GT(newest.at(i - 1).when, newest.at(i).when);
    EXPECT_EQ(files(own({}, QStringLiteral("videos"))), QStringList{QStringLiteral("/p/old.mp4")});
}

TEST_F(LocalSearchTest, WordHitsKeepTheBest3000)
{
    QList<Pic> pics;
    // Old files with the word in their name, and many newer ones with it only in the text.
    for (int i = 0; i < 40; ++i)
        pics.append({QStringLiteral("/p/lake %1.jpg").arg(i), double(i)});
    for (int i = 0; i < 3100; ++i)
        pics.append({QStringLiteral("/p/%1.jpg").arg(i), 1000.0 + i, {}, QStringLiteral("lake")});
    // The limit has to apply after scoring. Cut by date first, the 3100 newer text hits would push
    // out all 40 name hits.
    insert(pics);

    const QStringList listed = files(own({QStringLiteral("lake")}));
    ASSERT_EQ(listed.size(), 3000);
    EXPECT_EQ(listed.at(0), QStringLiteral("/p/lake 39.jpg"));
    EXPECT_EQ(listed.at(39), QStringLiteral("/p/lake 0.jpg"));
    EXPECT_EQ(listed.at(40), QStringLiteral("/p/3099.jpg"));
    // The 40 name hits leave room for 2960 text hits, which run from 3099 down to 140.
    EXPECT_EQ(listed.last(), QStringLiteral("/p/140.jpg"));
}

TEST_F(LocalSearchTest, ResultsCarryTheRowsValues)
{
    insert({
        {QStringLiteral("/Users/ann/Pictures/a b.jpg"), 1700000000.5, QStringLiteral("tree"), {}, 0, 0, 4032, 3024, 2345678},
        {QStringLiteral("/Users/ann/Movies/clip.mov"), 1600000000, QStringLiteral("tree, video"), {}, 1, 2.5, 1920, 1080, 9999},
    });
    // Both rows score the same for their label, so the later time puts the photo first.
    const QList<RawHit> hits = own({QStringLiteral("tree")});
    ASSERT_EQ(hits.size(), 2);
    const RawHit &photo = hits.at(0);
    EXPECT_EQ(photo.full, QStringLiteral("file:///Users/ann/Pictures/a%20b.jpg"));
    EXPECT_EQ(photo.thumb, photo.full);
    EXPECT_EQ(photo.title, QStringLiteral("a b.jpg"));
    // Made from the folder and not the file name: "/Users/ann/Pictures" is shortened to
    // "ann/Pictures".
    EXPECT_EQ(photo.site, QStringLiteral("ann/Pictures"));
    EXPECT_EQ(photo.format, QStringLiteral("jpeg"));
    EXPECT_EQ(photo.width, 4032);
    EXPECT_EQ(photo.height, 3024);
    EXPECT_EQ(photo.bytes, 2345678);
    EXPECT_EQ(photo.rank, 0);
    EXPECT_EQ(photo.kind, HitKind::web);
    EXPECT_EQ(photo.duration, 0);
    EXPECT_DOUBLE_EQ(photo.when, 1700000000.5);
    EXPECT_TRUE(photo.page.isEmpty() && photo.goto_.isEmpty() && photo.by.isEmpty() && photo.date.isEmpty());
    EXPECT_FALSE(photo.offTopic || photo.nsfw || photo.keep);
    EXPECT_EQ(photo.group, 0);
    EXPECT_EQ(photo.views, 0);

    const RawHit &video = hits.at(1);
    EXPECT_EQ(video.kind, HitKind::video);
    EXPECT_EQ(video.duration, 3);
    EXPECT_EQ(video.site, QStringLiteral("ann/Movies"));
    EXPECT_EQ(video.rank, 1);
}

TEST_F(LocalSearchTest, AFolderListsItsOwnFilesAndWithDeepItsSubfolders)
{
    // Several neighbours begin with "/Users/ann" without lying in that folder. Their next
    // characters fall on both sides of the slash in sort order, '-' before it and '2' after it, so
    // a bound that is off at either end would let one in. The folder with the umlaut checks that a
    // capital beyond ASCII in the given path still finds its rows.
    insert({
        {QStringLiteral("/Users/ann/a.jpg"), 5},
        {QStringLiteral("/Users/ann/trip/c.jpg"), 6},
        {QStringLiteral("/Users/ann/trip/far/d.jpg"), 1},
        {QStringLiteral("/Users/ann2/b.jpg"), 7},
        {QStringLiteral("/Users/annex.jpg"), 8},
        {QStringLiteral("/Users/ann-x/e.jpg"), 9},
        {QStringLiteral("/Users/Ännchen/f.jpg"), 10},
    });
    struct Case {
        QString folder;
        bool deep;
        QStringList expected;
    };
    // "/Users" without subfolders lists just annex.jpg, the one file directly in it. The root is
    // its own case, as its path already ends in a slash: deep it covers all seven rows, otherwise
    // none.
    const Case cases[] = {
        {QStringLiteral("/Users/ann"), false, {QStringLiteral("/Users/ann/a.jpg")}},
        {QStringLiteral("/Users/ann/"), false, {QStringLiteral("/Users/ann/a.jpg")}},
        {QStringLiteral("/Users/ann"),
         true,
         {QStringLiteral("/Users/ann/trip/c.jpg"), QStringLiteral("/Users/ann/a.jpg"), QStringLiteral("/Users/ann/trip/far/d.jpg")}},
        {QStringLiteral("/Users/ann/trip"), false, {QStringLiteral("/Users/ann/trip/c.jpg")}},
        {QStringLiteral("/Users/Ännchen"), false, {QStringLiteral("/Users/Ännchen/f.jpg")}},
        {QStringLiteral("/Users"), false, {QStringLiteral("/Users/annex.jpg")}},
        {QStringLiteral("/nowhere"), true, {}},
        {QStringLiteral("/"),
         true,
         {QStringLiteral("/Users/Ännchen/f.jpg"), QStringLiteral("/Users/ann-x/e.jpg"), QStringLiteral("/Users/annex.jpg"),
          QStringLiteral("/Users/ann2/b.jpg"), QStringLiteral("/Users/ann/trip/c.jpg"), QStringLiteral("/Users/ann/a.jpg"),
          QStringLiteral("/Users/ann/trip/far/d.jpg")}},
        {QStringLiteral("/"), false, {}},
    };
    // Some folders appear twice and differ only in the deep flag, so the failure message names it
    // too.
    for (const Case &c : cases)
        EXPECT_EQ(files(folder(c.folder, c.deep)), c.expected) << c.folder.toStdString() << (c.deep ? " deep" : "");
}

TEST_F(LocalSearchTest, AFolderListingKeepsTheNewest5000ItLists)
{
    QList<Pic> pics;
    for (int i = 0; i < 7000; ++i)
        pics.append({QStringLiteral("/f/%1.jpg").arg(i), double(i)});
    // Newer than all of them, but in a subfolder.
    for (int i = 0; i < 100; ++i)
        pics.append({QStringLiteral("/f/sub/%1.jpg").arg(i), 10000.0 + i});
    insert(pics);

    // Subfolder files have to be left out before the limit is applied. Otherwise the 100 newer
    // ones would use up places, and only 4900 files would remain here.
    const QStringList shallow = files(folder(QStringLiteral("/f"), false));
    ASSERT_EQ(shallow.size(), 5000);
    EXPECT_EQ(shallow.first(), QStringLiteral("/f/6999.jpg"));
    EXPECT_EQ(shallow.last(), QStringLiteral("/f/2000.jpg"));

    const QStringList deep = files(folder(QStringLiteral("/f"), true));
    ASSERT_EQ(deep.size(), 5000);
    EXPECT_EQ(deep.first(), QStringLiteral("/f/sub/99.jpg"));
    // The 100 subfolder files come first, which leaves 4900 places: 6999 down to 2100.
    EXPECT_EQ(deep.last(), QStringLiteral("/f/2100.jpg"));
}

} // namespace
