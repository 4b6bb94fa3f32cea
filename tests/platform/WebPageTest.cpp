#include "platform/WebPage.h"

#include "platform/WebSetup.h"
#include "support/Await.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

QList<QTimer *> answerTimers()
{
    return QCoreApplication::instance()->findChildren<QTimer *>(QLatin1String(WebPage::kAnswerTimer), Qt::FindDirectChildrenOnly);
}

} // namespace

// A look's time-out timer lives only while the look waits: an answer, even one given inside
// the call (a discarded page gives its empty answer so), ends it at once, not when its hour is up.
TEST(WebPage, ALooksTimerGoesWithItsAnswer)
{
    WebPage live(WebSetup::profile());
    QSignalSpy settled(&live, &WebPage::settled);
    live.setHtml(QStringLiteral("<p>here</p>"));
    ASSERT_TRUE(settled.wait(20000));
    WebPage discarded(WebSetup::profile());
    QSignalSpy settledToo(&discarded, &WebPage::settled);
    discarded.setHtml(QStringLiteral("<p>here</p>"));
    ASSERT_TRUE(settledToo.wait(20000));
    ASSERT_TRUE(discarded.discard());
    ASSERT_TRUE(answerTimers().isEmpty());

    const struct {
        const char *name;
        WebPage &page;
        QVariant answer;
    } cases[] = {
        {"a live page, answering later", live, 2},
        {"a discarded page, answering inside the call", discarded, QVariant()},
    };
    for (const auto &each : cases) {
        QCoro::Task<std::optional<QVariant>> looking = each.page.evaluate(QStringLiteral("1 + 1"), 1h);
        // Started and waiting: its timer is there.
        EXPECT_EQ(answerTimers().size(), 1) << each.name;
        const std::optional<QVariant> answer = test::await(std::move(looking), 20000);
        ASSERT_TRUE(answer.has_value()) << each.name;
        EXPECT_EQ(*answer, each.answer) << each.name;
        EXPECT_TRUE(QTest::qWaitFor([] { return answerTimers().isEmpty(); }, 5000)) << each.name;
    }
}
