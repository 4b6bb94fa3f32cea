/*
 * Checks how Sections turns a flat list of hits, a query and the user's choices into titled
 * sections. Tests make hits through a small owning fixture, set fields on them where needed, run
 * the build or only its common filter, and compare the result as id lists, mostly one string per
 * section. Hits are numbered from 1 in the order they are made, so a reordered or inserted make
 * call shifts the numbers in the expected lists. The build also takes an optional reel order that
 * it both reads and updates, which the last test covers.
 */
#include "model/Sections.h"

#include "local/Duplicates.h"
#include "model/Scores.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/OwnedHits.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The order matters to the expected scores: a google hit at rank 4 comes before a bing hit at rank
// 0, which comes before a yandex hit at rank 0.
const QStringList kTable = {QStringLiteral("google"), QStringLiteral("bing"), QStringLiteral("yandex")};

struct Hits : test::OwnedHits {
    // The ranks map a source's name to the hit's place in that source's results, 0 being first.
    // Height is set to the width, so a width of 0 leaves the hit without any size. The returned
    // reference is to the stored hit, so a test can still set fields before it builds.
    Hit &make(QHash<QString, qint64> ranks, HitKind kind = HitKind::web, qint64 width = 0, const QString &format = {})
    {
        RawHit raw;
        raw.full = QStringLiteral("https://img.example.com/%1").arg(next());
        raw.page = QStringLiteral("https://pages.example.com/%1").arg(next());
        raw.kind = kind;
        raw.width = width;
        raw.height = width;
        raw.format = format;
        return add(raw, std::move(ranks));
    }
};

using test::ids;

// "id:title=ids" per section, so a whole layout compares in one line.
QStringList layout(const Sections::Built &built)
{
    QStringList lines;
    for (const ResultSection &section : built.sections) {
        QStringList numbers;
        for (int id : ids(section.hits))
            numbers << QString::number(id);
        lines << section.id + ':' + section.title + '=' + numbers.join(',');
    }
    return lines;
}

// Starts with no reel order on each call, so nothing carries over from one build to the next; a
// test of held order has to call Sections::build itself. The size choice goes to the scores as
// well as to the sections, and a query with picture data is scored as a picture search.
Sections::Built build(const Hits &hits, const Query &query, const Sections::Choices &choices = {})
{
    std::optional<QList<int>> reels;
    return Sections::build(hits.all(), query, choices, reels, Scores(!query.b64.isEmpty(), choices.size, kTable));
}

} // namespace

TEST(Section, WordSearchIsOneResultsSectionInScoreOrder)
{
    Hits hits;
    hits.make({{"bing", 0}});
    hits.make({{"google", 4}});
    hits.make({{"yandex", 0}});
    // Has no rank from any source, so it comes last.
    hits.make({}, HitKind::video); // a picture search shows whatever kind came
    Query query;
    query.text = QStringLiteral("cats");
    const auto built = build(hits, query);
    EXPECT_EQ(layout(built), QStringList{"results:Results=2,1,3,4"});
    EXPECT_EQ(built.shown, 4);
    EXPECT_EQ(built.unknownSize, 0);
}

// Bookmarks win over local when both are set. Without hits there is no section at all, rather than
// a title over nothing.
TEST(Section, ResultsTitleFollowsTheSource)
{
    const struct {
        bool local, bookmarks;
        QString title;
    } cases[] = {{false, false, "Results"}, {true, false, "On This Computer"}, {false, true, "Bookmarks"}, {true, true, "Bookmarks"}};
    for (const auto &c : cases) {
        Hits hits;
        hits.make({{"local", 0}});
        Query query;
        query.local = c.local;
        query.bookmarks = c.bookmarks;
        EXPECT_EQ(layout(build(hits, query)), QStringList{"results:" + c.title + "=1"});
        Hits none;
        EXPECT_TRUE(build(none, query).sections.isEmpty());
    }
}

// The video, hit 3, is in none of the three sections yet is counted in shown: four hits are laid
// out and shown is 5. Sections come by closeness to the picture, so the copy leads although its
// rank is only 3.
TEST(Section, SearchByPictureSplitsByKindAndCountsVideosUnshown)
{
    Hits hits;
    hits.make({{"bing", 0}}, HitKind::web, 3000);
    hits.make({{"bing", 1}}, HitKind::similar);
    hits.make({{"bing", 2}}, HitKind::video);
    hits.make({{"bing", 3}}, HitKind::copy);
    hits.make({{"bing", 4}}, HitKind::web);
    Query query;
    query.b64 = QStringLiteral("AAAA");
    const auto built = build(hits, query);
    EXPECT_EQ(layout(built), (QStringList{"Same picture:Same picture=4", "Looks similar:Looks similar=2", "Results:Results=1,5"}));
    EXPECT_EQ(built.shown, 5);
}

// Hit 2 has no known size. Under "large" or "small" it is counted as unknown whether or not it is
// let in, and when let in it follows the hits that fit, so rank 1 lands after rank 3. "largest"
// sorts without filtering, so it counts nothing as unknown: 3000 and 500 wide come first, then the
// two without an area.
TEST(Section, SizeFilterCountsUnknownSizesAndKeepsThemOnlyWithMore)
{
    const struct {
        QString size;
        bool more;
        QStringList expected;
        qint64 unknown;
    } cases[] = {
        {"large", true, {"results:Results=1,4,2"}, 1},
        {"large", false, {"results:Results=1,4"}, 1},
        {"small", false, {"results:Results=3"}, 1},
        {"largest", false, {"results:Results=1,3,2,4"}, 0}, // no area yet: by score
        {"", false, {"results:Results=1,2,3,4"}, 0},
    };
    for (const auto &c : cases) {
        Hits hits;
        hits.make({{"bing", 0}}, HitKind::web, 3000);
        hits.make({{"bing", 1}});                         // unknown width
        hits.make({{"bing", 2}}, HitKind::web, 500);
        hits.make({{"bing", 3}}, HitKind::web, 0, "svg"); // known whatever its width
        Sections::Choices choices;
        choices.size = c.size;
        choices.more = c.more;
        const auto built = build(hits, Query{}, choices);
        EXPECT_EQ(layout(built), c.expected) << c.size.toStdString() << c.more;
        EXPECT_EQ(built.unknownSize, c.unknown) << c.size.toStdString() << c.more;
    }
}

// "vector" takes in both svg and pdf, while "svg" takes only itself. The last check leaves the
// format set on a query that isn't for logos, and the png stays too.
TEST(Section, LogoFormatFilterAppliesOnlyToLogoSearches)
{
    Hits hits;
    hits.make({{"bing", 0}}, HitKind::web, 100, "png");
    hits.make({{"bing", 1}}, HitKind::web, 100, "svg");
    hits.make({{"bing", 2}}, HitKind::web, 100, "pdf");
    Sections::Choices choices;
    choices.format = QStringLiteral("vector");
    Query logos;
    logos.logos = true;
    EXPECT_EQ(layout(build(hits, logos, choices)), QStringList{"results:Results=2,3"});
    choices.format = QStringLiteral("svg");
    EXPECT_EQ(layout(build(hits, logos, choices)), QStringList{"results:Results=2"});
    EXPECT_EQ(layout(build(hits, Query{}, choices)), QStringList{"results:Results=1,2,3"});
}

TEST(Section, VideoDurationsFilterAndOrder)
{
    const struct {
        QString duration;
        QStringList expected;
    } cases[] = {
        {"short", {"videos:Videos=1"}},
        {"medium", {"videos:Videos=3,2"}},
        {"long", {"videos:Videos=4"}},
        {"views", {"videos:Videos=4,2,3,1"}},
        {"longest", {"videos:Videos=4,2,3,1"}},
        {"", {"videos:Videos=3,2,1,4"}},
        {"whatever", {"videos:Videos=3,2,1,4"}},
    };
    for (const auto &c : cases) {
        Hits hits;
        // Both sides of each limit, in seconds: 239 is short, 240 and 1200 are both medium, 1201
        // is long. The ranks run in another order than the lengths, so sorting by score (3,2,1,4)
        // can't be mistaken for sorting by length or views (4,2,3,1).
        const qint64 lengths[] = {239, 1200, 240, 1201};
        const qint64 ranks[] = {2, 1, 0, 3};
        for (int i = 0; i < 4; ++i) {
            Hit &hit = hits.make({{"bing", ranks[i]}}, HitKind::video);
            hit.duration = lengths[i];
            hit.views = lengths[i];
        }
        Query query;
        query.videos = true;
        Sections::Choices choices;
        choices.duration = c.duration;
        const auto built = build(hits, query, choices);
        EXPECT_EQ(layout(built), c.expected) << c.duration.toStdString();
        // Counts the ids after the equals sign: "videos:Videos=3,2" gives 2, so videos filtered
        // out must not be counted as shown.
        EXPECT_EQ(built.shown, c.expected.front().section('=', 1).split(',').size());
    }
    Query query;
    query.videos = true;
    Hits none;
    EXPECT_TRUE(build(none, query).sections.isEmpty());
}

// Each hit meets one filter, so a wrong list points to the filter at fault. Unknown answers count
// as harmless: hit 6 has neither a sensitive nor a subject answer and stays, as does hit 8, whose
// subject answer is no.
TEST(Section, CommonFiltersDropExcludedOffSensitiveAndHiddenSubjects)
{
    Hits hits;
    hits.make({{"bing", 0}, {"google", 0}});   // 1: one engine still on
    hits.make({{"bing", 1}});                  // 2: only an engine that is off
    hits.make({{"bookmarks", 0}});             // 3: not an engine: stays
    Hit &word = hits.make({{"google", 1}});    // 4: the word only in its page
    word.page = QStringLiteral("https://pages.example.com/clowns/4");
    Hit &explicitHit = hits.make({{"google", 2}}); // 5
    explicitHit.setSensitive(true);
    Hit &clean = hits.make({{"google", 3}});   // 6: not checked yet
    Q_UNUSED(clean);
    Hit &subject = hits.make({{"google", 4}}); // 7
    subject.shows = true;
    Hit &notShown = hits.make({{"google", 5}}); // 8
    notShown.shows = false;
    Hit &across = hits.make({{"google", 6}});  // 9: "clo" + "wns" across title and page
    across.title = QStringLiteral("clo");

    Query query;
    query.not_ = {QStringLiteral("clowns")};
    Sections::Choices choices;
    choices.off = {QStringLiteral("bing")};
    choices.sensitiveMode = QStringLiteral("hide");
    choices.hideSubjects = true;
    EXPECT_EQ(ids(Sections::common(hits.all(), query, choices)), (QList<int>{1, 3, 6, 8, 9}));

    // Blurring keeps explicit hits in the list, and the plain query excludes no word, so all nine
    // return.
    choices.sensitiveMode = QStringLiteral("blur");
    choices.hideSubjects = false;
    choices.off.clear();
    EXPECT_EQ(ids(Sections::common(hits.all(), Query{}, choices)), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Section, LocalAndBookmarkKindsKeepPicturesOrVideos)
{
    const struct {
        QString kind;
        QList<int> expected;
    } cases[] = {{"pictures", {1}}, {"videos", {2}}, {"", {1, 2}}, {"other", {1, 2}}};
    for (const auto &c : cases) {
        Hits hits;
        hits.make({{"local", 0}});
        hits.make({{"local", 1}}, HitKind::video);
        Sections::Choices choices;
        choices.kind = c.kind;
        Query query;
        query.local = true;
        EXPECT_EQ(ids(Sections::common(hits.all(), query, choices)), c.expected) << c.kind.toStdString();
        // The kind choice is still set here, but a query that isn't local ignores it.
        EXPECT_EQ(ids(Sections::common(hits.all(), Query{}, choices)), (QList<int>{1, 2}));
    }
}

// A hit with several sources goes into one part only: hit 5 is local and from the news and shows
// under this computer, hit 3 is from the news and bookmarked and shows as new on the web. There,
// hit 4 with time 20 precedes hit 3 with time 10. In photos mode the video is neither laid out nor
// counted; in videos mode it is alone, and its part keeps the id home-1 though the others are
// gone.
TEST(Section, HomeFeedPartsNewestFirstAndVideosOnlyInVideoMode)
{
    Hits hits;
    Hit &recent = hits.make({{"recent", 0}});
    Hit &bookmark = hits.make({{"bookmarks", 0}});
    Hit &webOld = hits.make({{"home-news", 1}, {"bookmarks", 0}});
    Hit &webNew = hits.make({{"cache", 3}});
    Hit &mine = hits.make({{"local", 0}, {"home-news", 0}});
    Hit &video = hits.make({{"home-tube", 0}}, HitKind::video);
    webOld.when = 10;
    webNew.when = 20;
    Q_UNUSED(recent);
    Q_UNUSED(bookmark);
    Q_UNUSED(mine);
    Q_UNUSED(video);
    Query query;
    query.home = true;
    Sections::Choices choices;
    choices.mode = QStringLiteral("photos");
    const auto built = build(hits, query, choices);
    EXPECT_EQ(layout(built), (QStringList{"home-0:On This Computer · newest=5", "home-1:New on the web=4,3",
                                          "home-2:Bookmarks=2", "home-3:From your recent searches=1"}));
    EXPECT_EQ(built.shown, 5);
    choices.mode = QStringLiteral("videos");
    EXPECT_EQ(layout(build(hits, query, choices)), QStringList{"home-1:New on the web=6"});
}

// Groups come in order of their number, not of their first hit. In group 1 the kept copy leads
// although it is 10 wide against 50; in group 2 none is kept and the wider one leads, 900 before
// 100. Hit 5 has no partner, so it is left out.
TEST(Section, CopiesShowGroupsOfTwoOrMoreKeptCopyFirst)
{
    Hits hits;
    const struct {
        qint64 group;
        qint64 width;
        bool keep;
    } specs[] = {{2, 100, false}, {2, 900, false}, {1, 50, false}, {1, 10, true}, {0, 10, false}, {3, 10, false}, {3, 20, false}};
    for (const auto &spec : specs) {
        // The rank is the number of hits made so far, so score order equals id order and the
        // expected 4,3 and 2,1 can't come from the scores.
        Hit &hit = hits.make({{"local", qint64(hits.owned.size())}}, HitKind::web, spec.width);
        hit.group = spec.group;
        hit.keep = spec.keep;
    }
    hits.owned[6]->setSensitive(true); // leaves group 3 with one copy
    Query query;
    query.duplicates = true;
    Sections::Choices choices;
    choices.sensitiveMode = QStringLiteral("hide");
    const auto built = build(hits, query, choices);
    ASSERT_EQ(built.sections.size(), 2);
    EXPECT_EQ(built.sections[0].id, "copies-1");
    EXPECT_EQ(ids(built.sections[0].hits), (QList<int>{4, 3}));
    EXPECT_EQ(built.sections[0].title, Duplicates::title(built.sections[0].hits));
    EXPECT_EQ(built.sections[1].id, "copies-2");
    EXPECT_EQ(ids(built.sections[1].hits), (QList<int>{2, 1}));
    EXPECT_EQ(built.shown, 4);
    EXPECT_EQ(built.unknownSize, 0);
}

// While reels are open, a newly arrived hit must not move those already there: hit 4 has the best
// rank, 0, but is put after 1,2,3 and added to the held list. Once reels close, the order goes
// back to the scores and hit 4 leads.
TEST(Section, OpenReelsHoldTheirOrderAcrossRebuilds)
{
    Hits hits;
    hits.make({{"bing", 1}});
    hits.make({{"bing", 2}});
    hits.make({{"bing", 3}});
    hits.make({{"bing", 0}});
    Sections::Choices choices;
    choices.reelsOpen = true;
    std::optional<QList<int>> reels = QList<int>{1, 2, 3};
    const Scores scores(false, {}, kTable);
    const auto built = Sections::build(hits.all(), Query{}, choices, reels, scores);
    EXPECT_EQ(layout(built), QStringList{"results:Results=1,2,3,4"});
    EXPECT_EQ(*reels, (QList<int>{1, 2, 3, 4}));
    choices.reelsOpen = false;
    EXPECT_EQ(layout(Sections::build(hits.all(), Query{}, choices, reels, scores)), QStringList{"results:Results=4,1,2,3"});
}
