/*
 * Checks the grid's file menu from the texts of its items down to what its commands hand to the
 * desktop. A test puts results into the shared search model, sets the picks, fills a QMenu for a
 * clicked result, then compares the texts or triggers an item. For the commands, a recorder takes
 * the place of program starts, default applications, the file manager, share menus and the export
 * panel. The two table-driven command tests wait for the model's notice before they read the
 * records, so notice, clipboard and records have to be emptied before each row runs. The model and
 * the installed hooks belong to the whole process, so what one row leaves there is seen by the
 * next.
 */
#include "views/grid/FileMenu.h"

#include "fetch/Actions.h"
#include "fetch/FileActions.h"
#include "fetch/FileOpsTesting.h"
#include "platform/DesktopApps.h"
#include "platform/FolderReveal.h"
#include "platform/Keystrokes.h"
#include "platform/Paths.h"
#include "runtime/Settings.h"
#include "support/LocalHttpServer.h"
#include "support/WaitFor.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/ActionsUI.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>

#include <functional>
#include <memory>

using test::FileOpsFixture;

namespace {

class FileMenuTest : public FileOpsFixture
{
protected:
    // The base fixture is set up first. The picks are dropped because the shared model outlives a
    // test, and picks left by an earlier one would change which results a menu acts on.
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        test::silenceEngines();
        model.pickNone();
    }

    // Turns the menu into one list, with "-" for a separator, so that a single comparison covers
    // wording, order and grouping. A submenu shows up as its title only; what is in it has to be
    // read separately.
    QStringList items(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    // Null means either that no item has the title or that the item has no submenu, so callers
    // assert the result before they use it.
    QMenu *submenu(const QMenu &menu, const QString &title)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == title)
                return action->menu();
        }
        return nullptr;
    }

    // A reference to the process-wide model, not a copy: whatever a test adds or picks here stays
    // after the test object is gone.
    SearchModel &model = SearchModel::shared();
};

// The run of items shared by the expected menus below. Only the tail after it differs by kind of
// target, and "2 picked" goes in front of it when the command acts on two results.
const QStringList kHead{"View", "Edit…", "Find Similar Photos", "Open in Default App", "-", "Open With", "Insert Into", "Email",
                        "Share", "-", "Copy Image", "Copy File"};

} // namespace

// One table covers who the targets are and which items they get. The items that need a file on
// this machine (Copy Path, Move To…, Move to Trash) drop out as soon as one target is a web
// picture.
TEST_F(FileMenuTest, TheItemsFollowTheTargetsAndTheirKind)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QList<Hit *> files = show({a, b});
    const RawHit webRow = test::pictureHit(QStringLiteral("fox.jpg"), 800, 600, 1000);
    model.add(QStringLiteral("google"), {webRow});
    model.rebuild();
    // The model makes the Hit from the raw row, so it is looked up by the row's key, and only
    // after the rebuild.
    Hit *web = model.byKey(webRow.key());
    ASSERT_TRUE(web);

    // `targets` is the number of results a command would act on. With files 0 and 1 picked, a
    // click on file 1 gives 2, while a click on the unpicked web picture gives 1 and leaves the
    // picks out of it.
    const struct {
        const char *name;
        QList<Hit *> picked;
        Hit *clicked;
        int targets;
        QStringList menu;
    } cases[] = {
        {"one file, nothing picked", {}, files.at(0), 1,
         kHead + QStringList{"Copy Path", "Show in Folder", "Export…", "-", "Move To…", "Move to Trash"}},
        {"two picked files, one clicked", {files.at(0), files.at(1)}, files.at(1), 2,
         QStringList{"2 picked"} + kHead + QStringList{"Copy Path", "Show in Folder", "Export…", "-", "Move To…", "Move to Trash"}},
        {"a click outside the picks acts on the clicked alone", {files.at(0), files.at(1)}, web, 1,
         kHead + QStringList{"Show in Folder", "Export…"}},
        {"a file and a web picture picked", {files.at(0), web}, files.at(0), 2,
         QStringList{"2 picked"} + kHead + QStringList{"Show in Folder", "Export…"}},
        {"a single pick is no pick set", {files.at(0)}, files.at(0), 1,
         kHead + QStringList{"Copy Path", "Show in Folder", "Export…", "-", "Move To…", "Move to Trash"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The set is passed on even when it is empty: the first row needs no picks at all, and
        // each later row has to replace those of the row before.
        QSet<int> ids;
        for (const Hit *hit : c.picked)
            ids.insert(hit->id());
        model.setPicked(ids);
        // The count is checked apart from the texts, since the menu tells it only when there is
        // more than one target.
        EXPECT_EQ(FileMenu::targets(model, c.clicked).size(), c.targets);
        QMenu menu;
        FileMenu::fill(&menu, model, c.clicked);
        EXPECT_EQ(items(menu), c.menu);
        QMenu *email = submenu(menu, QStringLiteral("Email"));
        ASSERT_TRUE(email);
        // Email and Share offer the same entries in each row, whether the targets are files, web
        // pictures or both.
        EXPECT_EQ(items(*email), QStringList{"Mail"});
        QMenu *share = submenu(menu, QStringLiteral("Share"));
        ASSERT_TRUE(share);
        EXPECT_EQ(items(*share), (QStringList{"Email", "Copy"}));
        QMenu *openWith = submenu(menu, QStringLiteral("Open With"));
        ASSERT_TRUE(openWith);
        // Only the last two entries are compared. The apps listed before them depend on the
        // desktop entries found on the machine, so their names can't be fixed here.
        EXPECT_EQ(items(*openWith).mid(items(*openWith).size() - 2), (QStringList{"-", "Other…"}));
        QMenu *insert = submenu(menu, QStringLiteral("Insert Into"));
        ASSERT_TRUE(insert);
        // The expected names come from the same call that knows the insert targets, so the check
        // holds with any set of programs installed. With none, the submenu has to show its
        // placeholder entry instead of being empty.
        QStringList names;
        for (const FileActions::InsertTarget &target : FileActions::insertTargets())
            names << target.name;
        EXPECT_EQ(items(*insert), names.isEmpty() ? QStringList{FileMenu::kNoInsertTargets} : names);
    }
}

TEST_F(FileMenuTest, WithoutAResultEveryCommandIsDisabled)
{
    QMenu menu;
    // A null result is allowed: the menu keeps its usual shape with the short tail, without the
    // items for files of this machine.
    FileMenu::fill(&menu, model, nullptr);
    EXPECT_EQ(items(menu), (kHead + QStringList{"Show in Folder", "Export…"}));
    for (const QAction *action : menu.actions()) {
        // Separators and submenu titles are passed over, so the check is about the plain commands
        // only.
        if (!action->isSeparator() && !action->menu()) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }
    }
}

TEST_F(FileMenuTest, MoveToTrashTrashesThePickedFiles)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QString c = picture(QStringLiteral("c.jpg"), 3);
    const QList<Hit *> files = show({a, b, c});
    // Two of the three files are picked, and the third is there to show that a file that is merely
    // listed stays. The picks are set before the menu is filled, because the targets are worked
    // out from them.
    model.setPicked({files.at(0)->id(), files.at(1)->id()});
    // Turns off the question before trashing, so that the triggered command goes ahead without an
    // answer.
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    QMenu menu;
    FileMenu::fill(&menu, model, files.at(0));
    for (QAction *action : menu.actions()) {
        if (action->text() == u"Move to Trash")
            action->trigger();
    }
    // Waits for the notice before looking at the disk: the files may still be in place when
    // trigger() returns. The count of 2 in the text also shows that the command took both picks
    // and not just the clicked file.
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 2 pictures to the Trash.")));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(c));
}

namespace {

// A desktop that lets no program type into another: Insert Into leaves the pictures on the
// clipboard and says to paste them there.
class NoKeys final : public Keystrokes
{
public:
    [[nodiscard]] bool available() const override { return false; }
    bool sendPaste() override { return false; }
};

// What the commands handed out, as a test's desktop sees it: the programs started, the files
// opened with their default applications, the files shown in the file manager and the share
// menus shown, and what the export panel was asked, answered with `exported`. Each is put back
// as it was when the test ends (the panels by the fixture).
class HandedOut
{
public:
    // The hooks installed here capture `this`, so the object has to stay at one address and
    // outlive whatever a command still has to report. Create it before the first command is run.
    explicit HandedOut(const QString &exported)
    {
        // Answers at once with the same folder for each question. `exported` is captured by value
        // because the parameter is gone once the constructor returns.
        FilePanels::current().exportTo = [this, exported](const QString &message) {
            asked << message;
            return std::optional<FilePanels::Export>(FilePanels::Export{exported, 0, false});
        };
        // Program and arguments are joined into one line, so a start with two files reads "viewer
        // /…/harbour.jpg /…/meadow.jpg" and counts as one entry. Returning true reports that the
        // program started.
        DesktopApps::setStarter([this](const QString &program, const QStringList &arguments) {
            started << (QStringList{program} + arguments).join(u' ');
            return true;
        });
        // The file is recorded before the answer is given, so a refused file is in `opened` as
        // well. That is why the row where meadow.jpg isn't opened still expects both files.
        Actions::setOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return !refused.contains(QFileInfo(url.toLocalFile()).fileName());
        });
        // Percent-encoding is undone so that the paths can be searched for in plain form. `done`
        // is called right away with success, which lets the command go on to its notice.
        FolderReveal::setRunner([this](const QString &, const QStringList &arguments, std::function<void(bool)> done) {
            revealed << QUrl::fromPercentEncoding(arguments.join(u' ').toUtf8());
            done(true);
        });
        // Takes the menu over instead of showing it, and so has to delete it. deleteLater keeps it
        // valid until control is back in the event loop, as the caller may still be using it.
        ActionsUI::setMenuShower([this](QMenu *menu) {
            for (const QAction *action : menu->actions())
                shared << action->text();
            menu->deleteLater();
        });
        FileActions::setKeystrokes(&keys);
    }
    // Takes out each hook that captured `this` and the pointer to `keys`; left in place they would
    // refer to a destroyed object.
    ~HandedOut()
    {
        DesktopApps::setStarter({});
        Actions::setOpener({});
        FolderReveal::setRunner({});
        ActionsUI::setMenuShower({});
        FileActions::setKeystrokes(nullptr);
    }
    // A copy would not be the object the hooks write to, and its destructor would take the hooks
    // of the first one out.
    HandedOut(const HandedOut &) = delete;
    HandedOut &operator=(const HandedOut &) = delete;

    // Empties what a single row records, and the clipboard, so that files copied by one row can't
    // pass for the next one's. `asked` and `refused` are left alone: the first table counts the
    // questions of all its rows together, and the second empties `asked` itself.
    void clear()
    {
        started.clear();
        opened.clear();
        revealed.clear();
        shared.clear();
        QGuiApplication::clipboard()->clear();
    }

    // The files on the clipboard.
    static QStringList clipped()
    {
        // Stays empty when the clipboard has no data or data without URLs. A URL that isn't a
        // local file would come out as an empty string and so still be noticed in a comparison.
        QStringList out;
        if (const QMimeData *data = QGuiApplication::clipboard()->mimeData()) {
            for (const QUrl &url : data->urls())
                out << url.toLocalFile();
        }
        return out;
    }

    QStringList started;
    QStringList opened;
    QStringList revealed;
    QStringList shared;
    QStringList refused; // the names the default applications don't open
    QStringList asked;   // the export panel's questions
    NoKeys keys;
};

// Insert Into's target of the test's desktop.
FileActions::InsertTarget impress()
{
    // Written out by hand rather than taken from the list of insert targets, so the rows that use
    // it don't depend on which programs are installed.
    return {QStringLiteral("Impress"), {QStringLiteral("impress.desktop"), QStringLiteral("Impress"), QStringLiteral("impress-bin %U")}};
}

// Follows the titles one level per call: {"Share", "Copy"} finds Share, then looks for Copy in its
// submenu. The first item with the right text decides, and null comes back if it has no submenu to
// go on with. `path` must not be empty.
QAction *itemAt(QMenu *menu, const QStringList &path)
{
    for (QAction *action : menu->actions()) {
        if (action->text() != path.first())
            continue;
        if (path.size() == 1)
            return action;
        return action->menu() ? itemAt(action->menu(), path.mid(1)) : nullptr;
    }
    return nullptr;
}

} // namespace

// A file command over the picks, one of whose files another program took away, does its work
// on the files that are there and names the one that went after whatever else it has to say;
// the file that went is never handed to anything.
TEST_F(FileMenuTest, ACommandOverThePicksDoesItsWorkOnTheFilesThereAndNamesTheOneThatWent)
{
    const QString harbour = picture(QStringLiteral("harbour.jpg"), 1);
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 2);
    const QString meadow = picture(QStringLiteral("meadow.jpg"), 3);
    const QList<Hit *> files = show({harbour, sunset, meadow});
    test::LocalHttpServer server;
    // The server hands out harbour's bytes under the name fox.jpg. lost.jpg gets no answer set up,
    // which is where the 404 in its row's notice comes from.
    server.answer("/fox.jpg", {200, bytes(harbour), "image/jpeg", {}});
    // Web pictures of the test's own server: one it has, one of a format nothing on the test's
    // desktop opens, and one it hasn't.
    const auto served = [&server](const QString &name, const QString &format) {
        // Full picture and thumbnail both point at the local server, and the page address is
        // cleared, so the row refers to no outside site.
        RawHit raw = test::pictureHit(name, 800, 600, 1000, format);
        raw.full = server.base() + u'/' + name;
        raw.thumb = raw.full;
        raw.page.clear();
        return raw;
    };
    const RawHit webRow = served(QStringLiteral("fox.jpg"), QStringLiteral("jpeg"));
    const RawHit kiteRow = served(QStringLiteral("kite.png"), QStringLiteral("png"));
    const RawHit lostRow = served(QStringLiteral("lost.jpg"), QStringLiteral("jpeg"));
    model.add(QStringLiteral("google"), {webRow, kiteRow, lostRow});
    model.rebuild();
    Hit *web = model.byKey(webRow.key());
    Hit *kite = model.byKey(kiteRow.key());
    Hit *lost = model.byKey(lostRow.key());
    ASSERT_TRUE(web);
    ASSERT_TRUE(kite);
    ASSERT_TRUE(lost);
    QDir().mkpath(dir.filePath(QStringLiteral("Elsewhere")));
    // The file is moved only after the results are shown, so the model keeps a Hit whose path has
    // nothing at it any more. Moving it earlier would leave no such result to pick.
    ASSERT_TRUE(QFile::rename(sunset, dir.filePath(QStringLiteral("Elsewhere/sunset.jpg"))));

    // The test's desktop opens pictures with one viewer, and exports go to one folder.
    const QString applications = trashHome + QStringLiteral("/applications");
    QDir().mkpath(applications);
    // %F takes a list of files, so two pictures make one start and not two. Only image/jpeg is
    // declared, which leaves the PNG kite without an app, as its row expects.
    write(applications + QStringLiteral("/viewer.desktop"), "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %F\nMimeType=image/jpeg;\n");
    const QString exported = dir.filePath(QStringLiteral("Exported"));
    HandedOut out(exported);

    const QString gone = QStringLiteral("sunset.jpg isn't in Pictures any more.");
    const QString copied = QStringLiteral("Copied 2 files: paste them in the file manager or another app. ") + gone;
    // The lists include files.at(1), the sunset that went. Its absence from the expected files,
    // together with its name in the notice, is what the rows check.
    const QList<Hit *> threeFiles{files.at(0), files.at(1), files.at(2)};
    const QList<Hit *> withWeb{files.at(0), files.at(1), web};
    const QStringList both{harbour, meadow};
    // Reads the folder afresh at each call, sorted by name, so harbour.jpg comes before meadow.jpg
    // whatever the order of writing.
    const auto exportedFiles = [exported] {
        QStringList found;
        for (const QString &name : QDir(exported).entryList(QDir::Files, QDir::Name))
            found << QDir(exported).filePath(name);
        return found;
    };
    // `reached` is a function and not a list because it has to be read after the command has run.
    // Those that capture `out` by reference rely on it being declared before the table.
    const struct {
        const char *command;
        QList<Hit *> picks;
        QStringList item; // in the file menu of the first pick; none for Insert Into
        std::function<QStringList()> reached; // the files the command got to
        QStringList expected;
        QString notice;
    } cases[] = {
        {"Copy File", threeFiles, {"Copy File"}, &HandedOut::clipped, both, copied},
        {"Share ▸ Copy", threeFiles, {"Share", "Copy"}, &HandedOut::clipped, both, copied},
        // Nothing is left when the web picture can't be had either: both are told.
        {"Copy File, the other a web picture that can't be had", {files.at(1), lost}, {"Copy File"}, &HandedOut::clipped, {},
         QStringLiteral("Copy File: the picture couldn't be downloaded (the site answered 404). ") + gone},
        {"Share ▸ Email", threeFiles, {"Share", "Email"}, [&out] { return out.started; },
         {QStringLiteral("xdg-email --attach ") + harbour + QStringLiteral(" --attach ") + meadow},
         QStringLiteral("Share: ") + gone},
        {"Email ▸ Mail", threeFiles, {"Email", "Mail"}, [&out] { return out.started; },
         {QStringLiteral("xdg-email --attach ") + harbour + QStringLiteral(" --attach ") + meadow},
         QStringLiteral("Email: ") + gone},
        {"Export…", threeFiles, {"Export…"}, exportedFiles,
         {QDir(exported).filePath(QStringLiteral("harbour.jpg")), QDir(exported).filePath(QStringLiteral("meadow.jpg"))},
         QStringLiteral("Exported 2 to Exported. ") + gone},
        {"Insert Into", threeFiles, {}, &HandedOut::clipped, both,
         QStringLiteral("Copied 2 pictures: in Impress, select the picture to replace (or click where it goes) and press "
                        "Ctrl+V. ")
             + gone},
        {"Open With ▸ Viewer", threeFiles, {"Open With", "Viewer"}, [&out] { return out.started; },
         {QStringLiteral("viewer ") + harbour + u' ' + meadow}, QStringLiteral("Open With: ") + gone},
        {"Open in Default App", threeFiles, {"Open in Default App"}, [&out] { return out.opened; }, both,
         QStringLiteral("Open in Default App: ") + gone},
        {"Open in Default App, the other file not opened", threeFiles, {"Open in Default App"}, [&out] { return out.opened; },
         both, QStringLiteral("Open in Default App: nothing opened meadow.jpg. ") + gone},
        // A web picture among them: all go to the clicked one's viewer once the picture is in,
        // in the grid's order, where the web results come first.
        {"Open in Default App, a web picture among them", withWeb, {"Open in Default App"},
         [&out] {
             // The web picture is downloaded first, to a file name the test doesn't fix, so its
             // path under the downloads folder is replaced by <fox>. The pattern stops at the
             // first space, which leaves the harbour path behind it untouched.
             QStringList seen;
             for (QString line : out.started)
                 seen << line.replace(QRegularExpression(QRegularExpression::escape(Paths::downloads()) + QStringLiteral("/[^ ]*")),
                                      QStringLiteral("<fox>"));
             return seen;
         },
         {QStringLiteral("viewer <fox> ") + harbour}, QStringLiteral("Open With: ") + gone},
        {"Open in Default App, clicked on a web picture nothing here opens", {kite, files.at(0), files.at(1)},
         {"Open in Default App"}, [&out] { return out.started; }, {},
         QStringLiteral("Open With: there's no app for that file. ") + gone},
        {"Show in Folder", threeFiles, {"Show in Folder"},
         [&out, harbour, sunset, meadow] {
             // Asks for each path whether it occurs anywhere in what was revealed, so neither the
             // order nor the grouping of the calls matters. sunset is asked for too, since it
             // would show up here if it had been handed on.
             QStringList seen;
             for (const QString &path : {harbour, sunset, meadow}) {
                 if (out.revealed.join(u' ').contains(QUrl::fromLocalFile(path).toString()))
                     seen << path;
             }
             return seen;
         },
         both, QStringLiteral("Show in Folder: ") + gone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        out.clear();
        // The row's label is used as data: "not opened" in it makes the desktop refuse meadow.jpg.
        // Rewording that label would change what the row tests.
        out.refused = QString::fromUtf8(c.command).contains(u"not opened") ? QStringList{"meadow.jpg"} : QStringList();
        // The folder starts empty for each row, so files of an earlier export can't be counted
        // again.
        QDir(exported).removeRecursively();
        QDir().mkpath(exported);
        // Without this the wait below would end at once on the notice of the row before.
        model.setNotice(std::nullopt);
        QSet<int> ids;
        for (const Hit *hit : c.picks)
            ids.insert(hit->id());
        model.setPicked(ids);
        QMenu menu;
        // The clicked result is one of the picks, so the command acts on all of them and not on
        // that one alone.
        FileMenu::fill(&menu, model, c.picks.first());
        if (c.item.isEmpty()) {
            // Called directly because this target isn't taken from the list the submenu is filled
            // from. The targets still come from FileMenu, just as for the other rows.
            FileActions::insert(impress(), FileMenu::targets(model, c.picks.first()));
        } else {
            QAction *action = itemAt(&menu, c.item);
            ASSERT_TRUE(action) << c.item.join(u'/').toStdString();
            action->trigger();
        }
        // The notice comes last, after the work.
        EXPECT_TRUE(test::waitFor([&] { return model.notice().has_value(); }));
        // If the wait ran out there is no notice, and "none" makes that a readable mismatch.
        EXPECT_EQ(model.notice().value_or(QStringLiteral("none")), c.notice);
        // Read only after the notice, when downloads and copies have had their time; read earlier,
        // a slow command would look as if it had reached nothing.
        EXPECT_EQ(c.reached(), c.expected);
        EXPECT_TRUE(out.shared.isEmpty());
    }
    // The panel asks where to put the two there are.
    EXPECT_EQ(out.asked, QStringList{QStringLiteral("Export 2 pictures to:")});
}

// When every file of a command went, nothing starts, nothing is handed on, and the notice names
// them: one by its name, two by both names, more by the first and a count. Share… and a drag out
// of the grid take one result and treat its file the same way.
TEST_F(FileMenuTest, ACommandWhoseFilesAllWentStartsNothingAndNamesThem)
{
    const QString sunset = picture(QStringLiteral("sunset.jpg"), 1);
    const QString meadow = picture(QStringLiteral("meadow.jpg"), 2);
    const QString harbour = picture(QStringLiteral("harbour.jpg"), 3);
    const QString clip = root + QStringLiteral("/clip.mp4");
    write(clip, "a video's bytes");
    const QList<Hit *> files = show({sunset, meadow, harbour});
    RawHit videoRow;
    // The video's row is built by hand: a percent-encoded file URL with its kind set, so that a
    // drag of a video can be tried beside that of a picture.
    videoRow.full = QUrl::fromLocalFile(clip).toString(QUrl::FullyEncoded);
    videoRow.title = QStringLiteral("clip.mp4");
    videoRow.kind = HitKind::video;
    model.add(QStringLiteral("local"), {videoRow});
    model.rebuild();
    Hit *video = model.byKey(videoRow.key());
    ASSERT_TRUE(video);
    // Removed only once the Hits are in hand, so that each of them refers to a file that was there
    // when it was shown.
    for (const QString &path : {sunset, meadow, harbour, clip})
        ASSERT_TRUE(QFile::remove(path));
    const QString exported = dir.filePath(QStringLiteral("Exported"));
    QDir().mkpath(exported);
    // No command here gets as far as asking where to put anything.
    HandedOut out(exported);
    // The share menu needs a window to belong to.
    QWidget window;
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);

    // The lists all begin with sunset.jpg, so the notices differ only by how many went. For three,
    // the first is named and the remaining two are counted: "sunset.jpg and 2 other files".
    const QList<Hit *> one{files.at(0)};
    const QList<Hit *> two{files.at(0), files.at(1)};
    const QList<Hit *> three{files.at(0), files.at(1), files.at(2)};
    const QString gone = QStringLiteral("sunset.jpg isn't in Pictures any more.");
    const QString goneTwo = QStringLiteral("sunset.jpg and meadow.jpg aren't in Pictures any more.");
    const QString goneThree = QStringLiteral("sunset.jpg and 2 other files aren't in Pictures any more.");
    // Owns whatever a drag row gets back, so an unexpected drag is released and not leaked. Null
    // is the expected result.
    std::unique_ptr<QMimeData> dragged;
    // These rows call the commands themselves and not the menu's items, which lets single results
    // and lists go through one table.
    const struct {
        const char *command;
        std::function<void()> run;
        QString notice;
    } cases[] = {
        {"Copy File, one", [&] { FileActions::copyFiles(one); }, QStringLiteral("Copy File: ") + gone},
        {"Copy File, two", [&] { FileActions::copyFiles(two); }, QStringLiteral("Copy File: ") + goneTwo},
        {"Copy File, three", [&] { FileActions::copyFiles(three); }, QStringLiteral("Copy File: ") + goneThree},
        {"Share ▸ Copy", [&] { FileActions::share(FileActions::Service::copy, two); }, QStringLiteral("Share: ") + goneTwo},
        {"Export…", [&] { FileActions::exportFiles(three); }, QStringLiteral("Export: ") + goneThree},
        {"Insert Into", [&] { FileActions::insert(impress(), two); }, QStringLiteral("Insert Into Impress: ") + goneTwo},
        {"Open in Default App", [&] { FileActions::openInDefaultApp(two, two.first()); },
         QStringLiteral("Open in Default App: ") + goneTwo},
        {"Show in Folder", [&] { FileOps::reveal(three); }, QStringLiteral("Show in Folder: ") + goneThree},
        {"Show in Folder, one", [&] { Actions::reveal(files.at(0)); }, QStringLiteral("Show in Folder: ") + gone},
        {"Share…", [&] { ActionsUI::share(files.at(0)); }, QStringLiteral("Share: ") + gone},
        {"a drag of a picture", [&] { dragged.reset(ResultsGrid::defaultDragItem(*files.at(0))); },
         QStringLiteral("Drag: ") + gone},
        {"a drag of a video", [&] { dragged.reset(ResultsGrid::defaultDragItem(*video)); },
         QStringLiteral("Drag: clip.mp4 isn't in Pictures any more.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        out.clear();
        model.setNotice(std::nullopt);
        c.run();
        // The notice comes after whatever would have been handed on.
        EXPECT_TRUE(test::waitFor([&] { return model.notice().has_value(); }));
        EXPECT_EQ(model.notice().value_or(QStringLiteral("none")), c.notice);
        EXPECT_TRUE(out.started.isEmpty()) << out.started.join(u'\n').toStdString();
        EXPECT_TRUE(out.opened.isEmpty()) << out.opened.join(u'\n').toStdString();
        EXPECT_TRUE(out.revealed.isEmpty()) << out.revealed.join(u'\n').toStdString();
        EXPECT_TRUE(out.shared.isEmpty()) << out.shared.join(u'\n').toStdString();
        EXPECT_TRUE(HandedOut::clipped().isEmpty()) << HandedOut::clipped().join(u'\n').toStdString();
        // The export folder exists and has to stay empty, so an export that wrote only part of its
        // files would be caught too.
        EXPECT_TRUE(QDir(exported).isEmpty());
        EXPECT_TRUE(out.asked.isEmpty()) << out.asked.join(u'\n').toStdString();
        // clear() keeps the questions, so they are emptied here; otherwise one unexpected question
        // would fail each row after it as well.
        out.asked.clear();
        EXPECT_FALSE(dragged) << (dragged ? dragged->urls().value(0).toString().toStdString() : std::string());
        // Lets go of the drag data so that the next row isn't judged by it.
        dragged.reset();
    }
}
