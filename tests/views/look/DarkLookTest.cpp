// Every window and dialog of the application wears the dark look: its ground is dark and
// its words are light, dialogs made with Qt's standard classes included.
#include "fetch/FilePanels.h"
#include "local/LocalLibrary.h"
#include "support/Grabs.h"
#include "views/folders/LocalFoldersWindow.h"
#include "views/grid/FilePanelsUI.h"
#include "views/look/Brand.h"
#include "views/look/FileChooser.h"
#include "views/signin/SignInSiteDialog.h"
#include "views/signin/SignInWindow.h"

#include <QApplication>
#include <QScreen>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QPoint>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Where the ground is measured: this far in from the bottom left corner.
constexpr QPoint kGround(4, 4);

// The defaults describe a light window without words, so a look that was never measured fails both
// checks in expectDark().
struct Look {
    int groundLightness = 255;
    int lightPixels = 0; // pixels light enough to be words on the dark ground
};

Look lookOf(const QImage &shot)
{
    Look look;
    // Rows count from the top, so a picture 300 pixels high is measured at x 4, y 296.
    look.groundLightness = shot.pixelColor(kGround.x(), shot.height() - kGround.y()).lightness();
    for (int y = 0; y < shot.height(); y += 1) {
        for (int x = 0; x < shot.width(); x += 1) {
            // Lightness is the mean of the strongest and weakest channel: a grey of 200 counts,
            // while pure red, at about half of 255, does not.
            if (shot.pixelColor(x, y).lightness() > 190)
                ++look.lightPixels;
        }
    }
    return look;
}

// The picture of the modal dialog that `open` brings up, taken from inside its own loop.
QImage modalShot(const std::function<void()> &open)
{
    QImage shot;
    // Queued before open() is called, because open() blocks until the dialog closes; the timer
    // then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&shot] {
        // If no dialog comes up within five seconds the picture stays null, which expectDark()
        // reports as a failure.
        if (!QTest::qWaitFor([] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); }, 5000))
            return;
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        shot = dialog->grab().toImage();
        // Rejecting ends the dialog's loop and lets open() return, so the picture has to be taken
        // before this.
        dialog->reject();
    });
    open();
    return shot;
}

// `window`, when given, names the widget whose ground was measured.
void expectDark(const QImage &shot, const char *what, const QWidget *window = nullptr)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on to its next window.
    ASSERT_FALSE(shot.isNull()) << what;
    // Saved before anything is measured, so a picture that fails the checks can still be looked
    // at.
    EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("dark-%1.png").arg(QString::fromLatin1(what))));
    const Look look = lookOf(shot);
    std::string ground;
    if (window) {
        // childAt() gives null where no child covers the point; the ground is then the window's
        // own, and its class is named.
        const QWidget *under = window->childAt(kGround.x(), window->height() - kGround.y());
        ground = std::string(" under ") + (under ? under->metaObject()->className() : window->metaObject()->className());
    }
    EXPECT_LT(look.groundLightness, 60) << what << ": a light ground (lightness " << look.groundLightness << ")" << ground;
    EXPECT_GT(look.lightPixels, 40) << what << ": no light words on the ground";
}

} // namespace

TEST(DarkLook, EveryWindowAndDialogIsDarkWithLightWords)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    LocalLibrary library(home.filePath(QStringLiteral("index.sqlite")));
    library.setFolders({});
    // Comes before the calls to FilePanels::current() below, which are expected to bring up
    // dialogs.
    FilePanelsUI::install();

    SignInWindow::showWindow();
    SignInWindow *signIn = SignInWindow::current();
    ASSERT_NE(signIn, nullptr);
    // The window must be on screen before it is grabbed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(signIn));
    expectDark(signIn->grab().toImage(), "sign-in-window", signIn);
    signIn->close();

    LocalFoldersWindow folders(library);
    folders.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&folders));
    expectDark(folders.grab().toImage(), "folders-window", &folders);
    folders.close();

    // The answers of these dialogs are dropped, since modalShot() rejects each one once its
    // picture is taken.
    expectDark(modalShot([] {
                   static_cast<void>(FilePanels::current().confirmTrash(QStringLiteral("Move “a.jpg” to the Trash?"),
                                                                        QStringLiteral("1.0 MB.")));
               }),
               "trash-question");
    expectDark(modalShot([] { static_cast<void>(FilePanels::current().application(QStringLiteral("Open with which app?"))); }),
               "app-chooser");
    expectDark(modalShot([] { static_cast<void>(SignInSiteDialog::edit(std::nullopt)); }), "sign-in-site-dialog");
    expectDark(modalShot([] {
                   QFileDialog chooser;
                   FileChooser::prepare(chooser);
                   chooser.exec();
               }),
               "file-chooser");
}

TEST(DarkLook, AChooserOpensInPicturesElseHomeAtAUsableSize)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString pictures = home.filePath(QStringLiteral("Pictures"));
    const struct {
        const char *what;
        QString pictures;
        QString expected;
    } cases[] = {
        {"pictures folder there", pictures, pictures},
        {"pictures folder missing", home.filePath(QStringLiteral("Bilder")), home.path()},
        {"no pictures folder known", QString(), home.path()},
    };
    // Only "Pictures" is created; "Bilder" stays missing, so the second case falls back to home,
    // as the empty path does in the third.
    QDir().mkpath(pictures);
    for (const auto &c : cases)
        EXPECT_EQ(FileChooser::startFolder(c.pictures, home.path()), c.expected) << c.what;

    QFileDialog chooser;
    FileChooser::prepare(chooser);
    EXPECT_EQ(QDir(chooser.directory()).absolutePath(), QDir(FileChooser::startFolder()).absolutePath());
    // A plain QFileDialog starts in the working directory, so this shows that prepare() moved it.
    EXPECT_NE(QDir(chooser.directory()).absolutePath(), QDir::currentPath());
    // Its usual size, or as much of it as the screen holds.
    const QSize room = chooser.screen()->availableGeometry().size();
    // The lower bound is the smaller of the usual width and nine tenths of the screen's: on a
    // screen with 800 pixels free, at most 720 is demanded.
    EXPECT_GE(chooser.width(), std::min(FileChooser::kSize.width(), room.width() * 9 / 10));
    EXPECT_GE(chooser.height(), std::min(FileChooser::kSize.height(), room.height() * 9 / 10));
    // Measured with the window's frame, which must fit on the screen too.
    EXPECT_LE(chooser.frameGeometry().width(), room.width());
    QFileDialog given;
    // A folder passed in takes the place of the one startFolder() would pick.
    FileChooser::prepare(given, home.path());
    EXPECT_EQ(QDir(given.directory()).absolutePath(), QDir(home.path()).absolutePath());
}
