/*
 * Checks the menu of a result, first by its texts for each kind of result and pick, then by what
 * its items do. The fixture puts six results into the shared model, three from files on disk and
 * three from the web, and a test picks some, fills a menu and chooses an item by its text. The
 * file menu's part is folded into one marker, so these tests don't repeat its items. Links opened
 * by a test go to replaced openers, and the tear-down takes these out and closes what was left
 * playing or showing. The results have to be shown before they can be picked or clicked.
 */
#include "views/grid/HitMenu.h"

#include "fetch/Actions.h"
#include "fetch/FileOpsTesting.h"
#include "runtime/Settings.h"
#include "saved/Bookmarks.h"
#include "views/grid/FileMenu.h"
#include "views/look/BrowserLink.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

using test::FileOpsFixture;

namespace {

// Stands for the whole run of the file menu's items in an expected list; the brackets set it apart
// from an item's text.
const QString kFileMenu = QStringLiteral("[file menu]");

QStringList texts(const QMenu &menu)
{
    QStringList out;
    for (const QAction *action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

class HitMenuTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        test::silenceEngines();
        model.pickNone();
        // Grouping and picks live in the shared model and would carry over from an earlier test.
        model.setGrouped(false);
    }

    void TearDown() override
    {
        // The openers a test installs refer to its local lists, which are gone by now, so they are
        // taken out before anything else is done.
        BrowserLink::setOpener({});
        Actions::setOpener({});
        model.setViewing(nullptr);
        model.setInlinePlaying(std::nullopt);
        // Reels are closed only if a test left them open, for instance because an assertion ended
        // it before its own closing call.
        if (model.reelsOpen())
            model.closeReels();
        // A search of this machine starts the shared index's first run; the process must not
        // end under it.
        EXPECT_TRUE(test::waitFor([] { return !LocalLibrary::shared().running(); }, kDeadlineMs));
        FileOpsFixture::TearDown();
    }

    // The rows of every kind: two files of this machine (a picture and a video), a web video
    // and two web pictures; shown in a search of the web, or of this machine.
    void showAll(bool local = false)
    {
        const QString a = picture(QStringLiteral("a.jpg"), 1);
        const QString b = picture(QStringLiteral("b.jpg"), 2);
        // Rows of this machine are built from real paths, so the files have to lie in `root`
        // before the menus are filled.
        RawHit file = row(a, HitKind::web);
        // The clip's bytes are never played here, but its file is there, as a shown file's is.
        write(root + QStringLiteral("/clip.webm"), "clip");
        RawHit movie = row(root + QStringLiteral("/clip.webm"), HitKind::video);
        RawHit other = row(b, HitKind::web);
        webVideo = test::videoHit(QStringLiteral("menu-clip"), 60);
        webPicture = test::pictureHit(QStringLiteral("menu-fox.jpg"), 800, 600, 1000);
        webPicture2 = test::pictureHit(QStringLiteral("menu-owl.jpg"), 800, 600, 1000);
        Query query = Query::initial();
        query.text = QStringLiteral("foxes");
        query.local = local;
        // The search with its web rows comes first and the local rows are added to it. The Hits
        // are looked up only after the rebuild, when the model has made them from both sources.
        test::showSearch(model, query, {webVideo, webPicture, webPicture2});
        model.add(QStringLiteral("local"), {file, movie, other});
        model.rebuild();
        localPicture = model.byKey(file.key());
        localVideo = model.byKey(movie.key());
        localPicture2 = model.byKey(other.key());
        video = model.byKey(webVideo.key());
        web = model.byKey(webPicture.key());
        web2 = model.byKey(webPicture2.key());
        // Bookmarks are shared and may be left over from another test. Each result is unmarked
        // here, since the expected menus begin with "Bookmark" and not with the item that removes
        // it.
        for (Hit *hit : {localPicture, localVideo, localPicture2, video, web, web2}) {
            ASSERT_TRUE(hit);
            if (Bookmarks::shared().isMarked(*hit))
                Bookmarks::shared().toggle(*hit);
        }
    }

    // Picture and thumbnail are the same percent-encoded file URL, so a path with spaces or other
    // special characters would still make a valid address.
    static RawHit row(const QString &path, HitKind kind)
    {
        RawHit raw;
        raw.full = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
        raw.thumb = raw.full;
        raw.title = QFileInfo(path).fileName();
        raw.rank = 1;
        raw.kind = kind;
        return raw;
    }

    // Replaces the picks as a whole; an empty list leaves nothing picked.
    void pick(const QList<Hit *> &hits)
    {
        QSet<int> ids;
        for (const Hit *hit : hits)
            ids.insert(hit->id());
        model.setPicked(ids);
    }

    // The menu's texts with the run of the file menu's own items for `hit` as one entry.
    QStringList described(const QMenu &menu, Hit *hit)
    {
        // A second file menu is filled for the same result and the same picks, and its texts are
        // searched for as one unbroken run. If they don't occur that way, the list stays as it is
        // and the comparison fails with the full texts. A "2 picked" line of the file menu
        // disappears into the marker too.
        QMenu file;
        FileMenu::fill(&file, model, hit);
        const QStringList inner = texts(file);
        QStringList all = texts(menu);
        for (qsizetype at = 0; at + inner.size() <= all.size(); ++at) {
            if (all.mid(at, inner.size()) == inner) {
                all.remove(at, inner.size());
                all.insert(at, kFileMenu);
                break;
            }
        }
        return all;
    }

    // Triggers the first enabled item with this text. False means that it is absent or disabled,
    // so asserting the result checks both. Submenus aren't searched.
    static bool choose(QMenu &menu, const QString &text)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    SearchModel &model = SearchModel::shared();
    RawHit webVideo;
    RawHit webPicture;
    RawHit webPicture2;
    // These are null until the results are shown, and showing them again sets each one anew. A
    // pointer copied before that should not be used after it.
    Hit *localPicture = nullptr;
    Hit *localVideo = nullptr;
    Hit *localPicture2 = nullptr;
    Hit *video = nullptr;
    Hit *web = nullptr;
    Hit *web2 = nullptr;
};

// The start of the menu for a single result. The bookmark item names its key here, while the menu
// for several picks has a plain "Bookmark".
const QStringList kOneHead{"Bookmark (Ctrl+D)", "Reels from Here", "-"};
const QStringList kLocalPicture = kOneHead + QStringList{"[file menu]", "-", "Search the Web with It"};
const QStringList kLocalVideo = kOneHead + QStringList{"Play Here", "[file menu]", "-", "Search the Web with It"};
// A web video gets no file menu at all, unlike the other three kinds.
const QStringList kWebVideo = kOneHead + QStringList{"Play Here",  "Open Big", "Open the Page", "Open in Your Browser",
                                                     "Copy Link",  "Share…",   "-",             "Search with Its Picture"};
const QStringList kWebPicture =
    kOneHead + QStringList{"Open the Page", "Open the Page in Your Browser", "Search with This Picture", "-", "[file menu]", "-",
                           "Save to Downloads", "Save As…", "Copy Page Link", "Copy Picture Link"};

} // namespace

// The menu of each kind of result and of each kind of pick.
TEST_F(HitMenuTest, TheItemsFollowTheKindOfResultAndThePicks)
{
    // The values are positions in the list of results inside the loop, so the two orders have to
    // be changed together.
    enum Which { file, movie, file2, clip, picture1, picture2 };
    const struct Case {
        const char *name;
        bool local;
        QList<Which> picks;
        Which clicked;
        QStringList menu;
    } cases[] = {
        {"a picture of this machine", false, {}, file, kLocalPicture},
        {"a video of this machine plays here, no video set", false, {}, movie, kLocalVideo},
        {"a web video", false, {}, clip, kWebVideo},
        {"a web picture", false, {}, picture1, kWebPicture},
        {"one pick is no pick set", false, {picture1}, picture1, kWebPicture},
        {"a click outside the picks", false, {file, picture1}, clip, kWebVideo},
        {"files and web pictures picked", false, {file, picture1}, picture1,
         QStringList{"[file menu]", "-", "Bookmark", "Remove from Results"}},
        {"a web video among the picks", false, {file, clip, picture1}, file,
         QStringList{"3 picked", "Move To…", "Copy To…", "Move to Trash", "Show in Folder", "Save To…", "-", "Bookmark", "Copy Links",
                     "Remove from Results"}},
        {"a web video and a web picture", false, {clip, picture1}, clip,
         QStringList{"2 picked", "Save To…", "-", "Bookmark", "Copy Links", "Remove from Results"}},
        {"a search of this machine has no Copy Links", true, {file, clip}, clip,
         QStringList{"2 picked", "Move To…", "Copy To…", "Move to Trash", "Show in Folder", "-", "Bookmark", "Remove from Results"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied first because each row writes a.jpg, b.jpg and the clip again
        // under the same names.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        showAll(c.local);
        // Built inside the loop, as the results are shown afresh for each row and the members
        // point to other Hits than before.
        const QList<Hit *> hits{localPicture, localVideo, localPicture2, video, web, web2};
        QList<Hit *> picked;
        for (Which each : c.picks)
            picked << hits.at(each);
        pick(picked);
        QMenu menu;
        // Filled after the picks are set: whether the clicked result is among them decides between
        // its own menu and the one for all picks.
        HitMenu::fill(&menu, model, hits.at(c.clicked));
        EXPECT_EQ(described(menu, hits.at(c.clicked)), c.menu);
        // The menu's own items carry no keys, but "Move to Trash" shows Delete when it trashes
        // the picked files, which that key trashes too.
        for (const QAction *action : menu.actions()) {
            if (action->text() == u"Move to Trash" && !action->shortcut().isEmpty())
                EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_Delete));
            else
                EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
        }
    }
}

// A menu shows the bookmark as it was when it was filled, so a new one is needed after each
// change. Flipping it there and back, for a web picture and a file, leaves both unmarked at the
// end.
TEST_F(HitMenuTest, TheBookmarkItemFlipsTheResultsBookmark)
{
    showAll();
    for (Hit *hit : {web, localPicture}) {
        QMenu first;
        HitMenu::fill(&first, model, hit);
        ASSERT_TRUE(choose(first, HitMenu::kBookmark));
        EXPECT_TRUE(Bookmarks::shared().isMarked(*hit));
        QMenu second;
        HitMenu::fill(&second, model, hit);
        EXPECT_EQ(second.actions().first()->text(), HitMenu::kRemoveBookmark);
        ASSERT_TRUE(choose(second, HitMenu::kRemoveBookmark));
        EXPECT_FALSE(Bookmarks::shared().isMarked(*hit));
    }
}

// Each item reaches its real action: the clipboard, the browsers, the inline player, the
// viewer, the reels, the Trash and the results.
TEST_F(HitMenuTest, TheItemsReachTheirActions)
{
    showAll();
    QList<QUrl> browser;
    QList<QUrl> opened;
    // Two separate hooks, because "Open the Page" and "Open in Your Browser" go different ways.
    // The lists aren't cleared in between, so comparing them whole also shows that nothing else
    // was opened.
    BrowserLink::setOpener([&](const QUrl &url, bool) { browser << url; });
    Actions::setOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // The menu lasts only for this call, so the checks that follow see what the action did and not
    // the state of a menu still open.
    const auto run = [this](Hit *hit, const QString &text) {
        QMenu menu;
        HitMenu::fill(&menu, model, hit);
        return choose(menu, text);
    };

    ASSERT_TRUE(run(video, QStringLiteral("Copy Link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webVideo.page);
    ASSERT_TRUE(run(web, QStringLiteral("Copy Picture Link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webPicture.full);
    ASSERT_TRUE(run(web, QStringLiteral("Copy Page Link")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), webPicture.page);

    ASSERT_TRUE(run(web, QStringLiteral("Open the Page")));
    EXPECT_EQ(browser, QList<QUrl>{QUrl(webPicture.page)});
    ASSERT_TRUE(run(video, QStringLiteral("Open in Your Browser")));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(webVideo.page)});

    ASSERT_TRUE(run(video, QStringLiteral("Play Here")));
    EXPECT_EQ(model.inlinePlaying(), video->id());
    ASSERT_TRUE(run(localVideo, QStringLiteral("Play Here")));
    // Starting the second video without stopping the first shows that the new one takes the
    // player's place.
    EXPECT_EQ(model.inlinePlaying(), localVideo->id());
    model.setInlinePlaying(std::nullopt);
    ASSERT_TRUE(run(video, QStringLiteral("Open Big")));
    EXPECT_EQ(model.viewing(), video);
    model.setViewing(nullptr);
    ASSERT_TRUE(run(web2, QStringLiteral("Reels from Here")));
    EXPECT_TRUE(model.reelsOpen());
    // Being open isn't enough: the reels have to start at the clicked result.
    EXPECT_EQ(model.reelsAt(), web2->id());
    model.closeReels();

    // The picked items over a web video: the Trash takes the picked file and only that.
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    // Both paths are noted before anything is trashed, since the result of a trashed file may not
    // be there to ask afterwards.
    const QString file = localPicture->local().toLocalFile();
    const QString kept = localPicture2->local().toLocalFile();
    pick({localPicture, video});
    // The click is on the web video, yet the picked file goes: the item acts on the picks and
    // leaves out the one with no file here. Hence the notice counts 1 picture and not 2.
    ASSERT_TRUE(run(video, QStringLiteral("Move to Trash")));
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 1 picture to the Trash.")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(trashFiles(), QStringList{QStringLiteral("a.jpg")});

    // Removing from the results leaves the files alone.
    const qint64 shown = model.shown();
    // The other local picture is used because the first has gone to the Trash. One file and one
    // web picture make the count of shown results drop by exactly 2.
    pick({localPicture2, web});
    ASSERT_TRUE(run(web, QStringLiteral("Remove from Results")));
    EXPECT_EQ(model.shown(), shown - 2);
    // Removed results must not stay picked, or a later command would still count them among its
    // targets.
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(kept));
}
