// An engine page between runs: it gives up its content process and comes back where it was,
// unnoticed by the engine that uses it next.
#include "runtime/EngineDriver.h"

#include "platform/PageHost.h"
#include "platform/WebPage.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>


using test::FixtureWeb;

namespace {
const QString kResults = QStringLiteral("https://www.example.com/engine/results.html");
const QString kThanks = QStringLiteral("https://www.example.com/engine/thanks.html");
// A loaded machine can take its time starting and ending web processes.
constexpr int kWaitMs = 20000;

} // namespace

class EngineDriverRestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        // As the scheduler does with every engine's page.
        PageHost::current()->place(page());
    }

    [[nodiscard]] QWebEnginePage *page() const { return driver.webView().page(); }
    QString eval(const char *snippet) { return test::await(driver.eval(QString::fromLatin1(snippet))); }

    FixtureWeb &web = FixtureWeb::shared();
    EngineDriver driver{test::engineRow("example", "Example")};
};

TEST_F(EngineDriverRestTest, ARestingPageGivesUpItsProcessAndComesBackOnItsPage)
{
    test::await(driver.load(kResults, 20));
    const qint64 process = page()->renderProcessPid();
    ASSERT_TRUE(test::processAlive(process));

    driver.rest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.resting(); }, kWaitMs));
    EXPECT_FALSE(page()->isVisible());
    EXPECT_EQ(driver.webView().url().toString(), kResults);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processAlive(process); }, kWaitMs));

    // The next look at the page finds it as it was, live and in sight again.
    EXPECT_EQ(eval("document.title"), "Example results");
    EXPECT_FALSE(driver.resting());
    EXPECT_TRUE(page()->isVisible());
    EXPECT_TRUE(test::processAlive(page()->renderProcessPid()));
}

TEST_F(EngineDriverRestTest, WakingForALoadAsksNothingOfThePageItRestedOn)
{
    test::await(driver.load(kResults, 20));
    driver.rest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.resting(); }, kWaitMs));
    web.clearRequests();

    test::await(driver.load(kThanks, 20));
    QStringList asked;
    for (const auto &request : web.requests())
        asked << request.host + request.path;
    EXPECT_TRUE(asked.contains("www.example.com/engine/thanks.html")) << asked.join(", ").toStdString();
    EXPECT_FALSE(asked.contains("www.example.com/engine/results.html")) << asked.join(", ").toStdString();
    EXPECT_EQ(driver.webView().url().toString(), kThanks);
    EXPECT_FALSE(driver.resting());
}

TEST_F(EngineDriverRestTest, APageSentToThePlaceholderRestsOnItOnceItShowsIt)
{
    test::await(driver.load(kResults, 20));
    driver.idle();
    driver.rest();
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.resting(); }, kWaitMs));
    // Sending it to the placeholder again needs no process.
    driver.idle();
    EXPECT_TRUE(driver.resting());

    EXPECT_TRUE(eval("document.body.innerText").contains("isn't searching now"));
    EXPECT_FALSE(driver.resting());
}

TEST_F(EngineDriverRestTest, APageTheUserLooksAtOrIsAskedToAnswerStaysLive)
{
    test::await(driver.load(kResults, 20));
    driver.watched = true;
    driver.rest();
    driver.watched = false;

    driver.beginUserWait();
    driver.rest();
    driver.endUserWait();
    // A run that ended at a robot check or sign-in wall leaves it for the user until the next run.
    driver.holdForUser();
    driver.rest();
    // The page loads nothing, so a rest that happens at all happens at once.
    EXPECT_FALSE(driver.resting());
    EXPECT_TRUE(page()->isVisible());

    driver.setBusy(true);
    driver.setBusy(false);
    driver.rest();
    EXPECT_TRUE(driver.resting());
}
