// The helper programs the file manager is reached through run as real processes: each calls back
// once with how it went, one still running after a while counts as having opened what it opens,
// its process goes when it ends, and the application's quit ends one still running.
#include "platform/FolderReveal.h"

#include "support/FreshProcess.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>

namespace {

// How long a helper runs before it counts as having shown what it was asked to.
constexpr int kRunningMs = 200;

// A stand-in for xdg-open: a shell script that writes its process id to the file it is given,
// then does what `body` says.
struct Helper {
    explicit Helper(const QByteArray &body)
    {
        EXPECT_TRUE(dir.isValid());
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > \"$1\"\n" + body + '\n');
        script.close();
        EXPECT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void run(int runningMs = kRunningMs)
    {
        FolderReveal::runProcess(program, {pidFile}, [this](bool ok) { answers << ok; }, runningMs);
    }

    // The id the script wrote, once it has.
    [[nodiscard]] std::optional<pid_t> pid() const
    {
        QFile file(pidFile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const auto id = pid_t(file.readAll().trimmed().toInt(&ok));
        return ok ? std::optional<pid_t>(id) : std::nullopt;
    }
    [[nodiscard]] bool running() const
    {
        const std::optional<pid_t> id = pid();
        return id && (::kill(*id, 0) == 0 || errno != ESRCH);
    }
    // The process object that runs the script, while there is one.
    [[nodiscard]] QProcess *process() const
    {
        for (QProcess *each : QCoreApplication::instance()->findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
            if (each->program() == program)
                return each;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    QString program = dir.filePath(QStringLiteral("xdg-open"));
    QString pidFile = dir.filePath(QStringLiteral("pid"));
    QList<bool> answers;
};

// What the application does as it quits, without ending the test.
void quitting()
{
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
}

} // namespace

// An exit status of 0 is success and any other failure; one still running after the while counts
// as success. Each calls back once, and its process goes when the program ends, however late.
TEST(FolderReveal, AHelperAnswersOnceAndItsProcessGoesWhenItEnds)
{
    const struct {
        const char *what;
        QByteArray body;
        bool shown;
        bool stillRunning;
    } cases[] = {
        {"exits with 0", "exit 0", true, false},
        {"exits with 3", "exit 3", false, false},
        {"still running", "exec sleep 30", true, true},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        Helper helper(each.body);
        helper.run();
        ASSERT_TRUE(test::waitFor([&] { return !helper.answers.isEmpty() && helper.pid(); }));
        EXPECT_EQ(helper.answers, QList<bool>{each.shown});
        if (each.stillRunning) {
            ASSERT_TRUE(helper.running());
            ASSERT_NE(helper.process(), nullptr);
            ::kill(*helper.pid(), SIGTERM);
        }
        EXPECT_TRUE(test::waitFor([&] { return !helper.process(); }));
        EXPECT_FALSE(helper.running());
        // Ended by a signal after it counted as shown, it tells nobody.
        EXPECT_EQ(helper.answers, QList<bool>{each.shown});
    }

    QList<bool> missing;
    FolderReveal::runProcess(QStringLiteral("/nonexistent/xdg-open"), {}, [&missing](bool ok) { missing << ok; });
    ASSERT_TRUE(test::waitFor([&] { return !missing.isEmpty(); }));
    EXPECT_EQ(missing, QList<bool>{false});
}

// The application's quit ends a helper still running, and nobody is told of it: the quit is the
// application's last, so this runs where nothing else of the program is left to see it.
TEST(FolderReveal, TheQuitEndsAHelperStillRunningWithoutAnotherAnswer)
{
    if (!test::inFreshProcess())
        return;
    const struct {
        const char *what;
        QByteArray body;
        int runningMs;
    } cases[] = {
        {"counted as shown", "exec sleep 30", kRunningMs},
        {"not counted yet", "exec sleep 30", 60000},
        // A helper that ignores the request to end is killed.
        {"deaf to the request to end", "trap '' TERM\nexec sleep 30", kRunningMs},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        Helper helper(each.body);
        helper.run(each.runningMs);
        ASSERT_TRUE(test::waitFor([&] { return helper.pid().has_value(); }));
        const qsizetype answered = each.runningMs == kRunningMs ? 1 : 0;
        ASSERT_TRUE(test::waitFor([&] { return helper.answers.size() == answered; }));
        ASSERT_TRUE(helper.running());
        quitting();
        EXPECT_TRUE(test::waitFor([&] { return !helper.running(); }, 5000));
        EXPECT_EQ(helper.answers.size(), answered);
    }
}
