// Whoever runs the suite finds their home as they left it: every test, and every program a test
// starts, keeps to a home of its own. The tests here run a few of the suite's tests, chosen for
// what writes into a home unasked (a file chooser's history, the web engine's certificate store,
// the sound server's runtime link, a run of the application), in a new process of this program
// whose HOME is an empty folder and which has none of the desktop's folders set.
#include "support/FreshProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QStringList kHomeWriters = {
    QStringLiteral("DarkLook.AChooserOpensInPicturesElseHomeAtAUsableSize"),
    QStringLiteral("BingWords.ReadsThePageShownThenTwoFurtherPages"),
    QStringLiteral("LocalVideoView.ShowsFrames"),
    QStringLiteral("ProbeMode.WordsSearchPrintsTheMeaningEachStateAndTheReportInTableOrder"),
};

// Everything under `folder`, hidden entries too, as paths inside it.
QStringList everythingIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace

TEST(RunnersHome, TestsThatWriteIntoAHomeLeaveTheHomeOfWhoeverRunsThemEmpty)
{
    QTemporaryDir runner(QDir::tempPath() + QStringLiteral("/mvi-runner-XXXXXX"));
    ASSERT_TRUE(runner.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As a person's shell starts the suite: no test home, the desktop's folders left to HOME.
    for (const char *name : {"MVI_HOME", "MVI_TEST_ALONE", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                             "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), runner.path());

    const test::TestsRun run = test::runTestsAlone(kHomeWriters.join(u':'), int(kHomeWriters.size()), environment);
    ASSERT_TRUE(run.passed) << run.output.toStdString();
    EXPECT_EQ(everythingIn(runner.path()), QStringList());
}
