/*
 * Checks the bar at the top of the main window against the shared search model, in both
 * directions. Keys and clicks on the real widgets have to change the model's text, mode or search,
 * and changes made in the model have to show in the field, the tabs and the buttons. The model's
 * generation, read before and after a step, tells how many searches the step started. The model is
 * shared by the tests of a process, so a test sets the mode it needs or runs in a process of its
 * own.
 */
#include "views/bars/TopBar.h"

#include "model/SearchModel.h"
#include "runtime/SignIn.h"
#include "support/FreshProcess.h"
#include "views/bars/PillTabs.h"
#include "views/bars/RoundButton.h"
#include "views/bars/SearchField.h"
#include "views/look/MainUI.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"
#include "support/Settle.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

// The shared model can't go back to before its first search: a test that looks at a model no
// search has touched runs in a process of its own.

namespace {

// Holds a shown main window on the shared model, with the engines silenced before the window
// appears. The members are initialised from top to bottom: the window needs the model, and the bar
// is taken from the window.
class TopBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QLineEdit *edit() const { return bar->field()->edit(); }
    // Clicks the middle of the tab that stands for this mode, so the change goes through the same
    // mouse handling as a user's click.
    void clickTab(const QString &value)
    {
        QTest::mouseClick(bar->tabs(), Qt::LeftButton, {}, bar->tabs()->tabRect(value).center());
    }

    SearchModel &model = SearchModel::shared();
    MainWindow window{model};
    TopBar *bar = window.topBar();
};

// Makes a picture of one plain colour, so that a single pixel is enough to tell later which
// picture is shown.
QByteArray pngBytes(const QColor &colour = QColor(40, 120, 200))
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The image can be written only into a device that is open for writing; the bytes land in the
    // array the buffer was given.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(TopBarTest, TypedWordsGoIntoTheModelAndReturnSearchesThem)
{
    if (!test::inFreshProcess())
        return;
    QTest::keyClicks(edit(), QStringLiteral("red fox"));
    EXPECT_EQ(model.text(), "red fox");
    // Typing alone changes the text but starts no search; that takes Return.
    EXPECT_FALSE(model.started());

    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_TRUE(model.started());
    EXPECT_EQ(model.query().text, "red fox");
    EXPECT_FALSE(model.query().logos);

    // The model's text shows in the field when the model changes it.
    model.setText(QStringLiteral("grey wolf"));
    EXPECT_EQ(edit()->text(), "grey wolf");
}

TEST_F(TopBarTest, ReturnSearchesInTheCurrentModeButNotAmongFonts)
{
    model.setModeQuietly(QStringLiteral("logos"));
    model.setText(QStringLiteral("acme"));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_TRUE(model.query().logos);
    EXPECT_EQ(model.query().text, "acme");

    // Read just before Return is pressed on the fonts page. An equal number afterwards means no
    // search was started, and the query is still the one for "acme".
    const qint64 generation = model.generation();
    model.setModeQuietly(QStringLiteral("fonts"));
    model.setText(QStringLiteral("Inter"));
    QTest::keyClick(edit(), Qt::Key_Return);
    EXPECT_EQ(model.generation(), generation);
    EXPECT_EQ(model.query().text, "acme");
}

TEST_F(TopBarTest, HistoryAndSearchAgainWaitForASearchWhileTheOthersAlwaysWork)
{
    if (!test::inFreshProcess())
        return;
    EXPECT_FALSE(bar->backButton()->isEnabled());
    EXPECT_FALSE(bar->forwardButton()->isEnabled());
    EXPECT_FALSE(bar->againButton()->isEnabled());
    EXPECT_TRUE(bar->homeButton()->isEnabled());
    EXPECT_TRUE(bar->browserButton()->isEnabled());
    EXPECT_TRUE(bar->signInButton()->isEnabled());

    model.searchWords(QStringLiteral("otters"));
    // A click on a disabled button does nothing, so the test stops here if the search didn't
    // enable it.
    ASSERT_TRUE(bar->againButton()->isEnabled());
    const qint64 generation = model.generation();
    QTest::mouseClick(bar->againButton(), Qt::LeftButton);
    EXPECT_EQ(model.generation(), generation + 1);
    EXPECT_EQ(model.query().text, "otters");
    // Searching again counts as a new search but adds no step to go back to.
    EXPECT_FALSE(bar->backButton()->isEnabled());
}

TEST_F(TopBarTest, HomeLeavesTheFontsTabForPhotosAndShowsTheHomeFeed)
{
    model.setMode(QStringLiteral("fonts"));
    ASSERT_TRUE(window.showsFonts());
    QTest::mouseClick(bar->homeButton(), Qt::LeftButton);
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_EQ(bar->tabs()->mode(), "photos");
    EXPECT_TRUE(model.query().home);
    EXPECT_FALSE(window.showsFonts());

    // Over a search of another mode, Home starts the feed alone: no search of Photos that the feed
    // replaces at once, which Back would then show.
    for (const char *mode : {"videos", "local"}) {
        model.setModeQuietly(QString::fromLatin1(mode));
        model.searchWords(QStringLiteral("red fox"));
        model.setMode(QStringLiteral("fonts"));
        // Read after the fonts page is open, so the difference counts only what Home starts:
        // exactly one search.
        const qint64 generation = model.generation();
        QTest::mouseClick(bar->homeButton(), Qt::LeftButton);
        EXPECT_EQ(model.generation(), generation + 1) << mode;
        EXPECT_TRUE(model.query().home) << mode;
        EXPECT_EQ(model.mode(), "photos") << mode;
        // One step back has to land on the words searched before the feed, in their own mode. A
        // search of Photos started in between would turn up here instead.
        model.back();
        EXPECT_EQ(model.mode(), mode) << mode;
        EXPECT_EQ(model.query().text, "red fox") << mode;
        EXPECT_FALSE(model.query().home) << mode;
    }
}

TEST_F(TopBarTest, HomeFromTheFontsPageBeforeAnySearchStartsTheFeedOnce)
{
    if (!test::inFreshProcess())
        return;
    ASSERT_FALSE(model.started());
    model.setMode(QStringLiteral("fonts"));
    // Taken with the fonts page already open, so only the click on Home is counted.
    const qint64 generation = model.generation();
    QTest::mouseClick(bar->homeButton(), Qt::LeftButton);
    EXPECT_EQ(model.generation(), generation + 1);
    EXPECT_TRUE(model.query().home);
    EXPECT_FALSE(model.canBack()) << "a first home feed that the second replaced";
}

TEST_F(TopBarTest, TabsSetTheModeAndFollowIt)
{
    // From Photos, whatever mode an earlier test of this process left the shared model in.
    model.setModeQuietly(QStringLiteral("photos"));
    EXPECT_EQ(bar->tabs()->mode(), "photos");
    clickTab(QStringLiteral("videos"));
    EXPECT_EQ(model.mode(), "videos");
    EXPECT_EQ(bar->tabs()->mode(), "videos");
    clickTab(QStringLiteral("fonts"));
    EXPECT_EQ(model.mode(), "fonts");
    EXPECT_TRUE(window.showsFonts());

    model.setModeQuietly(QStringLiteral("logos"));
    EXPECT_EQ(bar->tabs()->mode(), "logos");
    // A mode without a tab has an empty rectangle.
    EXPECT_TRUE(bar->tabs()->tabRect(QStringLiteral("nothing")).isEmpty());
}

TEST_F(TopBarTest, ThePlaceholderFollowsTheModeAndTheQueryPicture)
{
    struct Case {
        const char *mode;
        bool photo;
        const char *placeholder;
    };
    // On the fonts page the text is the same with or without a query picture. Elsewhere a picture
    // changes it to an offer to type words instead, worded differently for this computer.
    const Case cases[] = {
        {"fonts", false, "Search fonts by name, or type the words to preview below"},
        {"fonts", true, "Search fonts by name, or type the words to preview below"},
        {"local", false, "Find pictures on this computer: words (what's in them, text, names), or paste a picture (Ctrl+V)"},
        {"local", true, "Type words to search this computer instead"},
        {"photos", false, "Search pictures by words, a link, or paste a picture (Ctrl+V)"},
        {"videos", true, "Type words to search them instead"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TopBar::placeholder(QString::fromUtf8(c.mode), c.photo), QString::fromUtf8(c.placeholder)) << c.mode;

    EXPECT_EQ(edit()->placeholderText(), TopBar::placeholder("photos", false));
    model.searchPhoto(pngBytes());
    // The picture has to be in the model before its place in the field means anything.
    ASSERT_FALSE(model.photo().isNull());
    EXPECT_TRUE(bar->field()->photo()->isVisible());
    EXPECT_EQ(edit()->placeholderText(), "Type words to search them instead");

    // A search by words drops the picture, and the placeholder goes back to the one without it.
    model.searchWords(QStringLiteral("kites"));
    EXPECT_FALSE(bar->field()->photo()->isVisible());
    EXPECT_EQ(edit()->placeholderText(), TopBar::placeholder("photos", false));
}

// A search by picture puts its picture into the field without moving anything: the bar keeps
// its height, and the tabs and buttons their places, and the picture sits in the middle of the
// field's height; the text leaves them where they were too.
TEST_F(TopBarTest, APictureInTheFieldLeavesTheBarsHeightAndItsButtonsWhereTheyWere)
{
    // Collects the bar's size and the geometry of the field, the tabs and two buttons, in a fixed
    // order, so that two lists can be compared as a whole. The bar is entered at 0,0 because only
    // its size matters.
    const auto places = [this] {
        QList<QRect> found{QRect(QPoint(0, 0), bar->size()), bar->field()->geometry()};
        for (QWidget *each : {static_cast<QWidget *>(bar->tabs()), static_cast<QWidget *>(bar->backButton()),
                              static_cast<QWidget *>(bar->signInButton())})
            found << each->geometry();
        return found;
    };
    // The first places are taken only once the layout has come to rest; otherwise a late move
    // would look as if the picture had caused it.
    ASSERT_TRUE(test::settle(window));
    const QList<QRect> before = places();

    model.searchPhoto(pngBytes());
    ASSERT_TRUE(test::waitFor([this] { return bar->field()->photo()->isVisible(); }));
    ASSERT_TRUE(test::settle(window));
    EXPECT_EQ(places(), before);
    const QRect photo = bar->field()->photo()->geometry();
    EXPECT_TRUE(bar->field()->rect().contains(photo));
    // In the middle of the field's height, as near as whole pixels allow.
    const int above = photo.top();
    // QRect::bottom() is the last row inside the rectangle, so the field's last row is its height
    // less one. With a field 30 high and a picture 22 high at 4, bottom is 25 and both gaps are 4.
    const int below = bar->field()->height() - 1 - photo.bottom();
    // An odd number of spare rows can't be halved, so one gap may be a pixel larger.
    EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";

    model.searchWords(QStringLiteral("kites"));
    ASSERT_TRUE(test::waitFor([this] { return !bar->field()->photo()->isVisible(); }));
    ASSERT_TRUE(test::settle(window));
    EXPECT_EQ(places(), before);
}

// The fonts page's field holds the words that narrow the fonts and nothing of the search by
// picture the page lies over, however the page was reached; the picture is back in the field as
// soon as a search by picture shows again, and not when what shows is no such search.
TEST_F(TopBarTest, TheFontsPagesFieldShowsOnlyItsWordsAndThePictureReturnsWithItsSearch)
{
    // The two colours differ by 160, 80 and 160 in red, green and blue, 400 in all. That is far
    // beyond the 40 allowed below, so one picture can't be taken for the other.
    const QColor earlier(200, 40, 40);
    const QColor later(40, 120, 200);
    // Gives the colour in the middle of the field's picture, or nothing while the picture is
    // hidden.
    const auto chip = [this]() -> std::optional<QColor> {
        const QLabel *photo = bar->field()->photo();
        if (!photo->isVisible())
            return std::nullopt;
        const QImage drawn = photo->pixmap().toImage();
        return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
    };
    // Adds up the differences of the three channels and allows a little under 40. No colour at all
    // is never near.
    const auto near = [](const std::optional<QColor> &shown, const QColor &wanted) {
        return shown && std::abs(shown->red() - wanted.red()) + std::abs(shown->green() - wanted.green())
                                + std::abs(shown->blue() - wanted.blue())
                            < 40;
    };
    // The two ways to have the later picture under the fonts page: searched before the tab is
    // clicked, or searched while the page already shows.
    enum class In { tab, pictureOverThePage };
    struct Case {
        const char *mode;
        In in;
        const char *out; // a tab's mode, or "back" or "home"
        std::optional<QColor> chipAfter;
    };
    std::vector<Case> cases;
    // Four modes, two ways in and six ways out, the four tabs, Back and Home, make 48 cases.
    for (const char *mode : {"photos", "logos", "videos", "local"}) {
        for (const In in : {In::tab, In::pictureOverThePage}) {
            for (const char *tab : {"photos", "logos", "videos", "local"})
                cases.push_back({mode, in, tab, later});
            // Back goes to the search before the page's: the earlier picture's.
            cases.push_back({mode, in, "back", earlier});
            // Home shows the feed, which is no search by picture, so no picture may be left in the
            // field.
            cases.push_back({mode, in, "home", std::nullopt});
        }
    }

    for (const Case &c : cases) {
        const QString where = QStringLiteral("%1, %2, out by %3")
                                  .arg(QString::fromLatin1(c.mode), c.in == In::tab ? QStringLiteral("tab") : QStringLiteral("over"),
                                       QString::fromLatin1(c.out));
        model.setModeQuietly(QString::fromLatin1(c.mode));
        // Searched first in each case, so that Back has the earlier picture to return to.
        model.searchPhoto(pngBytes(earlier));
        if (c.in == In::tab)
            model.searchPhoto(pngBytes(later));
        ASSERT_TRUE(c.in == In::pictureOverThePage || near(chip(), later)) << where.toStdString();

        clickTab(QStringLiteral("fonts"));
        ASSERT_TRUE(window.showsFonts()) << where.toStdString();
        // The same search as above, only made with the page open, so both ways leave the model
        // holding the later picture.
        if (c.in == In::pictureOverThePage)
            model.searchPhoto(pngBytes(later));
        // The model still has its picture here; the next check is about the field not showing it.
        ASSERT_FALSE(model.photo().isNull()) << where.toStdString();
        EXPECT_FALSE(chip()) << where.toStdString() << ": the picture in the fonts page's field";
        QTest::keyClicks(edit(), QStringLiteral("Inter"));
        // Exactly the typed word, so the field must have been empty when the page opened.
        EXPECT_EQ(edit()->text(), "Inter") << where.toStdString();
        EXPECT_EQ(model.text(), "Inter") << where.toStdString();
        EXPECT_FALSE(chip()) << where.toStdString() << ": the picture beside the typed words";
        EXPECT_EQ(edit()->placeholderText(), TopBar::placeholder(QStringLiteral("fonts"), true)) << where.toStdString();

        const QString out = QString::fromLatin1(c.out);
        if (out == u"back")
            QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        else if (out == u"home")
            QTest::mouseClick(bar->homeButton(), Qt::LeftButton);
        else
            clickTab(out);
        // The checks after this are about the field outside the fonts page, so they mean nothing
        // if the page is still there.
        ASSERT_FALSE(window.showsFonts()) << where.toStdString();
        if (c.chipAfter)
            EXPECT_TRUE(near(chip(), *c.chipAfter)) << where.toStdString() << ": the search's own picture in the field";
        else
            EXPECT_FALSE(chip()) << where.toStdString() << ": a picture with no search by picture shown";
        // Compared with the model and not with a fixed text, because what the field should hold
        // depends on the way out.
        EXPECT_EQ(edit()->text(), model.text()) << where.toStdString();
        EXPECT_EQ(edit()->placeholderText(), TopBar::placeholder(model.mode(), !model.photo().isNull())) << where.toStdString();
        // Clears the text, so that it isn't carried over into the next case.
        model.setText(QString());
    }
}

TEST_F(TopBarTest, ClearEmptiesTheTextWithoutSearching)
{
    if (!test::inFreshProcess())
        return;
    QToolButton *clear = bar->field()->clearButton();
    EXPECT_FALSE(clear->isVisible());
    QTest::keyClicks(edit(), QStringLiteral("a"));
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(edit()->text(), "");
    EXPECT_FALSE(clear->isVisible());
    // Neither typing nor clearing may start a search, which shows only in a process where none has
    // run yet.
    EXPECT_FALSE(model.started());
}

TEST_F(TopBarTest, TheCameraButtonTogglesThePicturePanelState)
{
    QToolButton *camera = bar->field()->cameraButton();
    QTest::mouseClick(camera, Qt::LeftButton);
    EXPECT_TRUE(window.ui().showUpload());
    // The same button closes the panel again, so the state ends as it began.
    QTest::mouseClick(camera, Qt::LeftButton);
    EXPECT_FALSE(window.ui().showUpload());
}

TEST_F(TopBarTest, TheGreenDotShowsWhileAnySiteIsSignedIn)
{
    EXPECT_FALSE(bar->signInButton()->dot());
    SignIn::shared().setState(QStringLiteral("google"), true);
    // One site signed in is enough for the dot, even when another is set to signed out after it.
    SignIn::shared().setState(QStringLiteral("bing"), false);
    EXPECT_TRUE(bar->signInButton()->dot());
    // With the last site signed out the dot goes, and the shared sign-in state is left without a
    // signed-in site for the tests that follow.
    SignIn::shared().setState(QStringLiteral("google"), false);
    EXPECT_FALSE(bar->signInButton()->dot());
}
