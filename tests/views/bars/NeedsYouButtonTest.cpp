#include "views/bars/NeedsYouButton.h"

#include "model/SearchModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/EngineError.h"
#include "runtime/EngineTable.h"
#include "runtime/WebSearch.h"
#include "support/Grabs.h"
#include "views/look/Brand.h"
#include "views/look/Chip.h"
#include "views/signin/EnginePages.h"
#include "views/signin/SignInWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

// The engines that wait on the user come from the real scheduler: made-up engine flows stop
// at a robot check, end on an unanswered one, want a sign-in or fail otherwise.
namespace {

enum class Flow { searching, robot, robotLate, unanswered, signIn, timeout, page, script };

QCoro::Task<> runFlow(Flow flow, std::shared_ptr<bool> answered, std::shared_ptr<QStringList> finishedFirst,
                      EngineDriver &driver)
{
    switch (flow) {
    case Flow::searching:
        co_await driver.token.sleep(10min);
        co_return;
    case Flow::robot:
        driver.onRobot(true);
        while (!*answered)
            co_await driver.token.sleep(10ms);
        driver.onRobot(false);
        co_await driver.token.sleep(10min);
        co_return;
    case Flow::robotLate: {
        // Its check comes after the engines listed after it have ended.
        const auto ended = [finishedFirst] {
            const QHash<QString, EngineState> &states = SearchModel::shared().states();
            for (const QString &key : *finishedFirst) {
                if (states.value(key, EngineState::waiting()).state() != EngineState::Case::finished)
                    return false;
            }
            return true;
        };
        while (!ended())
            co_await driver.token.sleep(10ms);
        driver.onRobot(true);
        co_await driver.token.sleep(10min);
        co_return;
    }
    case Flow::unanswered:
        throw EngineError::robot();
    case Flow::signIn:
        throw EngineError::signIn();
    case Flow::timeout:
        throw EngineError::timeout(QStringLiteral("no answer"));
    case Flow::page:
        throw EngineError::page(QStringLiteral("broken page"));
    case Flow::script:
        throw EngineError::script(QStringLiteral("broken script"));
    }
}

class NeedsYouButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        // The words engines of a search, in its order.
        model.begin(test::wordsQuery(QStringLiteral("needs you")), false);
        ASSERT_TRUE(test::waitFor([this] { return !model.busy(); }));
        keys = model.order();
        ASSERT_GE(keys.size(), 8);
        *finishedFirst = {keys.at(2), keys.at(3)};
        flows = {{keys.at(0), Flow::robot},    {keys.at(1), Flow::robotLate}, {keys.at(2), Flow::unanswered},
                 {keys.at(3), Flow::signIn},   {keys.at(4), Flow::timeout},   {keys.at(5), Flow::page},
                 {keys.at(6), Flow::script},   {keys.at(7), Flow::searching}};
        WebSearch::shared().setFlowPicker([this](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
            // The other engines of the search are left out: no page is made for them.
            if (!flows.contains(key))
                return std::nullopt;
            const Flow flow = flows.value(key);
            return EngineFlow([flow, answered = answered, finishedFirst = finishedFirst](EngineDriver &driver, Query) {
                return runFlow(flow, answered, finishedFirst, driver);
            });
        });
    }

    void TearDown() override
    {
        WebSearch &web = WebSearch::shared();
        web.cancel();
        // The engine that ended on its check is paused for the next searches of the process:
        // a clock far ahead lets its pause run out.
        web.setClock([] { return WebSearch::Clock::now() + 24h; });
        for (const QString &key : std::as_const(keys))
            EXPECT_FALSE(web.isPaused(key));
        web.setClock([] { return WebSearch::Clock::now(); });
        test::silenceEngines();
        // The next test meets a search that has ended.
        model.begin(test::wordsQuery(QStringLiteral("needs you")), false);
        EXPECT_TRUE(test::waitFor([this] { return !model.busy(); }));
        if (QWidget *pages = EnginePages::shared().window())
            pages->close();
        if (SignInWindow *window = SignInWindow::current())
            window->close();
    }

    static QString name(const QString &key) { return Engines::byKey(key)->name; }

    static QStringList texts(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *action : menu.actions())
            out << action->text();
        return out;
    }

    static QAction *item(const QMenu &menu, const QString &key)
    {
        for (QAction *action : menu.actions()) {
            if (action->data().toString() == key)
                return action;
        }
        return nullptr;
    }

    SearchModel &model = SearchModel::shared();
    QStringList keys;
    QHash<QString, Flow> flows;
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
    std::shared_ptr<QStringList> finishedFirst = std::make_shared<QStringList>();
};

} // namespace

TEST_F(NeedsYouButtonTest, LabelAndItemsFollowTheWaitingEnginesInTheSearchsOrder)
{
    QWidget row;
    auto *button = new NeedsYouButton(model, &row);
    row.show();
    // Before: a search in which nothing waits shows no menu at all.
    EXPECT_FALSE(button->isVisible());

    model.begin(test::wordsQuery(QStringLiteral("needs you")), false);
    const QStringList expected{
        name(keys.at(0)) + QStringLiteral(": robot check - answer it…"),
        name(keys.at(1)) + QStringLiteral(": robot check - answer it…"),
        name(keys.at(2)) + QStringLiteral(": paused (unanswered robot check)…"),
        name(keys.at(3)) + QStringLiteral(": sign in…"),
    };
    ASSERT_TRUE(test::waitFor([&] { return texts(*button->menu()) == expected; })) << texts(*button->menu()).join(u'|').toStdString();
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->chip()->text(), QStringLiteral("4 sites need you"));
    EXPECT_EQ(button->chip()->toolTip(), NeedsYouButton::kHelp);
    // The engines that failed otherwise, and one still searching, are not there.
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(item(*button->menu(), keys.at(i)), nullptr) << keys.at(i).toStdString();

    // An answered check moves its engine on, and out of the menu.
    *answered = true;
    ASSERT_TRUE(test::waitFor([&] { return button->chip()->text() == QStringLiteral("3 sites need you"); }));
    EXPECT_EQ(texts(*button->menu()), expected.mid(1));

    // A grab of the orange menu, for looking at.
    const QImage chip = button->chip()->grab().toImage();
    EXPECT_TRUE(test::saveGrab(chip, QStringLiteral("needs-you-chip.png")));
    EXPECT_GT(test::pixelsOf(chip, Brand::Look::orange(), {}, 40), 20);
}

TEST_F(NeedsYouButtonTest, ItemsOpenTheEnginesPageOrTheSignInWindow)
{
    NeedsYouButton button(model);
    model.begin(test::wordsQuery(QStringLiteral("needs you")), false);
    ASSERT_TRUE(test::waitFor([&] { return button.menu()->actions().size() == 4; }));

    ASSERT_TRUE(item(*button.menu(), keys.at(1)));
    item(*button.menu(), keys.at(1))->trigger();
    ASSERT_TRUE(EnginePages::shared().window());
    EXPECT_TRUE(EnginePages::shared().window()->isVisible());
    EXPECT_EQ(EnginePages::shared().showing(), keys.at(1));

    // An engine that ended on its check opens its page too.
    ASSERT_TRUE(test::waitFor([&] { return item(*button.menu(), keys.at(2)) != nullptr; }));
    item(*button.menu(), keys.at(2))->trigger();
    EXPECT_EQ(EnginePages::shared().showing(), keys.at(2));

    // A sign-in opens the sign-in window, not its page.
    if (SignInWindow *window = SignInWindow::current())
        window->close();
    ASSERT_TRUE(test::waitFor([&] { return item(*button.menu(), keys.at(3)) != nullptr; }));
    item(*button.menu(), keys.at(3))->trigger();
    ASSERT_TRUE(SignInWindow::current());
    EXPECT_TRUE(SignInWindow::current()->isVisible());
    EXPECT_EQ(EnginePages::shared().showing(), keys.at(2));
}

TEST_F(NeedsYouButtonTest, AnEnginePausedByAnUnansweredCheckIsListedInTheNextSearch)
{
    NeedsYouButton button(model);
    model.begin(test::wordsQuery(QStringLiteral("needs you")), false);
    ASSERT_TRUE(test::waitFor([&] { return item(*button.menu(), keys.at(2)) != nullptr; }));
    model.begin(test::wordsQuery(QStringLiteral("needs you again")), false);
    ASSERT_TRUE(test::waitFor([&] { return model.states().value(keys.at(2), EngineState::waiting()).state() == EngineState::Case::paused; }));
    QAction *paused = item(*button.menu(), keys.at(2));
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->text(), name(keys.at(2)) + QStringLiteral(": paused (unanswered robot check)…"));
    const QList<NeedsYouButton::Waiting> waiting = NeedsYouButton::waiting(model);
    ASSERT_FALSE(waiting.isEmpty());
    EXPECT_EQ(NeedsYouButton::label(1), QStringLiteral("1 site needs you"));
}
