#include "model/KeptScores.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace {

KeptScores::Key numbered(qsizetype n)
{
    return KeptScores::keyOf(QStringLiteral("/pictures/%1.jpg").arg(n), n, 0);
}

} // namespace

// However many pictures a machine has, the store stays within its bound and keeps the newest.
TEST(KeptScores, KeepsTheNewestScoresWithinItsBound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scores"));
    const qsizetype made = KeptScores::kKept + 100;
    {
        KeptScores store(file, "classifier");
        for (qsizetype n = 0; n < made; ++n)
            store.keep(numbered(n), float(n % 100) / 100);
    }
    EXPECT_LE(QFileInfo(file).size(), KeptScores::kMostBytes);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto kept = KeptScores::parse(written.readAll(), "classifier");
    ASSERT_TRUE(kept);
    EXPECT_LE(kept->size(), KeptScores::kKept);
    QSet<QPair<quint64, quint64>> keys;
    for (const auto &[key, score] : *kept)
        keys.insert({key.high, key.low});
    for (qsizetype n = made - 100; n < made; ++n)
        EXPECT_TRUE(keys.contains({numbered(n).high, numbered(n).low})) << n;
    EXPECT_FALSE(keys.contains({numbered(0).high, numbered(0).low}));
    EXPECT_EQ(kept->back().second, float((made - 1) % 100) / 100);
}

// A disk that doesn't answer holds the last write, not the quit: the store's end waits a short
// while only, and the write still lands, whole, once the disk answers.
TEST(KeptScores, AnEndWhoseWriteIsHeldDoesntWaitForItAndTheWriteStillLands)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scores"));
    auto answering = std::make_shared<std::promise<void>>();
    const std::shared_future<void> answered = answering->get_future().share();
    auto heldToTheEnd = std::make_shared<std::atomic<bool>>(false);
    {
        KeptScores store(file, "classifier");
        store.setBeforeWrite([answered, heldToTheEnd] {
            if (answered.wait_for(std::chrono::seconds(60)) == std::future_status::timeout)
                heldToTheEnd->store(true);
        });
        store.keep(numbered(1), 0.25f);
    }
    // The end came back while the write was still held.
    EXPECT_FALSE(heldToTheEnd->load());
    answering->set_value();
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(file); }));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const auto kept = KeptScores::parse(written.readAll(), "classifier");
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1);
    EXPECT_EQ(kept->front().first, numbered(1));
    EXPECT_EQ(kept->front().second, 0.25f);
}
