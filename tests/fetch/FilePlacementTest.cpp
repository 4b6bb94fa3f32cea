#include "fetch/FileActions.h"

#include "fetch/FakeCompanion.h"
#include "support/Await.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

// A companion resources folder whose runtime is this machine's Python and whose placement
// module is our stand-in.
class FilePlacementTest : public ::testing::Test
{
protected:
    // A fatal assertion here keeps the test body from running, so no test works with a half-built
    // companion.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.filePath(QStringLiteral("resources"));
        work = dir.filePath(QStringLiteral("placed"));
        ASSERT_TRUE(QDir().mkpath(work));
        ASSERT_TRUE(test::fakeCompanion(app));
    }

    // Leaves the time limit at its default; the test of a companion that hangs calls placement
    // itself to pass a short one.
    FileActions::Placed place(const QString &name, const QList<QUrl> &files)
    {
        return test::await(FileActions::placement(app, work, name, files));
    }

    QJsonObject called() const
    {
        QFile file(work + QStringLiteral("/called.json"));
        // Without a readable record this gives an empty object, whose values read as empty strings
        // and 0, so the checks fail instead of crashing.
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QTemporaryDir dir;
    QString app;
    QString work;
};

TEST_F(FilePlacementTest, the_companion_gets_the_name_files_and_work_folder_as_they_are)
{
    // Names a shell or the program text would take apart reach the module unchanged.
    const QStringList paths{dir.filePath(QStringLiteral("a b.png")), dir.filePath(QStringLiteral("it's \"$(x)\"; rm.jpg"))};
    const FileActions::Placed placed =
        place(QStringLiteral("Keynote"), {QUrl::fromLocalFile(paths.at(0)), QUrl::fromLocalFile(paths.at(1))});
    EXPECT_TRUE(placed.ok);
    EXPECT_EQ(placed.said, QStringLiteral("Put 2 pictures into Keynote."));
    const QJsonObject seen = called();
    EXPECT_EQ(seen.value(QStringLiteral("app")).toString(), QStringLiteral("Keynote"));
    // Both sides become lists of variants to be comparable, and the order of the paths counts as
    // well as their text.
    EXPECT_EQ(seen.value(QStringLiteral("paths")).toArray().toVariantList(), QVariant(paths).toList());
    EXPECT_EQ(seen.value(QStringLiteral("work_dir")).toString(), work);
    EXPECT_EQ(seen.value(QStringLiteral("nousersite")).toString(), QStringLiteral("1"));
    // Holds only for a key written as JSON null: a missing key would be undefined, which isn't
    // null.
    EXPECT_TRUE(seen.value(QStringLiteral("pythonhome")).isNull());
}

TEST_F(FilePlacementTest, a_failure_answers_its_last_line_without_the_exception_type)
{
    const struct {
        const char *name;
        const char *said;
    } cases[] = {
        {"NoSuchApp", "there's no application called NoSuchApp"},
        {"Quiet", "it couldn't be done"},
    };
    for (const auto &c : cases) {
        const FileActions::Placed placed = place(QString::fromLatin1(c.name), {QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.png")))});
        EXPECT_FALSE(placed.ok) << c.name;
        EXPECT_EQ(placed.said, QString::fromLatin1(c.said)) << c.name;
    }
}

TEST(FilePlacement, the_exception_type_is_taken_off_the_front_only)
{
    // Dotted names count as a type too, and so do names ending in Exception. A line that starts
    // with another word, such as "note:", stays whole even when a type follows.
    const struct {
        const char *line;
        const char *problem;
    } cases[] = {
        {"ValueError: no Keynote", "no Keynote"},
        {"nuvcore.placement.PlaceError: Open a presentation first", "Open a presentation first"},
        {"RuntimeException: x", "x"},
        {"note: ValueError: x", "note: ValueError: x"},
        {"Error: bare", "bare"},
        {"it couldn't be done", "it couldn't be done"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileActions::placementProblem(QString::fromLatin1(c.line)), QString::fromLatin1(c.problem)) << c.line;
}

TEST_F(FilePlacementTest, a_companion_that_never_answers_is_ended_at_the_limit_and_its_pictures_are_pasted_with_the_reason)
{
    QFile answer(work + QStringLiteral("/answer.json"));
    // The answer has to be written and closed before the placement starts, because another process
    // reads it.
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    answer.write(QJsonDocument(QJsonObject{{QStringLiteral("hangs"), true}}).toJson());
    answer.close();

    const std::chrono::milliseconds limit(1500);
    QElapsedTimer clock;
    // Started before the placement, so the elapsed time can't come out shorter than the limit that
    // was really waited.
    clock.start();
    const FileActions::Placed placed = test::await(
        FileActions::placement(app, work, QStringLiteral("Impress"), {QUrl::fromLocalFile(dir.filePath(QStringLiteral("a.png")))}, limit));
    EXPECT_GE(clock.elapsed(), limit.count());
    EXPECT_FALSE(placed.ok);
    // The limit is told in whole seconds, rounded down: 1500 ms reads as 1 s.
    EXPECT_EQ(placed.said, QStringLiteral("the companion didn't answer within 1 s"));
    // It was asked, and its process is gone: ended and reaped, not left behind.
    const qint64 pid = called().value(QStringLiteral("pid")).toInteger();
    // A missing pid reads as 0, and kill with 0 would address the test's own process group, so the
    // test stops here first.
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. One that had ended but wasn't reaped would
    // still be found, so ESRCH shows that both happened.
    EXPECT_EQ(::kill(pid_t(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    // Like any other failed placement, the pictures then go by the clipboard with the reason.
    EXPECT_EQ(FileActions::pasteNotice(1, QStringLiteral("Impress"), placed.said),
              QStringLiteral("Impress couldn't be controlled directly (the companion didn't answer within 1 s), so copied the picture: "
                             "in Impress, select the picture to replace (or click where it goes) and press Ctrl+V."));
}

TEST(FilePlacement, a_companion_without_its_runtime_answers_why_it_did_not_start)
{
    QTemporaryDir dir;
    const FileActions::Placed placed =
        test::await(FileActions::placement(dir.filePath(QStringLiteral("nothing")), dir.path(), QStringLiteral("Keynote"), {}));
    EXPECT_FALSE(placed.ok);
    // Only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(placed.said.isEmpty());
}

} // namespace
