/*
 * Checks how the engine chooser words each engine's state, picks its icon address and keeps its
 * pop-up list in step with the searches. The first tests call static functions on hand-made
 * values; the others drive a real button inside a shown main window. There a test starts a search
 * through the model, may report engine states through WebSearch's onState hook, and then reads the
 * chip, the rows, the stored settings or grabbed pixels. The set of listed engines follows the
 * current query, so most window tests search before they read it. Sign-in marks and the user's own
 * engines outlive a single window, so the fixture clears them after each test.
 */
#include "views/bars/FoundByButton.h"

#include "local/GeneratedPictures.h"
#include "model/SharedModel.h"
#include "runtime/EngineTable.h"
#include "runtime/Mine.h"
#include "runtime/Settings.h"
#include "runtime/SignIn.h"
#include "support/Grabs.h"
#include "views/bars/EngineChip.h"
#include "views/bars/FilterRow.h"
#include "views/bars/FoundByList.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The key doubles as the name, so a case needs only one string. Fields not set here keep the
// defaults EngineInfo gives them.
EngineInfo row(const QString &key, const QString &url = {}, bool words = true)
{
    EngineInfo info;
    info.key = key;
    info.name = key;
    info.url = url;
    info.words = words;
    return info;
}

// The separator belongs to the note, so a caller can append it as it is, and a clean finish adds
// nothing. A robot check still open reads " - robot check", while a search that finished on one
// reads " - paused".
TEST(EngineChip, NotesEachStateAsAShortSuffix)
{
    const struct {
        EngineState state;
        const char *note;
    } cases[] = {
        {EngineState::waiting(), " - waiting"},
        {EngineState::searching(), " - searching…"},
        {EngineState::robot(), " - robot check"},
        {EngineState::paused(), " - paused"},
        {EngineState::finished(), ""},
        {EngineState::finished(EngineError::signIn()), " - sign in"},
        {EngineState::finished(EngineError::robot()), " - paused"},
        {EngineState::finished(EngineError::page(QStringLiteral("HTTP 503"))), " - HTTP 503"},
        {EngineState::finished(EngineError::script(QStringLiteral("no results list"))), " - no results list"},
        {EngineState::finished(EngineError::timeout(QStringLiteral("timed out after 45 s"))), " - timed out after 45 s"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.note);
        // The expected notes are byte strings, and "…" takes more than one byte, so they are
        // decoded as UTF-8 before the comparison.
        EXPECT_EQ(EngineChip::note(each.state), QString::fromUtf8(each.note));
    }
}

// Facts is filled in order with the keys switched off, the state by key, the count by key and the
// keys signed in. For "x" finished with 3 found and signed in, the parts join to "● signed in ·
// done"; put "x" in the first set and the line is just "off".
TEST(FoundByListStateLine, FollowsOffThenTheStateThenTheUsersOwnThenTheSignIn)
{
    const EngineInfo plain = row(QStringLiteral("bing"));
    // Key and url come from the same address, as they would for an engine the user added. The
    // channel differs from the site below both in its address and in its words flag.
    const EngineInfo channel = row(Mine::key(QStringLiteral("https://www.youtube.com/@nasa")),
                                   QStringLiteral("https://www.youtube.com/@nasa"), false);
    const EngineInfo site = row(Mine::key(QStringLiteral("https://lanterns.example")), QStringLiteral("https://lanterns.example"));
    const EngineInfo signedIn = row(QStringLiteral("x"));
    const struct {
        const char *name;
        EngineInfo engine;
        FoundByList::Facts facts;
        const char *line;
    } cases[] = {
        {"not started", plain, {}, ""},
        {"searching", plain, {{}, {{"bing", EngineState::searching()}}, {}, {}}, "searching…"},
        {"waiting", plain, {{}, {{"bing", EngineState::waiting()}}, {}, {}}, "waiting"},
        {"robot check", plain, {{}, {{"bing", EngineState::robot()}}, {}, {}}, "robot check"},
        {"paused", plain, {{}, {{"bing", EngineState::paused()}}, {}, {}}, "paused"},
        {"done", plain, {{}, {{"bing", EngineState::finished()}}, {{"bing", 12}}, {}}, "done"},
        {"found nothing", plain, {{}, {{"bing", EngineState::finished()}}, {{"bing", 0}}, {}}, "nothing found"},
        {"no count at all", plain, {{}, {{"bing", EngineState::finished()}}, {}, {}}, "nothing found"},
        {"robot check unanswered", plain, {{}, {{"bing", EngineState::finished(EngineError::robot())}}, {}, {}}, "paused"},
        {"needs a sign-in", plain, {{}, {{"bing", EngineState::finished(EngineError::signIn())}}, {}, {}}, "sign in"},
        {"page error", plain, {{}, {{"bing", EngineState::finished(EngineError::page("HTTP 503"))}}, {}, {}}, "HTTP 503"},
        {"error text with dashes and blanks at its ends", plain,
         {{}, {{"bing", EngineState::finished(EngineError::script(" - no list - "))}}, {}, {}}, "no list"},
        {"off beats everything", plain, {{"bing"}, {{"bing", EngineState::searching()}}, {}, {"bing"}}, "off"},
        {"a YouTube channel of the user's", channel, {}, "yours · videos"},
        {"another site of the user's", site, {}, "yours · pictures and videos"},
        {"signed in, not started", signedIn, {{}, {}, {}, {"x"}}, "● signed in"},
        {"signed in and done", signedIn, {{}, {{"x", EngineState::finished()}}, {{"x", 3}}, {"x"}}, "● signed in · done"},
        {"signed in but off", signedIn, {{"x"}, {}, {}, {"x"}}, "off"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(FoundByList::stateLine(each.engine, each.facts), QString::fromUtf8(each.line));
    }
}

// An address of the engine's own wins and is returned whole, path included. Without one the key
// picks the site, and "commons" shows that this isn't always the key with ".com" after it.
TEST(FoundByListIcons, AreTheUsersAddressOrTheKeysSite)
{
    EXPECT_EQ(FoundByList::iconAddress(row(QStringLiteral("bing"))), QStringLiteral("https://bing.com"));
    EXPECT_EQ(FoundByList::iconAddress(row(QStringLiteral("commons"))), QStringLiteral("https://commons.wikimedia.org"));
    EXPECT_EQ(FoundByList::iconAddress(row(QStringLiteral("my.1"), QStringLiteral("https://lanterns.example/a"))),
              QStringLiteral("https://lanterns.example/a"));
}

// Answers the dialog that "Add Your Own Engine…" brings up with a name and an address, once
// the dialog shows: it runs in a loop of its own, started after the press has returned.
class MineDialogAnswer final : public QObject
{
public:
    // Create it before the press that opens the dialog, or the Show event goes by unseen. If no
    // such dialog appears, destroying the object also takes the filter off the application.
    MineDialogAnswer(QString name, QString address)
        : m_name(std::move(name))
        , m_address(std::move(address))
    {
        qApp->installEventFilter(this);
    }

    // Installed on the application, this sees the events of all sorts of objects, so it has to
    // pick out the one dialog by type, event and object name. It returns false on both paths, so
    // the event still reaches its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || dialog->objectName() != u"mineDialog")
            return false;
        // One dialog is answered per object; a later one with the same name is left alone.
        qApp->removeEventFilter(this);
        // The zero timer puts the typing off until the Show event has been handled. Name and
        // address are captured by value, so the lambda doesn't need this object any more, and with
        // the dialog as context the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, name = m_name, address = m_address] {
            dialog->findChild<QLineEdit *>(QStringLiteral("name"))->setText(name);
            dialog->findChild<QLineEdit *>(QStringLiteral("address"))->setText(address);
            dialog->accept();
        });
        return false;
    }

private:
    QString m_name;
    QString m_address;
};

// Each test gets its own model, window and button. The button is placed in the filter row's slot
// by hand here, so the tests hold a pointer to the very one they press.
class FoundByTest : public test::SharedModelTest
{
protected:
    void SetUp() override
    {
        test::SharedModelTest::SetUp();
        test::silenceEngines();
        window.resize(1240, 840);
        Slot *slot = window.filterRow()->foundBySlot();
        button = new FoundByButton(model, slot);
        // Adding the button to the slot's layout gives it a Qt parent that owns it, which is why
        // TearDown closes it but doesn't delete it.
        slot->box()->addWidget(button);
        window.show();
        // A fatal failure here skips the test body, yet TearDown still runs; the button is already
        // set by then, so TearDown can use it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The pop-up closes first, so the resets below don't have to update an open list. The base
    // class comes last, the reverse of SetUp.
    void TearDown() override
    {
        button->setOpen(false);
        // keys() returns a list of its own, so changing the marks inside the loop doesn't disturb
        // the iteration.
        for (const QString &key : SignIn::marks().keys())
            SignIn::shared().setState(key, false);
        Mine::save({});
        // Saving an empty list changes what is stored; the reload makes the engine table follow
        // it, so the next test doesn't start with this one's engines.
        Engines::reloadMine();
        test::SharedModelTest::TearDown();
    }

    // A finished search by words: google ran and found nothing.
    void searchWords()
    {
        model.begin(test::wordsQuery(QStringLiteral("harbour")), true);
        // A failed ASSERT returns only from this helper, not from the test that called it. A
        // caller that must stop as well has to ask HasFatalFailure().
        ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    }

    // Gives a pointer to the list's entry, not a copy, so look the row up again after the rows may
    // have been rebuilt. An unknown key records a failure and yields nullptr, which callers check
    // before they go on to use several of the row's widgets.
    const FoundByList::Row *rowOf(const QString &key) const
    {
        for (const FoundByList::Row &each : button->list()->rows()) {
            if (each.key == key)
                return &each;
        }
        ADD_FAILURE() << "no row " << key.toStdString();
        return nullptr;
    }

    // The keys keep the model's order, which the rows are compared against. The result belongs to
    // the current query: a search by picture lists other engines than one by words.
    QStringList listed() const
    {
        QStringList keys;
        for (const EngineInfo &engine : model.engineList())
            keys << engine.key;
        return keys;
    }

    // The list fills the pop-up: under "Add Your Own Engine…" there are only the list's and the
    // menu's own margins, and every row shows unless the pop-up reaches the screen's foot.
    void expectFitted(const char *when) const
    {
        SCOPED_TRACE(when);
        // Layout changes are posted as events, so sizes read before these have run could be the
        // old ones.
        QCoreApplication::processEvents();
        QMenu *popover = button->popover();
        FoundByList *list = button->list();
        QPushButton *add = list->addButton();
        // Maps the point just under the button into the pop-up. With a pop-up 500 high and the
        // button ending at 480, 20 pixels are left, within the 26 allowed.
        const int addBottom = add->mapTo(popover, QPoint(0, add->height())).y();
        EXPECT_TRUE(popover->rect().contains(QRect(add->mapTo(popover, QPoint(0, 0)), add->size())));
        EXPECT_LE(popover->height() - addBottom, 14 + 12) << "an empty band under the last control";
        const QRect screen = popover->screen()->availableGeometry();
        const int rows = list->rowsHeight();
        // Rows may scroll only when the pop-up has used up the screen. With rows 900 high in an
        // area of 600 and a screen bottom of 1039, the pop-up must reach at least 999; in the
        // other case the area must match the rows exactly, with no spare room.
        if (list->rowsArea()->height() < rows)
            EXPECT_GE(popover->geometry().bottom(), screen.bottom() - 40) << "rows scroll while room is left";
        else
            EXPECT_EQ(list->rowsArea()->height(), rows);
        // In both cases above the area is no taller than the rows, so this asks for a viewport as
        // tall as the area: no frame or horizontal scroll bar may take a slice of it.
        EXPECT_GE(list->rowsArea()->viewport()->height(), std::min(rows, list->rowsArea()->height()));
    }

    // The model lives in the base class, so it is built before the window that refers to it and
    // destroyed after it.
    MainWindow window{model};
    FoundByButton *button = nullptr;
};

} // namespace

TEST_F(FoundByTest, TheChipSumsUpTheListedEnginesThatAreOn)
{
    searchWords();
    const QStringList keys = listed();
    // With more than two engines, "one off", "only one on" and "none on" are three different
    // cases, each with its own wording.
    ASSERT_GT(keys.size(), 2);
    EXPECT_EQ(button->chip()->text(), "Found by: all");
    EXPECT_FALSE(button->chip()->lit());
    EXPECT_EQ(button->chip()->toolTip(), "Which engines search: tick or untick any");

    // setOff replaces the whole set, so each step here starts afresh. With 12 engines listed this
    // one reads "Found by: 11 of 12".
    model.setOff({keys.first()});
    EXPECT_EQ(button->chip()->text(), QStringLiteral("Found by: %1 of %2").arg(keys.size() - 1).arg(keys.size()));
    EXPECT_TRUE(button->chip()->lit());

    // With a single engine left on, the chip gives its name instead of "1 of 12".
    QSet<QString> allButLast(keys.begin(), keys.end());
    allButLast.remove(keys.last());
    model.setOff(allButLast);
    EXPECT_EQ(button->chip()->text(), "Found by: " + model.engineList().last().name);

    model.setOff(QSet<QString>(keys.begin(), keys.end()));
    EXPECT_EQ(button->chip()->text(), "Found by: none");
    EXPECT_TRUE(button->chip()->lit());
}

TEST_F(FoundByTest, EachRowShowsItsEnginesStateLineAndCountLive)
{
    // Before a search: no state, so no badge and no line for built-in engines.
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    ASSERT_FALSE(button->list()->rows().isEmpty());
    // isHidden() tells whether the badge itself was hidden, whatever its parents do; isVisible()
    // would also be false in a closed pop-up.
    for (const FoundByList::Row &each : button->list()->rows())
        EXPECT_TRUE(each.count->isHidden()) << each.key.toStdString();

    searchWords();
    const QStringList keys = listed();
    // The cases need google, x and ten others, indexes 0 to 9, which makes 12.
    ASSERT_GE(keys.size(), 12);
    ASSERT_EQ(keys.first(), "google");
    ASSERT_TRUE(keys.contains("x"));
    // Google and x have cases of their own, so both are taken out; otherwise an index could land
    // on one of them and report two states for the same engine.
    QStringList others = keys.mid(1);
    others.removeAll("x");
    SignIn::shared().setState(QStringLiteral("x"), true);
    // This is a copy of the hook, called with a key and a state as a running engine would, so the
    // rows change by the live path while the pop-up is open.
    const auto report = WebSearch::shared().onState;
    const struct {
        QString key;
        std::optional<EngineState> state;
        int found;
        const char *line;
    } cases[] = {
        {"google", std::nullopt, 0, "nothing found"},
        {others[0], EngineState::searching(), 0, "searching…"},
        {others[1], EngineState::waiting(), 0, "waiting"},
        {others[2], EngineState::robot(), 0, "robot check"},
        {others[3], EngineState::paused(), 0, "paused"},
        {others[4], EngineState::finished(EngineError::robot()), 0, "paused"},
        {others[5], EngineState::finished(EngineError::signIn()), 0, "sign in"},
        {others[6], EngineState::finished(EngineError::page("HTTP 503")), 0, "HTTP 503"},
        {others[7], EngineState::finished(), 2, "done"},
        // An engine that failed after it found rows says what went wrong beside them.
        {others[8], EngineState::finished(EngineError::script("page two failed")), 3, "page two failed"},
        {"x", EngineState::finished(), 1, "● signed in · done"},
    };
    // The state goes in before the hits. An engine that is finished with no count reads "nothing
    // found", so others[7] has to change to "done" when its two hits arrive. Google has no state
    // here and keeps the one its own run left.
    for (const auto &each : cases) {
        if (each.state)
            report(each.key, *each.state);
        QList<RawHit> hits;
        for (int i = 0; i < each.found; ++i)
            hits << test::pictureHit(each.key + QString::number(i) + ".jpg", 800, 600, 90'000);
        if (!hits.isEmpty())
            model.add(each.key, hits);
    }
    // Rows are read only after all reports are in, so this also shows that a later report leaves
    // the earlier rows' lines alone.
    for (const auto &each : cases) {
        SCOPED_TRACE(each.key.toStdString());
        const FoundByList::Row *shown = rowOf(each.key);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->line->text(), QString::fromUtf8(each.line));
        EXPECT_TRUE(shown->line->isVisible());
        EXPECT_TRUE(shown->count->isVisible());
        // Once an engine has a state its badge shows even for none found, as "0"; it is hidden
        // only for an engine without a state, as checked below.
        EXPECT_EQ(shown->count->text(), QString::number(each.found));
        EXPECT_TRUE(shown->on->isChecked());
    }
    // An engine that hasn't started shows neither a line nor a badge.
    const FoundByList::Row *idle = rowOf(others[9]);
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->line->isHidden());
    EXPECT_TRUE(idle->count->isHidden());

    // What a person sees: "nothing found" in the accent red, the signed-in line in green.
    const QImage popover = button->popover()->grab().toImage();
    EXPECT_TRUE(test::saveGrab(popover, QStringLiteral("found-by-list.png")));
    // Only the label is grabbed, so colour elsewhere in the pop-up can't count. The searching row
    // serves as the contrast: it must show neither red nor green.
    const auto drawnIn = [](QLabel *label, const QColor &colour) {
        return test::pixelsOf(label->grab().toImage(), colour, {}, 40);
    };
    EXPECT_GT(drawnIn(rowOf("google")->line, Brand::red()), 5);
    EXPECT_GT(drawnIn(rowOf("x")->line, Brand::Look::green()), 5);
    EXPECT_EQ(drawnIn(rowOf(others[0])->line, Brand::Look::green()), 0);
    EXPECT_EQ(drawnIn(rowOf(others[0])->line, Brand::red()), 0);

    // Switched off, even a signed-in engine reads "off".
    model.setOff({QStringLiteral("x")});
    EXPECT_EQ(rowOf("x")->line->text(), "off");
    EXPECT_FALSE(rowOf("x")->on->isChecked());
}

TEST_F(FoundByTest, TickingABoxSwitchesItsEngineAndIsStored)
{
    searchWords();
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    const QString key = listed().at(1);
    // The same box is clicked twice, so switching an engine must update the row in place;
    // rebuilding the rows would leave this pointer dangling.
    QCheckBox *box = rowOf(key)->on;
    box->click();
    EXPECT_TRUE(model.off().contains(key));
    // The choice is stored at the click itself, not when the list closes.
    EXPECT_TRUE(Settings::value("enginesOff").toStringList().contains(key));
    EXPECT_TRUE(button->open()) << "the list stays open while boxes are ticked";
    box->click();
    EXPECT_FALSE(model.off().contains(key));
    EXPECT_FALSE(Settings::value("enginesOff").toStringList().contains(key));
}

TEST_F(FoundByTest, NoneSwitchesTheListedEnginesOffAndMovesToThisMachineAllBringsThemBack)
{
    // An engine that serves only video searches keeps its choice.
    QString videoOnly;
    // There is no break, so the last engine that fits is taken; any one will do, as long as a
    // search by words doesn't list it.
    for (const EngineInfo &engine : Engines::all()) {
        if (engine.videos && !engine.words && !engine.photo && !engine.home)
            videoOnly = engine.key;
    }
    ASSERT_FALSE(videoOnly.isEmpty());
    model.setOff({videoOnly});
    searchWords();
    // Taken before "None" is pressed, because the model then moves to a local query and the
    // engines listed may no longer be these.
    const QStringList keys = listed();
    ASSERT_FALSE(keys.contains(videoOnly));

    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    EXPECT_EQ(button->list()->noneButton()->toolTip(), "Search only this computer");
    button->list()->noneButton()->click();
    EXPECT_EQ(model.mode(), "local");
    EXPECT_TRUE(model.query().local) << "the words are searched again on this machine";
    EXPECT_EQ(model.query().text, "harbour");
    for (const QString &key : keys)
        EXPECT_TRUE(model.off().contains(key)) << key.toStdString();
    // "None" adds the listed engines to those already off and doesn't replace the set, so a choice
    // made for another kind of search survives.
    EXPECT_TRUE(model.off().contains(videoOnly));
    EXPECT_TRUE(button->isHidden()) << "the local index's chip takes the chooser's place";

    // Back on the web the engines stay off, until "All".
    model.setMode(QStringLiteral("photos"));
    EXPECT_FALSE(model.query().local);
    EXPECT_EQ(button->chip()->text(), "Found by: none");
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    button->list()->allButton()->click();
    // "All" takes only the listed engines out of the set. The chip reads "all" although one engine
    // is still off, because it sums up the listed ones alone.
    EXPECT_EQ(model.off(), QSet<QString>{videoOnly});
    EXPECT_EQ(button->chip()->text(), "Found by: all");
}

TEST_F(FoundByTest, GrabsTheChipAndItsOpenList)
{
    searchWords();
    model.setOff({listed().at(2)});
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    // The pop-up is a window of its own and isn't in the main window's grab, so its picture is
    // painted in at the chip's lower left corner.
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    const QPoint at = button->chip()->mapTo(&window, QPoint(0, button->chip()->height()));
    const QImage list = button->popover()->grab().toImage();
    painter.drawImage(at, list);
    // Painting has to end before the image is saved and its pixels are read.
    painter.end();
    EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("found-by-open.png")));
    // The lit chip's reddish rim, and the red "Add Your Own Engine…" under the rows.
    const QRect chip(button->chip()->mapTo(&window, QPoint(0, 0)), button->chip()->size());
    int reddish = 0;
    for (int y = chip.top(); y <= chip.bottom(); ++y) {
        for (int x = chip.left(); x <= chip.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // The comparison adds 1 or 0. A pixel of 200, 60, 50 has a lead of 200 - 60 = 140 and
            // counts; any grey has a lead of 0 and doesn't.
            reddish += pixel.red() - std::max(pixel.green(), pixel.blue()) > 80;
        }
    }
    EXPECT_GT(reddish, 20);
    QPushButton *add = button->list()->addButton();
    // Mapped to the pop-up, not the main window, because the pixels are looked up in the pop-up's
    // own grab.
    const QRect addPlace(add->mapTo(button->popover(), QPoint(0, 0)), add->size());
    EXPECT_GT(test::pixelsOf(list, Brand::red(), addPlace, 60), 10);
}

TEST_F(FoundByTest, EverySwitchShowsWholeBesideTheScrollBarAndTheHeadingHasNoBands)
{
    constexpr int kListPadding = 14;
    searchWords();
    // A long state line must not push the switch out of sight.
    model.setOff({});
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    FoundByList *list = button->list();
    auto *scroll = list->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The viewport leaves out a scroll bar that takes its own strip. It and each switch are mapped
    // to the list, since edges compare only in one coordinate system.
    const QRect viewport(scroll->viewport()->mapTo(list, QPoint(0, 0)), scroll->viewport()->size());
    ASSERT_FALSE(list->rows().isEmpty());
    for (const FoundByList::Row &row : list->rows()) {
        const QRect box(row.on->mapTo(list, QPoint(0, 0)), row.on->size());
        EXPECT_GE(box.left(), viewport.left()) << row.key.toStdString();
        EXPECT_LE(box.right(), viewport.right()) << row.key.toStdString() << ": cut or under the scroll bar";
        // A switch squeezed below its size hint would pass the two edge checks and still be drawn
        // cut.
        EXPECT_GE(box.width(), row.on->sizeHint().width()) << row.key.toStdString();
    }
    // The heading sits at the list's top padding, and the rows right under it.
    auto *heading = list->findChild<QLabel *>();
    ASSERT_NE(heading, nullptr);
    const int headingTop = heading->mapTo(list, QPoint(0, 0)).y();
    EXPECT_LE(headingTop, kListPadding + 8);
    // This is the gap between the heading's lower edge and the rows, held to the same 14 + 8 = 22
    // pixels as the gap above the heading.
    EXPECT_LE(viewport.top() - (headingTop + heading->height()), kListPadding + 8);
}

// With more engines than show at once, the rows take the room the pop-up has below the chip:
// the pop-up ends just under "Add Your Own Engine…", with no empty band, and it keeps doing so
// as the rows grow taller while it is open.
TEST_F(FoundByTest, TheRowsTakeTheRoomThePopUpHasAndThePopUpEndsUnderTheLastControl)
{
    searchWords();
    button->setOpen(true);
    QMenu *popover = button->popover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    const QStringList keys = listed();
    ASSERT_GE(keys.size(), 12);

    expectFitted("opened");

    // Long failures wrap onto more lines: the rows grow, and the pop-up with them.
    const QString words = QStringLiteral("the page answered with something that isn't a results list, so nothing was read");
    // The reports arrive while the pop-up is open, so it has to grow in place, without being
    // opened again.
    for (qsizetype i = 0; i < 6; ++i)
        WebSearch::shared().onState(keys[i], EngineState::finished(EngineError::script(words)));
    expectFitted("grown");
    EXPECT_TRUE(test::saveGrab(popover->grab().toImage(), QStringLiteral("found-by-room.png")));
}

TEST_F(FoundByTest, ALongStateLineWrapsWholeAndIsTheRowsHelp)
{
    searchWords();
    const QString words = QStringLiteral("Daum's picture search isn't on its page, so nothing could be read from it");
    const QStringList keys = listed();
    ASSERT_GE(keys.size(), 2);
    // Reported before the list opens, so the row must come up with the right height from the
    // start.
    WebSearch::shared().onState(keys[1], EngineState::finished(EngineError::script(words)));
    button->setOpen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    const FoundByList::Row *row = rowOf(keys[1]);
    ASSERT_NE(row, nullptr);
    QLabel *line = row->line;
    EXPECT_EQ(line->text(), words);
    EXPECT_EQ(line->toolTip(), words);
    EXPECT_TRUE(line->wordWrap());
    // Every line of the text has its room: the label is as tall as its text needs at its width,
    // and no wider than the room beside the count and the switch.
    ASSERT_TRUE(test::waitFor([&] { return line->height() >= line->heightForWidth(line->width()); }));
    // With a font height of 16 the label must be taller than 30, which one line can't reach; the 2
    // pixels are leeway for two tight lines.
    EXPECT_GT(line->height(), 2 * line->fontMetrics().height() - 2) << "the long line wraps";
    const QRect box(line->mapTo(row->widget, QPoint(0, 0)), line->size());
    const QRect count(row->count->mapTo(row->widget, QPoint(0, 0)), row->count->size());
    EXPECT_LE(box.right(), count.left()) << "the text runs under the count";
    const QRect switchBox(row->on->mapTo(row->widget, QPoint(0, 0)), row->on->size());
    EXPECT_LE(switchBox.right(), row->widget->width());
    EXPECT_TRUE(test::saveGrab(button->popover()->grab().toImage(), QStringLiteral("found-by-long-line.png")));
}

// The pop-up takes the height of the rows it holds now, whichever search they came from: after
// each search and after an engine is added from it, every row and "Add Your Own Engine…" under
// them are in view, or come into view as the rows scroll. The rows change once while the
// pop-up is closed, and once while it stays open.
TEST_F(FoundByTest, EveryRowAndTheAddButtonCanBeReachedAfterEachChangeOfTheRows)
{
    const QByteArray picture = test::encoded(test::scene(7, QSize(120, 90)), "png");
    // A filled b64 marks the query as a search by picture; the bookkeeping at the end of the loop
    // relies on the same sign.
    const auto searchPicture = [&] {
        model.searchPhoto(picture);
        ASSERT_FALSE(model.query().b64.isEmpty());
        ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
    };
    // As a person adds one: the list closes for the dialog, and opens again afterwards.
    const auto addEngine = [&](const QString &name, const QString &address) {
        // The answer must exist before the click below, and it stays alive to the end of the
        // lambda, past the wait for the new engine.
        MineDialogAnswer answer(name, address);
        button->setOpen(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
        button->list()->addButton()->click();
        // The address is typed without a scheme, but the engine is looked up by the key of its
        // https form.
        const QString key = Mine::key(QStringLiteral("https://") + address);
        ASSERT_TRUE(test::waitFor([&] { return Engines::byKey(key).has_value(); }));
        EXPECT_FALSE(button->open());
    };
    const auto expectReachable = [&](const std::string &when) {
        SCOPED_TRACE(when);
        button->setOpen(true);
        QMenu *popover = button->popover();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
        QCoreApplication::processEvents();
        FoundByList *list = button->list();
        QStringList shown;
        for (const FoundByList::Row &row : list->rows())
            shown << row.key;
        ASSERT_EQ(shown, listed());
        EXPECT_TRUE(popover->screen()->availableGeometry().contains(popover->geometry()));
        QScrollArea *area = list->rowsArea();
        const QRect viewport(area->viewport()->mapTo(popover, QPoint(0, 0)), area->viewport()->size());
        EXPECT_TRUE(popover->rect().contains(viewport));
        // The row's place is read at each call because scrolling moves it, while the viewport
        // stays put. The whole row must fit, not just a part.
        const auto inView = [&](const FoundByList::Row &row) {
            return viewport.contains(QRect(row.widget->mapTo(popover, QPoint(0, 0)), row.widget->size()));
        };
        ASSERT_FALSE(list->rows().isEmpty());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        EXPECT_TRUE(inView(list->rows().constLast())) << "the last row isn't there at the rows' end";
        QStringList unreachable;
        for (const FoundByList::Row &row : list->rows()) {
            // With margins of 0 it scrolls no further than needed. Unreachable keys are gathered,
            // so one failure names them all.
            area->ensureWidgetVisible(row.widget, 0, 0);
            if (!inView(row))
                unreachable << row.key;
        }
        EXPECT_EQ(unreachable, QStringList()) << "rows that can't be brought into view";
        QPushButton *add = list->addButton();
        EXPECT_TRUE(add->isVisible());
        EXPECT_TRUE(popover->rect().contains(QRect(add->mapTo(popover, QPoint(0, 0)), add->size())))
            << "\"Add Your Own Engine…\" is cut off";
        expectFitted(when.c_str());
        // The rows go back to their start, so the next change doesn't begin from a scrolled list.
        area->verticalScrollBar()->setValue(0);
    };

    // Each search comes once while the pop-up is open and once while it is closed, so it has to
    // grow after a short list and shrink after a long one, open and on opening. While it is open
    // no engine runs, so nothing after the change measures the rows again; while it is closed
    // google runs, and its row's line comes after the row was made. An engine is added from the
    // open list, which closes for the dialog.
    const auto noEngine = [](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return std::nullopt;
    };
    qsizetype pictureRows = 0;
    qsizetype wordRows = 0;
    for (const bool firstPass : {true, false}) {
        // A new site for each pass, because the engine from the first pass is still there in the
        // second. The part before the first dot, such as "lanterns", becomes its name.
        const QString site = firstPass ? QStringLiteral("lanterns.example") : QStringLiteral("kites.example");
        const struct {
            const char *change;
            // Open in the first pass; the other way round in the second.
            bool open;
            bool fromTheList;
            std::function<void()> run;
        } changes[] = {
            {"a search by words", false, false, [&] { searchWords(); }},
            {"a search by picture", true, false, searchPicture},
            {"an engine added", true, true, [&] { addEngine(site.section(u'.', 0, 0), site); }},
            {"a search by words again", false, false, [&] { searchWords(); }},
        };
        for (const auto &each : changes) {
            // "a search by words" has open false: in the first pass false == true gives closed, in
            // the second false == false gives open. Adding an engine starts from the list, so it
            // is open in both.
            const bool open = each.fromTheList || each.open == firstPass;
            const std::string when = std::string(each.change) + (open ? ", the pop-up open" : ", the pop-up closed");
            // The picker is set on each round, before the change runs, so the setting of the round
            // before can't carry over into it.
            if (open)
                WebSearch::shared().setFlowPicker(noEngine);
            else
                test::silenceEngines();
            button->setOpen(open);
            if (open) {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
            }
            each.run();
            // The ASSERTs inside the lambdas return only from the lambdas, so the loop has to stop
            // itself here and after the check below.
            if (HasFatalFailure())
                return;
            expectReachable(when);
            if (HasFatalFailure())
                return;
            // Adding an engine starts no new search, so its round counts towards the picture
            // search before it. Later rounds overwrite earlier ones, and the counts compared at
            // the end come from the second pass.
            if (model.query().b64.isEmpty())
                wordRows = listed().size();
            else
                pictureRows = listed().size();
        }
        // The last change was a search by words, so listed() speaks for that kind of search here.
        EXPECT_TRUE(listed().contains(Mine::key(QStringLiteral("https://") + site)))
            << "the engine added serves searches by words";
        EXPECT_TRUE(test::saveGrab(button->popover()->grab().toImage(),
                                   QStringLiteral("found-by-after-four-changes-%1.png").arg(firstPass ? 1 : 2)));
    }
    // If both searches listed equally many engines, the pop-up would never have had to grow or
    // shrink between them, and the checks above would show little.
    EXPECT_LT(pictureRows, wordRows) << "the searches list different engines";
}
