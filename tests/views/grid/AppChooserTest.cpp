#include "views/grid/AppChooser.h"

#include "fetch/FileActions.h"
#include "fetch/FileOpsTesting.h"
#include "platform/DesktopApps.h"
#include "platform/Environment.h"
#include "support/Grabs.h"
#include "views/grid/FilePanelsUI.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using test::FileOpsFixture;

namespace {

const QColor kViewerColour(200, 40, 160);

// Desktop entries of the test's own, in data folders the desktop's readers are pointed at: a
// viewer whose program writes the arguments it was started with next to itself, in a folder
// with a blank in its name.
class AppChooserTest : public FileOpsFixture
{
protected:
    void SetUp() override
    {
        FileOpsFixture::SetUp();
        ASSERT_TRUE(data.isValid());
        QDir().mkpath(tools());
        const QString program = tools() + QStringLiteral("/record");
        write(program, "#!/bin/sh\nfor each in \"$@\"; do printf '%s\\n' \"$each\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(kViewerColour);
        ASSERT_TRUE(icon.save(data.filePath(QStringLiteral("viewer.png"))));

        entry("home", "viewer.desktop",
              "Name=Picture Viewer\nIcon=" + data.filePath("viewer.png").toUtf8() + "\nExec=\"" + program.toUtf8() + "\" %F\n");
        entry("home", "helper.desktop", "Name=Hidden Helper\nExec=helper\nNoDisplay=true\n");
        entry("system", "viewer.desktop", "Name=Shadowed Viewer\nExec=old-viewer %F\n");
        entry("system", "gimp.desktop",
              "Name=GNU Image Manipulation Program\nIcon=no-such-themed-icon\nExec=gimp %U\nKeywords=photo;retouch;\n");
        entry("system", "com.example.Digitiser.desktop", "Name=R&D Scanner\nExec=env SANE_CONFIG_DIR=/opt/sane xsane %f\n");
        home.emplace("XDG_DATA_HOME", QFile::encodeName(data.filePath("home")));
        system.emplace("XDG_DATA_DIRS", QFile::encodeName(data.filePath("system")));
        FilePanelsUI::install();
    }

    void TearDown() override
    {
        system.reset();
        home.reset();
        FileOpsFixture::TearDown();
    }

    void entry(const QString &folder, const QString &name, const QByteArray &keys)
    {
        QDir().mkpath(data.filePath(folder + "/applications"));
        write(data.filePath(folder + "/applications/" + name), "[Desktop Entry]\nType=Application\n" + keys);
    }

    QString tools() const { return data.filePath(QStringLiteral("My Tools")); }
    QString recorded() const { return tools() + QStringLiteral("/record.args"); }

    // Runs Open With ▸ Other… on `hits` while `answer` works the chooser it brings up.
    static void openWithOther(const QList<Hit *> &hits, const std::function<void(AppChooser &)> &answer)
    {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitFor([] { return qobject_cast<AppChooser *>(QApplication::activeModalWidget()); }, kDeadlineMs)) {
                // Whatever came up instead is sent away, so the test goes on to report it.
                if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    other->reject();
                return;
            }
            answer(*qobject_cast<AppChooser *>(QApplication::activeModalWidget()));
            answered = true;
        });
        FileActions::openWithOther(hits);
        EXPECT_TRUE(answered) << "no application chooser came up";
    }

    QTemporaryDir data{qEnvironmentVariable("MVI_HOME") + QStringLiteral("/xdg-XXXXXX")};
    std::optional<Environment::Override> home;
    std::optional<Environment::Override> system;
};

QLineEdit &field(AppChooser &chooser)
{
    return *chooser.findChild<QLineEdit *>(QStringLiteral("find"));
}

QListWidget &list(AppChooser &chooser)
{
    return *chooser.findChild<QListWidget *>(QStringLiteral("apps"));
}

} // namespace

// The chooser offers the applications by the names and icons of their entries, not the entries'
// files, and the field narrows them to the names holding every word typed, in any case.
TEST_F(AppChooserTest, ListsTheApplicationsByNameWithTheirIconsAndTheFieldNarrowsThem)
{
    AppChooser chooser(QStringLiteral("Open with which app?"));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    const QStringList everything{"GNU Image Manipulation Program", "Picture Viewer", "R&D Scanner"};
    EXPECT_EQ(chooser.shownNames(), everything);
    QListWidget &apps = list(chooser);
    ASSERT_EQ(apps.count(), 3);
    const QImage icon = apps.item(1)->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(8, 8), kViewerColour);
    // A themed icon the desktop doesn't have leaves its room empty, the name in line with the
    // others.
    const QImage none = apps.item(0)->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(none.isNull());
    int marked = 0;
    for (int y = 0; y < none.height(); ++y) {
        for (int x = 0; x < none.width(); ++x)
            marked += qAlpha(none.pixel(x, y)) != 0 ? 1 : 0;
    }
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(apps.visualItemRect(apps.item(0)).height(), apps.visualItemRect(apps.item(1)).height());
    EXPECT_TRUE(field(chooser).hasFocus());
    ASSERT_TRUE(chooser.picked());
    EXPECT_EQ(chooser.picked()->name, everything.first());

    const struct {
        const char *typed;
        QStringList shown;
    } cases[] = {
        {"view", {"Picture Viewer"}},
        {"IMAGE prog", {"GNU Image Manipulation Program"}},
        {"r&d", {"R&D Scanner"}},
        {"E", everything},
        {"program viewer", {}},
        {"shadowed", {}},
        {"hidden", {}},
        {"", everything},
    };
    auto *open = chooser.findChild<QPushButton *>(QStringLiteral("open"));
    ASSERT_NE(open, nullptr);
    for (const auto &c : cases) {
        field(chooser).clear();
        QTest::keyClicks(&field(chooser), QString::fromUtf8(c.typed));
        EXPECT_EQ(chooser.shownNames(), c.shown) << c.typed;
        // What is picked is always one of the names shown, and Open waits for one.
        EXPECT_EQ(chooser.picked().has_value(), !c.shown.isEmpty()) << c.typed;
        if (chooser.picked()) {
            EXPECT_TRUE(c.shown.contains(chooser.picked()->name)) << c.typed;
        }
        EXPECT_EQ(open->isEnabled(), !c.shown.isEmpty()) << c.typed;
    }

    // The arrows move the pick while the typing stays in the field.
    QTest::keyClick(&field(chooser), Qt::Key_Down);
    EXPECT_EQ(chooser.picked()->name, QStringLiteral("Picture Viewer"));
    EXPECT_TRUE(field(chooser).hasFocus());
    EXPECT_TRUE(test::saveGrab(chooser.grab().toImage(), QStringLiteral("app-chooser.png")));
}

// The field finds an application by its program's name, its keywords and its entry's id as well
// as by its shown name, every word in any of them.
TEST_F(AppChooserTest, TheFieldFindsAnApplicationByItsProgramKeywordsAndEntry)
{
    AppChooser chooser(QStringLiteral("Open with which app?"));
    const struct {
        const char *typed;
        QStringList shown;
    } cases[] = {
        {"gimp", {"GNU Image Manipulation Program"}},
        {"retouch", {"GNU Image Manipulation Program"}},
        {"gnu RETOUCH", {"GNU Image Manipulation Program"}},
        // The program of a quoted path, by its file name; the folder it is in is no name of it.
        {"record", {"Picture Viewer"}},
        {"tools", {}},
        // A program started through env, by its own name; env and its settings aren't.
        {"xsane", {"R&D Scanner"}},
        {"env", {}},
        {"sane_config", {}},
        {"digitiser", {"R&D Scanner"}},
        {"example.digi", {"R&D Scanner"}},
        {"desktop", {}},
        {"gimp record", {}},
    };
    for (const auto &c : cases) {
        field(chooser).clear();
        QTest::keyClicks(&field(chooser), QString::fromUtf8(c.typed));
        EXPECT_EQ(chooser.shownNames(), c.shown) << c.typed;
        EXPECT_EQ(chooser.picked().has_value(), !c.shown.isEmpty()) << c.typed;
    }
}

// An application installed while the chooser is open joins its list, into a data folder that
// didn't exist when the chooser came up too, and the field finds it; one removed leaves the list.
// The pick and the typed words stay.
TEST_F(AppChooserTest, AnApplicationInstalledOrRemovedWhileTheChooserIsOpenComesAndGoes)
{
    const QString later = data.filePath(QStringLiteral("later"));
    system.emplace("XDG_DATA_DIRS", QFile::encodeName(data.filePath("system") + u':' + later));
    AppChooser chooser(QStringLiteral("Open with which app?"));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    const QStringList before{"GNU Image Manipulation Program", "Picture Viewer", "R&D Scanner"};
    ASSERT_EQ(chooser.shownNames(), before);
    QListWidget &apps = list(chooser);
    apps.setCurrentItem(apps.findItems(QStringLiteral("Picture Viewer"), Qt::MatchExactly).value(0));
    ASSERT_EQ(chooser.picked()->name, QStringLiteral("Picture Viewer"));

    const QString installed = later + QStringLiteral("/applications/gpicview.desktop");
    QDir().mkpath(QFileInfo(installed).path());
    write(installed, "[Desktop Entry]\nType=Application\nName=Image Viewer\nExec=gpicview %f\n");
    const QStringList with{"GNU Image Manipulation Program", "Image Viewer", "Picture Viewer", "R&D Scanner"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return chooser.shownNames() == with; }, kDeadlineMs)) << chooser.shownNames().join(", ").toStdString();
    ASSERT_TRUE(chooser.picked());
    EXPECT_EQ(chooser.picked()->name, QStringLiteral("Picture Viewer"));
    QTest::keyClicks(&field(chooser), QStringLiteral("gpicview"));
    EXPECT_EQ(chooser.shownNames(), QStringList{"Image Viewer"});
    ASSERT_TRUE(chooser.picked());
    EXPECT_EQ(chooser.picked()->path, installed);

    // Removed, it goes; what the field holds stays, and now finds nothing.
    ASSERT_TRUE(QFile::remove(installed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return apps.count() == before.size(); }, kDeadlineMs));
    EXPECT_EQ(field(chooser).text(), QStringLiteral("gpicview"));
    EXPECT_TRUE(chooser.shownNames().isEmpty());
    EXPECT_FALSE(chooser.picked());
    field(chooser).clear();
    EXPECT_EQ(chooser.shownNames(), before);
}

// Picking an application in the chooser opens the files with it, through its entry's command;
// a cancelled chooser opens nothing.
TEST_F(AppChooserTest, TheApplicationPickedOpensTheFilesAndCancelOpensNothing)
{
    const QString first = root + QStringLiteral("/first fox.png");
    const QString second = root + QStringLiteral("/second fox.png");
    write(first, "picture one");
    write(second, "picture two");

    openWithOther(show({first}), [](AppChooser &chooser) {
        QTest::keyClicks(&field(chooser), QStringLiteral("viewer"));
        chooser.reject();
    });
    openWithOther(show({second}), [](AppChooser &chooser) {
        QTest::keyClicks(&field(chooser), QStringLiteral("viewer"));
        QTest::keyClick(&field(chooser), Qt::Key_Return);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(recorded()); }, kDeadlineMs)) << "the viewer never started";
    // Only the second file: the cancelled choice started nothing before it.
    EXPECT_EQ(bytes(recorded()), (second + u'\n').toUtf8());
    EXPECT_FALSE(SearchModel::shared().notice().has_value()) << SearchModel::shared().notice()->toStdString();

    // A double click on a name opens with it too.
    QFile::remove(recorded());
    openWithOther(show({first, second}), [](AppChooser &chooser) {
        QListWidget &apps = list(chooser);
        QListWidgetItem *viewer = apps.findItems(QStringLiteral("Picture Viewer"), Qt::MatchExactly).value(0);
        ASSERT_NE(viewer, nullptr);
        const QRect place = apps.visualItemRect(viewer);
        QTest::mouseClick(apps.viewport(), Qt::LeftButton, {}, place.center());
        QTest::mouseDClick(apps.viewport(), Qt::LeftButton, {}, place.center());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(recorded()); }, kDeadlineMs)) << "the viewer never started";
    EXPECT_EQ(bytes(recorded()), (first + u'\n' + second + u'\n').toUtf8());
}

// Open is enabled exactly while there is a pick to open: taking the selection away (a Ctrl-click
// on the picked name, a click on blank space) disables it, and picking a name again enables it.
TEST_F(AppChooserTest, OpenIsEnabledOnlyWhileANameIsPicked)
{
    AppChooser chooser(QStringLiteral("Open with which app?"));
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    QListWidget &apps = list(chooser);
    auto *open = chooser.findChild<QPushButton *>(QStringLiteral("open"));
    ASSERT_NE(open, nullptr);
    const QPoint viewer = apps.visualItemRect(apps.item(1)).center();
    const QPoint blank(apps.viewport()->width() / 2, apps.viewport()->height() - 4);
    ASSERT_FALSE(apps.itemAt(blank)) << "the list has no blank space below its names";

    const struct {
        const char *gesture;
        QPoint place;
        Qt::KeyboardModifiers modifiers;
        bool picked;
    } cases[] = {
        {"click on a name", viewer, Qt::NoModifier, true},
        {"Ctrl-click on the picked name", viewer, Qt::ControlModifier, false},
        {"click on the name again", viewer, Qt::NoModifier, true},
        {"click on blank space", blank, Qt::NoModifier, false},
        {"click on a name after blank space", viewer, Qt::NoModifier, true},
    };
    for (const auto &c : cases) {
        QTest::mouseClick(apps.viewport(), Qt::LeftButton, c.modifiers, c.place);
        EXPECT_EQ(chooser.picked().has_value(), c.picked) << c.gesture;
        EXPECT_EQ(open->isEnabled(), c.picked) << c.gesture;
    }

    // Without a pick, Return in the field leaves the chooser open.
    QTest::mouseClick(apps.viewport(), Qt::LeftButton, Qt::ControlModifier, viewer);
    ASSERT_FALSE(chooser.picked());
    QTest::keyClick(&field(chooser), Qt::Key_Return);
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(chooser.result(), 0);
}
