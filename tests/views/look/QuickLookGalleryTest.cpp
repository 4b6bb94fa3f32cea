#include "views/look/QuickLookGallery.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Settings.h"
#include "support/Grabs.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/QuickLookWindow.h"
#include "views/look/WindowFrames.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Three pictures and a text file in a folder of their own.
struct Files {
    Files()
    {
        for (int n = 1; n <= 3; ++n) {
            const QString path = QDir(folder.path()).filePath(QStringLiteral("p%1.png").arg(n));
            test::scenery(240, 160, n).save(path, "PNG");
            urls << QUrl::fromLocalFile(path);
        }
        const QString text = QDir(folder.path()).filePath(QStringLiteral("notes.txt"));
        QFile file(text);
        file.open(QIODevice::WriteOnly);
        file.write("first line\nsecond line\n");
        urls << QUrl::fromLocalFile(text);
    }
    // The panel is shared by the tests: one left open would be closed by the next one's toggle.
    ~Files()
    {
        if (QuickLookGallery::shared().isVisible())
            QuickLookGallery::shared().panel()->hide();
    }
    QTemporaryDir folder;
    QList<QUrl> urls;
};

} // namespace

TEST(QuickLookGallery, ToggleShowsTheListAtTheIndexThenHidesWhateverTheList)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle(files.urls, 1);
    ASSERT_TRUE(gallery.isVisible());
    EXPECT_EQ(gallery.items(), files.urls);
    EXPECT_EQ(gallery.panel()->currentIndex(), 1);
    EXPECT_EQ(gallery.panel()->currentUrl(), files.urls[1]);

    gallery.toggle({files.urls[0]}, 0);
    EXPECT_FALSE(gallery.isVisible());
    // Hiding leaves the list as it was.
    EXPECT_EQ(gallery.items(), files.urls);
}

TEST(QuickLookGallery, IndexesOutsideTheListAreClamped)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    const QList<QUrl> three = files.urls.mid(0, 3);
    struct Case {
        int at;
        int shown;
    };
    for (const Case c : {Case{7, 2}, Case{-2, 0}, Case{2, 2}}) {
        gallery.toggle(three, c.at);
        ASSERT_TRUE(gallery.isVisible());
        EXPECT_EQ(gallery.panel()->currentIndex(), c.shown) << c.at;
        gallery.toggle(three, 0);
    }
}

TEST(QuickLookGallery, AnEmptyListWhileHiddenChangesNothing)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle(files.urls, 0);
    gallery.toggle({}, 0);
    ASSERT_FALSE(gallery.isVisible());
    gallery.toggle({}, 0);
    EXPECT_FALSE(gallery.isVisible());
    EXPECT_EQ(gallery.items(), files.urls);
}

TEST(QuickLookGallery, AnswersAreBoundedByTheList)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle(files.urls, 0);
    EXPECT_EQ(gallery.numberOfPreviewItems(), 4);
    EXPECT_EQ(gallery.previewItem(3), files.urls[3]);
    EXPECT_FALSE(gallery.previewItem(4).has_value());
    EXPECT_FALSE(gallery.previewItem(-1).has_value());
    EXPECT_FALSE(gallery.handle(nullptr));
}

TEST(QuickLookGallery, ArrowKeysPageThePreviewAndEscapeCloses)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle(files.urls, 0);
    QuickLookWindow *panel = gallery.panel();
    // A small picture may be read before the toggle returns.
    ASSERT_TRUE(test::eventually([panel] { return !panel->picture().isNull(); }));
    EXPECT_EQ(panel->shown(), QuickLookWindow::Shown::picture);
    EXPECT_EQ(panel->picture().size(), QSize(240, 160));

    QTest::keyClick(panel, Qt::Key_Left);
    EXPECT_EQ(panel->currentIndex(), 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentIndex(), 3);
    EXPECT_EQ(panel->shown(), QuickLookWindow::Shown::text);
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->currentIndex(), 3);

    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(gallery.isVisible());
    // Closed by its own key, the next toggle shows it again.
    gallery.toggle(files.urls, 2);
    EXPECT_TRUE(gallery.isVisible());
    EXPECT_EQ(panel->currentIndex(), 2);
}

TEST(QuickLookGallery, TheGalleryIsTheExistingLocalFilesOfTheShownResults)
{
    Files files;
    QList<RawHit> raws;
    for (int n = 0; n < 3; ++n) {
        RawHit raw = test::picture(n + 1);
        raw.full = files.urls[n].toString();
        raws << raw;
    }
    RawHit missing = test::picture(9);
    missing.full = QStringLiteral("file:///nowhere/gone.jpg");
    raws << missing << test::picture(10);
    SearchModel &model = test::showing(raws, QStringLiteral("bookmarks"));
    const QList<Hit *> shown = model.flat();
    QList<QUrl> expected;
    for (const Hit *hit : shown) {
        if (files.urls.mid(0, 3).contains(hit->local()))
            expected << hit->local();
    }
    for (const Hit *hit : shown) {
        const QuickLookGallery::Gallery gallery = QuickLookGallery::gallery(model, *hit);
        EXPECT_EQ(gallery.urls, expected);
        EXPECT_EQ(gallery.index, std::max(0, int(expected.indexOf(hit->local()))));
    }
}

TEST(QuickLookGallery, AHiddenPanelKeepsNoPictureAndReadsItAgainWhenShown)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle(files.urls, 1);
    QuickLookWindow *panel = gallery.panel();
    ASSERT_TRUE(test::eventually([panel] { return !panel->picture().isNull(); }));

    gallery.toggle(files.urls, 1);
    ASSERT_FALSE(gallery.isVisible());
    EXPECT_TRUE(panel->picture().isNull());

    gallery.toggle(files.urls, 1);
    ASSERT_TRUE(test::eventually([panel] { return !panel->picture().isNull(); }));
    EXPECT_EQ(panel->picture().size(), QSize(240, 160));
    gallery.toggle(files.urls, 1);
}

// The first time, the preview opens over the window it was opened from, centred on it, not in
// a corner of the screen; after that where the user left it: when shown again, and when made
// again at the next start of the application.
TEST(QuickLookGallery, ThePreviewOpensOverTheMainWindowThenWhereItWasLeft)
{
    Files files;
    QuickLookGallery &gallery = QuickLookGallery::shared();
    // As at the first start: no preview made yet, no frame kept.
    delete gallery.panel();
    Settings::remove(QString::fromLatin1(QuickLookWindow::kFrameName));
    QMainWindow main;
    main.setGeometry(210, 140, 1240, 800);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    gallery.toggle(files.urls, 0);
    QuickLookWindow *panel = gallery.panel();
    ASSERT_TRUE(gallery.isVisible());
    EXPECT_NE(panel->pos(), QPoint(0, 0));
    // Placed before it first shows, when the frame a window manager gives it is not known yet.
    const QPoint off = panel->frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(std::abs(off.x()), WindowFrames::kFrameRoom.width()) << off.x();
    EXPECT_LE(std::abs(off.y()), WindowFrames::kFrameRoom.height()) << off.y();

    const QPoint put = panel->pos() + QPoint(90, -60);
    panel->move(put);
    gallery.toggle(files.urls, 0);
    ASSERT_FALSE(gallery.isVisible());
    gallery.toggle(files.urls, 1);
    EXPECT_EQ(panel->pos(), put);

    // The next start makes the preview again.
    gallery.toggle(files.urls, 1);
    delete gallery.panel();
    gallery.toggle(files.urls, 0);
    ASSERT_TRUE(gallery.isVisible());
    EXPECT_NE(gallery.panel(), nullptr);
    EXPECT_EQ(gallery.panel()->pos(), put);
}

// A long file name ends with an ellipsis before the counter, never cut inside a word; the
// window's title and the name's help keep it whole.
TEST(QuickLookGallery, ALongFileNameEndsWithAnEllipsisAndTheTitleKeepsItWhole)
{
    Files files;
    const QString name = QStringLiteral(
        "a long walk along the harbour wall in the rain with grandmother and the dog after the storm of the night before.png");
    const QString path = files.folder.filePath(name);
    ASSERT_TRUE(test::scenery(240, 160, 7).save(path, "PNG"));
    QList<QUrl> urls = files.urls;
    urls.prepend(QUrl::fromLocalFile(path));
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle(urls, 0);
    QuickLookWindow *panel = gallery.panel();
    ASSERT_TRUE(gallery.isVisible());
    panel->resize(560, 400);
    QLabel *shown = nullptr;
    QLabel *counter = nullptr;
    for (QLabel *label : panel->findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("a long walk")))
            shown = label;
        if (label->text() == QStringLiteral("1 of 5"))
            counter = label;
    }
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(test::eventually([&] { return shown->width() < 400; }));
    EXPECT_TRUE(test::eventually([&] { return shown->text().endsWith(u'…'); }, 2000)) << shown->text().toStdString();
    EXPECT_EQ(panel->width(), 560);
    EXPECT_TRUE(name.startsWith(shown->text().chopped(1)));
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width());
    EXPECT_LE(shown->geometry().right(), counter->geometry().left());
    EXPECT_EQ(panel->windowTitle(), name);
    EXPECT_EQ(shown->toolTip(), name);

    // A short name is shown whole.
    QTest::keyClick(panel, Qt::Key_Right);
    ASSERT_TRUE(test::eventually([&] { return shown->text() == QStringLiteral("p1.png"); }));
    EXPECT_TRUE(shown->toolTip().isEmpty());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("p1.png"));
}

// A name with what a window's title reads as a mark in it ("[*]") is the title as it is.
TEST(QuickLookGallery, TheTitleShowsAFileNameAsItIs)
{
    Files files;
    const QString name = QStringLiteral("draft [*] final.png");
    const QString path = files.folder.filePath(name);
    ASSERT_TRUE(test::scenery(240, 160, 7).save(path, "PNG"));
    QuickLookGallery &gallery = QuickLookGallery::shared();
    gallery.toggle({QUrl::fromLocalFile(path)}, 0);
    ASSERT_TRUE(gallery.isVisible());
    QuickLookWindow *panel = gallery.panel();
    ASSERT_TRUE(panel->windowHandle());
    EXPECT_EQ(panel->windowHandle()->title(), name);
    gallery.toggle({QUrl::fromLocalFile(path)}, 0);
}

// A file that went after the preview opened shows a page of its own as the arrows reach it,
// its name and that it is no longer there, where a picture's page stayed blank and a video's
// black; the next arrow goes on to the file after it.
TEST(QuickLookGallery, AFileThatWentShowsAPageSayingSoAndTheArrowsGoOnPastIt)
{
    const struct {
        const char *name;
        const char *file; // made, put in the list second, then removed
    } cases[] = {
        {"a picture", "gone.png"},
        {"a video", "gone.webm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        const QString path = QDir(files.folder.path()).filePath(QString::fromLatin1(c.file));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("bytes");
        }
        const QList<QUrl> list{files.urls[0], QUrl::fromLocalFile(path), files.urls[1]};
        QuickLookGallery &gallery = QuickLookGallery::shared();
        gallery.toggle(list, 0);
        ASSERT_TRUE(gallery.isVisible());
        QuickLookWindow *panel = gallery.panel();
        ASSERT_TRUE(QFile::remove(path));

        QTest::keyClick(panel, Qt::Key_Right);
        EXPECT_EQ(panel->currentIndex(), 1);
        EXPECT_EQ(panel->currentUrl(), QUrl::fromLocalFile(path));
        EXPECT_EQ(panel->shown(), QuickLookWindow::Shown::file);
        auto *stack = panel->findChild<QStackedWidget *>();
        ASSERT_TRUE(stack && stack->currentWidget());
        const QImage page = stack->currentWidget()->grab().toImage();
        EXPECT_TRUE(test::drawnIn(page, page.rect())) << "the page says something";
        EXPECT_EQ(panel->windowTitle(), QString::fromLatin1(c.file));

        QTest::keyClick(panel, Qt::Key_Right);
        EXPECT_EQ(panel->currentIndex(), 2);
        // Until the next picture is read its page is blank, not the words of the file before.
        if (panel->picture().isNull()) {
            const QImage reading = stack->currentWidget()->grab().toImage();
            EXPECT_FALSE(test::drawnIn(reading, reading.rect())) << "the page while the picture is read";
        }
        EXPECT_TRUE(test::eventually([panel] { return !panel->picture().isNull(); }));
        EXPECT_EQ(panel->shown(), QuickLookWindow::Shown::picture);
        QTest::keyClick(panel, Qt::Key_Left);
        EXPECT_EQ(panel->shown(), QuickLookWindow::Shown::file) << "and back onto it";
    }
}
