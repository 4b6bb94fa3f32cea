/*
 * Runs the web and the local start page inside a real main window, from the first empty state up
 * to a started search or a filled index. The model is shared by the whole process, so each test
 * begins with test::inFreshProcess() and returns at once where that is false. After that open()
 * builds the library, the window, both pages and the chip, and the tests act mostly through the
 * buttons of these. Slots, the notice bar and the index may follow only on a later turn of the
 * event loop, so they are waited for.
 */
#include "views/start/StartPage.h"

#include "local/IndexTesting.h"
#include "local/LocalLibrary.h"
#include "platform/Paths.h"
#include "support/FixtureWeb.h"
#include "support/FreshProcess.h"
#include "support/Grabs.h"
#include "views/bars/FilterRow.h"
#include "views/bars/LocalStatusChip.h"
#include "views/bars/NoticeBar.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/Brand.h"
#include "views/look/MainUI.h"
#include "views/look/Slot.h"
#include "views/look/Spinner.h"
#include "views/start/LocalStartPage.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

// The start pages in the main window's places for them, before any search has started; the
// model can't go back to that, so each test that looks at them runs in a process of its own.

namespace {

const QSize kWindow(1240, 840);
// The longest wait for an index run, in milliseconds. A wait ends as soon as its condition holds,
// so a quick run does not pay for the full minute.
constexpr int kIndexMs = 60000;

class StartPagesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A run still going would go on using the library while the members are destroyed, so its
        // end is awaited. `library` is null in a process where the test returned before open().
        if (library) {
            EXPECT_TRUE(test::waitFor([this] { return !library->running(); }, kIndexMs));
        }
    }

    // The window as the application fills it: the start page, the local one over `library`,
    // and the local index's chip where the engine chooser would be.
    void open()
    {
        test::silenceEngines();
        const QString home = *Paths::home();
        library = std::make_unique<LocalLibrary>(QDir(home).filePath(QStringLiteral("start-index.sqlite")));
        library->setReadText(false);
        // Without folders the local page starts out with nothing to index; the test that needs
        // pictures sets its folders later.
        library->setFolders({});
        window = std::make_unique<MainWindow>(model);
        window->resize(kWindow);
        // The slot is the parent and owns the page. `start`, `local` and `chip` are therefore
        // plain pointers, good only while `window` lives, and must not be deleted by the fixture.
        start = new StartPage(model, window->ui(), window->startSlot());
        window->startSlot()->box()->addWidget(start);
        local = new LocalStartPage(*library, model, window->localStartSlot());
        window->localStartSlot()->box()->addWidget(local);
        Slot *foundBy = window->filterRow()->foundBySlot();
        chip = new LocalStatusChip(*library, model, foundBy);
        foundBy->box()->addWidget(chip);
        window->show();
        // A failed ASSERT leaves only open() itself. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that the test does not go on with a window that is half set
        // up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The slots show what was put in them on the next turn.
        ASSERT_TRUE(test::waitFor([this] { return start->isVisible() || local->isVisible(); }));
    }

    // Gives the place in window coordinates because the pictures it is used with are grabs of the
    // whole window.
    QRect placeOf(const QWidget *widget) const { return {widget->mapTo(window.get(), QPoint(0, 0)), widget->size()}; }

    // Clicks `button` and calls `look` as the library's run begins, once the views have
    // followed it: on a busy machine a short run can end before the click returns. False when
    // no run began.
    bool clickAndLookAtTheRun(QAbstractButton *button, const std::function<void()> &look)
    {
        bool began = false;
        // The connection ends with this local object. Without it a later run would still call the
        // lambda, whose references to `began` and `look` would be dead by then.
        QObject context;
        // Qt calls directly connected slots in the order of their connection, so views that
        // connected while open() built them have followed the change before `look` is called.
        QObject::connect(library.get(), &LocalLibrary::indexingChanged, &context, [&] {
            // A change that ends a run is passed over. std::exchange returns the old value, false
            // at the first start and true after that, so `look` is called once at most even if
            // another run follows.
            if (library->indexing() && !std::exchange(began, true))
                look();
        });
        button->click();
        // True only when the run began inside click() itself; a run that starts on a later turn of
        // the event loop counts as none.
        return began;
    }

    QImage grab(const QString &name)
    {
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(test::saveGrab(shot, name)) << name.toStdString();
        return shot;
    }

    // The clipboard takes ownership of `data`, so callers pass a new object for each press and
    // neither delete nor reuse it.
    void pressClipboardButton(QMimeData *data)
    {
        QApplication::clipboard()->setMimeData(data);
        start->clipboardButton()->click();
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<LocalLibrary> library;
    // Declared after `library` and so destroyed before it: the pages and the chip in the window
    // hold a reference to the library.
    std::unique_ptr<MainWindow> window;
    StartPage *start = nullptr;
    LocalStartPage *local = nullptr;
    LocalStatusChip *chip = nullptr;
};

} // namespace

TEST_F(StartPagesTest, TheWebStartPageSaysWhatCanBeSearchedAndOffersThreeButtons)
{
    if (!test::inFreshProcess())
        return;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_FALSE(window->showsResults());
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(local->isVisible());
    QStringList texts;
    for (const QLabel *label : start->findChildren<QLabel *>()) {
        // Labels without text are left out, so the comparison below covers the words alone, in the
        // order in which findChildren meets them.
        if (!label->text().isEmpty())
            texts << label->text();
    }
    EXPECT_EQ(texts, QStringList({"Mirvo Media", StartPage::kHint, StartPage::kEngines, StartPage::kServices}));
    EXPECT_TRUE(StartPage::kHint.contains("(Ctrl+V)"));
    for (QPushButton *button : {start->chooseButton(), start->clipboardButton(), start->signInButton()}) {
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().isEmpty());
    }
    EXPECT_EQ(start->chooseButton()->text(), "Choose a Picture…");
    EXPECT_EQ(start->clipboardButton()->text(), "Search the Clipboard Picture");
    EXPECT_EQ(start->signInButton()->text(), "Sign In to Sites…");
    // The three buttons stand in one row, in that order.
    EXPECT_EQ(start->chooseButton()->y(), start->signInButton()->y());
    EXPECT_LT(start->chooseButton()->x(), start->clipboardButton()->x());
    EXPECT_LT(start->clipboardButton()->x(), start->signInButton()->x());

    // The button asks for a file through a signal of the window's MainUI. The spy counts the
    // request, and the test gives no answer to it.
    QSignalSpy wanted(&window->ui(), &MainUI::pictureFileWanted);
    start->chooseButton()->click();
    EXPECT_EQ(wanted.count(), 1);

    const QImage shot = grab(QStringLiteral("start-web.png"));
    // The big symbol in the accent, on the dark ground.
    EXPECT_GT(test::pixelsOf(shot, Brand::red(), placeOf(start->symbol()), 40), 40);
    // A point 8 pixels in from the left and the bottom edge, away from the page's words and
    // buttons, so it shows the bare ground.
    EXPECT_EQ(shot.pixelColor(8, shot.height() - 8), Brand::Look::ink());
}

TEST_F(StartPagesTest, TheClipboardButtonSearchesAPicturesLinkButNeverWords)
{
    if (!test::inFreshProcess())
        return;
    ASSERT_NO_FATAL_FAILURE(open());
    const QString nothing = QStringLiteral("There's no picture or link to search on the clipboard.");

    // Plain words, and an empty clipboard: the notice, and the start page stays.
    auto *words = new QMimeData;
    words->setText(QStringLiteral("red fox in the snow"));
    pressClipboardButton(words);
    // The model has the notice as soon as the click returns. The bar follows on a later turn and
    // is therefore waited for.
    EXPECT_EQ(model.notice(), nothing);
    EXPECT_FALSE(model.started());
    EXPECT_EQ(model.text(), QString()) << "words never become a search here";
    ASSERT_TRUE(test::waitFor([this] { return window->noticeBar()->isVisible(); }));
    EXPECT_EQ(window->noticeBar()->text(), nothing);
    QImage shot = grab(QStringLiteral("start-clipboard-words.png"));
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(test::drawnIn(shot, placeOf(window->noticeBar()->label())));

    // Cleared first, or the notice left by the plain words would satisfy the next check even if
    // the empty clipboard set none.
    model.setNotice(std::nullopt);
    pressClipboardButton(new QMimeData);
    EXPECT_EQ(model.notice(), nothing);
    EXPECT_FALSE(model.started());
    grab(QStringLiteral("start-clipboard-empty.png"));

    // A picture's link: the picture behind it is fetched, then searched.
    const QByteArray picture = test::encoded(test::scene(7, QSize(640, 480)), "JPEG", 90);
    // The handler keeps its own copy of the picture, since the shared fixture that holds it
    // outlives the locals of this test.
    test::FixtureWeb::shared().handle(QStringLiteral("img.example"), QStringLiteral("/harbour.jpg"),
                                      [picture](const test::FixtureWeb::Request &) {
                                          return test::FixtureWeb::Answer{200, picture, "image/jpeg", {}};
                                      });
    model.setNotice(std::nullopt);
    auto *link = new QMimeData;
    link->setText(QStringLiteral("https://img.example/harbour.jpg"));
    pressClipboardButton(link);
    // A link is searched in two steps: this text is set before the click returns, and the search
    // starts only when the picture has arrived.
    EXPECT_EQ(model.preparing(), QStringLiteral("Getting the picture at that link…"));
    ASSERT_TRUE(test::waitFor([this] { return window->noticeBar()->isVisible(); }));
    shot = grab(QStringLiteral("start-clipboard-link.png"));
    EXPECT_EQ(window->noticeBar()->text(), QStringLiteral("Getting the picture at that link…"));
    EXPECT_TRUE(test::drawnIn(shot, placeOf(window->noticeBar()->label())));
    ASSERT_TRUE(test::waitFor([this] { return model.started(); }, 30000));
    // The query must carry the data of the fetched picture; having started a search with the link
    // as words would not be enough.
    EXPECT_FALSE(model.query().b64.isEmpty());
    EXPECT_TRUE(window->showsResults());
}

TEST_F(StartPagesTest, TheClipboardButtonSearchesACopiedPicture)
{
    if (!test::inFreshProcess())
        return;
    ASSERT_NO_FATAL_FAILURE(open());
    auto *data = new QMimeData;
    // The clipboard holds encoded PNG bytes, with no text or link beside them, so the search can
    // only come from decoding those bytes.
    data->setData(QStringLiteral("image/png"), test::encoded(test::scene(8, QSize(400, 300)), "PNG"));
    pressClipboardButton(data);
    ASSERT_TRUE(test::waitFor([this] { return model.started(); }));
    EXPECT_FALSE(model.query().b64.isEmpty());
    EXPECT_FALSE(model.photo().isNull());
    ASSERT_TRUE(test::waitFor([this] { return window->showsResults(); }));
    const QImage shot = grab(QStringLiteral("start-clipboard-picture.png"));
    EXPECT_FALSE(start->isVisible());
    // The results area took the page's place and says how the search went.
    EXPECT_FALSE(window->results()->stateMessage().isEmpty());
    // A band across the full width of the results area, from 40 to 160 pixels below its top, which
    // is where the message has to be drawn.
    const QRect message(window->results()->mapTo(window.get(), QPoint(0, 40)), QSize(window->results()->width(), 120));
    EXPECT_TRUE(test::drawnIn(shot, message));
}

TEST_F(StartPagesTest, TheLocalStartPageFollowsTheIndexAndTheChipSitsInTheFilterRow)
{
    if (!test::inFreshProcess())
        return;
    ASSERT_NO_FATAL_FAILURE(open());
    // Only the model is told of the change. The window must follow it by itself, so the swap of
    // the two pages is waited for and not forced.
    model.setModeQuietly(QStringLiteral("local"));
    ASSERT_TRUE(test::waitFor([this] { return local->isVisible(); }));
    EXPECT_FALSE(start->isVisible());

    // Nothing indexed, no folders.
    EXPECT_FALSE(local->showButton()->isEnabled());
    EXPECT_FALSE(local->duplicatesButton()->isEnabled());
    EXPECT_EQ(local->duplicatesButton()->toolTip(), LocalStartPage::kDuplicatesHelp);
    EXPECT_EQ(local->updateButton()->text(), "Start Indexing");
    EXPECT_TRUE(local->updateButton()->isVisible());
    EXPECT_EQ(local->indexed()->text(), "Indexed: ");
    EXPECT_EQ(local->status()->text(), "No pictures indexed yet");
    EXPECT_FALSE(local->spinner()->isVisible());
    QImage shot = grab(QStringLiteral("start-local-empty.png"));
    EXPECT_GT(test::pixelsOf(shot, Brand::red(), placeOf(local->symbol()), 40), 40);

    // One picture in one folder.
    const QString root = QDir(*Paths::home()).filePath(QStringLiteral("start-pictures"));
    const QString holiday = QDir(root).filePath(QStringLiteral("Holiday"));
    const QString screens = QDir(root).filePath(QStringLiteral("Screens"));
    ASSERT_TRUE(test::writeScene(QDir(holiday).filePath(QStringLiteral("beach.jpg")), 1));
    library->setFolders({holiday});
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    // While it indexes: the spinner before the status, and no button that starts a run.
    EXPECT_TRUE(clickAndLookAtTheRun(local->updateButton(), [&] {
        EXPECT_TRUE(local->spinner()->isVisible());
        EXPECT_FALSE(local->updateButton()->isVisible());
        shot = grab(QStringLiteral("start-local-indexing.png"));
        EXPECT_TRUE(test::drawnIn(shot, placeOf(local->spinner())));
    }));
    // The run may have ended before the click returned, and QSignalSpy::wait() sees only signals
    // that come after it is called. The count is therefore checked first, and the wait is used
    // only when nothing has come yet.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kIndexMs));
    EXPECT_EQ(library->count(), 1);
    EXPECT_TRUE(local->showButton()->isEnabled());
    // A single picture has nothing to be compared with, so the search for duplicates stays off. It
    // becomes available below, once three are indexed.
    EXPECT_FALSE(local->duplicatesButton()->isEnabled());
    EXPECT_EQ(local->updateButton()->text(), "Update Index");
    EXPECT_TRUE(local->updateButton()->isVisible());
    EXPECT_FALSE(local->spinner()->isVisible());

    // A second folder: the names alone, in order, and enough pictures to compare.
    ASSERT_TRUE(test::writeScene(QDir(screens).filePath(QStringLiteral("one.jpg")), 2));
    ASSERT_TRUE(test::writeScene(QDir(screens).filePath(QStringLiteral("two.jpg")), 3));
    library->setFolders({holiday, screens});
    ASSERT_TRUE(test::indexOnce(*library, kIndexMs));
    // Both folders count: beach.jpg from the first run and the two new pictures in Screens make
    // three.
    EXPECT_EQ(library->count(), 3);
    EXPECT_TRUE(local->duplicatesButton()->isEnabled());
    EXPECT_EQ(local->indexed()->text(), "Indexed: Holiday, Screens");
    EXPECT_EQ(local->status()->text(), library->status());
    shot = grab(QStringLiteral("start-local-indexed.png"));
    EXPECT_TRUE(test::drawnIn(shot, placeOf(local->indexed())));

    // "Show the Pictures" searches this machine; the filter row then shows the index's chip.
    EXPECT_FALSE(chip->isVisible());
    local->showButton()->click();
    EXPECT_TRUE(model.started());
    EXPECT_TRUE(model.query().local);
    ASSERT_TRUE(test::waitFor([this] { return chip->isVisible(); }));
    EXPECT_EQ(chip->status()->text(), library->status());
    EXPECT_TRUE(chip->updateButton()->isVisible());
    EXPECT_EQ(chip->updateButton()->toolTip(), "Read new and changed pictures");
    EXPECT_FALSE(chip->spinner()->isVisible());
    EXPECT_EQ(chip->size(), chip->sizeHint()) << "never stretched or cut";
    shot = grab(QStringLiteral("local-status-chip.png"));
    EXPECT_TRUE(test::drawnIn(shot, placeOf(chip->status())));

    // Nothing on disk has changed since the last run, so this one may be over very soon. The
    // spinner can be checked reliably only from inside the signal that the run has begun.
    EXPECT_TRUE(clickAndLookAtTheRun(chip->updateButton(), [&] {
        EXPECT_TRUE(chip->spinner()->isVisible());
        EXPECT_FALSE(chip->updateButton()->isVisible());
        grab(QStringLiteral("local-status-chip-indexing.png"));
    }));
    ASSERT_TRUE(test::waitFor([this] { return !library->running(); }, kIndexMs));
    EXPECT_TRUE(chip->updateButton()->isVisible());
}
