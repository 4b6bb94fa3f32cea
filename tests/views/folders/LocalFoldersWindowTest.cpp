/*
 * Drives a LocalFoldersWindow over a real LocalLibrary whose index and pictures lie in a temporary
 * folder. Tests click the window's own buttons, wait for the library's signals, then compare what
 * the widgets show with what the index database holds. Work started by a click ends later, so each
 * spy is set up before the action it watches. Settings, the folder chooser's panel and the reveal
 * runner are shared by the whole process, so the fixture puts them back after each test. The last
 * test builds its own library, because its index file must be damaged before the library opens it.
 */
#include "views/folders/LocalFoldersWindow.h"

#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "platform/FolderReveal.h"
#include "runtime/Settings.h"
#include "support/Await.h"
#include "support/Grabs.h"
#include "views/folders/FolderChooser.h"
#include "views/look/Brand.h"
#include "views/look/Spinner.h"
#include "views/window/MainWindowTesting.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The "Pictures on This Computer" window over a library of its own and folders of made pictures.

namespace {

// The longest wait for a run or a recount, in milliseconds. A wait returns as soon as its signal
// comes, so only a failing test takes the full minute.
constexpr int kIndexMs = 60000;

class LocalFoldersWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A date left by an earlier test would bring up the last-updated line, which the first
        // test expects to be absent.
        Settings::remove(QStringLiteral("localLastUpdate"));
        // The tests compare paths as plain strings, so links in the temporary path are resolved
        // once here. canonicalFilePath() gives an empty string for a path that does not exist,
        // hence the check above comes first.
        base = QFileInfo(dir.path()).canonicalFilePath();
        library = std::make_unique<LocalLibrary>(base + QStringLiteral("/index.sqlite"));
        // Each test starts from no folders and with text reading off, whatever the library began
        // with. The text switch test counts on this: its one click must turn the setting on.
        library->setFolders({});
        library->setReadText(false);
        window = std::make_unique<LocalFoldersWindow>(*library);
        // A made drive list keeps the menu independent of what is mounted on the machine running
        // the tests.
        window->setDrives([] { return QStringList{QStringLiteral("/media/someone/Backup")}; });
        window->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // Panels and runners set by a test capture its local variables by reference, and those are
        // gone once the test body has returned.
        FolderChooser::setPanel({});
        FolderReveal::setRunner({});
        // A run still going, for instance after a failed assertion, is let finish while the
        // window, the library and the pictures all still exist.
        if (library->running()) {
            QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
            EXPECT_TRUE(ended.wait(kIndexMs));
        }
        // The window refers to the library, so it goes first, and before the settings are cleared.
        window.reset();
        Settings::remove(QStringLiteral("localLastUpdate"));
        Settings::remove(QStringLiteral("localReadText"));
    }

    // A folder of `count` made pictures.
    QString pictures(const QString &name, int count)
    {
        const QString folder = base + u'/' + name;
        // Each picture gets its own number, from 1 up: a count of 3 writes "picture 0.jpg" to
        // "picture 2.jpg" with numbers 1 to 3. The folder comes into being only with its first
        // picture, so a count of 0 leaves no folder.
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(test::writeScene(folder + QStringLiteral("/picture %1.jpg").arg(i), quint32(i + 1)));
        return folder;
    }

    // The paths the index holds.
    QStringList indexed()
    {
        // The query goes through the library's own database object and the test waits for the
        // answer. Sorting by path keeps the result the same from run to run.
        return test::await(library->db().on([](LocalDB &d) {
            QStringList found;
            d.query(QStringLiteral("SELECT path FROM pics ORDER BY path"), {}, [&found](const LocalDB::Row &r) { found << r.text(0); });
            return found;
        }));
    }

    // Finds a row by its exact path, so a trailing slash would not match, and gives null when
    // there is none. The window replaces its rows as the library changes, so look the row up again
    // instead of keeping the pointer.
    const LocalFoldersWindow::Row *row(const QString &path) const
    {
        for (const LocalFoldersWindow::Row &each : window->rows())
            if (each.path == path)
                return &each;
        return nullptr;
    }

    QImage grab(const QString &name)
    {
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(test::saveGrab(shot, name)) << name.toStdString();
        return shot;
    }

    // Members are destroyed in reverse order, so the folder stays until the library using the
    // index in it is gone.
    QTemporaryDir dir;
    QString base;
    std::unique_ptr<LocalLibrary> library;
    std::unique_ptr<LocalFoldersWindow> window;
};

TEST_F(LocalFoldersWindowTest, AnEmptyIndexShowsAnEmptyListAndTheIdleControls)
{
    EXPECT_EQ(window->windowTitle(), "Pictures on This Computer");
    EXPECT_TRUE(window->rows().isEmpty());
    const auto *scroll = window->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->height(), LocalFoldersWindow::kListMinHeight);
    EXPECT_FALSE(window->spinner()->isVisible());
    EXPECT_FALSE(window->progress()->isVisible());
    EXPECT_FALSE(window->stopButton()->isVisible());
    EXPECT_TRUE(window->startOverButton()->isVisible());
    EXPECT_EQ(window->startOverButton()->toolTip(), LocalFoldersWindow::kStartOverHelp);
    EXPECT_TRUE(window->updateButton()->isVisible());
    EXPECT_TRUE(window->updateButton()->isDefault());
    // Never updated: no last-updated line.
    EXPECT_FALSE(window->lastUpdated()->isVisible());
    EXPECT_FALSE(window->rebuildNote()->isVisible());
    EXPECT_EQ(window->status()->text(), "No pictures indexed yet");
    EXPECT_EQ(window->readTextBox()->toolTip(), LocalFoldersWindow::kReadTextHelp);
    grab(QStringLiteral("local-folders-empty.png"));

    // A drive is offered by its name, and choosing it adds its path.
    ASSERT_EQ(window->driveMenu()->actions().size(), 1);
    EXPECT_EQ(window->driveMenu()->actions().first()->text(), "Backup");
    window->driveMenu()->actions().first()->trigger();
    EXPECT_EQ(library->folders(), QStringList{"/media/someone/Backup"});
    const LocalFoldersWindow::Row *drive = row(QStringLiteral("/media/someone/Backup"));
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->icon, "externaldrive");
    // The made drive path is not there, so its row is marked missing and counts 0. Should the
    // choice start a run, TearDown waits for it.
    EXPECT_FALSE(drive->missing->isHidden());
    EXPECT_EQ(drive->count->text(), "0");
}

TEST_F(LocalFoldersWindowTest, AddingAFolderIndexesItWithProgressAndRemovingItEmptiesTheIndex)
{
    const QString trips = pictures(QStringLiteral("Trips"), 3);
    // The progress as the window shows it when the run first knows how much it reads.
    struct Seen {
        // Each default is the opposite of what is expected below, so a value that was not captured
        // cannot pass.
        bool spinner = false, progress = false, stop = false, update = true, lastUpdated = true;
        int maximum = 0;
    };
    std::optional<Seen> seen;
    // Declared after `seen`, so it is destroyed first and cuts the connection before the lambda's
    // captured variables go.
    QObject context;
    QObject::connect(library.get(), &LocalLibrary::todoChanged, &context, [&] {
        // Only the first signal with work to do is kept. It must be captured here, since the
        // controls are back to idle by the time the run has ended. Slots are called in the order
        // they were connected, and the window was built before this lambda was connected.
        if (seen || library->todo() == 0)
            return;
        seen = Seen{!window->spinner()->isHidden(), !window->progress()->isHidden(), !window->stopButton()->isHidden(),
                    !window->updateButton()->isHidden(), !window->lastUpdated()->isHidden(), window->progress()->maximum()};
        grab(QStringLiteral("local-folders-indexing.png"));
    });

    QStringList prompts;
    FolderChooser::setPanel([&](const QString &prompt, const QString &message) -> std::optional<QStringList> {
        prompts << prompt << message;
        // The trailing slash is there on purpose: ".../Trips/" must be stored as ".../Trips", as
        // the check on folders() below shows.
        return QStringList{trips + QStringLiteral("/")};
    });
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    window->addFolderButton()->click();
    EXPECT_EQ(prompts, (QStringList{"Index", "Choose the folders whose pictures Mirvo Media should find"}));
    EXPECT_EQ(library->folders(), QStringList{trips});
    EXPECT_TRUE(library->indexing());
    // wait() sees only signals that come after it is called, so the count is checked first in case
    // the run has already ended.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kIndexMs));

    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(seen->spinner);
    EXPECT_TRUE(seen->progress);
    EXPECT_EQ(seen->maximum, 3);
    EXPECT_TRUE(seen->stop);
    EXPECT_FALSE(seen->update);
    EXPECT_FALSE(seen->lastUpdated);

    // Done: the row counts what the index holds.
    EXPECT_EQ(indexed().size(), 3);
    // The row's count may follow the end of the run, so it is polled, with the row looked up anew
    // each time.
    ASSERT_TRUE(test::waitFor([&] { return row(trips) && row(trips)->count->text() == "3"; }));
    EXPECT_TRUE(row(trips)->missing->isHidden());
    EXPECT_EQ(row(trips)->name->text(), "Trips");
    EXPECT_EQ(row(trips)->icon, "folder");
    EXPECT_EQ(row(trips)->remove->toolTip(), LocalFoldersWindow::kRemoveHelp);
    EXPECT_FALSE(window->lastUpdated()->isHidden());
    EXPECT_TRUE(window->lastUpdated()->text().endsWith(". It updates by itself when Mirvo Media starts."));
    EXPECT_TRUE(window->progress()->isHidden());
    EXPECT_TRUE(window->stopButton()->isHidden());
    const QImage shot = grab(QStringLiteral("local-folders-indexed.png"));
    // The row's rectangle is mapped to window coordinates, because the picture is of the whole
    // window.
    EXPECT_TRUE(test::drawnIn(shot, QRect(row(trips)->line->mapTo(window.get(), QPoint(0, 0)), row(trips)->line->size())));

    // The same folder again changes nothing and starts no run.
    window->addFolderButton()->click();
    // The panel set above still answers with the same folder, so this click offers a duplicate.
    EXPECT_EQ(library->folders(), QStringList{trips});
    EXPECT_FALSE(library->running());

    // Show in Folder reveals the folder.
    QStringList revealed;
    // Takes the place of starting a program: it records the arguments and reports success through
    // `done`.
    FolderReveal::setRunner([&revealed](const QString &, const QStringList &arguments, std::function<void(bool)> done) {
        revealed << arguments.join(u' ');
        done(true);
    });
    row(trips)->reveal->click();
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_TRUE(revealed.first().contains(QUrl::fromLocalFile(trips).toEncoded()));

    // Removing takes the folder and its rows, without a question; the files stay.
    QSignalSpy counted(library.get(), &LocalLibrary::perFolderChanged);
    row(trips)->remove->click();
    EXPECT_TRUE(library->folders().isEmpty());
    EXPECT_TRUE(window->rows().isEmpty());
    // The folder and its row go within the click, but the pictures leave the index later, so the
    // database is read only after this signal.
    ASSERT_TRUE(counted.count() > 0 || counted.wait(kIndexMs));
    EXPECT_TRUE(indexed().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(trips + QStringLiteral("/picture 0.jpg")));
    // The last run's date stays beside an index that now holds nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->status()->text() == u"No pictures indexed yet"; }, kIndexMs));
    ASSERT_TRUE(library->lastUpdate().has_value());
    EXPECT_FALSE(window->lastUpdated()->isHidden());
    EXPECT_TRUE(window->lastUpdated()->text().startsWith(u"Last updated "));
}

TEST_F(LocalFoldersWindowTest, EscapeClosesTheWindow)
{
    window->activateWindow();
    // The key is sent once the window is active. keyClick() delivers it before returning, so the
    // result can be checked without waiting.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LocalFoldersWindowTest, AFolderThatIsGoneKeepsItsRowAndItsPictures)
{
    const QString trips = pictures(QStringLiteral("Trips"), 2);
    library->setFolders({trips});
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    // The first run put both pictures in the index; the second finds the whole folder gone, which
    // must not be taken for deleted pictures.
    ASSERT_TRUE(QDir(trips).removeRecursively());
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    // Its rows stay: the folder may be on a drive that comes back.
    EXPECT_EQ(indexed().size(), 2);
    ASSERT_TRUE(test::waitFor([&] { return row(trips) && row(trips)->count->text() == "2"; }));
    // isHidden() looks at the widget's own flag alone, while isVisible() below also needs every
    // parent to be shown.
    EXPECT_FALSE(row(trips)->missing->isHidden());
    EXPECT_EQ(row(trips)->missing->text(), "not connected");
    // What the window draws is the row just made, not the one it replaced.
    EXPECT_TRUE(row(trips)->line->isVisible());
    EXPECT_TRUE(row(trips)->missing->isVisible());
    // The words are drawn in the look's orange, apart from the row's name. Which face draws
    // them depends on the fonts the process has registered, so their pixels are no measure.
    QLabel *missing = row(trips)->missing;
    // A style sheet's colours reach the palette only when the widget is polished, so this is done
    // before reading them.
    missing->ensurePolished();
    EXPECT_EQ(missing->palette().color(missing->foregroundRole()), Brand::Look::orange());
    QLabel *name = row(trips)->name;
    name->ensurePolished();
    EXPECT_NE(name->palette().color(name->foregroundRole()), Brand::Look::orange());
    grab(QStringLiteral("local-folders-missing.png"));
}

TEST_F(LocalFoldersWindowTest, TheDefaultFoldersAHomeLacksReadNotConnectedUntilItHasThem)
{
    // A home with its Pictures only, as on a first start.
    const QString home = base + QStringLiteral("/home");
    const QString shown = pictures(QStringLiteral("home/Pictures"), 1);
    const QString desktop = home + QStringLiteral("/Desktop");
    const QString downloads = home + QStringLiteral("/Downloads");
    // The default folders are resolved against the made home, giving three rows of which only
    // Pictures exists on disk.
    library->setFolders(LocalLibrary::defaultFolders(home));
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    ASSERT_TRUE(test::waitFor([&] { return row(shown) && row(shown)->count->text() == "1"; }));
    ASSERT_EQ(window->rows().size(), 3);
    EXPECT_TRUE(row(shown)->missing->isHidden());
    for (const QString &lacking : {desktop, downloads}) {
        ASSERT_NE(row(lacking), nullptr) << lacking.toStdString();
        EXPECT_TRUE(row(lacking)->missing->isVisible()) << lacking.toStdString();
        EXPECT_EQ(row(lacking)->count->text(), "0");
    }
    grab(QStringLiteral("local-folders-defaults.png"));

    // The Desktop made later is indexed by the next run, and its row is connected.
    ASSERT_TRUE(test::writeScene(desktop + QStringLiteral("/note.jpg"), 9));
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    ASSERT_TRUE(test::waitFor([&] { return row(desktop) && row(desktop)->count->text() == "1"; }));
    EXPECT_TRUE(row(desktop)->missing->isHidden());
    EXPECT_TRUE(row(downloads)->missing->isVisible());
}

TEST_F(LocalFoldersWindowTest, TheTextSwitchStartsNoRunAndStartOverReadsEverythingAgain)
{
    const QString trips = pictures(QStringLiteral("Trips"), 2);
    library->setFolders({trips});
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    // Reads the `added` value of each picture in path order, so the same position in two readings
    // means the same picture.
    const auto added = [this] {
        return test::await(library->db().on([](LocalDB &d) {
            QList<double> found;
            d.query(QStringLiteral("SELECT added FROM pics ORDER BY path"), {}, [&found](const LocalDB::Row &r) { found << r.real(0); });
            return found;
        }));
    };
    const QList<double> first = added();
    ASSERT_EQ(first.size(), 2);

    // The switch saves the setting and leaves the index alone.
    window->readTextBox()->click();
    EXPECT_TRUE(library->readText());
    EXPECT_EQ(Settings::value(QStringLiteral("localReadText")), QVariant(true));
    EXPECT_FALSE(library->running());
    EXPECT_FALSE(library->indexing());

    // Start Over empties the index and reads every picture again; the count passes through 0.
    QList<qint64> counts;
    QObject context;
    QObject::connect(library.get(), &LocalLibrary::countChanged, &context, [&] { counts << library->count(); });
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    window->startOverButton()->click();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kIndexMs));
    // Exactly two changes are expected: to 0 when the index is emptied, then straight to 2, with
    // no step at 1.
    EXPECT_EQ(counts, (QList<qint64>{0, 2}));
    const QList<double> second = added();
    ASSERT_EQ(second.size(), 2);
    // A strictly later value shows that the picture was written again and not kept from the first
    // run.
    EXPECT_GT(second[0], first[0]);
}

TEST_F(LocalFoldersWindowTest, StopKeepsItsButtonUntilTheRunHasEnded)
{
    const QString trips = pictures(QStringLiteral("Trips"), 4);
    library->setFolders({trips});
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    window->updateButton()->click();
    EXPECT_TRUE(library->indexing());
    EXPECT_FALSE(window->stopButton()->isHidden());
    EXPECT_TRUE(window->updateButton()->isHidden());
    EXPECT_TRUE(window->startOverButton()->isHidden());
    window->stopButton()->click();
    EXPECT_TRUE(library->stopRequested());
    // Nothing else happens at the click: the run ends at its next check.
    EXPECT_TRUE(library->indexing());
    EXPECT_FALSE(window->stopButton()->isHidden());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kIndexMs));
    EXPECT_TRUE(window->stopButton()->isHidden());
    EXPECT_FALSE(window->updateButton()->isHidden());
    // Anything from 0 to 3 passes, as the number depends on where the run notices the request. All
    // 4 would mean that Stop had no effect.
    EXPECT_LT(indexed().size(), 4);
}

TEST_F(LocalFoldersWindowTest, ASecondShowRaisesTheSameWindowAndRecounts)
{
    const QString trips = pictures(QStringLiteral("Trips"), 1);
    library->setFolders({trips});
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    // Closing only hides the window; the fixture still owns it, and the same object is shown again
    // below.
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Rows written behind the library's back show once the window comes up again.
    test::await(library->db().on([trips](LocalDB &d) {
        // No such file exists on disk. The row counts what the index holds, so the one real
        // picture and this entry make 2.
        d.run(QStringLiteral("INSERT INTO pics (path, size) VALUES (?, 5000)"),
              QList<LocalDB::Args>{LocalDB::Args{trips + QStringLiteral("/extra.jpg")}});
    }));
    QSignalSpy counted(library.get(), &LocalLibrary::perFolderChanged);
    window->showWindow();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(counted.count() > 0 || counted.wait(kIndexMs));
    EXPECT_EQ(row(trips)->count->text(), "2");
}

} // namespace

namespace {

TEST(LocalFoldersWindowRebuild, ADamagedIndexShowsItsRebuildUntilARunHasReadTheFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("index.sqlite"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 8192 bytes of "x" lack the header an SQLite file begins with, so this cannot be opened
        // as a database. The block closes the file, and so writes it out, before the library opens
        // it.
        file.write(QByteArray(8192, 'x'));
    }
    LocalLibrary library(path);
    library.setReadText(false);
    const QString trips = dir.filePath(QStringLiteral("Trips"));
    ASSERT_TRUE(test::writeScene(trips + QStringLiteral("/beach.jpg"), 3));
    library.setFolders({trips});
    LocalFoldersWindow window(library);
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.rebuildNote()->isHidden());
    EXPECT_EQ(window.rebuildNote()->text(), LocalFoldersWindow::kRebuildLine);
    // The folder keeps its row while the index is being rebuilt, since the list of folders does
    // not come from the index.
    ASSERT_EQ(window.rows().size(), 1);
    EXPECT_TRUE(window.rows().first().line->isVisible());
    EXPECT_TRUE(test::saveGrab(window.grab().toImage(), QStringLiteral("local-folders-rebuild.png")));

    // One complete run over the folders takes the note away, and the count of 1 shows that
    // beach.jpg was read into the new index.
    ASSERT_TRUE(test::indexOnce(library, kIndexMs));
    EXPECT_TRUE(window.rebuildNote()->isHidden());
    EXPECT_EQ(library.count(), 1);
    // This test has no fixture to clean up after it, so it removes the stored settings itself, the
    // folder list included.
    Settings::remove(QStringLiteral("localLastUpdate"));
    Settings::remove(QStringLiteral("localReadText"));
    Settings::remove(QStringLiteral("localFolders"));
}

} // namespace
