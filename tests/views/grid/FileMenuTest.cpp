#include "views/grid/FileMenu.h"

#include "fetch/FileActions.h"
#include "fetch/FileOpsTesting.h"
#include "runtime/Settings.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QMenu>

using test::FileOpsFixture;

namespace {

class FileMenuTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        test::silenceEngines();
        model.pickNone();
    }

    QStringList items(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *action : menu.actions())
            out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return out;
    }

    QMenu *submenu(const QMenu &menu, const QString &title)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == title)
                return action->menu();
        }
        return nullptr;
    }

    SearchModel &model = SearchModel::shared();
};

const QStringList kHead{"View", "Edit…", "Find Similar Photos", "Open in Default App", "-", "Open With", "Insert Into", "Email",
                        "Share", "-", "Copy Image", "Copy File"};

} // namespace

TEST_F(FileMenuTest, TheItemsFollowTheTargetsAndTheirKind)
{
    const QString a = picture(QStringLiteral("a.jpg"), 1);
    const QString b = picture(QStringLiteral("b.jpg"), 2);
    const QList<Hit *> files = show({a, b});
    const RawHit webRow = test::pictureHit(QStringLiteral("fox.jpg"), 800, 600, 1000);
    model.add(QStringLiteral("google"), {webRow});
    model.rebuild();
    Hit *web = model.byKey(webRow.key());
    ASSERT_TRUE(web);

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
        QSet<int> ids;
        for (const Hit *hit : c.picked)
            ids.insert(hit->id());
        model.setPicked(ids);
        EXPECT_EQ(FileMenu::targets(model, c.clicked).size(), c.targets);
        QMenu menu;
        FileMenu::fill(&menu, model, c.clicked);
        EXPECT_EQ(items(menu), c.menu);
        QMenu *email = submenu(menu, QStringLiteral("Email"));
        ASSERT_TRUE(email);
        EXPECT_EQ(items(*email), QStringList{"Mail"});
        QMenu *share = submenu(menu, QStringLiteral("Share"));
        ASSERT_TRUE(share);
        EXPECT_EQ(items(*share), (QStringList{"Email", "Copy"}));
        QMenu *openWith = submenu(menu, QStringLiteral("Open With"));
        ASSERT_TRUE(openWith);
        EXPECT_EQ(items(*openWith).mid(items(*openWith).size() - 2), (QStringList{"-", "Other…"}));
        QMenu *insert = submenu(menu, QStringLiteral("Insert Into"));
        ASSERT_TRUE(insert);
        QStringList names;
        for (const FileActions::InsertTarget &target : FileActions::insertTargets())
            names << target.name;
        EXPECT_EQ(items(*insert), names.isEmpty() ? QStringList{FileMenu::kNoInsertTargets} : names);
    }
}

TEST_F(FileMenuTest, WithoutAResultEveryCommandIsDisabled)
{
    QMenu menu;
    FileMenu::fill(&menu, model, nullptr);
    EXPECT_EQ(items(menu), (kHead + QStringList{"Show in Folder", "Export…"}));
    for (const QAction *action : menu.actions()) {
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
    model.setPicked({files.at(0)->id(), files.at(1)->id()});
    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    QMenu menu;
    FileMenu::fill(&menu, model, files.at(0));
    for (QAction *action : menu.actions()) {
        if (action->text() == u"Move to Trash")
            action->trigger();
    }
    ASSERT_TRUE(noticeBecomes(QStringLiteral("Moved 2 pictures to the Trash.")));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(c));
}
