// The fonts page is passed through, not a mode of its own: going A → Fonts → B shows what going
// A → B shows, and A → Fonts → A finds what A showed, for every pair of the search modes and
// every kind of thing a mode shows. What a mode change leaves in place is drawn for the mode
// chosen: the home feed shows the half of the lit tab.
#include "model/SearchModel.h"

#include "fetch/TestPictures.h"
#include "local/LocalLibrary.h"
#include "model/PlainResults.h"
#include "model/SharedModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineFlow.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"
#include "saved/HomeFeed.h"
#include "support/EngineTesting.h"
#include "support/FreshProcess.h"
#include "support/WaitFor.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

const QString kFonts = QStringLiteral("fonts");
const QStringList kModes{QStringLiteral("photos"), QStringLiteral("logos"), QStringLiteral("videos"),
                         QStringLiteral("local")};

// What the window shows after a change: the mode, the search the grid holds and how many
// searches the change started.
struct Shown {
    QString mode;
    qint64 searches = 0;
    QString text;
    bool picture = false;
    bool local = false;
    bool videos = false;
    bool logos = false;
    bool home = false;
    bool bookmarks = false;
    bool duplicates = false;
    QString folder;

    bool operator==(const Shown &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Shown &shown)
{
    out << "mode " << shown.mode.toStdString() << ", " << shown.searches << " searches started, query {";
    if (!shown.text.isEmpty())
        out << " words \"" << shown.text.toStdString() << '"';
    for (const auto &[on, name] : {std::pair{shown.picture, "picture"}, std::pair{shown.local, "local"},
                                   std::pair{shown.videos, "videos"}, std::pair{shown.logos, "logos"},
                                   std::pair{shown.home, "home"}, std::pair{shown.bookmarks, "bookmarks"},
                                   std::pair{shown.duplicates, "duplicates"}}) {
        if (on)
            out << ' ' << name;
    }
    if (!shown.folder.isEmpty())
        out << " folder " << shown.folder.toStdString();
    return out << " }";
}

Shown shownBy(const SearchModel &model, qint64 since)
{
    const Query &query = model.query();
    return {model.mode(),     model.generation() - since, query.text,     !query.b64.isEmpty(),
            query.local,      query.videos,               query.logos,    query.home,
            query.bookmarks,  query.duplicates,           query.folder};
}

// A grid holding one kind of thing in `mode`, as the user reaches it there.
struct Thing {
    const char *name;
    std::function<bool(const QString &mode)> servedIn;
    std::function<void(SearchModel &, const QString &mode)> show;
};

bool webMode(const QString &mode)
{
    return mode != u"local";
}

bool everyMode(const QString &)
{
    return true;
}

bool localMode(const QString &mode)
{
    return mode == u"local";
}

const Thing kThings[] = {
    {"the home feed", webMode,
     [](SearchModel &model, const QString &mode) {
         model.setModeQuietly(mode);
         model.showHome();
     }},
    {"a word search", everyMode,
     [](SearchModel &model, const QString &mode) {
         model.setModeQuietly(mode);
         model.searchWords(QStringLiteral("red fox"));
     }},
    {"a picture search", everyMode,
     [](SearchModel &model, const QString &mode) {
         model.setModeQuietly(mode);
         model.searchPhoto(test::encoded(test::textured(64, 48), "jpg"));
     }},
    {"this computer's pictures", localMode, [](SearchModel &model, const QString &) { model.browseLocal(); }},
    {"a folder", localMode,
     [](SearchModel &model, const QString &) { model.browseFolder(QStringLiteral("/nowhere/Pictures"), true); }},
    {"the duplicates", localMode, [](SearchModel &model, const QString &) { model.findDuplicatesOnMac(); }},
    {"the bookmarks", everyMode,
     [](SearchModel &model, const QString &mode) {
         model.setModeQuietly(mode);
         model.showBookmarks();
     }},
};

// Engines that find nothing, so every search ends at once and no page is loaded.
void noEngines()
{
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
}

class SearchModelModes : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        test::useEngineHost();
        noEngines();
    }

    // Shows `thing` in `from`, then passes through the modes `path`, each chosen as a tab is.
    Shown after(const Thing &thing, const QString &from, const QStringList &path)
    {
        thing.show(model, from);
        EXPECT_EQ(model.mode(), from) << thing.name;
        const qint64 since = model.generation();
        for (const QString &mode : path)
            model.setMode(mode);
        return shownBy(model, since);
    }
};

} // namespace

TEST_F(SearchModelModes, LeavingTheFontsPageIsASwitchFromTheModeItWasOpenedFrom)
{
    for (const Thing &thing : kThings) {
        for (const QString &from : kModes) {
            if (!thing.servedIn(from))
                continue;
            for (const QString &to : kModes) {
                const std::string when = std::string(thing.name) + " in " + from.toStdString() + ", then "
                                       + (to == from ? "fonts and back" : "fonts, then " + to.toStdString());
                if (to == from) {
                    thing.show(model, from);
                    const Shown before = shownBy(model, model.generation());
                    EXPECT_EQ(after(thing, from, {kFonts, to}), before) << when;
                    continue;
                }
                const Shown direct = after(thing, from, {to});
                EXPECT_EQ(after(thing, from, {kFonts, to}), direct) << when;
            }
        }
    }
}

// Two paths the new user took: the home feed left for the fonts page and This Computer chosen
// next, and this computer's pictures left for it and Photos chosen next.
TEST_F(SearchModelModes, AnotherTabAfterTheFontsPageShowsItsOwnMode)
{
    model.setModeQuietly(QStringLiteral("photos"));
    model.showHome();
    model.setMode(kFonts);
    model.setMode(QStringLiteral("local"));
    EXPECT_FALSE(model.query().home);
    EXPECT_TRUE(model.query().local);

    model.setMode(kFonts);
    model.setMode(QStringLiteral("photos"));
    EXPECT_TRUE(model.query().home);
    EXPECT_FALSE(model.query().local);
    EXPECT_EQ(model.mode(), "photos");
}

// What the fonts page leaves behind is what began over it: the bookmarks shown from the page
// belong to the mode the page was opened from, a picture opened over it is a search of the web.
// Leaving the page is a switch from that mode, and Back comes to it, not to the page.
TEST_F(SearchModelModes, ASearchBegunOverTheFontsPageIsWhatLeavingItSwitchesFrom)
{
    const std::function<void()> bookmarks = [this] { model.showBookmarks(); };
    const std::function<void()> picture = [this] { model.searchPhoto(test::encoded(test::textured(64, 48), "jpg")); };
    const auto web = [](const QString &mode, qint64 searches, bool picture, bool bookmarks) {
        Shown shown{mode, searches};
        shown.picture = picture;
        shown.bookmarks = bookmarks;
        return shown;
    };
    Shown localPicture = web(QStringLiteral("local"), 1, true, false);
    localPicture.local = true;
    Shown localPictures{QStringLiteral("local"), 1};
    localPictures.local = true;
    Shown home{QStringLiteral("photos"), 1};
    home.home = true;
    const struct {
        const char *what;
        QString from;
        std::function<void()> begin;
        QString to;
        Shown shown;
    } cases[] = {
        {"bookmarks over the page opened from this computer, back to it", QStringLiteral("local"), bookmarks,
         QStringLiteral("local"), web(QStringLiteral("local"), 0, false, true)},
        {"bookmarks over the page opened from this computer, then Photos", QStringLiteral("local"), bookmarks,
         QStringLiteral("photos"), home},
        {"bookmarks over the page opened from Photos, then this computer", QStringLiteral("photos"), bookmarks,
         QStringLiteral("local"), localPictures},
        {"bookmarks over the page opened from Photos, then Videos", QStringLiteral("photos"), bookmarks,
         QStringLiteral("videos"), web(QStringLiteral("videos"), 0, false, true)},
        {"a picture opened over the page from this computer, back to it", QStringLiteral("local"), picture,
         QStringLiteral("local"), localPicture},
        {"a picture opened over the page from this computer, then Photos", QStringLiteral("local"), picture,
         QStringLiteral("photos"), web(QStringLiteral("photos"), 0, true, false)},
        {"a picture opened over the page from Videos, then Logos", QStringLiteral("videos"), picture,
         QStringLiteral("logos"), web(QStringLiteral("logos"), 0, true, false)},
    };
    for (const auto &each : cases) {
        model.setModeQuietly(each.from);
        each.from == u"local" ? model.browseLocal() : model.searchWords(QStringLiteral("red fox"));
        model.setMode(kFonts);
        each.begin();
        const qint64 since = model.generation();
        model.setMode(each.to);
        EXPECT_EQ(shownBy(model, since), each.shown) << each.what;
    }

    // Back from the search that replaced a picture's search begun over the page.
    model.setModeQuietly(QStringLiteral("local"));
    model.browseLocal();
    model.setMode(kFonts);
    picture();
    model.setMode(QStringLiteral("local"));
    ASSERT_TRUE(model.query().local);
    model.back();
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_FALSE(model.query().local);
    EXPECT_FALSE(model.query().b64.isEmpty());
}

namespace {

// No search yet: a model as the process made it, taken from `from` through `path`.
struct FirstChange {
    QString from;
    QStringList path;
};

std::ostream &operator<<(std::ostream &out, const FirstChange &change)
{
    return out << change.from.toStdString() << " → " << change.path.join(QStringLiteral(" → ")).toStdString();
}

class SearchModelFirstMode : public ::testing::TestWithParam<FirstChange>
{
};

QList<FirstChange> firstChanges()
{
    QList<FirstChange> changes;
    for (const QString &from : kModes) {
        for (const QString &to : kModes) {
            if (to != from)
                changes.append({from, {to}});
            changes.append({from, {kFonts, to}});
        }
    }
    return changes;
}

} // namespace

// With nothing searched yet, a mode shows its start: this computer's pictures, or the home feed
// in the web modes, whether the fonts page lay on the way or not.
TEST_P(SearchModelFirstMode, ShowsTheStartOfTheModeChosen)
{
    if (!test::inFreshProcess())
        return;
    test::useEngineHost();
    noEngines();
    SearchModel &model = SearchModel::shared();
    ASSERT_FALSE(model.started());
    const FirstChange &change = GetParam();
    model.setModeQuietly(change.from);
    for (const QString &mode : change.path)
        model.setMode(mode);
    const QString to = change.path.last();
    Shown start{to, 1};
    if (to == u"local")
        start.local = true;
    else
        start.home = true;
    EXPECT_EQ(shownBy(model, 0), start);
}

INSTANTIATE_TEST_SUITE_P(EveryPair, SearchModelFirstMode, ::testing::ValuesIn(firstChanges()),
                         [](const ::testing::TestParamInfo<FirstChange> &info) {
                             QString name = info.param.from + u'_' + info.param.path.join(u'_');
                             return name.toStdString();
                         });

namespace {

// The first home engine of the table, made up: it finds two pictures and two videos, then, once
// let go when it is held, a picture and a video more.
struct HomeFinds {
    bool held = false;
    bool letGo = false;

    static RawHit find(const QString &title, HitKind kind)
    {
        RawHit raw;
        raw.page = QStringLiteral("https://fresh.example/") + QString(title).replace(u' ', u'-');
        raw.full = raw.page + QStringLiteral(".jpg");
        raw.thumb = raw.full;
        raw.title = title;
        raw.kind = kind;
        raw.width = 800;
        raw.height = 600;
        raw.bytes = 1000;
        return raw;
    }

    static QCoro::Task<> run(HomeFinds *self, EngineDriver &driver)
    {
        driver.report({find("picture a", HitKind::web), find("picture b", HitKind::web), find("clip a", HitKind::video),
                       find("clip b", HitKind::video)});
        while (self->held && !self->letGo)
            co_await driver.pause(0.02);
        driver.report({find("picture c", HitKind::web), find("clip c", HitKind::video)});
    }

    void install()
    {
        const QString key = HomeFeed::engines().first().key;
        WebSearch::shared().setFlowPicker([this, key](const QString &asked, const Query &, bool) -> std::optional<EngineFlow> {
            if (asked != key)
                return std::nullopt;
            return EngineFlow([this](EngineDriver &driver, Query) { return run(this, driver); });
        });
    }
};

// The feed's part of this computer, a picture and a video of the user's own.
QList<RawHit> ownFinds()
{
    QList<RawHit> own;
    for (const auto &[name, kind] : {std::pair{"own picture", HitKind::web}, std::pair{"own clip", HitKind::video}}) {
        RawHit raw;
        raw.full = QStringLiteral("file:///nowhere/Pictures/") + QString::fromLatin1(name).replace(u' ', u'-');
        raw.thumb = raw.full;
        raw.title = QString::fromLatin1(name);
        raw.kind = kind;
        own << raw;
    }
    return own;
}

// What the grid shows of this test's finds: each section that holds any, with its title, and
// those results by title and kind. (Earlier tests of the process may have left bookmarks,
// recent results or indexed pictures, which the feed shows as well.)
QStringList gridOf(const SearchModel &model)
{
    QStringList grid;
    for (const ResultSection &section : model.sections()) {
        QStringList results;
        for (const Hit *hit : section.hits) {
            const bool ours = hit->page.startsWith(u"https://fresh.example/") || hit->full.startsWith(u"file:///nowhere/");
            if (ours)
                results << hit->title + (hit->kind == HitKind::video ? QStringLiteral(" (video)") : QStringLiteral(" (picture)"));
        }
        results.sort();
        if (!results.isEmpty())
            grid << section.id + u' ' + section.title + QStringLiteral(": ") + results.join(QStringLiteral(", "));
    }
    return grid;
}

// The home feed as a tab shows it: its videos in Videos, its pictures in the other web modes.
QStringList feedIn(const QString &mode, bool whole)
{
    if (mode == u"videos")
        return {QStringLiteral("home-0 On This Computer · newest: own clip (video)"),
                QStringLiteral("home-1 New on the web: clip a (video), clip b (video)")
                    + (whole ? QStringLiteral(", clip c (video)") : QString())};
    return {QStringLiteral("home-0 On This Computer · newest: own picture (picture)"),
            QStringLiteral("home-1 New on the web: picture a (picture), picture b (picture)")
                + (whole ? QStringLiteral(", picture c (picture)") : QString())};
}

// Shows the home feed in `mode` with the made-up engine's finds and this computer's, and waits
// until the grid shows them: the first batch while the engine is held, both once it has ended.
[[nodiscard]] bool showFeed(SearchModel &model, HomeFinds &finds, const QString &mode, bool held)
{
    // What an earlier feed found and kept would show in this one's part of the web.
    HomeFeed::keep({});
    finds.held = held;
    finds.letGo = false;
    model.setModeQuietly(mode);
    model.showHome();
    model.add(QStringLiteral("local"), ownFinds());
    return test::waitFor([&] { return gridOf(model) == feedIn(mode, !held) && model.busy() == held; });
}

// Nothing kept of the feeds is left for later tests, and the index's first run, which the first
// feed started, has ended: the process must not end under it.
[[nodiscard]] bool feedsEnded()
{
    HomeFeed::keep({});
    return test::waitFor([] { return !LocalLibrary::shared().running(); }, 120000);
}

} // namespace

// A tab chosen over the home feed searches nothing: the feed stays, and the grid shows the new
// tab's half of it at once, while the feed is still arriving (under the fonts page too) and once
// it has finished, whether the fonts page lay on the way or not.
TEST_F(SearchModelModes, TheHomeFeedShowsTheHalfOfTheTabThatIsLit)
{
    enum class Feed { finished, arriving, arrivingUnderThePage };
    const QStringList webModes{QStringLiteral("photos"), QStringLiteral("logos"), QStringLiteral("videos")};
    HomeFinds finds;
    finds.install();
    for (const Feed feed : {Feed::finished, Feed::arriving, Feed::arrivingUnderThePage}) {
        for (const QString &from : webModes) {
            for (const QString &to : webModes) {
                for (const bool throughFonts : {false, true}) {
                    if ((to == from || feed == Feed::arrivingUnderThePage) && !throughFonts)
                        continue;
                    const char *state = feed == Feed::finished ? "finished"
                                      : feed == Feed::arriving ? "still arriving"
                                                               : "arriving under the fonts page";
                    SCOPED_TRACE(std::string("the feed ") + state + " in " + from.toStdString() + ", then "
                                 + (throughFonts ? "fonts, then " : "") + to.toStdString());
                    ASSERT_TRUE(showFeed(model, finds, from, feed != Feed::finished))
                        << gridOf(model).join(" | ").toStdString();
                    const qint64 since = model.generation();
                    if (throughFonts)
                        model.setMode(kFonts);
                    if (feed == Feed::arrivingUnderThePage) {
                        finds.letGo = true;
                        ASSERT_TRUE(test::waitFor([&] { return !model.busy(); }));
                    }
                    model.setMode(to);
                    EXPECT_EQ(gridOf(model), feedIn(to, feed != Feed::arriving));
                    EXPECT_EQ(model.generation(), since) << "the feed was searched again";
                    EXPECT_TRUE(model.query().home);
                }
            }
        }
    }
    EXPECT_TRUE(feedsEnded());
}

// The feed drawn for a tab is that tab's: Back from a search begun there comes to it under that
// tab, with that tab's half. A video the tab leaves goes with its tile, selected or playing in it;
// a picture selected in Photos stays selected in Logos, which shows it too.
TEST_F(SearchModelModes, TheFeedDrawnForATabIsThatTabsForBackAndTheOtherHalfsVideosGo)
{
    HomeFinds finds;
    finds.install();
    ASSERT_TRUE(showFeed(model, finds, QStringLiteral("videos"), false)) << gridOf(model).join(" | ").toStdString();
    const Hit *clipA = test::titled(model, QStringLiteral("clip a"));
    const Hit *clipB = test::titled(model, QStringLiteral("clip b"));
    ASSERT_TRUE(clipA && clipB);
    model.setSelected(clipA->id());
    model.setInlinePlaying(clipB->id());

    model.setMode(QStringLiteral("photos"));
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_EQ(model.inlinePlaying(), std::nullopt);
    const Hit *pictureA = test::titled(model, QStringLiteral("picture a"));
    ASSERT_TRUE(pictureA);
    model.setSelected(pictureA->id());
    model.setMode(QStringLiteral("logos"));
    EXPECT_EQ(model.selected(), pictureA->id());

    for (const QString &mode : {QStringLiteral("logos"), QStringLiteral("videos")}) {
        model.setMode(mode);
        model.searchWords(QStringLiteral("red fox"));
        ASSERT_FALSE(model.query().home);
        model.back();
        EXPECT_EQ(model.mode(), mode);
        EXPECT_TRUE(model.query().home) << mode.toStdString();
        EXPECT_EQ(gridOf(model), feedIn(mode, true)) << mode.toStdString();
    }
    EXPECT_TRUE(feedsEnded());
}

namespace {

QString titleOf(const SearchModel &model, int id)
{
    const Hit *hit = model.byID(id);
    return hit ? hit->title : QStringLiteral("#%1").arg(id);
}

QStringList pickedTitles(const SearchModel &model)
{
    QStringList titles;
    for (const int id : model.picked())
        titles << titleOf(model, id);
    titles.sort();
    return titles;
}

QString selectedTitle(const SearchModel &model)
{
    return model.selected() ? titleOf(model, *model.selected()) : QString();
}

} // namespace

// A pick goes with its tile when the tab chosen no longer shows it, as the selection does: coming
// back, the tile isn't drawn picked with nothing selected, and the next Control-click picks only
// what it clicks. A pick the new tab shows stays, and selection mode stays on.
TEST_F(SearchModelModes, APickThatIsNoLongerShownGoesWithItsTile)
{
    struct Click {
        const char *title;
        Qt::KeyboardModifiers modifiers;
    };
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const QString photos = QStringLiteral("photos");
    const QString videos = QStringLiteral("videos");
    const struct {
        const char *what;
        QString from;
        bool selecting;
        QList<Click> clicks;
        QStringList path;
        // After the change, then after a Control-click on `then`.
        QString selected;
        QStringList picked;
        bool picking;
        const char *then;
        QStringList pickedThen;
        bool pickingThen;
    } cases[] = {
        {"a clip clicked in Videos, then Photos", videos, false, {{"clip a", plain}}, {photos}, {}, {}, false, "picture a",
         {"picture a"}, false},
        {"a clip clicked in Videos, then Photos and Videos again", videos, false, {{"clip a", plain}}, {photos, videos}, {},
         {}, false, "clip b", {"clip b"}, false},
        {"a clip clicked in Videos, then Fonts and Photos", videos, false, {{"clip a", plain}}, {kFonts, photos}, {}, {},
         false, "picture a", {"picture a"}, false},
        {"two clips picked in Videos, then Photos", videos, false, {{"clip a", plain}, {"clip b", control}}, {photos}, {},
         {}, false, "picture a", {"picture a"}, false},
        {"a picture clicked in Photos, then Videos", photos, false, {{"picture a", plain}}, {videos}, {}, {}, false,
         "clip a", {"clip a"}, false},
        {"a picture clicked in Photos, then Logos, which shows it", photos, false, {{"picture a", plain}},
         {QStringLiteral("logos")}, "picture a", {"picture a"}, false, "picture b", {"picture a", "picture b"}, true},
        {"a clip picked in selection mode, then Photos", videos, true, {{"clip a", plain}}, {photos}, {}, {}, true,
         "picture a", {"picture a"}, true},
    };
    HomeFinds finds;
    finds.install();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(showFeed(model, finds, c.from, false)) << gridOf(model).join(" | ").toStdString();
        model.setSelecting(c.selecting);
        for (const Click &click : c.clicks) {
            Hit *hit = test::titled(model, QString::fromLatin1(click.title));
            ASSERT_TRUE(hit) << click.title;
            model.click(hit, click.modifiers);
        }
        for (const QString &mode : c.path)
            model.setMode(mode);
        EXPECT_EQ(selectedTitle(model), c.selected);
        EXPECT_EQ(pickedTitles(model), c.picked);
        EXPECT_EQ(model.picking(), c.picking);

        Hit *then = test::titled(model, QString::fromLatin1(c.then));
        ASSERT_TRUE(then) << c.then;
        EXPECT_TRUE(model.click(then, control));
        EXPECT_EQ(pickedTitles(model), c.pickedThen);
        EXPECT_EQ(model.picking(), c.pickingThen);
        model.pickNone();
    }
    EXPECT_TRUE(feedsEnded());
}

// A change of tab lets go only of what it takes off the grid: a pick that the user's own filter
// hides, in a tab that still shows its half, is still theirs once the filter lets it show again.
TEST_F(SearchModelModes, APickAFilterHidesStaysOverAChangeOfTabThatShowsItsHalf)
{
    HomeFinds finds;
    finds.install();
    ASSERT_TRUE(showFeed(model, finds, QStringLiteral("photos"), false)) << gridOf(model).join(" | ").toStdString();
    const QString web = HomeFeed::engines().first().key;
    Hit *hidden = test::titled(model, QStringLiteral("picture a"));
    Hit *kept = test::titled(model, QStringLiteral("own picture"));
    ASSERT_TRUE(hidden && kept);
    model.click(hidden, Qt::NoModifier);
    model.click(kept, Qt::ControlModifier);
    ASSERT_EQ(pickedTitles(model), (QStringList{"own picture", "picture a"}));

    model.setOff({web});
    ASSERT_FALSE(model.flat().contains(hidden)) << gridOf(model).join(" | ").toStdString();
    model.setMode(QStringLiteral("logos"));
    model.setOff({});
    EXPECT_EQ(pickedTitles(model), (QStringList{"own picture", "picture a"}));
    model.pickNone();
    EXPECT_TRUE(feedsEnded());
}

// Back comes to what a tab showed under the tab that showed it last: after a change of tab,
// directly or through the fonts page, a search begun there and Back come to it in that tab,
// whatever kind of thing it is.
TEST_F(SearchModelModes, BackComesToWhatATabShowedUnderTheTabThatShowedItLast)
{
    for (const Thing &thing : kThings) {
        for (const QString &from : kModes) {
            if (!thing.servedIn(from))
                continue;
            for (const QString &to : kModes) {
                if (to == from)
                    continue;
                for (const bool throughFonts : {false, true}) {
                    const std::string when = std::string(thing.name) + " in " + from.toStdString() + ", then "
                                           + (throughFonts ? "fonts, then " : "") + to.toStdString()
                                           + ", a word search and Back";
                    thing.show(model, from);
                    if (throughFonts)
                        model.setMode(kFonts);
                    model.setMode(to);
                    const Shown shown = shownBy(model, model.generation());
                    model.searchWords(QStringLiteral("blue sky"));
                    ASSERT_EQ(model.query().text, "blue sky") << when;
                    model.back();
                    EXPECT_EQ(shownBy(model, model.generation()), shown) << when;
                }
            }
        }
    }
}
