/*
 * Checks the store that keeps bookmarked results and saved searches together in one JSON file. The
 * store reads the file when it is constructed and writes it after each change it accepts, so the
 * tests either write a file first and then build a store, or change a store and read the file
 * back. A result enters as a Hit, is copied into a Saved item, goes through JSON and comes out
 * again as a RawHit. Signal spies count the notices for the user and the change signals. Damaged
 * content is moved aside and the store starts empty, while a file that can't be read at all blocks
 * every change.
 */
#include "saved/Bookmarks.h"

#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/RawHit.h"
#include "saved/StoreTesting.h"
#include "support/OwnedHits.h"
#include "support/Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>

namespace {

// These texts are compared word for word with what the notice signal carries, so a new wording
// must be changed in both places.
const QString kAdded = QStringLiteral("Bookmarked. The star button shows your bookmarks.");
const QString kRemoved = QStringLiteral("Bookmark removed.");
const QString kSearchSaved = QStringLiteral("Search saved: the star button runs it again.");

// 2001-01-01 00:00:00 UTC, the zero of the file's dates.
const QDateTime kFileEpoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

// GoogleTest builds a new fixture object for each test, so the members below are set up afresh
// every time. Tests create the store themselves, because many have to write the file before the
// constructor reads it.
class BookmarkStore : public ::testing::Test
{
protected:
    test::StoreFolder folder;
    test::OwnedHits hits;
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    QString file = folder.path(QStringLiteral("bookmarks.json"));

    Hit &hit(const RawHit &raw) { return hits.add(raw, {}); }
    void write(const char *json) const { test::writeFile(file, QByteArray(json)); }
    // Reads the disk on each call, so it shows what the store has really saved and not what it
    // holds in memory.
    [[nodiscard]] QJsonObject written() const { return test::readJson(file).object(); }
    // Gives bare file names without the folder, so callers join them with the folder's path before
    // opening one.
    [[nodiscard]] QStringList asideFiles() const
    {
        return QDir(folder.dir.path()).entryList({QStringLiteral("bookmarks.json.bad-*")}, QDir::Files);
    }
};

// Fills the descriptive fields with values that differ from each other, so that two fields swapped
// while copying would show up.
RawHit described()
{
    RawHit raw = test::pictureAt(QStringLiteral("https://img.example.com/fox.jpg"));
    raw.goto_ = QStringLiteral("https://engine.example.com/r?u=fox");
    raw.title = QStringLiteral("A red fox");
    raw.site = QStringLiteral("example.com");
    raw.format = QStringLiteral("jpeg");
    raw.width = 1200;
    raw.height = 800;
    raw.bytes = 345678;
    raw.by = QStringLiteral("Ann");
    raw.date = QStringLiteral("last spring");
    raw.duration = 0;
    raw.views = 42;
    return raw;
}

TEST_F(BookmarkStore, TogglingTwiceRestoresTheListsAndNoticesEachWay)
{
    Bookmarks store(file);
    QSignalSpy notices(&store, &Bookmarks::notice);
    QSignalSpy changes(&store, &Bookmarks::changed);
    Hit &fox = hit(described());

    store.toggle(fox);
    EXPECT_TRUE(store.isMarked(fox));
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(written().value("items").toArray().size(), 1);

    store.toggle(fox);
    EXPECT_FALSE(store.isMarked(fox));
    EXPECT_TRUE(store.items().isEmpty());
    // Removing the last bookmark doesn't delete the file: both keys stay, each with an empty list.
    EXPECT_EQ(written(), (QJsonObject{{"items", QJsonArray()}, {"searches", QJsonArray()}}));

    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0][0].toString(), kAdded);
    EXPECT_EQ(notices[1][0].toString(), kRemoved);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(BookmarkStore, ABookmarkCopiesTheHitAsItIsNow)
{
    Bookmarks store(file);
    RawHit raw = described();
    raw.width = 0;
    raw.height = 0;
    raw.bytes = 0;
    Hit &fox = hit(raw);
    // Taken before the toggle, so that together with the current time at the end it brackets the
    // date the store gives the item.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    store.toggle(fox);
    // Changes to the live hit after the toggle must not reach the bookmark: its width and bytes
    // stay 0, as they were when it was marked.
    fox.setWidth(640);
    fox.setBytes(1000);

    ASSERT_EQ(store.items().size(), 1);
    const Bookmarks::Saved &item = store.items().front();
    EXPECT_EQ(item.page, raw.page);
    EXPECT_EQ(item.full, raw.full);
    EXPECT_EQ(item.thumb, raw.thumb);
    EXPECT_EQ(item.goto_, raw.goto_);
    EXPECT_EQ(item.title, raw.title);
    EXPECT_EQ(item.site, raw.site);
    EXPECT_EQ(item.format, QStringLiteral("jpeg"));
    EXPECT_EQ(item.by, raw.by);
    EXPECT_EQ(item.date, raw.date);
    // The kind is stored as a number. This picture gets 2, the same number that an item without a
    // kind gets when the file is read.
    EXPECT_EQ(item.kind, 2);
    EXPECT_EQ(item.width, 0);
    EXPECT_EQ(item.height, 0);
    EXPECT_EQ(item.bytes, 0);
    EXPECT_EQ(item.views, 42);
    EXPECT_GE(item.added, before);
    EXPECT_LE(item.added, QDateTime::currentDateTimeUtc());
}

TEST_F(BookmarkStore, RetogglingAMarkedResultMovesItToTheFrontWithItsNewFields)
{
    Bookmarks store(file);
    Hit &first = hit(test::numbered(1));
    Hit &second = hit(test::numbered(2));
    store.toggle(first);
    store.toggle(second);
    // New items go to the front, so after two toggles the list is second, first, and the older one
    // is at the back.
    const QDateTime firstAdded = store.items().back().added;

    first.setWidth(900);
    // The first call removes the marked result and the second adds it again, this time with the
    // width of 900 and at the front.
    store.toggle(first);
    store.toggle(first);

    ASSERT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.items()[0].full, first.full);
    EXPECT_EQ(store.items()[0].width, 900);
    EXPECT_GE(store.items()[0].added, firstAdded);
    EXPECT_EQ(store.items()[1].full, second.full);
}

TEST_F(BookmarkStore, AResultCountsAsMarkedUnderItsNormalisedAddress)
{
    Bookmarks store(file);
    store.toggle(hit(test::pictureAt(QStringLiteral("https://www.Example.com/Fox.jpg"))));

    const struct {
        const char *full;
        bool marked;
    } cases[] = {
        {"https://www.example.com/fox.jpg", true},
        {"http://example.com/FOX.JPG", true},
        {"HTTPS://WWW.EXAMPLE.COM/fox.jpg", true},
        {"https://example.com/fox2.jpg", false},
        {"https://cdn.example.com/fox.jpg", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(store.isMarked(hit(test::pictureAt(QString::fromUtf8(c.full)))), c.marked);
    }
}

TEST_F(BookmarkStore, OneToggleRemovesEveryItemOfTheSameResult)
{
    write(R"({"items":[{"full":"https://a.example.com/1.jpg"},{"full":"https://b.example.com/2.jpg"},
                       {"full":"http://www.A.example.com/1.jpg"}],"searches":[]})");
    Bookmarks store(file);
    Hit &one = hit(test::pictureAt(QStringLiteral("https://a.example.com/1.jpg")));
    EXPECT_TRUE(store.isMarked(one));

    store.toggle(one);

    EXPECT_FALSE(store.isMarked(one));
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].full, QStringLiteral("https://b.example.com/2.jpg"));
}

TEST_F(BookmarkStore, ItemKeysAreReadOneByOneWithTheirDefaults)
{
    // One bad value costs only that value, not the item: text in a number field, a number in a
    // text field, null and the fraction 3.5 all read as the default. An entry that is no object is
    // skipped, so four entries give three items.
    write(R"({"items":[{"full":"https://a.example.com/1.jpg"},
                       {"full":"https://a.example.com/2.jpg","kind":7,"title":5,"width":"12","height":3.5,
                        "views":9,"bytes":null,"unknown":true},
                       "not an item",
                       {"full":"https://a.example.com/3.jpg","kind":3,"added":0}]})");
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Bookmarks store(file);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    ASSERT_EQ(store.items().size(), 3);
    const Bookmarks::Saved &bare = store.items()[0];
    // The default kind is 2 and the other numbers are 0. The date is compared with itself here,
    // because a missing one becomes the time of loading; the two checks below test it.
    EXPECT_EQ(bare, (Bookmarks::Saved{{}, "https://a.example.com/1.jpg", {}, {}, {}, {}, {}, {}, {}, 2, 0, 0, 0, 0, 0,
                                      bare.added}));
    EXPECT_GE(bare.added, before.addMSecs(-1));
    EXPECT_LE(bare.added, after);

    const Bookmarks::Saved &mistyped = store.items()[1];
    EXPECT_EQ(mistyped.kind, 7);
    EXPECT_EQ(mistyped.title, QString());
    EXPECT_EQ(mistyped.width, 0);
    EXPECT_EQ(mistyped.height, 0);
    EXPECT_EQ(mistyped.bytes, 0);
    EXPECT_EQ(mistyped.views, 9);
    // The unknown kind 7 is kept in the item and becomes web only when a raw hit is made from it.
    EXPECT_EQ(mistyped.raw().kind, HitKind::web);

    EXPECT_EQ(store.items()[2].kind, 3);
    // Zero is a real date, the start of 2001, and must not be taken for a missing one.
    EXPECT_EQ(store.items()[2].added, kFileEpoch);
    EXPECT_TRUE(store.searches().isEmpty());
}

TEST_F(BookmarkStore, LoadingNeverWritesAndTheNextSaveWritesEveryKey)
{
    // The list entries 5 and 1 can't be used. They stay in the file as long as nothing changes,
    // and the next save drops them, because it writes just what was loaded plus the change.
    const QByteArray original = R"({"items":[{"full":"https://a.example.com/1.jpg","kind":7},5],"searches":[1]})";
    test::writeFile(file, original);
    Bookmarks store(file);
    EXPECT_EQ(test::readFile(file), original);

    store.saveSearch(QStringLiteral("fox"), QStringLiteral("photos"));

    const QJsonObject saved = written();
    const QJsonArray items = saved.value("items").toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    // QJsonObject gives its keys in sorted order, so this list is alphabetical whatever order the
    // store inserts them in.
    EXPECT_EQ(item.keys(), (QStringList{"added", "by", "bytes", "date", "duration", "format", "full", "goto", "height",
                                        "kind", "page", "site", "thumb", "title", "views", "width"}));
    // A kind this program doesn't know survives the round trip and isn't replaced by the default.
    EXPECT_EQ(item.value("kind").toInteger(), 7);
    EXPECT_EQ(item.value("page"), QJsonValue(""));
    EXPECT_EQ(item.value("width"), QJsonValue(0));
    const QJsonArray searches = saved.value("searches").toArray();
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].toObject().keys(), (QStringList{"added", "mode", "text"}));
    EXPECT_FALSE(test::readFile(file).contains('\n'));
}

TEST_F(BookmarkStore, DatesAreWrittenAsSecondsSince2001)
{
    Bookmarks store(file);
    store.toggle(hit(test::numbered(1)));
    store.saveSearch(QStringLiteral("fox"), QStringLiteral("photos"));

    const double sinceUnix = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    // Between the start of 1970 and the start of 2001 lie 31 years with 8 leap days: 11323 days of
    // 86400 seconds, which makes 978307200. The tolerance of a minute below covers the time the
    // test takes.
    const double since2001 = sinceUnix - 978307200.0;
    const QJsonObject saved = written();
    EXPECT_NEAR(saved.value("items")[0].toObject().value("added").toDouble(), since2001, 60.0);
    EXPECT_NEAR(saved.value("searches")[0].toObject().value("added").toDouble(), since2001, 60.0);
}

TEST_F(BookmarkStore, ASavedSearchNeedsItsWordsModeAndDate)
{
    // Searches are read more strictly than items: a missing or mistyped mode or date drops the
    // whole entry, where an item would get a default. The 7 in place of the item list gives no
    // items but doesn't stop the searches from being read.
    write(R"({"items":7,"searches":[{"text":"a","mode":"photos","added":10},
                                    {"text":"b","mode":"photos"},
                                    {"text":"c","mode":"photos","added":"yesterday"},
                                    {"text":"d","mode":5,"added":1},
                                    {"text":"e","mode":"videos","added":20.25},
                                    null]})");
    Bookmarks store(file);

    EXPECT_TRUE(store.items().isEmpty());
    const QList<Bookmarks::Search> expected{
        {QStringLiteral("a"), QStringLiteral("photos"), kFileEpoch.addSecs(10)},
        {QStringLiteral("e"), QStringLiteral("videos"), kFileEpoch.addMSecs(20250)},
    };
    EXPECT_EQ(store.searches(), expected);
}

TEST_F(BookmarkStore, AFileThatIsNoJsonObjectIsMovedAsideAndLogged)
{
    // An empty file counts as damaged, unlike a missing one. The texts [] and null are valid JSON,
    // but their top level is no object, so they are moved aside too.
    const char *cases[] = {"", "[]", "not json", R"({"items":[)", "null"};
    for (const char *content : cases) {
        SCOPED_TRACE(content);
        // Clears what the previous round left behind, so that the check for exactly one kept file
        // holds in each round.
        for (const QString &name : asideFiles())
            QFile::remove(QDir(folder.dir.path()).filePath(name));
        write(content);

        Bookmarks store(file);

        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_TRUE(store.searches().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(QDir(folder.dir.path()).filePath(aside[0])), QByteArray(content));
        // The name ends in a number. toLongLong() answers 0 for text that is no number, so this
        // check covers that case as well.
        EXPECT_TRUE(aside[0].sliced(QStringLiteral("bookmarks.json.bad-").size()).toLongLong() > 0);
        EXPECT_TRUE(test::readFile(Log::url()).contains(
            ("bookmarks.json couldn't be read; it was kept as " + aside[0]).toUtf8()));
    }
}

TEST_F(BookmarkStore, TheFileKeptAsideOutlivesTheNextSave)
{
    // The closing brackets are missing, so nothing is loaded, although the fox can be seen in the
    // text. The toggle below therefore adds the fox and doesn't remove it.
    const QByteArray damaged = R"({"items":[{"full":"https://img.example.com/fox.jpg"}],"searches":[)";
    test::writeFile(file, damaged);

    Bookmarks store(file);
    store.toggle(hit(described()));

    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(QDir(folder.dir.path()).filePath(aside[0])), damaged);
    // Once the damaged file is out of the way the store saves normally, under the original name.
    EXPECT_EQ(written().value("items").toArray().size(), 1);
}

TEST_F(BookmarkStore, AMissingFileIsAnEmptyStoreLeftAlone)
{
    {
        Bookmarks store(file);
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_TRUE(store.searches().isEmpty());
        EXPECT_FALSE(store.unreadable());
    }
    // Checked after the store is gone, so that a write from its destructor would be noticed too.
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The file is there but reading it fails: the next change must not replace it with a list
// that lacks every bookmark in it, and the user hears why nothing changed.
TEST_F(BookmarkStore, AFileThatIsThereButCantBeReadIsNeverWrittenOverAndEachChangeSaysSo)
{
    const struct {
        const char *what;
        // Each case puts its own obstacle at the path. An ASSERT inside such a function leaves
        // only that function, not the test.
        std::function<void(const QString &)> make;
    } cases[] = {
        {"a folder in its place", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        // Reading a process's memory from its start fails with an I/O error.
        {"a file that fails with an I/O error",
         [](const QString &path) { ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The first call clears a folder left by the previous round, the second a plain file or a
        // link. QFile::remove() deletes the link itself and not what it points to.
        QDir(file).removeRecursively();
        QFile::remove(file);
        c.make(file);
        const QFileInfo before(file);
        // Remembers how long the log is now, so that the check at the end reads only what this
        // round has added.
        const qint64 logged = QFileInfo(Log::url()).size();

        Bookmarks store(file);
        QSignalSpy notices(&store, &Bookmarks::notice);
        QSignalSpy changes(&store, &Bookmarks::changed);
        EXPECT_TRUE(store.unreadable());
        Hit &one = hit(test::numbered(1));
        store.toggle(one);
        store.saveSearch(QStringLiteral("cats"), QStringLiteral("photos"));
        // This search was never stored, and still the refusal is announced: in this state the
        // store answers each of the three calls with a notice and sends no change signal.
        store.removeSearch(Bookmarks::Search{QStringLiteral("cats"), QStringLiteral("photos"), QDateTime()});

        EXPECT_FALSE(store.isMarked(one));
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_TRUE(store.searches().isEmpty());
        EXPECT_EQ(changes.size(), 0);
        ASSERT_EQ(notices.size(), 3);
        for (const QList<QVariant> &notice : std::as_const(notices))
            EXPECT_EQ(notice[0].toString(), Bookmarks::kUnreadableNotice);
        const QFileInfo after(file);
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        // Moving aside is meant for content that was read and found damaged. Here nothing could be
        // read, so the entry stays where it is.
        EXPECT_TRUE(asideFiles().isEmpty());
        QFile log(Log::url());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        log.seek(logged);
        EXPECT_TRUE(log.readAll().contains("bookmarks.json couldn't be read; it is left as it is and not written over"));
    }
}

TEST_F(BookmarkStore, EverythingSavedReadsBackTheSame)
{
    {
        Bookmarks store(file);
        store.toggle(hit(described()));
        RawHit video = test::numbered(2);
        video.kind = HitKind::video;
        video.duration = 95;
        store.toggle(hit(video));
        store.saveSearch(QStringLiteral("red fox"), QStringLiteral("local"));
        store.saveSearch(QStringLiteral("owls"), QStringLiteral("videos"));
        store.toggle(hit(test::numbered(3)));

        // A second store reads the file while the first is still alive, which shows that each
        // change is on disk at once and not only when the store goes away. The comparison includes
        // the dates, so they must survive being written as seconds.
        Bookmarks again(file);
        EXPECT_EQ(again.items(), store.items());
        EXPECT_EQ(again.searches(), store.searches());
        EXPECT_EQ(again.raws().size(), 3);
    }
    Bookmarks reloaded(file);
    // The newest is first: the third picture, then the video, then the fox that was added at the
    // start.
    EXPECT_EQ(reloaded.items()[0].full, test::numbered(3).full);
    EXPECT_EQ(reloaded.items()[1].kind, 3);
    EXPECT_EQ(reloaded.items()[1].duration, 95);
    EXPECT_EQ(reloaded.items()[2].title, QStringLiteral("A red fox"));
    EXPECT_EQ(reloaded.searches()[0].text, QStringLiteral("owls"));
}

TEST_F(BookmarkStore, SavingASearchTrimsItAndKeepsOneEntryPerWordsAndMode)
{
    Bookmarks store(file);
    QSignalSpy notices(&store, &Bookmarks::notice);
    // Blanks, tabs and line breaks around the words are cut, so this is the same search as the
    // last one below.
    store.saveSearch(QStringLiteral("  \t red fox\n"), QStringLiteral("photos"));
    const QDateTime firstSaved = store.searches()[0].added;
    store.saveSearch(QStringLiteral("red fox"), QStringLiteral("videos"));
    store.saveSearch(QStringLiteral("Red fox"), QStringLiteral("photos"));
    // Before this call the list is "Red fox" photos, "red fox" videos, "red fox" photos. The last
    // entry has the same words and mode, so it moves to the front with a new date. Letter case
    // counts, so "Red fox" stays an entry of its own.
    store.saveSearch(QStringLiteral("red fox"), QStringLiteral("photos"));

    QStringList labels;
    for (const Bookmarks::Search &search : store.searches())
        labels << search.label();
    EXPECT_EQ(labels, (QStringList{"red fox (Photos)", "Red fox (Photos)", "red fox (Videos)"}));
    EXPECT_GE(store.searches()[0].added, firstSaved);
    // Saving a search again is announced like a new one: four calls, four notices, but three
    // entries.
    EXPECT_EQ(notices.size(), 4);
    EXPECT_EQ(notices.back()[0].toString(), kSearchSaved);
    EXPECT_EQ(written().value("searches").toArray().size(), 3);
}

TEST_F(BookmarkStore, BlankWordsSaveNothing)
{
    Bookmarks store(file);
    QSignalSpy notices(&store, &Bookmarks::notice);
    QSignalSpy changes(&store, &Bookmarks::changed);
    store.saveSearch(QStringLiteral(" \n\t \r\n"), QStringLiteral("photos"));
    store.saveSearch(QString(), QStringLiteral("photos"));

    EXPECT_TRUE(store.searches().isEmpty());
    // Words that are blank after trimming end the call before anything happens, so not even an
    // empty file is created.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(BookmarkStore, RemovingASearchNeedsTheSameWordsModeAndDate)
{
    // The entries differ only in their dates, and two are fully equal. Removing the one dated 20
    // takes both of those and leaves the one dated 10.
    write(R"({"searches":[{"text":"fox","mode":"photos","added":20},
                          {"text":"fox","mode":"photos","added":10},
                          {"text":"fox","mode":"photos","added":20}]})");
    Bookmarks store(file);
    QSignalSpy notices(&store, &Bookmarks::notice);

    store.removeSearch({QStringLiteral("fox"), QStringLiteral("photos"), kFileEpoch.addSecs(20)});

    const QList<Bookmarks::Search> left{{QStringLiteral("fox"), QStringLiteral("photos"), kFileEpoch.addSecs(10)}};
    EXPECT_EQ(store.searches(), left);
    // A new store reads the same list, so the removal was written to the file. Unlike removing a
    // bookmark, it sends no notice.
    EXPECT_EQ(Bookmarks(file).searches(), left);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(BookmarkStore, RawsAreRankedNewestFirstAndDatedByTheBookmark)
{
    // The dates rise down the list on purpose: ranks follow the position in the list and are not
    // sorted by date, so the oldest item here gets rank 0.
    write(R"({"items":[{"full":"https://a.example.com/1.jpg","added":100,"goto":"g","kind":0},
                       {"full":"https://a.example.com/2.jpg","added":200.5,"kind":-1},
                       {"page":"https://v.example.com/w","added":300,"kind":3,"duration":61,"views":7}]})");
    Bookmarks store(file);
    const QList<RawHit> raws = store.raws();

    ASSERT_EQ(raws.size(), 3);
    const struct {
        qint64 rank;
        double when;
        HitKind kind;
    } expected[] = {{0, 978307300.0, HitKind::copy}, {1, 978307400.5, HitKind::web}, {2, 978307500.0, HitKind::video}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(raws[i].rank, expected[i].rank);
        EXPECT_DOUBLE_EQ(raws[i].when, expected[i].when);
        EXPECT_EQ(raws[i].kind, expected[i].kind);
        // The file has no keys for these fields, so a raw hit made from a bookmark has them at
        // false or 0.
        EXPECT_FALSE(raws[i].offTopic);
        EXPECT_FALSE(raws[i].nsfw);
        EXPECT_FALSE(raws[i].keep);
        EXPECT_EQ(raws[i].group, 0);
    }
    EXPECT_EQ(raws[0].goto_, QStringLiteral("g"));
    EXPECT_EQ(raws[2].duration, 61);
    EXPECT_EQ(raws[2].views, 7);
}

// A bookmark of a file of this machine names its file; a bookmark of a web result that names
// one (written by hand, or kept from before the rule) is no result to show or open.
TEST_F(BookmarkStore, ABookmarkedWebResultNamingALocalFileIsLeftOutOfTheRaws)
{
    // The first item is a web picture with a local thumbnail and the third a video with a local
    // page, so both are left out. The second is itself a local file and may name one.
    write(R"({"items":[
        {"full":"https://img.example.com/a.jpg","thumb":"file:///home/u/secret.png","kind":0},
        {"full":"file:///home/u/Pictures/cat.jpg","thumb":"file:///home/u/Pictures/cat.jpg","kind":0},
        {"page":"file:///home/u/notes.html","thumb":"https://img.example.com/v.jpg","kind":3},
        {"full":"https://img.example.com/b.jpg","thumb":"https://img.example.com/b-small.jpg","kind":0}
    ],"searches":[]})");
    Bookmarks store(file);
    ASSERT_EQ(store.items().size(), 4) << "the file keeps every item";
    QStringList fulls;
    for (const RawHit &raw : store.raws())
        fulls << raw.full;
    EXPECT_EQ(fulls, (QStringList{"file:///home/u/Pictures/cat.jpg", "https://img.example.com/b.jpg"}));
    // Ranks are counted over the raws given out: the fourth item gets 1 and not 3, so the left-out
    // items leave no gaps.
    EXPECT_EQ(store.raws().last().rank, 1);
}

TEST(BookmarkSearchLabel, NamesTheModeInBrackets)
{
    // A mode without a name of its own, such as fonts or an empty one, is put in the brackets as
    // it stands.
    const struct {
        const char *mode;
        const char *label;
    } cases[] = {
        {"photos", "red fox (Photos)"}, {"logos", "red fox (Logos)"},     {"videos", "red fox (Videos)"},
        {"local", "red fox (This Computer)"}, {"fonts", "red fox (fonts)"},    {"Photos", "red fox (Photos)"},
        {"", "red fox ()"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        const Bookmarks::Search search{QStringLiteral("red fox"), QString::fromUtf8(c.mode), {}};
        EXPECT_EQ(search.label(), QString::fromUtf8(c.label));
    }
}

TEST(BookmarkSearch, EqualSearchesHashAlike)
{
    const QDateTime at = kFileEpoch.addSecs(5);
    const Bookmarks::Search a{QStringLiteral("fox"), QStringLiteral("photos"), at};
    const Bookmarks::Search b{QStringLiteral("fox"), QStringLiteral("photos"), at};
    EXPECT_EQ(a, b);
    // Both calls use the same seed, because hashes are only comparable under one seed. QSet relies
    // on equal searches having equal hashes; otherwise it could keep both.
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    EXPECT_NE(a, (Bookmarks::Search{QStringLiteral("fox"), QStringLiteral("photos"), at.addSecs(1)}));
    EXPECT_EQ((QSet<Bookmarks::Search>{a, b}).size(), 1);
}

TEST(BookmarksShared, KeepsBookmarksJsonInTheSupportFolder)
{
    EXPECT_EQ(Bookmarks::shared().file(), QDir(Paths::support()).filePath(QStringLiteral("bookmarks.json")));
    // Comparing the addresses shows that each call returns the same object and not a second store
    // on the same file.
    EXPECT_EQ(&Bookmarks::shared(), &Bookmarks::shared());
}

} // namespace
