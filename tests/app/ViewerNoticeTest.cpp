// The notice while a viewer covers the window: a step past a file of this computer that went is
// told in a notice strip over the viewer, as the application builds its viewers.
#include "app/AppDelegate.h"
#include "app/MainTesting.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "support/Grabs.h"
#include "support/Settle.h"
#include "support/WaitFor.h"
#include "views/bars/NoticeBar.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/Slot.h"
#include "views/viewers/PictureViewer.h"
#include "views/viewers/VideoViewer.h"
#include "views/window/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ViewerNoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delegate = test::mainWithKeys(model);
        window = delegate->mainWindow();
    }

    void TearDown() override
    {
        model.setViewing(nullptr);
        model.setNotice(std::nullopt);
        delegate.reset();
    }

    // The viewer open now, with the buttons of its bar; none while both are closed.
    [[nodiscard]] QWidget *openViewer(QList<QAbstractButton *> &buttons) const
    {
        if (window->viewer()->isOpen()) {
            buttons = window->viewer()->buttons();
            return window->viewer();
        }
        auto *videos = window->videoViewerSlot()->findChild<VideoViewer *>();
        if (!videos || !videos->isOpen())
            return nullptr;
        buttons = videos->findChildren<QAbstractButton *>();
        buttons.removeIf([videos](QAbstractButton *button) { return !videos->isAncestorOf(button) || !button->isVisible(); });
        return videos;
    }

    // The result the open viewer shows.
    [[nodiscard]] Hit *shownHit() const
    {
        if (window->viewer()->isOpen())
            return window->viewer()->hit();
        auto *videos = window->videoViewerSlot()->findChild<VideoViewer *>();
        return videos ? videos->hit() : nullptr;
    }

    [[nodiscard]] QRect inWindow(const QWidget *widget) const
    {
        return {widget->mapTo(window, QPoint()), widget->size()};
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    MainWindow *window = nullptr;
};

} // namespace

// In either viewer, a step onto a file that went leaves the viewer where it was and shows the
// notice over the viewer, at the top of its picture, clear of its bar: the strip is what the
// window shows there, drawn, and it goes as the window's does, by its own dismiss button; the
// next press goes on past the file.
TEST_F(ViewerNoticeTest, AStepPastAFileThatWentShowsTheNoticeOverEitherViewer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *viewer;
        HitKind kind;
        const char *extension;
        const char *grab;
    } cases[] = {
        {"the picture viewer", HitKind::web, ".jpg", "picture-viewer-notice-over-it.png"},
        {"the video viewer", HitKind::video, ".webm", "video-viewer-notice-over-it.png"},
    };
    int run = 0;
    // Each case on its own: one that fails leaves the next to be tried.
    for (const auto &c : cases) [&] {
        SCOPED_TRACE(c.viewer);
        model.setViewing(nullptr);
        const QString folder = dir.filePath(QString::number(++run) + QStringLiteral("/Pictures"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const auto name = [&c](const char *stem) { return QString::fromLatin1(stem) + QString::fromLatin1(c.extension); };
        test::showing({test::localFile(folder, name("beach"), c.kind, 1), test::localFile(folder, name("sunset"), c.kind, 2),
                       test::localFile(folder, name("meadow"), c.kind, 3)},
                      QStringLiteral("bookmarks"));
        const QList<Hit *> hits = model.flat();
        ASSERT_EQ(hits.size(), 3);
        model.view(hits[0]);
        QList<QAbstractButton *> buttons;
        QWidget *viewer = nullptr;
        ASSERT_TRUE(test::waitFor([&] {
            viewer = openViewer(buttons);
            return viewer && viewer->isVisible();
        }));
        ASSERT_TRUE(QFile::remove(hits[1]->local().toLocalFile()));
        model.setNotice(std::nullopt);

        QTest::keyClick(viewer, Qt::Key_Right);
        const QString told = QStringLiteral("Open: ") + name("sunset") + QStringLiteral(" isn't in Pictures any more.");
        EXPECT_EQ(model.notice(), told);
        EXPECT_EQ(openViewer(buttons), viewer) << "the viewer stays";
        EXPECT_EQ(shownHit(), hits[0]);

        auto *notice = viewer->findChild<NoticeBar *>();
        ASSERT_TRUE(notice) << "the viewer shows the notice";
        ASSERT_TRUE(test::waitFor([&] { return notice->isVisible(); }));
        ASSERT_TRUE(test::settle(*window));
        EXPECT_EQ(notice->text(), told);
        const QRect strip = inWindow(notice);
        EXPECT_TRUE(inWindow(viewer).contains(strip)) << "within the viewer";
        EXPECT_TRUE(window->rect().contains(strip)) << "within the window";
        EXPECT_LT(strip.top() - inWindow(viewer).top(), viewer->height() / 4) << "at the top of the viewer";
        QWidget *seen = window->childAt(notice->mapTo(window, notice->rect().center()));
        EXPECT_TRUE(seen == notice || notice->isAncestorOf(seen)) << (seen ? seen->metaObject()->className() : "nothing");
        for (const QAbstractButton *button : std::as_const(buttons)) {
            if (button->isVisible() && !notice->isAncestorOf(button)) {
                EXPECT_FALSE(strip.intersects(inWindow(button))) << "it leaves " << button->text().toStdString() << " clear";
            }
        }
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(test::drawnIn(shot, inWindow(notice->label()))) << "its words are drawn";
        EXPECT_TRUE(test::saveGrab(shot, QString::fromLatin1(c.grab)));

        notice->dismissButton()->click();
        EXPECT_EQ(model.notice(), std::nullopt);
        EXPECT_TRUE(test::waitFor([&] { return !notice->isVisible(); }));
        EXPECT_FALSE(window->noticeBar()->isVisible());

        QTest::keyClick(viewer, Qt::Key_Right);
        EXPECT_EQ(openViewer(buttons), viewer);
        EXPECT_EQ(shownHit(), hits[2]);
        EXPECT_EQ(model.selected(), hits[2]->id());
        EXPECT_EQ(model.notice(), std::nullopt);
        EXPECT_FALSE(notice->isVisible());
        model.setViewing(nullptr);
    }();
}

// A viewer or the pager made while a notice shows takes its strip in at once: the strip never
// shows as a window of its own, as a bar with no parent would, for a moment, over the desktop.
TEST_F(ViewerNoticeTest, AViewerMadeWhileANoticeShowsOpensNoWindowForItsStrip)
{
    class Watch : public QObject
    {
    public:
        QStringList windows;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show) {
                if (auto *bar = qobject_cast<NoticeBar *>(watched); bar && bar->isWindow())
                    windows << bar->text();
            }
            return false;
        }
    } watch;
    delegate.reset();
    qApp->installEventFilter(&watch);
    model.setNotice(QStringLiteral("Saved sunset.jpg to Downloads."));
    delegate = test::mainWithKeys(model);
    window = delegate->mainWindow();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    test::showing({test::localFile(folder, QStringLiteral("beach.webm"), HitKind::video, 1),
                   test::localFile(folder, QStringLiteral("sunset.webm"), HitKind::video, 2)},
                  QStringLiteral("bookmarks"));
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 2);
    model.view(hits[0]);
    ASSERT_TRUE(test::waitFor([&] {
        auto *videos = window->videoViewerSlot()->findChild<VideoViewer *>();
        return videos && videos->isVisible();
    }));
    model.setViewing(nullptr);
    model.setReelsOpen(true);
    ASSERT_TRUE(test::waitFor([&] { return window->reelsSlot()->isVisible(); }));
    QTest::qWait(50);
    qApp->removeEventFilter(&watch);
    model.setReelsOpen(false);

    EXPECT_TRUE(watch.windows.isEmpty()) << watch.windows.join(u'\n').toStdString();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<NoticeBar *>(top)) << "a notice strip left as a window of its own";
    }
    EXPECT_EQ(window->viewer()->findChildren<NoticeBar *>().size(), 1);
    EXPECT_EQ(window->videoViewerSlot()->findChildren<NoticeBar *>().size(), 1);
    EXPECT_EQ(window->reelsSlot()->findChildren<NoticeBar *>().size(), 1);
}
